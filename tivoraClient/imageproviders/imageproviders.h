#pragma once

// The QML image providers that start-up hands to the QML engine (which owns them). Each answers with a
// transparent picture of the requested size until the pictures it draws (avatars, emoji, stickers,
// screenshots, file icons, previews, mention chips) join it.

#include <QQuickAsyncImageProvider>
#include <QQuickImageProvider>

// A transparent picture of the requested size (16 x 16 when none is requested).
QImage placeholderImage(const QSize &requestedSize, QSize *size);

class PlaceholderImageProvider : public QQuickImageProvider
{
public:
    PlaceholderImageProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

class FaceImgProvider : public PlaceholderImageProvider
{};
class LinkCardImgProvider : public PlaceholderImageProvider
{};
class FileSendToImageProvider : public PlaceholderImageProvider
{};
class EmojiImageProvider : public PlaceholderImageProvider
{};
class MessageImageProvider : public PlaceholderImageProvider
{};
class ScreenshotImageProvider : public PlaceholderImageProvider
{};
class AtUserNameToImageProvider : public PlaceholderImageProvider
{};
class PictureBowseProvider : public PlaceholderImageProvider
{};
class UserPhotoProvider : public PlaceholderImageProvider
{};

// Asynchronous: file icons are looked up away from the GUI thread.
class AsyncFileIconToImageProvider : public QQuickAsyncImageProvider
{
public:
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
};
