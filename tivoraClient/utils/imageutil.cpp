#include "utils/imageutil.h"

#include "image/boundedimage.h"
#include "log/logtext.h"
#include "log/tivoralog.h"
#include "tivorainfrastructure.h"
#include "utils/fileutil.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryFile>
#include <QUrl>
#include <QtDebug>

namespace {

void logError(const QString &text)
{
    TVLOG_ERROR(QStringLiteral("ImageUtil"), text);
    qWarning().noquote() << text;
}

// Copies a file that is no picture unchanged, named by its content.
QString copyUnchanged(const QString &srcPath, const QString &targetDir)
{
    const QString md5 = FileUtil::instance()->getFileMd5(srcPath);
    if (md5.isEmpty()) {
        logError(QStringLiteral("ImageUtil::compressImg cannot read %1").arg(LogText::ofPath(srcPath)));
        return QString();
    }
    const QString name = QStringLiteral("%1.%2").arg(md5, QFileInfo(srcPath).suffix());
    const QString target = QStringLiteral("%1/%2").arg(targetDir, name);
    // An existing file of that name has the same content.
    if (!QFileInfo::exists(target) && !QFile::copy(srcPath, target)) {
        logError(QStringLiteral("ImageUtil::compressImg cannot copy %1 to %2").arg(LogText::ofPath(srcPath), target));
        return QString();
    }
    return name;
}

constexpr int kLowestQuality = 10;

bool saveAt(const QImage &image, QTemporaryFile &file, int quality)
{
    return file.resize(0) && file.seek(0) && image.save(&file, "JPG", quality) && file.flush();
}

} // namespace

ImageUtil *ImageUtil::instance()
{
    static ImageUtil *const self = new ImageUtil;
    return self;
}

QString ImageUtil::compressImg(int maxSize, QString srcPath, QString targetDir)
{
    qDebug() << "ImageUtil::compressImg:" << LogText::ofPath(srcPath) << targetDir;
    TivoraInfrastructure::makeDataFolder(targetDir);
    qDebug() << "ImageUtil::compressImg targetDir:" << targetDir;

    QFile source(srcPath);
    if (!source.open(QIODevice::ReadOnly)) {
        logError(QStringLiteral("ImageUtil::compressImg cannot open %1: %2")
                     .arg(LogText::ofPath(srcPath), source.errorString()));
        return QString();
    }
    const BoundedImage::Result picture = BoundedImage::read(&source, MaxDecodedPixels);
    if (picture.outcome == BoundedImage::Outcome::Refused) {
        logError(picture.size.isValid()
                     ? QStringLiteral("ImageUtil::compressImg refuses %1: %2 x %3 pixels")
                           .arg(srcPath)
                           .arg(picture.size.width())
                           .arg(picture.size.height())
                     : QStringLiteral("ImageUtil::compressImg refuses %1: %2").arg(srcPath, picture.errorString));
        return QString();
    }
    const QImage &image = picture.image;
    if (image.isNull()) {
        logError(QStringLiteral("ImageUtil::compressImg image fail error : %1  errorString : %2")
                     .arg(picture.readerError)
                     .arg(picture.errorString));
        source.close();
        return copyUnchanged(srcPath, targetDir);
    }
    source.close();

    const QImage result =
        image.scaled(image.width() / 2, image.height() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray encoded;
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        result.save(&buffer, "JPG");
    }
    const QString provisional = QString::fromLatin1(QCryptographicHash::hash(encoded, QCryptographicHash::Md5).toHex());

    // Written under a unique working name, so a crash or a failure leaves no half file under a final name
    // and two threads compressing one picture do not write into one file.
    QTemporaryFile file(QStringLiteral("%1/%2-XXXXXX.jpg").arg(targetDir, provisional));
    if (!file.open()) {
        logError(
            QStringLiteral("ImageUtil::compressImg cannot create a file in %1: %2").arg(targetDir, file.errorString()));
        return QString();
    }
    int quality = 100;
    bool saved = saveAt(result, file, quality);
    qDebug() << "ImageUtil::compressImg result.save fileName:" << file.fileName();
    qDebug() << "ImageUtil::compressImg result.save:" << saved << encoded.size() << file.size();
    // Lower qualities until the file is within the limit and smaller than the source; a quality below 10 leaves
    // blocks of colour, not a picture.
    const qint64 sourceSize = QFileInfo(srcPath).size();
    while (saved && (file.size() > maxSize || file.size() >= sourceSize) && quality > kLowestQuality) {
        quality -= 10;
        saved = saveAt(result, file, quality);
        qDebug() << "ImageUtil::compressImg result.save while:" << saved << quality << file.size();
    }
    if (!saved) {
        logError(QStringLiteral("ImageUtil::compressImg cannot write %1: %2").arg(file.fileName(), file.errorString()));
        return QString();
    }
    // A small or well packed picture (a PNG drawing) comes out larger as a JPEG of half its size even at the
    // lowest quality: the original serves better, at its own size and without the JPEG's blur.
    if (file.size() >= sourceSize) {
        qDebug() << "ImageUtil::compressImg keeps the original:" << file.size() << ">=" << sourceSize;
        file.close();
        return copyUnchanged(srcPath, targetDir);
    }
    const QString name = getFileMd5(file.fileName()) + QStringLiteral(".jpg");
    const QString target = QStringLiteral("%1/%2").arg(targetDir, name);
    if (QFileInfo::exists(target)) {
        // The same picture was compressed before: that file is the result, the working file goes.
        qDebug() << "ImageUtil::compressImg result.rename:" << false << "existing" << target;
        return name;
    }
    const bool renamed = file.rename(target);
    if (renamed)
        file.setAutoRemove(false);
    qDebug() << "ImageUtil::compressImg result.rename:" << renamed;
    if (!renamed) {
        if (QFileInfo::exists(target))
            return name; // written meanwhile by another thread with the same content
        logError(QStringLiteral("ImageUtil::compressImg cannot rename to %1: %2").arg(target, file.errorString()));
        return QString();
    }
    return name;
}

QString ImageUtil::getFileMd5(QString path)
{
    const QString md5 = FileUtil::instance()->getFileMd5(path);
    if (md5.isEmpty())
        qWarning() << "ImageUtil::getFileMd5: cannot read" << LogText::ofPath(path);
    return md5;
}

QString ImageUtil::getFullPhotoUrl(QString photo)
{
    if (photo.isEmpty() || photo == QLatin1String("null"))
        return QStringLiteral("qrc:/images/ico_default_head.svg");
    for (const char *prefix : {"qrc:/", "https://", "http://", "file:///"}) {
        if (photo.contains(QLatin1String(prefix)))
            return photo;
    }
    const QString path = TivoraInfrastructure::instance()->getCurrentAccount().headDir + QLatin1Char('/') + photo;
    if (!QFileInfo::exists(path))
        qDebug() << "ImageUtil::getFullPhotoUrl bl:" << path;
    return QUrl::fromLocalFile(path).toString();
}
