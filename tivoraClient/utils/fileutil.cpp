/*
 * Formats byte counts, computes MD5 sums of files and forwards icon and type-name requests to the
 * platform layer, converting std::string paths from UTF-8 on the way.
 */
#include "utils/fileutil.h"

#include "platform/fileicon/fileicon.h"

#include <QCryptographicHash>
#include <QFile>

#include <cmath>

FileUtil *FileUtil::instance()
{
    static FileUtil *const self = new FileUtil;
    return self;
}

QString FileUtil::formatFileSize(qint64 size)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(size);
    int index = 0;
    qint64 remainder = 0;
    // The bound of 5 keeps the index on the last unit, PB, however large the size.
    while (value >= 1024 && index < 5) {
        // Taken before the division, and overwritten on the next pass: 1049600 first leaves 0 and
        // becomes 1025, which then leaves 1.
        remainder = static_cast<qint64>(value) % 1024;
        value /= 1024;
        ++index;
    }
    // The floor drops the fraction because digits of the remainder are appended below; without it
    // 1536 would read "1.5.51KB".
    QString text = QString::number(std::floor(value), 'g', 6);
    if (remainder > 0)
        text += QLatin1Char('.') + QString::number(remainder).left(2);
    return text + QLatin1String(units[index]);
}

QString FileUtil::getFileMd5(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Reads the file to its end through the hash; a read error gives empty text, while an empty
    // file still has a sum.
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

QIcon FileUtil::getFileIcon(std::string path)
{
    return tivora::platform::fileTypeIcon(QString::fromStdString(path));
}

QString FileUtil::getFileTypeName(std::string path)
{
    return tivora::platform::fileTypeName(QString::fromStdString(path));
}

QIcon FileUtil::getFolderIcon()
{
    return tivora::platform::folderIcon();
}

QString FileUtil::getFolderTypeName()
{
    return tivora::platform::folderTypeName();
}
