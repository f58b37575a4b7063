#pragma once

// JPEG compression of pictures under content-addressed names, file MD5 sums and local photo URLs.

#include <QString>

class ImageUtil
{
public:
    static ImageUtil *instance();

    // Pictures larger than this (decoded, in pixels) are refused instead of decoded.
    static constexpr qint64 MaxDecodedPixels = 100LL * 1000 * 1000;

    // Writes a copy of the picture at half its width and height as JPEG into targetDir, at quality 100 or,
    // while the file is larger than maxSize bytes, lower (in steps of 10, down to 0), and returns its name:
    // the MD5 of the file + ".jpg", so identical results share one file. A file that is no picture is copied
    // unchanged as its MD5 + "." + its suffix. Returns an empty name, leaving nothing behind, when the
    // source cannot be opened, the picture is too large or the result cannot be written.
    QString compressImg(int maxSize, QString srcPath, QString targetDir);
    QString getFileMd5(QString path);
    // A URL that QML can show for a user photo: the default head for an empty name or "null", a URL as it
    // is, otherwise the file URL of the name in the current account's head folder.
    QString getFullPhotoUrl(QString photo);

private:
    ImageUtil() = default;
};
