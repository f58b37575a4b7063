#pragma once

// The file a download writes into. It is made beside its target, mode 0600 whatever the umask, once the disk is known
// to hold the download's bound and the reserve besides (see downloadrule.h); it takes no byte past the bound and takes
// the target's name only once the download is whole. A download that fails or stops leaves no file of its own, and
// whatever was at the target stays as it was.
//
//     DownloadFile file(path, limit.maxBytes);
//     if (!file.open())
//         return fail(file.reason());        // before any request
//     ... file.write(bytes, size) as they arrive (or a stream on file.temporaryPath()) ...
//     if (!file.commit())
//         return fail(file.reason());
//
// Not thread-safe: one download's thread uses it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tivora::downloads {

class DownloadFile
{
public:
    enum class Failure
    {
        None,
        NoRoom,    // the disk does not hold the bound and the reserve
        TooLong,   // the answer declares or brings more than the bound
        LocalFile, // the file cannot be made, written or moved into place
    };

    // target: the path the whole download takes; its folder must exist. maxBytes: the most it takes (Limit::maxBytes).
    DownloadFile(std::string target, std::int64_t maxBytes);
    ~DownloadFile();
    DownloadFile(const DownloadFile &) = delete;
    DownloadFile &operator=(const DownloadFile &) = delete;

    // Checks the room and makes the file; false, with the failure and its reason, when either is missing.
    bool open();
    // Whether an answer that declares this length (below 0: none) may be the file; fails the download when not.
    bool accepts(std::int64_t declaredLength);
    // Appends the bytes; false (writing nothing of them) once they would pass the bound or cannot be written.
    bool write(const char *data, std::size_t size);
    // Puts the file in the target's place; false when it cannot (the file is removed then).
    bool commit();
    // Removes the unfinished file; the target stays as it was.
    void discard();

    // The failure's name as the download tasks report it: "NoSpaceError", "SizeExceededError", "FileOpenError".
    static const char *failureName(Failure failure);

    Failure failure() const { return m_failure; }
    // What went wrong, for the log: sizes and codes, no path.
    const std::string &reason() const { return m_reason; }
    const std::string &target() const { return m_target; }
    // The file being written, beside the target; empty before open() and after commit() or discard().
    const std::string &temporaryPath() const { return m_temporary; }
    std::int64_t written() const { return m_written; }
    std::int64_t maxBytes() const { return m_maxBytes; }

private:
    bool fail(Failure failure, std::string reason);

    std::string m_target;
    std::int64_t m_maxBytes;
    std::string m_temporary;
    int m_fd = -1;
    std::int64_t m_written = 0;
    Failure m_failure = Failure::None;
    std::string m_reason;
};

} // namespace tivora::downloads
