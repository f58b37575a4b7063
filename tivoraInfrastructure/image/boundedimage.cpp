#include "image/boundedimage.h"

#include "log/logtext.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Formats whose reader decodes exactly the size their header declares: one picture per file (or, for TIFF, the
// first directory, whose own header the reader reports), allocated at that size.
bool headerSizeIsReal(const QByteArray &format)
{
    static const char *const kFormats[] = {"png", "jpeg", "jpg", "bmp",  "dib",  "pbm", "pgm", "ppm",
                                           "xbm", "xpm",  "tif", "tiff", "webp", "tga", "wbmp"};
    return std::any_of(std::begin(kFormats), std::end(kFormats),
                       [&format](const char *name) { return format == name; });
}

// Reads exactly count bytes at offset from the device; false at the end of the data.
bool readAt(QIODevice *device, qint64 offset, char *buffer, qint64 count)
{
    return device->seek(offset) && device->read(buffer, count) == count;
}

quint16 le16(const char *bytes)
{
    return qFromLittleEndian<quint16>(bytes);
}

// The largest picture an icon or cursor file holds: every directory entry's own image header (an embedded PNG's
// IHDR, or the bitmap's info header) besides what the directory claims for it.
QSize iconRealSize(QIODevice *device, qint64 start)
{
    char header[6];
    if (!readAt(device, start, header, sizeof header))
        return QSize();
    const int count = le16(header + 4);
    if (count == 0)
        return QSize();
    qint64 width = 0;
    qint64 height = 0;
    for (int i = 0; i < count; ++i) {
        char entry[16];
        if (!readAt(device, start + 6 + 16 * i, entry, sizeof entry))
            return QSize();
        const qint64 claimedWidth = quint8(entry[0]) == 0 ? 256 : quint8(entry[0]);
        const qint64 claimedHeight = quint8(entry[1]) == 0 ? 256 : quint8(entry[1]);
        const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
        char image[24];
        if (!readAt(device, start + offset, image, sizeof image))
            return QSize();
        qint64 realWidth = 0;
        qint64 realHeight = 0;
        if (memcmp(image, "\x89PNG\r\n\x1a\n", 8) == 0) {
            realWidth = qFromBigEndian<quint32>(image + 16);
            realHeight = qFromBigEndian<quint32>(image + 20);
        } else {
            // BITMAPINFOHEADER: the height counts the colour rows and the transparency mask's rows.
            realWidth = qAbs(qint64(qFromLittleEndian<qint32>(image + 4)));
            realHeight = qAbs(qint64(qFromLittleEndian<qint32>(image + 8))) / 2;
        }
        width = std::max({width, claimedWidth, realWidth});
        height = std::max({height, claimedHeight, realHeight});
    }
    if (width > INT_MAX || height > INT_MAX)
        return QSize(INT_MAX, INT_MAX);
    return QSize(int(width), int(height));
}

struct GifLayout
{
    QSize canvas;
    int frames = 0;
};

// A GIF's canvas is its logical screen, grown to hold every frame that reaches past it. With allFrames false the
// walk ends at the first frame (whose size is what a still picture decodes into); otherwise it goes through every
// frame up to the trailer or the end of the data. An invalid canvas: damage before any frame.
GifLayout gifLayout(QIODevice *device, qint64 start, bool allFrames)
{
    GifLayout layout;
    char header[13];
    if (!readAt(device, start, header, sizeof header) || memcmp(header, "GIF", 3) != 0)
        return layout;
    int width = le16(header + 6);
    int height = le16(header + 8);
    qint64 pos = start + 13;
    const quint8 flags = quint8(header[10]);
    if (flags & 0x80)
        pos += 3 * (1 << ((flags & 7) + 1));
    // Skips data sub-blocks up to the empty one; false at the end of the data.
    auto skipSubBlocks = [&] {
        for (;;) {
            char length;
            if (!readAt(device, pos, &length, 1))
                return false;
            pos += 1 + quint8(length);
            if (length == 0)
                return true;
        }
    };
    for (;;) {
        char introducer;
        if (!readAt(device, pos, &introducer, 1))
            break;
        if (introducer == 0x2C) {
            char descriptor[9];
            if (!readAt(device, pos + 1, descriptor, sizeof descriptor))
                break;
            width = std::max(width, le16(descriptor) + le16(descriptor + 4));
            height = std::max(height, le16(descriptor + 2) + le16(descriptor + 6));
            ++layout.frames;
            if (!allFrames)
                break;
            pos += 1 + sizeof descriptor;
            const quint8 frameFlags = quint8(descriptor[8]);
            if (frameFlags & 0x80)
                pos += 3 * (1 << ((frameFlags & 7) + 1));
            pos += 1; // the LZW code size
            if (!skipSubBlocks())
                break;
            continue;
        }
        if (introducer != 0x21)
            break; // the trailer, or damage
        // An extension: its label, then data sub-blocks up to an empty one.
        pos += 2;
        if (!skipSubBlocks())
            break;
    }
    if (layout.frames > 0)
        layout.canvas = QSize(width, height);
    return layout;
}

QSize gifRealSize(QIODevice *device, qint64 start)
{
    return gifLayout(device, start, false).canvas;
}

// An SVG draws at the size it declares, but the pictures it embeds are decoded at their own size, which only
// decoding them tells.
bool embedsPictures(QIODevice *device, qint64 start)
{
    static const QRegularExpression embedded(QStringLiteral("<([A-Za-z_][\\w.-]*:)?image[\\s/>]"));
    device->seek(start);
    const bool found = QString::fromUtf8(device->readAll()).contains(embedded);
    device->seek(start);
    return found;
}

// Whether the real size of a picture of the format can be read before decoding it.
bool realSizeIsKnown(const QByteArray &format)
{
    return headerSizeIsReal(format) || format == "ico" || format == "cur" || format == "gif" || format == "svg";
}

// Icon and cursor files carry no signature that the readers look for; their directory header is recognised here.
QByteArray iconFormat(QIODevice *device)
{
    const QByteArray header = device->peek(6);
    if (header.size() < 6 || header.at(0) != 0 || header.at(1) != 0 || header.at(3) != 0 ||
        le16(header.constData() + 4) == 0)
        return QByteArray();
    return header.at(2) == 1 ? QByteArrayLiteral("ico") : header.at(2) == 2 ? QByteArrayLiteral("cur") : QByteArray();
}

BoundedImage::Result failure(BoundedImage::Outcome outcome, int readerError, const QString &text)
{
    BoundedImage::Result result;
    result.outcome = outcome;
    result.readerError = readerError;
    result.errorString = text;
    return result;
}

// The format of the picture at the device's position (the given one where a reader accepts the data in it); empty,
// with the failure in refusal, when no reader accepts the data. The device's position is kept.
QByteArray readerFormat(QIODevice *device, const QByteArray &format, BoundedImage::Result &refusal)
{
    const qint64 start = device->pos();
    QByteArray found = format;
    {
        // canRead only peeks at the data.
        QImageReader probe(device, format);
        if (!probe.canRead()) {
            const QByteArray icon = format.isEmpty() ? iconFormat(device) : QByteArray();
            if (icon.isEmpty() || !QImageReader(device, icon).canRead()) {
                refusal = failure(BoundedImage::Outcome::NoReader, probe.error(), probe.errorString());
                found.clear();
            } else {
                found = icon;
            }
        } else if (found.isEmpty()) {
            found = probe.format();
        }
    }
    device->seek(start);
    return found;
}

} // namespace

QSize BoundedImage::realSize(QIODevice *device, const QByteArray &format)
{
    if (!device || device->isSequential())
        return QSize();
    const qint64 start = device->pos();
    QSize size;
    if (format == "ico" || format == "cur") {
        size = iconRealSize(device, start);
    } else if (format == "gif") {
        size = gifRealSize(device, start);
    } else if (format == "svg") {
        if (!embedsPictures(device, start)) {
            QImageReader reader(device, format);
            size = reader.size();
        }
    } else if (headerSizeIsReal(format)) {
        QImageReader reader(device, format);
        size = reader.size();
    }
    device->seek(start);
    return size;
}

BoundedImage::Result BoundedImage::read(QIODevice *device, qint64 maxPixels, const QByteArray &format,
                                        const QSize &fitInto)
{
    if (!device || !device->isReadable())
        return failure(Outcome::CannotOpen, QImageReader::DeviceError, QStringLiteral("Device not readable"));
    if (device->isSequential())
        return failure(Outcome::Refused, QImageReader::DeviceError,
                       QStringLiteral("Picture refused: its size cannot be read before decoding"));
    const qint64 start = device->pos();
    Result probed;
    const QByteArray found = readerFormat(device, format, probed);
    if (found.isEmpty())
        return probed;

    if (!realSizeIsKnown(found) || (found == "svg" && embedsPictures(device, start))) {
        Result refused = failure(Outcome::Refused, QImageReader::UnsupportedFormatError,
                                 QStringLiteral("Picture refused: the size of its %1 picture cannot be known before "
                                                "decoding")
                                     .arg(QString::fromLatin1(found)));
        refused.format = found;
        return refused;
    }
    const QSize size = realSize(device, found);
    if (!size.isValid() || size.isEmpty()) {
        // The header that tells the size is damaged: nothing could be decoded.
        Result damaged =
            failure(Outcome::DecodeFailed, QImageReader::InvalidDataError,
                    QStringLiteral("Damaged %1 picture: its size cannot be read").arg(QString::fromLatin1(found)));
        damaged.format = found;
        return damaged;
    }
    if (qint64(size.width()) * size.height() > maxPixels) {
        Result refused = failure(Outcome::Refused, QImageReader::InvalidDataError,
                                 QStringLiteral("Picture refused: %1 x %2 pixels, more than %3")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(maxPixels));
        refused.format = found;
        refused.size = size;
        return refused;
    }

    QImageReader reader(device, found);
    const bool fits = !fitInto.isValid() || fitInto.isEmpty() ||
                      (size.width() <= fitInto.width() && size.height() <= fitInto.height());
    const QSize fitted = fits ? size : size.scaled(fitInto, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (!fits && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(fitted);
    Result result;
    result.format = found;
    result.size = size;
    result.image = reader.read();
    if (!result.image.isNull() && (result.image.width() > fitted.width() || result.image.height() > fitted.height()))
        result.image = result.image.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (result.image.isNull()) {
        result.outcome = Outcome::DecodeFailed;
        result.readerError = reader.error();
        result.errorString = reader.errorString();
    } else {
        result.outcome = Outcome::Decoded;
    }
    return result;
}

bool BoundedImage::isRegularFile(const QString &path)
{
    struct stat status = {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool BoundedImage::openRegularFile(QFile &file, const QString &path, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status = {};
    if (path.isEmpty() || ::stat(native.constData(), &status) != 0) {
        *error = QStringLiteral("cannot open %1: %2")
                     .arg(LogText::ofPath(path), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = QStringLiteral("%1 is not a regular file").arg(LogText::ofPath(path));
        return false;
    }
    // Not blocking in open(), in case the path was swapped for a FIFO since it was looked at.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1: %2")
                     .arg(LogText::ofPath(path), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("%1 is not a regular file").arg(LogText::ofPath(path));
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    return true;
}

BoundedImage::Result BoundedImage::readFile(const QString &path, qint64 maxPixels)
{
    return readFile(path, maxPixels, QSize());
}

BoundedImage::Result BoundedImage::readFile(const QString &path, qint64 maxPixels, const QSize &fitInto)
{
    QFile file;
    QString error;
    if (!openRegularFile(file, path, &error))
        return failure(Outcome::CannotOpen, QImageReader::FileNotFoundError, error);
    return read(&file, maxPixels, QByteArray(), fitInto);
}

BoundedImage::Result BoundedImage::readData(const QByteArray &data, qint64 maxPixels)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return read(&buffer, maxPixels);
}

BoundedImage::Animation BoundedImage::inspectAnimation(QIODevice *device, qint64 maxFramePixels,
                                                       qint64 maxAnimationPixels)
{
    Animation animation;
    auto refuse = [&animation](Outcome outcome, const QString &why) {
        animation.outcome = outcome;
        animation.errorString = why;
        return animation;
    };
    if (!device || !device->isReadable())
        return refuse(Outcome::CannotOpen, QStringLiteral("Device not readable"));
    if (device->isSequential())
        return refuse(Outcome::Refused, QStringLiteral("Animation refused: its size cannot be read before playing"));
    const qint64 start = device->pos();
    Result probed;
    animation.format = readerFormat(device, QByteArray(), probed);
    if (animation.format.isEmpty())
        return refuse(probed.outcome, probed.errorString);

    if (animation.format == "gif") {
        const GifLayout layout = gifLayout(device, start, true);
        animation.canvas = layout.canvas;
        animation.frames = layout.frames;
    } else if (realSizeIsKnown(animation.format) && !(animation.format == "svg" && embedsPictures(device, start))) {
        animation.canvas = realSize(device, animation.format);
        QImageReader reader(device, animation.format);
        // A reader that cannot tell how many frames it holds is taken at its word only for a still picture.
        animation.frames = reader.imageCount() > 0 ? reader.imageCount() : reader.supportsAnimation() ? -1 : 1;
    } else {
        return refuse(Outcome::Refused,
                      QStringLiteral("Animation refused: the size of its %1 picture cannot be known before playing")
                          .arg(QString::fromLatin1(animation.format)));
    }
    device->seek(start);
    if (animation.frames < 0)
        return refuse(Outcome::Refused, QStringLiteral("Animation refused: its %1 frames cannot be counted before "
                                                       "playing")
                                            .arg(QString::fromLatin1(animation.format)));
    if (!animation.canvas.isValid() || animation.canvas.isEmpty() || animation.frames == 0)
        return refuse(
            Outcome::DecodeFailed,
            QStringLiteral("Damaged %1 animation: its size cannot be read").arg(QString::fromLatin1(animation.format)));
    const qint64 framePixels = qint64(animation.canvas.width()) * animation.canvas.height();
    if (framePixels > maxFramePixels)
        return refuse(Outcome::Refused, QStringLiteral("Animation refused: %1 x %2 pixels a frame, more than %3")
                                            .arg(animation.canvas.width())
                                            .arg(animation.canvas.height())
                                            .arg(maxFramePixels));
    if (framePixels * animation.frames > maxAnimationPixels)
        return refuse(Outcome::Refused,
                      QStringLiteral("Animation refused: %1 frames of %2 x %3 pixels, more than %4 pixels in all")
                          .arg(animation.frames)
                          .arg(animation.canvas.width())
                          .arg(animation.canvas.height())
                          .arg(maxAnimationPixels));
    animation.outcome = Outcome::Decoded;
    return animation;
}

BoundedImage::Animation BoundedImage::inspectAnimationFile(const QString &path, qint64 maxFramePixels,
                                                           qint64 maxAnimationPixels)
{
    QFile file;
    QString error;
    if (!openRegularFile(file, path, &error)) {
        Animation animation;
        animation.errorString = error;
        return animation;
    }
    return inspectAnimation(&file, maxFramePixels, maxAnimationPixels);
}
