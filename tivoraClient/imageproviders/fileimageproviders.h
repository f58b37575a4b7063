#pragma once

// Local files as pictures: message pictures fitted into a small box ("image://syncMessageImage/<path>"), avatars
// ("image://userPhotoProvider/<path or file URL>") (both decoded away from the GUI thread), pictures for the viewer
// reduced by their size
// ("image://pictureBowse/<path>"), and a grab of the primary screen ("image://screenshotImage/<anything>").

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>

class MessageImageProvider : public QQuickImageProvider
{
public:
    MessageImageProvider();
    // The picture fitted by its shape into the box (200 x 120, or the requested size), no side under 40; a grey
    // placeholder for a missing file or a picture no reader can read, an empty image for any other file.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

class UserPhotoProvider : public QQuickImageProvider
{
public:
    UserPhotoProvider();
    // The picture fitted into the requested size (its own size when none is asked), reported in size; the default
    // avatar for a file that is no picture by type or suffix.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

private:
    static QImage photo(const QString &id, const QSize &requestedSize);
};

class PictureBowseProvider : public QQuickImageProvider
{
public:
    PictureBowseProvider();
    // The picture reduced by the factor its size calls for; empty when it cannot be read.
    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The reduction factor of a picture of the size.
    static double reductionFactor(const QSize &size);
};

class ScreenshotImageProvider : public QQuickImageProvider
{
public:
    ScreenshotImageProvider();
    // A fresh grab of the whole primary screen; the id (which may carry a counter) is ignored.
    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The colour of the last grab at a point given as fractions of its width and height (the magnifier's
    // reading under the pointer); invalid before the first grab or outside it.
    static QColor lastGrabPixel(double fx, double fy);

private:
    static QImage &lastGrab();
};
