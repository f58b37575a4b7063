/*
 * Prepares pictures for use as local files: it shrinks a picture to a JPEG held near a size limit,
 * and turns the stored path of a head picture into a URL that can be shown. Compression decodes
 * within a pixel bound, falls back to a plain copy when the format cannot be decoded, and names
 * its results by MD5. The head lookup prefers a file already on disk and downloads otherwise.
 * Failures come back as an empty name or as the default head.
 */
#include "utils/imageutil.h"

#include "image/boundedimage.h"

#include "cache/messagefiles.h"
#include "client/client.h"
#include "client/tivorafilemanager.h"
#include "sdklog.h"
#include "tivorainfrastructure.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QUrl>
#include <QtDebug>

namespace tivoraSDK {

namespace {

const QString kDefaultHead = QStringLiteral("qrc:/images/ico_default_head.svg");

void logError(const QString &text)
{
    TVSDKLOG_ERROR(QStringLiteral("ImageUtil"), text);
    qWarning().noquote() << text;
}

} // namespace

ImageUtil *ImageUtil::instance()
{
    static ImageUtil *const self = new ImageUtil;
    return self;
}

// On refusal or failure the reason is written through error, which must not be null; on success it
// is left untouched.
QImage ImageUtil::decodePicture(const QString &path, QString *error)
{
    // The real size is read before anything is allocated, also for containers whose header claims another.
    BoundedImage::Result result = BoundedImage::readFile(path, MaxDecodedPixels);
    // compressImg() recognises a refusal by the words "beyond the limit" in this text, so the two
    // must change together.
    if (result.outcome == BoundedImage::Outcome::Refused)
        *error = QStringLiteral("%1 is beyond the limit: %2").arg(path, result.errorString);
    else if (!result.isDecoded())
        *error =
            QStringLiteral("image fail error : %1  errorString : %2").arg(result.readerError).arg(result.errorString);
    return result.image;
}

// Returns the bare file name inside targetDir, or an empty string when nothing was stored. The
// limit is in bytes.
QString ImageUtil::compressImg(int limit, QString srcPath, QString targetDir)
{
    qDebug() << "ImageUtil::compressImg:" << srcPath << targetDir;
    TivoraInfrastructure::makeDataFolder(targetDir);
    qDebug() << "ImageUtil::compressImg targetDir:" << targetDir;

    QString error;
    const QImage image = decodePicture(srcPath, &error);
    if (image.isNull()) {
        // A picture over the pixel bound is turned away altogether, while one that merely cannot
        // be decoded is copied unchanged.
        if (error.contains(QLatin1String("beyond the limit"))) {
            logError(QStringLiteral("ImageUtil::compressImg refuses %1: %2").arg(srcPath, error));
            return QString();
        }
        qDebug().noquote() << "ImageUtil::compressImg" << error;
        const QString md5 = getFileMd5(srcPath);
        if (md5.isEmpty()) {
            logError(QStringLiteral("ImageUtil::compressImg cannot read %1").arg(srcPath));
            return QString();
        }
        const QString name = QStringLiteral("%1.%2").arg(md5, QFileInfo(srcPath).suffix());
        const QString target = QStringLiteral("%1/%2").arg(targetDir, name);
        // The name comes from the content, so an existing target counts as this very file. The
        // test is needed because QFile::copy() does not overwrite and would report failure.
        if (!QFileInfo::exists(target) && !QFile::copy(srcPath, target)) {
            logError(QStringLiteral("ImageUtil::compressImg cannot copy %1 to %2").arg(srcPath, target));
            return QString();
        }
        return name;
    }

    // Both sides are halved whatever the limit: 4000 x 3000 becomes 2000 x 1500.
    const QImage result =
        image.scaled(image.width() / 2, image.height() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // This encoding at default quality serves just for the name, which therefore does not depend
    // on the limit. Storing the same picture with another limit replaces the earlier file.
    QByteArray encoded;
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        result.save(&buffer, "JPG");
    }
    const QString name = QStringLiteral("%1.jpg").arg(
        QString::fromLatin1(QCryptographicHash::hash(encoded, QCryptographicHash::Md5).toHex()));
    const QString target = QStringLiteral("%1/%2").arg(targetDir, name);

    // Each quality is encoded in memory; only the final bytes reach the file, under its name only when whole.
    int quality = 100;
    QByteArray bytes;
    auto encodeAt = [&](int q) {
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        return result.save(&buffer, "JPG", q);
    };
    bool saved = encodeAt(quality);
    qDebug() << "ImageUtil::compressImg result.save fileName:" << target;
    qDebug() << "ImageUtil::compressImg result.save:" << saved;
    // Steps down from 100 by 10 until the bytes fit: if 80 is too large and 70 fits, 70 is kept.
    // After quality 0 the result is stored even if it is still over the limit.
    while (saved && bytes.size() > limit && quality > 0) {
        quality -= 10;
        saved = encodeAt(quality);
        qDebug() << "ImageUtil::compressImg result.save while:" << saved;
    }
    QSaveFile file(target);
    // If a step fails, commit() is not reached or does not succeed, and an earlier file of that
    // name stays as it was.
    if (!saved || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        logError(QStringLiteral("ImageUtil::compressImg cannot write %1: %2").arg(target, file.errorString()));
        return QString();
    }
    return name;
}

// Reads the file through the hash piece by piece, not whole into memory. An empty result means it
// could not be read; an empty file still has a hash.
QString ImageUtil::getFileMd5(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

QString ImageUtil::getFullPhotoUrl(QString path)
{
    // The server's missing value can also arrive as the text "null".
    if (path.isEmpty() || path == QLatin1String("null"))
        return kDefaultHead;
    for (const char *scheme : {"qrc:/", "https://", "http://", "file:///"}) {
        if (path.contains(QLatin1String(scheme)))
            return path;
    }
    // An object key from the server: its file lies in the head folder under the key's plain last part.
    const QString name = messagefiles::safeFileName(path);
    if (name.isEmpty()) {
        logError(QStringLiteral("ImageUtil::getFullPhotoUrl: %1 names no file").arg(path));
        return kDefaultHead;
    }
    const QString headDir = TivoraInfrastructure::instance()->getCurrentAccount().headDir;
    const QString local = QStringLiteral("%1/%2").arg(headDir, name);
    // A file already there is used without asking the server, so a picture changed under the same
    // name is not fetched again.
    if (QFileInfo::exists(local))
        return QUrl::fromLocalFile(local).toString();
    const bool fetched = Tivora::IM::Client::instance()->fileManager().downloadFile(path, headDir);
    qDebug() << "ImageUtil::getFullPhotoUrl bl:" << fetched;
    // A reported success is not enough: the file must also exist under the name worked out above.
    return fetched && QFileInfo::exists(local) ? QUrl::fromLocalFile(local).toString() : kDefaultHead;
}

} // namespace tivoraSDK
