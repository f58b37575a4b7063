#pragma once

// The user's folders that the setup programs write to, as a desktop session on this system has them.

#include <QString>

namespace tivora::platform {

// Where launchers on the desktop go ($HOME/Desktop unless the user's folder settings name another).
QString desktopFolder();
// Where the menu's launchers go: $XDG_DATA_HOME/applications.
QString programsFolder();
// Where the entries started at logon go: $XDG_CONFIG_HOME/autostart.
QString autostartFolder();
// The installation folder offered by default: ~/.local/opt/tivora.
QString defaultInstallFolder();
// The user's documents folder.
QString documentsFolder();

} // namespace tivora::platform
