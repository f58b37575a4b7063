/*
 * Finds the desktop's icon and type description for a file or folder through Qt's MIME database
 * and the icon theme. Files are typed by name and folders by the fixed type inode/directory; both
 * then share the same icon lookup.
 */
#include "platform/fileicon/fileicon.h"

#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QMimeType>

namespace tivora::platform {
namespace {

QMimeType mimeTypeByName(const QString &path)
{
    // By the name only, like the shell with "use file attributes": the file may not exist.
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
}

// Goes from the exact type's icon to its generic one, and asks QFileIconProvider only when the
// theme has neither, so `fallback` matters just in that last case.
QIcon themedIcon(const QMimeType &type, QFileIconProvider::IconType fallback)
{
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QFileIconProvider().icon(fallback);
    return icon;
}

} // namespace

QIcon fileTypeIcon(const QString &path)
{
    if (path.isEmpty())
        return QIcon();
    return themedIcon(mimeTypeByName(path), QFileIconProvider::File);
}

QString fileTypeName(const QString &path)
{
    if (path.isEmpty())
        return QString();
    return mimeTypeByName(path).comment();
}

QIcon folderIcon()
{
    return themedIcon(QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")), QFileIconProvider::Folder);
}

QString folderTypeName()
{
    return QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")).comment();
}

} // namespace tivora::platform
