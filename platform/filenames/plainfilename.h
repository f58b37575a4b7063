#pragma once

// Whether a name that came from outside (a message body, a server's answer) can be used as one file name inside
// a folder. Qt and the C library both end a name at its first NUL, so a name with one would open a different
// file from the one that was checked; separators and "." or ".." would leave the folder; control characters give
// names no person can read or type; and the characters Windows refuses in file names are refused too, so a
// message names the same file on every desktop.

#include <cstddef>
#include <string_view>

namespace tivora::filenames {

// The longest name (in bytes of UTF-8) that the usual file systems keep in one folder entry.
constexpr std::size_t kMaxFileNameBytes = 255;

// Not empty, not "." or "..", at most kMaxFileNameBytes bytes, without "/", "\", ":", "*", "<", ">", "|", '"',
// NUL or control characters (0x01-0x1f, 0x7f). "?" and inner dots are accepted.
inline bool isPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxFileNameBytes)
        return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            return false;
        switch (c) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '<':
        case '>':
        case '|':
        case '"':
            return false;
        default:
            break;
        }
    }
    return true;
}

} // namespace tivora::filenames
