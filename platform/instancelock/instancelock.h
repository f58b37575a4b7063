#pragma once

// A lock that one process at a time holds per name, in place of a named shared-memory segment: an flock on a
// file of the user's runtime folder ($XDG_RUNTIME_DIR, else the folder tivora-runtime-<uid> of the temporary
// folder when it is this user's own folder (no link) of mode 0700, made here when missing, else the folder
// tivora-runtime of the user's data folder ($XDG_DATA_HOME or ~/.local/share), mode 0700). Another account that
// plants the temporary folder first cannot refuse a login. The kernel releases the lock when its descriptor
// closes, so a process that dies (even by SIGKILL) leaves nothing behind that would refuse the next login.

#include <string>

namespace tivora::platform {

class InstanceLock
{
public:
    enum class Result
    {
        Acquired,
        HeldElsewhere, // another process holds the name
        HeldHere,      // this object already holds it
        Failed,        // the folder or the file could not be made; error() tells why
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // The name must be a plain file name (letters, digits, '_', '-', '.'; no leading dot), else Failed.
    // A different name while one is held is refused as HeldHere.
    Result acquire(const std::string &name);
    // Releases the lock when one is held; harmless otherwise.
    void release();

    bool isHeld() const { return m_fd >= 0; }
    const std::string &heldName() const { return m_name; }
    const std::string &error() const { return m_error; }

    // The folder the lock files live in, made when missing; empty (with the reason in error) when it cannot
    // be made or is not this user's own.
    static std::string runtimeFolder(std::string &error);

private:
    int m_fd = -1;
    std::string m_name;
    std::string m_error;
};

} // namespace tivora::platform
