#include "platform/instancelock/instancelock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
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
    const char *temp = std::getenv("TMPDIR");
    const std::string folder =
        std::string(temp && *temp ? temp : "/tmp") + "/tivora-runtime-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = systemError("cannot make " + folder);
        return {};
    }
    struct stat info = {};
    if (::lstat(folder.c_str(), &info) != 0) {
        error = systemError("cannot read " + folder);
        return {};
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
        error = folder + " is not a private folder of this user";
        return {};
    }
    return folder;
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
