/*
 * Writes a download into a temporary file beside its target and renames it over the target once it
 * is whole. open() checks the free room and makes the file, write() appends within the bound, and
 * commit() closes and renames. The descriptor and the temporary name are the shared state:
 * discard(), which fail() and the destructor also run, releases whichever is still set. The first
 * failure sticks, and open() refuses from then on.
 */
#include "platform/downloads/downloadfile.h"

#include "platform/downloads/downloadrule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tivora::downloads {

namespace {

std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "/a.bin" has its slash at 0, where substr would give an empty folder, so the root is named
    // outright.
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

const char *DownloadFile::failureName(Failure failure)
{
    switch (failure) {
    case Failure::NoRoom:
        return "NoSpaceError";
    case Failure::TooLong:
        return "SizeExceededError";
    default:
        return "FileOpenError";
    }
}

DownloadFile::DownloadFile(std::string target, std::int64_t maxBytes)
    : m_target(std::move(target))
    , m_maxBytes(maxBytes)
{}

DownloadFile::~DownloadFile()
{
    discard();
}

bool DownloadFile::fail(Failure failure, std::string reason)
{
    // Only the first failure is kept, so a later call on the closed file cannot hide the cause.
    if (m_failure == Failure::None) {
        m_failure = failure;
        m_reason = std::move(reason);
    }
    discard();
    return false;
}

bool DownloadFile::open()
{
    if (m_fd >= 0)
        return true;
    if (m_failure != Failure::None)
        return false;
    const std::int64_t available = freeBytes(folderOf(m_target));
    if (available < 0)
        return fail(Failure::LocalFile, std::string("the download's folder cannot be used: ") + std::strerror(errno));
    std::string refusal = roomRefusal(available, m_maxBytes);
    if (!refusal.empty())
        return fail(Failure::NoRoom, std::move(refusal));
    // mkstemp makes the file with mode 0600, whatever the umask.
    std::string temporary = m_target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(Failure::LocalFile, std::string("cannot make a file beside the target (") +
                                            std::to_string(m_target.size()) +
                                            " bytes of path): " + std::strerror(errno));
    m_fd = fd;
    m_temporary = std::move(temporary);
    m_written = 0;
    return true;
}

bool DownloadFile::accepts(std::int64_t declaredLength)
{
    // A length below 0 (none declared) passes here; write() still counts the bytes that really
    // arrive.
    if (declaredLength <= m_maxBytes)
        return m_failure == Failure::None;
    return fail(Failure::TooLong, "the answer declares " + std::to_string(declaredLength) +
                                      " bytes, more than the download's bound of " + std::to_string(m_maxBytes) +
                                      " bytes");
}

bool DownloadFile::write(const char *data, std::size_t size)
{
    if (m_fd < 0)
        return m_failure == Failure::None ? fail(Failure::LocalFile, "the file is not open") : false;
    // Compares with the room left instead of adding to the total, which could overflow. With a
    // bound of 100 and 90 written, 11 more bytes are refused before any is written.
    if (static_cast<std::int64_t>(size) > m_maxBytes - m_written)
        return fail(Failure::TooLong,
                    "the answer brought more than the download's bound of " + std::to_string(m_maxBytes) + " bytes");
    // write() may take only part of the block, so the loop goes on from `done`; a signal's
    // interruption is simply retried.
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = ::write(m_fd, data + done, size - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return fail(Failure::LocalFile, "writing the file failed after " + std::to_string(m_written + done) +
                                                " bytes: " + std::strerror(wrote < 0 ? errno : ENOSPC));
        done += static_cast<std::size_t>(wrote);
    }
    m_written += static_cast<std::int64_t>(size);
    return true;
}

bool DownloadFile::commit()
{
    if (m_fd < 0)
        return m_failure == Failure::None ? fail(Failure::LocalFile, "the file is not open") : false;
    const int fd = m_fd;
    // Forgotten before the close, so that discard() after a failure does not close the same number
    // twice, by then perhaps another file's.
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(Failure::LocalFile, std::string("closing the file failed: ") + std::strerror(errno));
    // Both names lie in one folder, so the rename replaces an existing target in one step.
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return fail(Failure::LocalFile,
                    std::string("cannot move the download into its target: ") + std::strerror(errno));
    m_temporary.clear();
    return true;
}

void DownloadFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

} // namespace tivora::downloads
