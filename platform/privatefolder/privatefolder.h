#pragma once

// Folders that hold the user's data (databases, logs, received and sent files): the user's alone. Each one made here
// has mode 0700 whatever the process's umask, so a umask of 000 does not open them to every account of the machine.

#include <string>

namespace tivora::platform {

// Makes path and every missing folder above it, each with mode 0700; folders that already exist keep their mode.
// True when path is a folder afterwards.
bool makePrivateFolders(const std::string &path);

// Narrows a folder of this user's own (no link) that others may enter to mode 0700: the data folders an earlier
// version made under a wide umask. True when path is then such a folder of mode 0700.
bool narrowPrivateFolder(const std::string &path);

} // namespace tivora::platform
