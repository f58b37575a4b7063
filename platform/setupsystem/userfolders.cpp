/*
 * Works out the user's folders afresh on each call, from QStandardPaths or the home path, and
 * creates none of them; a writer has to do that, as writeDesktopEntry does with mkpath.
 */
#include "userfolders.h"

#include <QDir>
#include <QStandardPaths>

namespace tivora::platform {

QString desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString programsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}

QString autostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString defaultInstallFolder()
{
    return QDir::homePath() + QStringLiteral("/.local/opt/tivora");
}

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace tivora::platform
