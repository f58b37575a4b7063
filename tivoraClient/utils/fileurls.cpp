#include "utils/fileurls.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

FileUrls::FileUrls(QObject *parent)
    : QObject(parent)
{}

FileUrls *FileUrls::instance()
{
    static FileUrls *self = nullptr;
    if (!self)
        self = new FileUrls;
    return self;
}

QString FileUrls::toUrl(const QString &path) const
{
    if (path.isEmpty())
        return QString();
    return QUrl::fromLocalFile(path).toString();
}

QString FileUrls::toPath(const QString &url) const
{
    const QUrl parsed(url);
    if (parsed.isLocalFile())
        return parsed.toLocalFile();
    return url;
}

QString FileUrls::picturesFolderUrl() const
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return toUrl(pictures);
    return toUrl(QDir::homePath());
}
