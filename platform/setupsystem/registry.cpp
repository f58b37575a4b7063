/*
 * Maps a key path to an INI file and a folder of the same name, and deletes both to clear a key.
 * Both public functions go through keyRelativePath first, so a path it rejects never reaches the
 * disk. Nothing is created here; registryKeyFile only hands out a name.
 */
#include "registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace tivora::platform {

namespace {

QString registryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tivora/registry");
}

// The key's path below the registry folder, without the ".ini"; empty when a component is unusable.
QString keyRelativePath(const QString &keyPath)
{
    // split keeps empty parts, so an empty key path, a doubled backslash and a trailing one each
    // give an empty part and are refused.
    const QStringList parts = keyPath.split(QLatin1Char('\\'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.contains(QLatin1Char('/')) || part.contains(QChar(0)))
            return QString();
    }
    return parts.join(QLatin1Char('/'));
}

} // namespace

QString registryKeyFile(const QString &keyPath)
{
    const QString relative = keyRelativePath(keyPath);
    if (relative.isEmpty())
        return QString();
    return registryFolder() + QLatin1Char('/') + relative + QStringLiteral(".ini");
}

bool clearRegistryKey(const QString &keyPath)
{
    const QString relative = keyRelativePath(keyPath);
    if (relative.isEmpty())
        return false;
    const QString file = registryFolder() + QLatin1Char('/') + relative + QStringLiteral(".ini");
    const QString subKeys = registryFolder() + QLatin1Char('/') + relative;
    bool cleared = true;
    if (QFileInfo(file).exists() || QFileInfo(file).isSymLink())
        cleared = QFile::remove(file);
    const QFileInfo subKeyFolder(subKeys);
    // The link test comes first because isDir() follows links; only the link is removed, not the
    // folder it points at. Each removal stands left of the && so that it runs even when the file
    // could not be removed.
    if (subKeyFolder.isSymLink())
        cleared = QFile::remove(subKeys) && cleared;
    else if (subKeyFolder.isDir())
        cleared = QDir(subKeys).removeRecursively() && cleared;
    return cleared;
}

} // namespace tivora::platform
