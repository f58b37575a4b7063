#pragma once

// A folder on a file system of its own, of a chosen small size, that a test fills and frees: writes into it are
// refused as on a full disk (ENOSPC, which SQLite reports as "database or disk is full") until the test frees it.
//
// It is a tmpfs mounted on a fresh temporary folder with the size given, unmounted when the object goes. A tmpfs
// needs no loop device, no image and no mkfs (a container often has no loop devices), and refuses writes past its
// size exactly as a full disk does. Mounting needs the right to mount (root, as CI runs); where it is missing the
// object is not usable and tells why, and the test skips:
//
//     tivora::test::SmallFileSystem disk(4 << 20);
//     if (!disk.usable())
//         GTEST_SKIP() << disk.whyNot();
//
// The mount lives in the machine's mount table, so a test process killed before its destructor ran leaves it
// behind: every new one first unmounts those whose process is gone (their folder names carry the process id).
// The helper is not thread-safe; one test thread fills and frees it.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace tivora::test {

class SmallFileSystem
{
public:
    explicit SmallFileSystem(std::uint64_t bytes)
    {
        removeLeftovers();
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX"))
                .string();
        if (!::mkdtemp(pattern.data())) {
            m_whyNot = "no temporary folder for a small file system: " + std::string(std::strerror(errno));
            return;
        }
        m_path = pattern;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tivora-smallfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            const int error = errno;
            m_whyNot = "this machine gives no small file system to fill: mounting a tmpfs of " + std::to_string(bytes) +
                       " bytes on " + m_path.string() + " failed (" + std::strerror(error) +
                       (error == EPERM ? "; it needs root or the right to mount)" : ")");
            std::error_code ignored;
            std::filesystem::remove(m_path, ignored);
            m_path.clear();
            return;
        }
        m_mounted = true;
    }

    ~SmallFileSystem()
    {
        if (m_mounted) {
            // Detached: a file still open in it (a database the engine has not closed yet) does not keep it.
            ::umount2(m_path.c_str(), MNT_DETACH);
        }
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove(m_path, ignored);
    }

    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool usable() const { return m_mounted; }
    // Why the machine gives none, for the test's skip message.
    const std::string &whyNot() const { return m_whyNot; }
    // The folder on the small file system; empty when it is not usable.
    const std::filesystem::path &path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    std::filesystem::path operator/(const std::string &name) const { return m_path / name; }

    // Bytes a new write may still take.
    std::uint64_t available() const { return m_mounted ? availableIn(m_path) : 0; }

    // Writes a filler file until at most `leave` bytes are left (0: until the file system refuses the next write).
    // True when the file system holds no more than that afterwards.
    bool fill(std::uint64_t leave = 0)
    {
        if (!m_mounted)
            return false;
        const std::filesystem::path file = m_path / (".filler-" + std::to_string(m_fillers.size()));
        m_fillers.push_back(file);
        return fillWith(file, leave);
    }

    // The same for a small file system another process mounted (a test's child process): writes the filler file,
    // which the caller removes to free the space.
    static bool fillWith(const std::filesystem::path &file, std::uint64_t leave = 0)
    {
        const std::filesystem::path folder = file.parent_path();
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return availableIn(folder) <= leave;
        const std::vector<char> block(64 * 1024, '\x5a');
        while (availableIn(folder) > leave) {
            const std::uint64_t room = availableIn(folder) - leave;
            const size_t size = room < block.size() ? size_t(room) : block.size();
            const ssize_t written = ::write(fd, block.data(), size);
            if (written <= 0)
                break; // ENOSPC: nothing more fits
        }
        ::close(fd);
        return availableIn(folder) <= leave;
    }

    static std::uint64_t availableIn(const std::filesystem::path &folder)
    {
        struct statvfs info
        {};
        if (::statvfs(folder.c_str(), &info) != 0)
            return 0;
        return std::uint64_t(info.f_bavail) * info.f_frsize;
    }

    // Removes what fill() wrote: the space is there again.
    void release()
    {
        std::error_code ignored;
        for (const std::filesystem::path &file : m_fillers)
            std::filesystem::remove(file, ignored);
        m_fillers.clear();
    }

private:
    static constexpr const char *kPrefix = "tivora-smallfs-";

    // Unmounts the small file systems of test processes that ended without unmounting theirs.
    static void removeLeftovers()
    {
        const std::string base = (std::filesystem::temp_directory_path() / kPrefix).string();
        std::ifstream table("/proc/self/mountinfo");
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string id, parent, device, root, mountPoint;
            if (!(fields >> id >> parent >> device >> root >> mountPoint))
                continue;
            if (mountPoint.compare(0, base.size(), base) != 0)
                continue;
            const pid_t owner = static_cast<pid_t>(std::atol(mountPoint.c_str() + base.size()));
            if (owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH)
                continue;
            if (::umount2(mountPoint.c_str(), MNT_DETACH) == 0) {
                std::error_code ignored;
                std::filesystem::remove(mountPoint, ignored);
            }
        }
    }

    std::filesystem::path m_path;
    bool m_mounted = false;
    std::string m_whyNot;
    std::vector<std::filesystem::path> m_fillers;
};

} // namespace tivora::test
