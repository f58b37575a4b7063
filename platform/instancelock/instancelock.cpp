#include "platform/instancelock/instancelock.h"

#include "platform/privatefolder/privatefolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tivora::platform {

namespace {

bool isPlainName(const std::string &name)
{
    if (name.empty() || name.size() > 200 || name.front() == '.')
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

std::string systemError(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

// Whether path is, itself, a folder of this user that no one else may enter (no link, mode 0700); why not in error.
bool isPrivateFolder(const std::string &path, std::string &error)
{
    struct stat info = {};
    if (::lstat(path.c_str(), &info) != 0) {
        error = systemError("cannot read " + path);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 07777) != 0700) {
        error = path + " is not a private folder of this user (a folder of its own, mode 0700)";
        return false;
    }
    return true;
}

// Makes path with mode 0700 unless it exists; true when it is then a private folder of this user.
bool makePrivateFolder(const std::string &path, std::string &error)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = systemError("cannot make " + path);
        return false;
    }
    return isPrivateFolder(path, error);
}

// The user's data folder: $XDG_DATA_HOME, else ~/.local/share; empty when no home is known.
std::string dataFolder()
{
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return data;
    const char *home = std::getenv("HOME");
    if (!home || *home != '/') {
        const passwd *entry = ::getpwuid(::getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    return home && *home == '/' ? std::string(home) + "/.local/share" : std::string();
}

} // namespace

InstanceLock::~InstanceLock()
{
    release();
}

std::string InstanceLock::runtimeFolder(std::string &error)
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        struct stat info = {};
        if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid())
            return runtime;
    }
    // The temporary folder is everyone's: a folder there is taken only when it is this user's own, made by this user
    // (anyone may make it first, under this user's name).
    const char *temp = std::getenv("TMPDIR");
    const std::string shared =
        std::string(temp && *temp ? temp : "/tmp") + "/tivora-runtime-" + std::to_string(::getuid());
    std::string refused;
    if (makePrivateFolder(shared, refused))
        return shared;
    // Else a folder of the user's data folder, which no one else can plant.
    const std::string data = dataFolder();
    if (data.empty()) {
        error = refused + "; no data folder to use instead";
        return {};
    }
    const std::string own = data + "/tivora-runtime";
    makePrivateFolders(data);
    std::string ownError;
    if (!makePrivateFolder(own, ownError)) {
        // Under the user's home a folder of the user's own with other modes is only set right.
        struct stat info = {};
        if (::lstat(own.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
            ::chmod(own.c_str(), 0700) != 0 || !isPrivateFolder(own, ownError)) {
            error = refused + "; " + ownError;
            return {};
        }
    }
    return own;
}

InstanceLock::Result InstanceLock::acquire(const std::string &name)
{
    m_error.clear();
    if (m_fd >= 0)
        return Result::HeldHere;
    if (!isPlainName(name)) {
        m_error = "not a plain lock name";
        return Result::Failed;
    }
    const std::string folder = runtimeFolder(m_error);
    if (folder.empty())
        return Result::Failed;
    const std::string path = folder + "/" + name + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = systemError("cannot open " + path);
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int cause = errno;
        ::close(fd);
        if (cause == EWOULDBLOCK)
            return Result::HeldElsewhere;
        errno = cause;
        m_error = systemError("cannot lock " + path);
        return Result::Failed;
    }
    m_fd = fd;
    m_name = name;
    return Result::Acquired;
}

void InstanceLock::release()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
    m_name.clear();
}

} // namespace tivora::platform
