/*
 * Supplies QML with message pictures, user photos, full-size views and a grab of the screen. The
 * file-based providers check that the path is a regular file or open it through a helper that
 * does, then decode within one shared pixel limit. They differ in what a failure yields: a
 * placeholder, a default photo or an empty image. The screenshot provider also leaves a copy of
 * its grab in a static image, from which single pixels can be read until the next grab replaces
 * it.
 */
#include "imageproviders/fileimageproviders.h"

#include "imageproviders/providersupport.h"
#include "log/logtext.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <QtDebug>

namespace {

constexpr int kBoxWidth = 200;
constexpr int kBoxHeight = 120;
constexpr int kMinSide = 40;

// Centres the 40-pixel icon in the box: for 200 x 120 it lands at (80, 40).
QImage messagePlaceholder(const QSize &box, const QString &icon)
{
    return ImageProviderSupport::placeholder(box, icon, kMinSide,
                                             QPoint((box.width() - kMinSide) / 2, (box.height() - kMinSide) / 2));
}

} // namespace

// Decoding and scaling run on the engine's loading thread, so the provider returns images rather
// than pixmaps, which belong to the GUI thread.
MessageImageProvider::MessageImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQuickImageProvider::ForceAsynchronousImageLoading)
{}

QImage MessageImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    Q_UNUSED(size)
    int width = requestedSize.width() > 0 ? requestedSize.width() : kBoxWidth;
    // A side that was not requested falls back to the default box; both values are adjusted to the
    // picture further down.
    int height = requestedSize.height() > 0 ? requestedSize.height() : kBoxHeight;
    const QFileInfo fileInfo(id);
    qDebug() << "MessageImageProvider::requestImage filePath:" << LogText::ofPath(id);
    qDebug() << "MessageImageProvider::requestImage fileInfo.exists:" << fileInfo.exists();
    qDebug() << "MessageImageProvider::requestImage fileInfo.isFile():" << fileInfo.isFile();
    // Catches folders and devices as well as missing files, before anything tries to read the
    // content.
    if (!BoundedImage::isRegularFile(id))
        return messagePlaceholder(QSize(width, height), QStringLiteral(":/images/ico_img_missing.svg"));

    const QString mimeName = ImageProviderSupport::mimeTypeByContent(id);
    qDebug() << "MessageImageProvider::requestImage mime.name():" << mimeName;
    if (!mimeName.contains(QLatin1String("image/")))
        return QImage();
    const BoundedImage::Result picture = BoundedImage::readFile(id, ImageProviderSupport::kMaxDecodedPixels);
    // A picture whose decoding failed gives an empty image, whereas the other outcomes without a
    // picture get a placeholder with the general file icon. This test must therefore come before
    // the isDecoded() check.
    if (picture.outcome == BoundedImage::Outcome::DecodeFailed)
        return QImage();
    if (!picture.isDecoded()) {
        qDebug().noquote() << ImageProviderSupport::readerFailure("MessageImageProvider::requestImage", picture);
        return messagePlaceholder(QSize(width, height), QStringLiteral(":/images/file/ico_file_type_other.svg"));
    }
    const QImage &image = picture.image;
    qDebug() << "MessageImageProvider::requestImage image.width():" << image.width();
    qDebug() << "MessageImageProvider::requestImage image.height():" << image.height();
    qDebug() << "MessageImageProvider::requestImage image.bytesize():" << image.sizeInBytes();

    // Fits the box to the picture, with 40 as the lower limit on each side. In the default box a
    // 300 x 20 picture keeps width 200, and its height is raised from 20 to 40.
    if (image.width() < kMinSide)
        width = kMinSide;
    else if (image.width() < width)
        width = image.width();
    if (image.height() < kMinSide)
        height = kMinSide;
    else if (image.height() < height)
        height = image.height();
    qDebug() << "MessageImageProvider::requestImage width:" << width;
    qDebug() << "MessageImageProvider::requestImage height:" << height;
    const double ratio = double(image.width()) / double(image.height());
    qDebug() << "MessageImageProvider::requestImage ratio:" << ratio;

    QImage result;
    // The proportions choose the method. In the default box, 400 x 300 is fitted to 160 x 120, 300
    // x 600 is scaled by height to 60 x 120, and 900 x 300 by width to 200 x 67. Anything more
    // extreme is cropped from the top left corner: 2000 x 100 shows its first 200 x 100 pixels,
    // where scaling would leave a strip 10 pixels high. A crop reaching past the picture is padded
    // by copy().
    if (ratio >= 1 && ratio < 2)
        result = image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    else if (ratio > 0.25 && ratio < 1)
        result = image.scaledToHeight(height, Qt::FastTransformation);
    else if (ratio >= 2 && ratio <= 4)
        result = image.scaledToWidth(width, Qt::FastTransformation);
    else
        result = image.copy(0, 0, width, height);
    qDebug() << "MessageImageProvider::requestImage width 2:" << result.width();
    qDebug() << "MessageImageProvider::requestImage height 2:" << result.height();
    qDebug() << "MessageImageProvider::requestImage bytesize 2:" << result.sizeInBytes();
    return result;
}

UserPhotoProvider::UserPhotoProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQuickImageProvider::ForceAsynchronousImageLoading)
{}

QImage UserPhotoProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QImage image = photo(id, requestedSize);
    // The size is that of the image really returned, default photos included; an empty image
    // reports 0 x 0.
    if (size)
        *size = image.size();
    return image;
}

// Works through the cases in order: the built-in helper picture, a path that is no regular file, a
// file that does not look like a picture, and finally decoding. A picture that fails to decode
// yields an empty image, not the default photo.
QImage UserPhotoProvider::photo(const QString &id, const QSize &requestedSize)
{
    // QImage opens resources by their ":/" path and not by a qrc address, so this one is
    // translated by hand.
    if (id.contains(QLatin1String("qrc:/images/ico_file_helper.png")))
        return QImage(QStringLiteral(":/images/ico_file_helper.png"));
    // A file URL names an absolute path; taking its scheme off as text would leave a relative one.
    const QString path = id.startsWith(QLatin1String("file:")) ? QUrl(id).toLocalFile() : id;
    // A FIFO, a socket or a device named as a photo is not read (it would hold the picture thread): the default
    // photo at once. A missing file fails as before, so that a page can try again once it is there.
    if (QFileInfo::exists(path) && !BoundedImage::isRegularFile(path)) {
        qWarning() << "UserPhotoProvider::requestImage: not a regular file:" << path;
        return QImage(QStringLiteral(":/images/ico_default_head.svg"));
    }
    const QString mimeName = ImageProviderSupport::mimeTypeByContent(path);
    const QString suffix = QFileInfo(path).suffix().toLower();
    qDebug() << "UserPhotoProvider::requestImage mime.name():" << mimeName << suffix << path;
    // The suffix is accepted beside the content type, so a file whose content is not recognised
    // still gets a decoding attempt.
    const bool isPicture = mimeName.contains(QLatin1String("image/")) || suffix.contains(QLatin1String("jpg")) ||
                           suffix.contains(QLatin1String("jpeg")) || suffix.contains(QLatin1String("png")) ||
                           suffix.contains(QLatin1String("bmp"));
    if (!isPicture)
        return QImage(QStringLiteral(":/images/ico_default_head.svg"));

    BoundedImage::Result picture = BoundedImage::readFile(path, ImageProviderSupport::kMaxDecodedPixels, requestedSize);
    if (picture.isDecoded()) {
        qDebug() << "UserPhotoProvider::requestImage image.width():" << picture.image.width();
        qDebug() << "UserPhotoProvider::requestImage image.height():" << picture.image.height();
        return picture.image;
    }
    qDebug().noquote() << ImageProviderSupport::readerFailure("UserPhotoProvider::requestImage", picture);
    // Only the lack of a reader is worth a second try, since naming a format cannot help a picture
    // that failed for another reason. Without a suffix there is no format to name.
    if (picture.outcome != BoundedImage::Outcome::NoReader || suffix.isEmpty())
        return QImage();
    // The content named no format: the one its suffix names, within the same bound.
    QFile file;
    QString error;
    if (!BoundedImage::openRegularFile(file, path, &error)) {
        qDebug().noquote() << "UserPhotoProvider::requestImage:" << error;
        return QImage();
    }
    return BoundedImage::read(&file, ImageProviderSupport::kMaxDecodedPixels, suffix.toLatin1(), requestedSize).image;
}

PictureBowseProvider::PictureBowseProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{}

// The first matching row wins, and one side beyond its limit is enough. The limits themselves are
// excluded: 4000 x 4000 takes 0.6 and becomes 2400 x 2400, while 5000 x 3000 takes 0.5 and becomes
// 2500 x 1500.
double PictureBowseProvider::reductionFactor(const QSize &size)
{
    const int w = size.width();
    const int h = size.height();
    if (w > 10000 || h > 8000)
        return 0.3;
    if (w > 4000 || h > 4000)
        return 0.5;
    if (w > 3000 || h > 3000)
        return 0.6;
    if (w > 2500 || h > 2500)
        return 0.9;
    return 1.0;
}

QPixmap PictureBowseProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    Q_UNUSED(size)
    Q_UNUSED(requestedSize)
    qDebug() << "PictureBowseProvider::requestPixmap:" << LogText::ofPath(id);
    const QString mimeName = ImageProviderSupport::mimeTypeByContent(id);
    // Takes the part after the slash as the format name, so "image/png" gives "png". A name
    // without a slash is used whole, because lastIndexOf then returns -1.
    const QByteArray format = mimeName.mid(mimeName.lastIndexOf(QLatin1Char('/')) + 1).toLatin1();
    QFile file;
    QString error;
    QImage image;
    if (BoundedImage::openRegularFile(file, id, &error))
        image = BoundedImage::read(&file, ImageProviderSupport::kMaxDecodedPixels, format).image;
    else
        qWarning().noquote() << "PictureBowseProvider::requestPixmap:" << error;
    qDebug() << "image:height:width" << image.height() << image.width();
    // If opening or decoding failed, the image is null with size 0 x 0; the factor is then 1.0 and
    // the target stays empty.
    const double factor = reductionFactor(image.size());
    const QSize target(int(image.width() * factor), int(image.height() * factor));
    qDebug() << "pixmap:height:width" << target.width() << target.height();
    // Also catches a side that truncation brought to 0, such as 1 x 9000 with factor 0.3. A
    // painter cannot work on an empty pixmap.
    if (target.isEmpty())
        return QPixmap();
    QPixmap canvas(target);
    // The canvas starts transparent, so pictures with an alpha channel keep it.
    canvas.fill(QColor(0, 0, 0, 0));
    QPainter painter(&canvas);
    painter.drawImage(QRect(QPoint(0, 0), target), image);
    painter.end();
    return canvas;
}

ScreenshotImageProvider::ScreenshotImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{}

QPixmap ScreenshotImageProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    Q_UNUSED(id)
    Q_UNUSED(size)
    Q_UNUSED(requestedSize)
    qDebug() << "ScreenshotImageProvider::requestPixmap";
    // Without a screen the result is a null pixmap, and the stored copy becomes null as well,
    // which replaces any earlier grab.
    QScreen *screen = QGuiApplication::primaryScreen();
    const QPixmap grab = screen ? screen->grabWindow(0) : QPixmap();
    // Pixmaps are made on the GUI thread, where the magnifier reads the copy too.
    lastGrab() = grab.toImage();
    return grab;
}

// Returns a reference to the one static image, through which requestPixmap() writes and
// lastGrabPixel() reads. There is no lock, so callers must stay on one thread.
QImage &ScreenshotImageProvider::lastGrab()
{
    static QImage image;
    return image;
}

// Takes the position as fractions of the grab, so callers need not know its size in pixels. For a
// grab 1920 wide, 0.5 reads column 960; 1 is excluded because it would give column 1920, one past
// the last. Outside the range, or before any grab, the colour is invalid.
QColor ScreenshotImageProvider::lastGrabPixel(double fx, double fy)
{
    const QImage &image = lastGrab();
    if (image.isNull() || fx < 0 || fy < 0 || fx >= 1 || fy >= 1)
        return QColor();
    return image.pixelColor(int(fx * image.width()), int(fy * image.height()));
}
