#pragma once

// Desktop entries: the launchers that stand for shell links on the desktop and in the menu, and for the
// autostart value of the registry.

#include <QString>

namespace tivora::platform {

// The Exec= value that starts programPath without arguments: the path quoted when it holds a reserved
// character, "%" doubled, and the result escaped as a string value, as the Desktop Entry rules require.
QString desktopExecValue(const QString &programPath);

// Writes filePath as an application entry named `name` that starts programPath, creating its folder
// when missing; the file is replaced whole or not at all. True on success.
bool writeDesktopEntry(const QString &filePath, const QString &name, const QString &programPath);

// Removes filePath when it exists (a link is removed, not what it points at); true when it is gone.
bool removeDesktopEntry(const QString &filePath);

// The autostart entry of a program name: <autostart folder>/<name>.desktop.
QString autostartEntryPath(const QString &name);

} // namespace tivora::platform
