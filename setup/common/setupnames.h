#pragma once

// Names that the setup programs and the client agree on: the programs, the registry keys and the
// shortcuts.

namespace tivora::setup {

// Program file names in the installation folder.
constexpr char kClientProgram[] = "tivoraClient";
constexpr char kDeskProgram[] = "patronDesk"; // the customer-service desk
constexpr char kUpdaterProgram[] = "tivoraUpdate";
constexpr char kInstallerProgram[] = "tivoraInstall";
constexpr char kUninstallerProgram[] = "tivoraUninstall";

// The client's settings key ("cfgPath" holds the installation folder) and its uninstall entry.
constexpr char kSettingsKey[] = "HKEY_CURRENT_USER\\Software\\tivoraClient";
constexpr char kUninstallKey[] =
    "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tivoraClient";

// The autostart entry's name, and the shortcuts on the desktop and in the menu.
constexpr char kAutostartName[] = "tivoraClient";
constexpr char kShortcutFile[] = "Tivora3.0.desktop";
constexpr char kOldShortcutFile[] = "Tivora2.0.desktop";
constexpr char kShortcutTitle[] = "Tivora";

} // namespace tivora::setup
