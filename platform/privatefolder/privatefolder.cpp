#include "platform/privatefolder/privatefolder.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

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

namespace {

// The umask the process was started with; -1 until makeNewFilesPrivate.
std::atomic<int> g_userUmask{-1};

} // namespace

void makeNewFilesPrivate()
{
    // umask() reads the mask only by setting one: it is set narrow, then narrowed from the one it had.
    const mode_t started = ::umask(077);
    int none = -1;
    g_userUmask.compare_exchange_strong(none, static_cast<int>(started));
    ::umask(started | 077);
}

UserUmaskScope::UserUmaskScope()
{
    const int user = g_userUmask.load();
    if (user < 0)
        return;
    m_narrow = ::umask(static_cast<mode_t>(user));
    m_changed = true;
}

UserUmaskScope::~UserUmaskScope()
{
    if (m_changed)
        ::umask(m_narrow);
}

namespace {

// The user's own, and no one else may write to it (links are judged by themselves, not by what they name).
bool onlyTheUserWrites(const std::string &path)
{
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0 && info.st_uid == ::getuid() && (info.st_mode & 022) == 0;
}

} // namespace

bool dropCacheOthersCouldWrite(const std::string &path)
{
    struct stat info = {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    bool trusted = S_ISDIR(info.st_mode) && onlyTheUserWrites(path);
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(path, error), end; trusted && !error && it != end;
         it.increment(error))
        trusted = onlyTheUserWrites(it->path().string());
    if (trusted && !error)
        return true;
    std::filesystem::remove_all(path, error);
    return !error;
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
