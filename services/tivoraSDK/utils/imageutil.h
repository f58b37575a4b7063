#pragma once

// Pictures before they are sent: shrunk and named by their content; files named by their digest; and stored
// avatar paths turned into URLs a view can load.

#include "tivorasdk_global.h"

#include <QImage>
#include <QString>

namespace tivoraSDK {

class TIVORASDK_EXPORT ImageUtil
{
public:
    static ImageUtil *instance();

    // Pictures larger than this (decoded, in pixels) are refused instead of decoded.
    static constexpr qint64 MaxDecodedPixels = 100LL * 1000 * 1000;

    // Writes the picture at half its width and height as JPEG into targetDir (made when missing), at quality
    // 100 or, while the file is larger than limit bytes, lower in steps of 10 down to 0, and returns its name:
    // the MD5 of its JPEG encoding at the default quality + ".jpg". A file that is no picture is copied unchanged
    // as <MD5 of its content>.<suffix> (an existing file of that name stays). Returns an empty name, leaving no
    // file behind, when the source cannot be read, the picture is too large, or nothing can be written.
    QString compressImg(int limit, QString srcPath, QString targetDir);
    // Lower-case hexadecimal MD5 of the file's content; empty when it cannot be read.
    QString getFileMd5(QString path);
    // A URL a view can load for a stored photo: the default avatar for "" or "null", a URL (qrc:/, http://,
    // https://, file:///) as it is, otherwise the file URL of the key's file in the current account's head
    // folder, fetched first when it is not there. A key becomes a local name only as its plain last part.
    QString getFullPhotoUrl(QString path);

    // The one place where this library decodes a picture from outside: refuses pictures beyond
    // MaxDecodedPixels. A null picture and the cause in error when it cannot be decoded.
    static QImage decodePicture(const QString &path, QString *error);

private:
    ImageUtil() = default;
};

} // namespace tivoraSDK
