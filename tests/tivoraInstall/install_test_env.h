#pragma once

// The installer's tests: a package folder beside a stand-in installer, and what an installation leaves.

#include "setup_test_env.h"

#include "platform/setupsystem/registry.h"
#include "platform/setupsystem/userfolders.h"
#include "setupnames.h"

#include <QFile>
#include <QSettings>

namespace tivora::test {

// The installer's folder with "Release_Dev": the client (a script that leaves "started" in HOME), the
// installer itself, the uninstaller and a library in a sub-folder.
inline QString makeInstallerFolder(const SetupSandbox &sandbox, bool withClient = true)
{
    const QString folder = sandbox.home + QStringLiteral("/media");
    const QString package = folder + QStringLiteral("/Release_Dev");
    if (withClient) {
        const QString client = package + QStringLiteral("/tivoraClient");
        writeFile(client, "#!/bin/sh\ntouch \"$HOME/started\"\n");
        QFile::setPermissions(client, QFile::permissions(client) | QFile::ExeOwner);
    }
    writeFile(package + QStringLiteral("/tivoraInstall"), "installer");
    writeFile(package + QStringLiteral("/tivoraUninstall"), "uninstaller");
    writeFile(package + QStringLiteral("/lib/libtivora.so"), "library");
    return folder;
}

// A value of a registry key, empty when missing.
inline QString registryValue(const char *key, const QString &name)
{
    const QString file = tivora::platform::registryKeyFile(QString::fromLatin1(key));
    if (!QFileInfo::exists(file))
        return QString();
    QSettings settings(file, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    return settings.value(name).toString();
}

inline QString desktopShortcut(const char *file = tivora::setup::kShortcutFile)
{
    return tivora::platform::desktopFolder() + QLatin1Char('/') + QLatin1String(file);
}

inline QString menuShortcut(const char *file = tivora::setup::kShortcutFile)
{
    return tivora::platform::programsFolder() + QLatin1Char('/') + QLatin1String(file);
}

inline QString autostartEntry()
{
    return tivora::platform::autostartFolder() + QStringLiteral("/tivoraClient.desktop");
}

} // namespace tivora::test
