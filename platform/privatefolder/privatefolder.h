#pragma once

// Folders that hold the user's data (databases, logs, received and sent files): the user's alone. Each one made here
// has mode 0700 whatever the process's umask, so a umask of 000 does not open them to every account of the machine.

#include <sys/types.h>

#include <string>

namespace tivora::platform {

// Narrows the process's umask so that every file and folder it makes from then on (its own, its libraries', Qt's
// caches) is the user's alone, mode 0600 and 0700 at most, whatever umask it was started with. The umask it had is
// kept for UserUmaskScope. Calling it again changes nothing more.
void makeNewFilesPrivate();

// While one lives, the process makes files with the umask it was started with again (the narrowed one afterwards):
// around the start of a program that works for the user beyond this one (the desktop's opener, the updater and its
// unpacker), which must not inherit the narrow umask. Other threads that make files meanwhile get that umask too.
class UserUmaskScope
{
public:
    UserUmaskScope();
    ~UserUmaskScope();
    UserUmaskScope(const UserUmaskScope &) = delete;
    UserUmaskScope &operator=(const UserUmaskScope &) = delete;

private:
    bool m_changed = false;
    mode_t m_narrow = 0;
};

// Removes a folder a cache of the user lies in when others could have written into it (a folder of another owner,
// or one group or others may write to): its files cannot be trusted, and whoever fills the cache makes it again.
// Links in it are removed, never followed. True when nothing untrusted is left at path.
bool dropCacheOthersCouldWrite(const std::string &path);

// Makes path and every missing folder above it, each with mode 0700; folders that already exist keep their mode.
// True when path is a folder afterwards.
bool makePrivateFolders(const std::string &path);

// Narrows a folder of this user's own (no link) that others may enter to mode 0700: the data folders an earlier
// version made under a wide umask. True when path is then such a folder of mode 0700.
bool narrowPrivateFolder(const std::string &path);

} // namespace tivora::platform
