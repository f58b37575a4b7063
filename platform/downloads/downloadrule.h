#pragma once

// The rule every media download of both programs, the engine and the second SDK follows, wherever its bytes come
// from (the object storage's signed requests or a plain address of the file server):
//
// - It writes at most its bound: the size its message gives the object, with the slack of boundOfAnnouncedSize,
//   and never more than the program's own ceiling for the kind of object, whatever the message says. A message that
//   gives more than the ceiling is refused before any request; one that gives no size is bounded by the ceiling for
//   objects of no announced size as well.
// - It starts only when the disk holds its bound and kFreeSpaceReserve besides, so that no answer, however long, takes
//   the last of the user's disk.
// - Its file is the user's alone (mode 0600) and takes its name only once whole (see DownloadFile).
// - It reports its progress once per percent (see ProgressSteps).
//
// The ceilings are deployment settings (kCeilingSettings and kUnannouncedSetting name them); Ceilings holds their
// values.

#include <array>
#include <cstdint>
#include <string>

namespace tivora::downloads {

// What a download fetches. Thumbnails (a picture's small form, a video's cover), stickers, voice clips and previews (a
// picture's big form, photos) are small by nature and have small ceilings.
enum class Kind
{
    File,
    Video,
    Picture,
    Preview,
    Thumbnail,
    Sticker,
    Voice,
};
inline constexpr int kKindCount = 7;

// A ceiling as the deployment names it: the key of the deployment file's [Server] group, the key of the engine's
// configuration that carries it, and its value when neither gives one.
struct Setting
{
    const char *deploymentKey;
    const char *engineKey;
    std::int64_t defaultBytes;
};

inline constexpr std::int64_t kMiB = std::int64_t(1) << 20;

// Each kind's ceiling, in the order of Kind.
inline constexpr std::array<Setting, kKindCount> kCeilingSettings = {{
    {"fileDownloadMaxBytes", "sdk_config_file_download_max_bytes", 4096 * kMiB},
    {"videoDownloadMaxBytes", "sdk_config_video_download_max_bytes", 1024 * kMiB},
    {"pictureDownloadMaxBytes", "sdk_config_picture_download_max_bytes", 64 * kMiB},
    {"previewDownloadMaxBytes", "sdk_config_preview_download_max_bytes", 8 * kMiB},
    {"thumbnailDownloadMaxBytes", "sdk_config_thumbnail_download_max_bytes", 2 * kMiB},
    {"stickerDownloadMaxBytes", "sdk_config_sticker_download_max_bytes", 8 * kMiB},
    {"voiceDownloadMaxBytes", "sdk_config_voice_download_max_bytes", 4 * kMiB},
}};

// The ceiling of a download whose message gives no size, of any kind.
inline constexpr Setting kUnannouncedSetting = {"unannouncedDownloadMaxBytes",
                                                "sdk_config_unannounced_download_max_bytes", 64 * kMiB};

inline constexpr Kind kindAt(int index)
{
    return static_cast<Kind>(index);
}

// What a download must leave free on the disk it writes to.
inline constexpr std::int64_t kFreeSpaceReserve = 64 * kMiB;

// The values of the ceilings: the defaults until a deployment sets others.
class Ceilings
{
public:
    Ceilings()
    {
        for (int kind = 0; kind < kKindCount; ++kind)
            m_perKind[kind] = kCeilingSettings[kind].defaultBytes;
    }

    std::int64_t of(Kind kind) const { return m_perKind[static_cast<int>(kind)]; }
    // Values not above 0 are no ceiling: they leave the one in force.
    void set(Kind kind, std::int64_t bytes)
    {
        if (bytes > 0)
            m_perKind[static_cast<int>(kind)] = bytes;
    }
    std::int64_t unannounced() const { return m_unannounced; }
    void setUnannounced(std::int64_t bytes)
    {
        if (bytes > 0)
            m_unannounced = bytes;
    }

private:
    std::array<std::int64_t, kKindCount> m_perKind{};
    std::int64_t m_unannounced = kUnannouncedSetting.defaultBytes;
};

// "file", "video", "picture", ... for texts that name the kind.
const char *kindName(Kind kind);

// The most bytes a download of an object announced at declaredSize bytes may bring: the size and a small slack (for a
// size counted a little differently by its sender); -1 (no bound of its own) when the size is not above 0.
std::int64_t boundOfAnnouncedSize(std::int64_t declaredSize);

// The size a message gives an object: a whole number above 0 as a number or as its decimal text; -1 for anything
// else (none, 0, negative, fractional below 1, not a number). Sizes beyond what 64 bits hold read as the largest.
std::int64_t announcedSizeOfNumber(double size);
std::int64_t announcedSizeOfText(const std::string &text);

// What one download may do.
struct Limit
{
    std::int64_t maxBytes = 0; // the most it writes
    std::string refusal;       // not empty: it is refused before it starts, for this reason
    bool refused() const { return !refusal.empty(); }
};

// The limit of a download of the kind whose message gives declaredSize bytes (not above 0: none).
Limit limitOf(Kind kind, std::int64_t declaredSize, const Ceilings &ceilings);

// The bytes a new file in the folder may still take; -1 when the folder's file system cannot be asked.
std::int64_t freeBytes(const std::string &folder);

// Empty when a download of at most `bytes` onto a disk with `available` bytes free leaves kFreeSpaceReserve free; why
// not otherwise.
std::string roomRefusal(std::int64_t available, std::int64_t bytes);

// Which progress reports of a download go on to whoever shows them: the first, one each time the whole percent moves
// (of a total not known, each MiB) and the last, so a long download makes at most some hundred reports.
class ProgressSteps
{
public:
    // True when the report of `transferred` bytes out of `total` (not above 0: not known) is to be passed on; `last`
    // marks the closing report, which always is.
    bool due(std::int64_t transferred, std::int64_t total, bool last = false);

private:
    std::int64_t m_lastStep = -1;
};

} // namespace tivora::downloads
