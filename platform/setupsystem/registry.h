#pragma once

// The registry keys of the setup programs, kept as per-user INI files.
//
// A key path such as "HKEY_CURRENT_USER\Software\tivoraClient" names one INI file below
// $XDG_CONFIG_HOME/tivora/registry, its components turned into folders:
// ".../registry/HKEY_CURRENT_USER/Software/tivoraClient.ini". The key's values are the file's values; its
// sub-keys live in the folder of the same name beside the file (".../Software/tivoraClient/"). The
// machine-wide keys become files of the user as well. Values are stored as given: paths keep "/".

#include <QString>

namespace tivora::platform {

// The INI file of a key; empty for a key path that is empty or has an empty, "." or ".." component or a
// "/" in one, so that no key can name a file outside the registry folder.
QString registryKeyFile(const QString &keyPath);

// Removes the key with every value and sub-key under it; true when nothing of it is left (also when it
// did not exist).
bool clearRegistryKey(const QString &keyPath);

} // namespace tivora::platform
