#include "platform/privatefolder/privatefolder.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace tivora::platform {

namespace {

bool isFolder(const std::string &path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes one folder with mode 0700; true when it is a folder afterwards (made here, by another thread, or there
// before).
bool makeOne(const std::string &path)
{
    if (::mkdir(path.c_str(), 0700) == 0) {
        // The umask only takes bits away; one that takes the owner's leaves a folder the user cannot use.
        ::chmod(path.c_str(), 0700);
        return true;
    }
    return errno == EEXIST && isFolder(path);
}

} // namespace

bool makePrivateFolders(const std::string &path)
{
    if (path.empty())
        return false;
    if (isFolder(path))
        return true;
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (path[slash - 1] == '/')
            continue; // a doubled "/"
        const std::string above = path.substr(0, slash);
        if (!isFolder(above) && !makeOne(above))
            return false;
    }
    return makeOne(path);
}

bool narrowPrivateFolder(const std::string &path)
{
    struct stat info = {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 077) == 0)
        return true;
    return ::chmod(path.c_str(), 0700) == 0;
}

} // namespace tivora::platform
