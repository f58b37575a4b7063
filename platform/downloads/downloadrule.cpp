/*
 * Works out how many bytes a download may bring and whether the disk has room for them. The size a
 * message announces is first read into a whole number, with -1 for none; limitOf() then turns it
 * into a bound under the kind's ceiling or into a refusal. freeBytes() and roomRefusal() are the
 * check against the disk, and ProgressSteps thins out the reports while bytes arrive.
 */
#include "platform/downloads/downloadrule.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <limits>

namespace tivora::downloads {

namespace {

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

} // namespace

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::File:
        return "file";
    case Kind::Video:
        return "video";
    case Kind::Picture:
        return "picture";
    case Kind::Preview:
        return "preview";
    case Kind::Thumbnail:
        return "thumbnail";
    case Kind::Sticker:
        return "sticker";
    case Kind::Voice:
        return "voice clip";
    }
    // Reached only by a value outside the enumerators, which kindAt() can make from an index out
    // of range.
    return "download";
}

std::int64_t boundOfAnnouncedSize(std::int64_t declaredSize)
{
    if (declaredSize <= 0)
        return -1;
    // 64 KiB and 1/64 of the size on top; no overflow for any size a message can name.
    constexpr std::int64_t kSlack = 64 * 1024;
    // For 6400000 bytes the slack is 65536 + 100000, so the bound is 6565536.
    const std::int64_t slack = kSlack + declaredSize / 64;
    return declaredSize > kLargest - slack ? kLargest : declaredSize + slack;
}

std::int64_t announcedSizeOfNumber(double size)
{
    if (!(size >= 1))
        return -1; // also NaN
    // Casting a double beyond the 64-bit range is undefined, so the cut lies just below 2^63
    // (about 9.22e18).
    return size >= 9.2e18 ? kLargest : static_cast<std::int64_t>(size);
}

std::int64_t announcedSizeOfText(const std::string &text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const std::size_t firstDigit = text.find_first_not_of('0');
    if (firstDigit == std::string::npos)
        return -1; // zero
    // Leading zeros do not count: "000123" reads as 123. Up to 18 digits fit in 64 bits, so stoll
    // cannot throw below.
    if (text.size() - firstDigit > 18)
        return kLargest; // at least 10^18: a size no disk holds, bounded by the ceiling all the same
    return std::stoll(text);
}

Limit limitOf(Kind kind, std::int64_t declaredSize, const Ceilings &ceilings)
{
    const std::int64_t ceiling = ceilings.of(kind);
    Limit limit;
    if (declaredSize <= 0) {
        limit.maxBytes = std::min(ceiling, ceilings.unannounced());
        return limit;
    }
    // The announced size alone is compared, without slack. A refused limit keeps maxBytes at 0.
    if (declaredSize > ceiling) {
        limit.refusal = std::string("the message gives the ") + kindName(kind) + " " + std::to_string(declaredSize) +
                        " bytes, above the ceiling of " + std::to_string(ceiling) + " bytes for a " + kindName(kind) +
                        " (" + kCeilingSettings[static_cast<int>(kind)].deploymentKey + ")";
        return limit;
    }
    // The slack never lifts the bound over the ceiling: a thumbnail announced at exactly 2 MiB
    // under the default ceiling gets 2 MiB.
    limit.maxBytes = std::min(ceiling, boundOfAnnouncedSize(declaredSize));
    return limit;
}

std::int64_t freeBytes(const std::string &folder)
{
    struct statvfs info
    {};
    if (::statvfs(folder.c_str(), &info) != 0)
        return -1;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
    const unsigned long long bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
    return bytes > static_cast<unsigned long long>(kLargest) ? kLargest : static_cast<std::int64_t>(bytes);
}

std::string roomRefusal(std::int64_t available, std::int64_t bytes)
{
    // With 100 MiB free, 36 MiB pass and leave exactly the reserve of 64 MiB; one byte more is
    // refused.
    if (bytes > available || available - bytes < kFreeSpaceReserve)
        return "the download may bring " + std::to_string(bytes) + " bytes and must leave " +
               std::to_string(kFreeSpaceReserve) + " bytes free, but its disk has " + std::to_string(available) +
               " bytes free";
    return std::string();
}

bool ProgressSteps::due(std::int64_t transferred, std::int64_t total, bool last)
{
    // The percent in long double: no product of a size and 100 overflows.
    const std::int64_t step =
        total > 0 ? static_cast<std::int64_t>(static_cast<long double>(transferred) * 100 / total) : transferred / kMiB;
    // m_lastStep starts at -1, so a first report at step 0 passes. Of 200 bytes, 2 and 3 are both
    // step 1, and the second is dropped.
    if (!last && step == m_lastStep)
        return false;
    m_lastStep = step;
    return true;
}

} // namespace tivora::downloads
