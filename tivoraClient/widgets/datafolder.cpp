#include "widgets/datafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace DataFolder {

namespace {

void clearInto(const QString &folder, const QSet<QString> &keep, ClearResult &result)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.filePath();
        if (entry.isSymLink()) {
            if (QFile::remove(path))
                ++result.removed;
            else
                result.failed << path;
        } else if (entry.isDir()) {
            clearInto(path, keep, result);
            // A folder that still holds a kept file stays.
            if (QDir().rmdir(path))
                ++result.removed;
        } else if (keep.contains(entry.canonicalFilePath())) {
            result.kept << path;
        } else if (QFile::remove(path)) {
            ++result.removed;
        } else {
            result.failed << path;
        }
    }
}

} // namespace

QSet<QString> openFiles()
{
    QSet<QString> files;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    const QStringList names = descriptors.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : names) {
        const QString target = QFile::symLinkTarget(descriptors.filePath(name));
        // Sockets, pipes and anonymous files have no path.
        if (target.startsWith(QLatin1Char('/')))
            files.insert(target);
    }
    return files;
}

ClearResult clearContents(const QString &folder, const QSet<QString> &keep)
{
    ClearResult result;
    clearInto(folder, keep, result);
    return result;
}

bool isClearable(const QString &folder)
{
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        return false;
    const QString clean = QDir::cleanPath(folder);
    return !QDir(clean).isRoot() && !QDir(QFileInfo(clean).path()).isRoot();
}

} // namespace DataFolder
