// unarr [--max-bytes N] [--max-entries N] <archive> <destination folder> <top folder>
//
// Unpacks an update package (any format libarchive reads) into the destination folder, which must be an empty
// folder of the caller's own (no link). Every entry must lie in the one folder <top folder> at the top of the
// archive and be a regular file or a folder: links (symbolic or hard), devices, FIFOs and sockets are refused, as
// are set-id and sticky bits, names with control characters, "." or ".." parts or an absolute path, more than the
// entry bound and more unpacked bytes than the size bound. The first refusal ends the unpacking. Modes are capped at
// 0755: write bits of group and others are cleared (a zip made under umask 002 stores 0775), the owner's bits kept.
// Exits 0 when every entry was unpacked, 1 on a refusal or any error, 2 on a wrong command line; each failure is
// named on the standard error. What was unpacked before a failure stays for the caller to remove.

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bounds when the command line gives none: a client installation is some hundred megabytes in a few thousand files.
constexpr long long kDefaultMaxBytes = 1LL << 30;
constexpr long long kDefaultMaxEntries = 20000;

std::vector<std::string> split(const std::string &path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

bool hasControlCharacter(const std::string &text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

// Why the entry's name may not be unpacked; empty when it may. A folder entry may end in one "/".
std::string nameRefusal(const std::string &path, const std::string &top, bool folder)
{
    if (path.empty())
        return "an entry without a name";
    if (hasControlCharacter(path))
        return "a name with a control character";
    if (path[0] == '/')
        return "an absolute entry: " + path;
    std::vector<std::string> parts = split(path);
    if (folder && parts.size() > 1 && parts.back().empty())
        parts.pop_back();
    for (const std::string &part : parts) {
        if (part.empty() || part == "." || part == "..")
            return "an entry with an empty, \".\" or \"..\" part: " + path;
    }
    if (parts.front() != top || (!folder && parts.size() < 2))
        return "an entry outside the folder " + top + ": " + path;
    return {};
}

// Why the entry may not be unpacked at all; empty when it may.
std::string entryRefusal(archive_entry *entry, const std::string &top)
{
    const char *name = archive_entry_pathname(entry);
    const std::string path = name ? name : "";
    const char *hardlink = archive_entry_hardlink(entry);
    if (hardlink)
        return "a hard link: " + path;
    const mode_t type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR)
        return type == AE_IFLNK ? "a symbolic link: " + path : "an entry that is no file and no folder: " + path;
    const std::string refused = nameRefusal(path, top, type == AE_IFDIR);
    if (!refused.empty())
        return refused;
    const mode_t mode = archive_entry_perm(entry);
    if (mode & (S_ISUID | S_ISGID | S_ISVTX)) {
        char text[16];
        std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
        return std::string("the mode ") + text + " (a set-id or sticky bit) of " + path;
    }
    return {};
}

// What the entry is unpacked with: its mode without the write bits of group and others.
void capMode(archive_entry *entry)
{
    archive_entry_set_perm(entry, archive_entry_perm(entry) & mode_t(0755));
}

// Copies the entry's data, counting the bytes against the bound; false with the cause in error.
bool copyData(archive *reader, archive *writer, long long &budget, std::string &error)
{
    const void *buffer = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int status = archive_read_data_block(reader, &buffer, &size, &offset);
        if (status == ARCHIVE_EOF)
            return true;
        if (status < ARCHIVE_WARN) {
            const char *text = archive_error_string(reader);
            error = text ? text : "the archive cannot be read";
            return false;
        }
        if (static_cast<long long>(size) > budget) {
            error = "the package unpacks to more than the size bound";
            return false;
        }
        budget -= static_cast<long long>(size);
        if (archive_write_data_block(writer, buffer, size, offset) < ARCHIVE_WARN) {
            const char *text = archive_error_string(writer);
            error = text ? text : "writing failed";
            return false;
        }
    }
}

// Enters the destination, which must be an empty folder that is no link.
bool enterDestination(const char *destination)
{
    const int folder = ::open(destination, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        std::fprintf(stderr, "unarr: %s is no folder of its own: %s\n", destination, std::strerror(errno));
        return false;
    }
    const int listing = ::dup(folder);
    DIR *dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    bool empty = dir != nullptr;
    while (dir && empty) {
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        empty = std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0;
    }
    if (dir)
        ::closedir(dir);
    else if (listing >= 0)
        ::close(listing);
    const bool entered = empty && ::fchdir(folder) == 0;
    ::close(folder);
    if (!entered)
        std::fprintf(stderr, "unarr: %s is not an empty folder\n", destination);
    return entered;
}

bool readBound(const char *text, long long &value)
{
    char *end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text, &end, 10);
    if (errno != 0 || !end || *end != '\0' || number <= 0)
        return false;
    value = number;
    return true;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: unarr [--max-bytes N] [--max-entries N] <archive> <destination folder> <top folder>\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    long long maxBytes = kDefaultMaxBytes;
    long long maxEntries = kDefaultMaxEntries;
    int next = 1;
    while (next + 1 < argc && std::strncmp(argv[next], "--", 2) == 0) {
        long long *bound = std::strcmp(argv[next], "--max-bytes") == 0     ? &maxBytes
                           : std::strcmp(argv[next], "--max-entries") == 0 ? &maxEntries
                                                                           : nullptr;
        if (!bound || !readBound(argv[next + 1], *bound))
            return usage();
        next += 2;
    }
    if (argc - next != 3)
        return usage();
    const char *archivePath = argv[next];
    const char *destination = argv[next + 1];
    const std::string top = argv[next + 2];
    if (!nameRefusal(top, top, true).empty() || top.find('/') != std::string::npos)
        return usage();

    archive *reader = archive_read_new();
    archive_read_support_format_all(reader);
    archive_read_support_filter_all(reader);
    if (archive_read_open_filename(reader, archivePath, 65536) != ARCHIVE_OK) {
        std::fprintf(stderr, "unarr: %s cannot be read: %s\n", archivePath, archive_error_string(reader));
        archive_read_free(reader);
        return 1;
    }
    if (!enterDestination(destination)) {
        archive_read_free(reader);
        return 1;
    }

    // The checks above leave only files and folders inside the destination; libarchive's own guards stay on.
    archive *writer = archive_write_disk_new();
    archive_write_disk_set_options(writer, ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                               ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                               ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);

    int result = 0;
    long long budget = maxBytes;
    long long entries = 0;
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN) {
            std::fprintf(stderr, "unarr: %s: %s\n", archivePath, archive_error_string(reader));
            result = 1;
            break;
        }
        std::string refused = entryRefusal(entry, top);
        if (refused.empty() && ++entries > maxEntries)
            refused = "more entries than the bound of " + std::to_string(maxEntries);
        if (refused.empty() && archive_entry_size_is_set(entry) && archive_entry_size(entry) > budget)
            refused = "the package unpacks to more than the size bound";
        if (!refused.empty()) {
            std::fprintf(stderr, "unarr: refused %s\n", refused.c_str());
            result = 1;
            break;
        }
        capMode(entry);
        std::string error;
        if (archive_write_header(writer, entry) < ARCHIVE_WARN) {
            const char *text = archive_error_string(writer);
            error = text ? text : "the entry cannot be written";
        } else if (archive_entry_filetype(entry) == AE_IFREG && !copyData(reader, writer, budget, error)) {
            // error names the cause
        } else if (archive_write_finish_entry(writer) < ARCHIVE_WARN) {
            const char *text = archive_error_string(writer);
            error = text ? text : "the entry cannot be finished";
        }
        if (!error.empty()) {
            std::fprintf(stderr, "unarr: %s: %s\n", archive_entry_pathname(entry), error.c_str());
            result = 1;
            break;
        }
    }
    if (archive_write_close(writer) != ARCHIVE_OK && result == 0) {
        std::fprintf(stderr, "unarr: %s\n", archive_error_string(writer));
        result = 1;
    }
    archive_write_free(writer);
    archive_read_free(reader);
    return result;
}
