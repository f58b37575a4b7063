#pragma once

// Stickers as bounded still pictures ("image://faceCardImage/<path>"), the file card of a file about to be sent
// ("image://syncFileSendImage/<token>", the token of the input's item, or "…/<path>") and the small picture of a link
// card, fetched from the web and kept per conversation ("image://linkCardImage/<conversation id>/<address>").

#include <QQuickImageProvider>

class FaceImgProvider : public QQuickImageProvider
{
public:
    FaceImgProvider();
    // The first frame of the sticker, at most 200 wide and 360 high; a grey "GIF" tile when it cannot be shown.
    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;
};

class FileSendToImageProvider : public QQuickImageProvider
{
public:
    FileSendToImageProvider();
    // The 216 x 70 card: a thumbnail or a file-type icon, the file's name and its size.
    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// Loaded off the GUI thread: a fetch never blocks the pages.
class LinkCardImgProvider : public QQuickImageProvider
{
public:
    LinkCardImgProvider();
    // 32 x 32 (reported for every request); empty for an id that is not a plain conversation id, "/" and an http
    // or https address ending in "jpg", "gif" or "bmp", and for a picture that cannot be had.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The largest answer read.
    static constexpr qint64 kMaxFetchBytes = 10 * 1024 * 1024;
};

// The text whole when its units (two for a CJK ideograph U+4E00–U+9FA5, one for any other character) are at most
// maxUnits; otherwise its longest prefix within maxUnits followed by "...".
QString elideText(const QString &text, int maxUnits);
