#pragma once

// Decoding of pictures that come from outside (files a user opens, received images, stickers, photos, thumbnails)
// with a bound on the decoded size.
//
// The size an image reader reports is what the file's header claims, and for a container that is not the size of
// the picture it decodes (an icon file reports the size of its directory entry, whatever image the entry holds).
// Before anything is allocated the real size is read from the header of the image that will actually be decoded;
// a format whose real size cannot be known beforehand is refused, as is a picture larger than the limit.

#include "tivorainfrastructure_global.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QFile;
class QIODevice;

class TIVORAINFRASTRUCTURE_EXPORT BoundedImage
{
public:
    // The limit of every path that has none of its own: the smaller of the picture viewer's and the picture
    // compression's.
    static constexpr qint64 DefaultMaxPixels = 64LL * 1024 * 1024;

    enum class Outcome
    {
        Decoded,
        CannotOpen,   // the file cannot be opened
        NoReader,     // no image reader accepts the data (not a picture, or a format without a plug-in)
        Refused,      // larger than the limit, or of a format whose real size cannot be known beforehand
        DecodeFailed, // a reader accepted the data but could not decode it
    };

    struct Result
    {
        QImage image;
        Outcome outcome = Outcome::CannotOpen;
        // The reader's error code (QImageReader::ImageReaderError) and text; for a refusal, why.
        int readerError = 0;
        QString errorString;
        // The real size of the picture, where it could be read.
        QSize size;
        // The format found in the data ("png", "jpeg", ...).
        QByteArray format;

        bool isDecoded() const { return outcome == Outcome::Decoded; }
    };

    // The most pixels a played animation may decode in all: its canvas times its frames.
    static constexpr qint64 DefaultMaxAnimationPixels = 4 * DefaultMaxPixels;

    // What playing the animation (or still picture) at hand would decode, found without decoding any of it.
    struct Animation
    {
        // Decoded: it may be played.
        Outcome outcome = Outcome::CannotOpen;
        QString errorString;
        QSize canvas;
        int frames = 0;
        QByteArray format;

        bool isAccepted() const { return outcome == Outcome::Decoded; }
    };

    // Whether the animation in the file may be played: a canvas within maxFramePixels and the canvas times the
    // frames within maxAnimationPixels. A GIF's frames are counted by walking its blocks; other formats by what
    // their reader tells before decoding (a reader that cannot count an animation's frames is refused).
    static Animation inspectAnimationFile(const QString &path, qint64 maxFramePixels = DefaultMaxPixels,
                                          qint64 maxAnimationPixels = DefaultMaxAnimationPixels);
    static Animation inspectAnimation(QIODevice *device, qint64 maxFramePixels = DefaultMaxPixels,
                                      qint64 maxAnimationPixels = DefaultMaxAnimationPixels);

    // Whether the path names a regular file (a link followed to its target). A FIFO, a socket or a device named as a
    // picture is never opened: opening or reading it would block the reader or never end.
    static bool isRegularFile(const QString &path);
    // Opens the file for reading when it is a regular file, checked again on what was opened; false with the cause
    // in error otherwise.
    static bool openRegularFile(QFile &file, const QString &path, QString *error);

    // The picture in the file, its format decided from the content.
    static Result readFile(const QString &path, qint64 maxPixels = DefaultMaxPixels);
    // The picture in the file fitted into the box (its aspect kept, never enlarged): a reader that can decode at a
    // smaller size (JPEG, SVG) does so; any other picture within maxPixels is decoded, then reduced. An invalid or
    // empty box: the picture at its own size.
    static Result readFile(const QString &path, qint64 maxPixels, const QSize &fitInto);
    // The picture in the bytes, its format decided from the content.
    static Result readData(const QByteArray &data, qint64 maxPixels = DefaultMaxPixels);
    // The picture at the device's position (a random-access device, open for reading); an empty format is
    // decided from the content.
    static Result read(QIODevice *device, qint64 maxPixels = DefaultMaxPixels, const QByteArray &format = {},
                       const QSize &fitInto = QSize());

    // The size that decoding the data at the device's position in the format would allocate; invalid when it
    // cannot be known without decoding. The device's position is kept.
    static QSize realSize(QIODevice *device, const QByteArray &format);
};
