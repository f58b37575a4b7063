/*
 * Maps a key to a path below a local folder: what follows the app id in the key is checked part by
 * part and joined to the folder, and an empty string means the key was refused.
 */
#include "conversationservice/mediapath.h"

#include "tivorainfrastructure.h"

#include <QStringList>

namespace MediaPath {

QString keyTail(const QString &key, const QString &appId)
{
    if (appId.isEmpty())
        return key;
    // The first occurrence counts: "a/app1/x/y.png" with appId "app1" gives "/x/y.png", whose
    // leading slash pathInside drops.
    const int found = key.indexOf(appId);
    return found < 0 ? key : key.mid(found + appId.size());
}

QString pathInside(const QString &folder, const QString &relative)
{
    // With an empty folder the joined path would start at the root.
    if (folder.isEmpty() || relative.isEmpty())
        return QString();
    for (const QChar c : relative)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('\\'))
            return QString();
    // Tested before the split, which skips empty parts and would turn "x/" into "x".
    if (relative.endsWith(QLatin1Char('/')))
        return QString();
    QStringList components = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Only whole parts are compared, so "a..b" passes while "x/../y" is refused.
    for (const QString &component : qAsConst(components))
        if (component == QLatin1String(".") || component == QLatin1String(".."))
            return QString();
    return components.isEmpty() ? QString() : folder + QLatin1Char('/') + components.join(QLatin1Char('/'));
}

QString pathForKey(const QString &folder, const QString &key, const QString &appId)
{
    // A key that is itself an absolute path names no object.
    if (key.startsWith(QLatin1Char('/')))
        return QString();
    return pathInside(folder, keyTail(key, appId));
}

QString facePath(const QString &key)
{
    TivoraInfrastructure *infrastructure = TivoraInfrastructure::instance();
    return pathForKey(infrastructure->getCurrentAccount().faceDir, key, infrastructure->getServerConfig().appId);
}

} // namespace MediaPath
