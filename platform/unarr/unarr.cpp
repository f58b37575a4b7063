// unarr <archive> <destination folder>
//
// Unpacks an archive (any format libarchive reads) into the destination folder, keeping each entry's
// permission bits. An entry with an absolute path, a ".." component, or a link whose target leads out of the
// destination is refused, as is writing through a link. Exits 0 when every entry was unpacked, 1 on a refusal
// or any error, 2 on a wrong command line; each failure is named on the standard error.

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::vector<std::string> components(const std::string &path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// Whether path, relative to the destination, stays inside it after "." and ".." are resolved.
bool staysInside(const std::vector<std::string> &parts)
{
    int depth = 0;
    for (const std::string &part : parts) {
        if (part == "..")
            --depth;
        else if (part != ".")
            ++depth;
        if (depth < 0)
            return false;
    }
    return true;
}

bool hasDotDot(const std::string &path)
{
    for (const std::string &part : components(path)) {
        if (part == "..")
            return true;
    }
    return false;
}

// Why the entry must not be unpacked; empty when it may.
std::string refusal(archive_entry *entry)
{
    const char *name = archive_entry_pathname(entry);
    if (!name || !*name)
        return "an entry without a name";
    const std::string path = name;
    if (path[0] == '/')
        return "an absolute entry: " + path;
    if (hasDotDot(path))
        return "an entry with \"..\": " + path;
    if (const char *hardlink = archive_entry_hardlink(entry)) {
        const std::string target = hardlink;
        if (target.empty() || target[0] == '/' || hasDotDot(target))
            return "a hard link leading out: " + path + " -> " + target;
    }
    if (archive_entry_filetype(entry) == AE_IFLNK) {
        const char *symlink = archive_entry_symlink(entry);
        const std::string target = symlink ? symlink : "";
        // The link's target counts from the folder that holds the link.
        std::vector<std::string> parts = components(path);
        parts.pop_back();
        for (const std::string &part : components(target))
            parts.push_back(part);
        if (target.empty() || target[0] == '/' || !staysInside(parts))
            return "a link leading out: " + path + " -> " + target;
    }
    return {};
}

int copyData(archive *reader, archive *writer)
{
    const void *buffer = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int status = archive_read_data_block(reader, &buffer, &size, &offset);
        if (status == ARCHIVE_EOF)
            return ARCHIVE_OK;
        if (status < ARCHIVE_OK)
            return status;
        if (archive_write_data_block(writer, buffer, size, offset) < ARCHIVE_OK)
            return ARCHIVE_FATAL;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: unarr <archive> <destination folder>\n");
        return 2;
    }
    const char *archivePath = argv[1];
    const char *destination = argv[2];

    archive *reader = archive_read_new();
    archive_read_support_format_all(reader);
    archive_read_support_filter_all(reader);
    if (archive_read_open_filename(reader, archivePath, 65536) != ARCHIVE_OK) {
        std::fprintf(stderr, "unarr: %s cannot be read: %s\n", archivePath, archive_error_string(reader));
        archive_read_free(reader);
        return 1;
    }
    if (chdir(destination) != 0) {
        std::fprintf(stderr, "unarr: cannot enter %s: %s\n", destination, std::strerror(errno));
        archive_read_free(reader);
        return 1;
    }

    archive *writer = archive_write_disk_new();
    archive_write_disk_set_options(writer, ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                               ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                               ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    archive_write_disk_set_standard_lookup(writer);

    int result = 0;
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
        const std::string refused = refusal(entry);
        if (!refused.empty()) {
            std::fprintf(stderr, "unarr: refused %s\n", refused.c_str());
            result = 1;
            break;
        }
        if (archive_write_header(writer, entry) < ARCHIVE_WARN ||
            (archive_entry_size(entry) > 0 && copyData(reader, writer) != ARCHIVE_OK) ||
            archive_write_finish_entry(writer) < ARCHIVE_WARN) {
            const char *readError = archive_error_string(reader);
            const char *writeError = archive_error_string(writer);
            std::fprintf(stderr, "unarr: %s: %s\n", archive_entry_pathname(entry),
                         writeError ? writeError : (readError ? readError : "unpacking failed"));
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
