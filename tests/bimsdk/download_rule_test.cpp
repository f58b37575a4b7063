// The rule every media download follows (platform/downloads): the limit a message's size and the kind's ceiling
// give, the sizes messages name, the room a download needs on its disk, its file (private, bounded, in place only
// once whole) and its progress reports once per percent.

#include "platform/downloads/downloadfile.h"
#include "platform/downloads/downloadrule.h"

#include "smallfilesystem.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace downloads = tivora::downloads;
using downloads::DownloadFile;
using downloads::Kind;

namespace {

constexpr std::int64_t kMiB = downloads::kMiB;
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

std::vector<std::string> filesIn(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

std::string readAll(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

} // namespace

// The size a message gives bounds the download with a slack; the kind's ceiling bounds it whatever the message says,
// and a message that names more than the ceiling is refused before it starts; without a size the smaller of the
// kind's ceiling and the ceiling for objects of no announced size bounds it.
TEST(DownloadRuleTest, TheLimitComesFromTheDeclaredSizeAndTheKindsCeiling)
{
    downloads::Ceilings ceilings;
    ceilings.setUnannounced(32 * kMiB);
    struct Case
    {
        const char *name;
        Kind kind;
        std::int64_t declared;
        std::int64_t maxBytes; // -1: refused
    };
    const std::vector<Case> cases = {
        {"a file of 46 bytes", Kind::File, 46, 46 + 64 * 1024},
        {"a file of 640 KiB: 1/64 on top", Kind::File, 640 * 1024, 640 * 1024 + 64 * 1024 + 10 * 1024},
        {"a file of no size", Kind::File, -1, 32 * kMiB},
        {"a file of size 0", Kind::File, 0, 32 * kMiB},
        {"a file of 1 GiB", Kind::File, 1024 * kMiB, 1024 * kMiB + 64 * 1024 + 16 * kMiB},
        {"a file past its ceiling", Kind::File, 4096 * kMiB + 1, -1},
        {"a thumbnail of 10^12 bytes", Kind::Thumbnail, 1000000000000, -1},
        {"a thumbnail of no size", Kind::Thumbnail, -1, 2 * kMiB},
        {"a thumbnail just below its ceiling: the slack stops at the ceiling", Kind::Thumbnail, 2 * kMiB - 1, 2 * kMiB},
        {"a thumbnail at its ceiling", Kind::Thumbnail, 2 * kMiB, 2 * kMiB},
        {"a sticker of the largest size", Kind::Sticker, kLargest, -1},
        {"a voice clip of no size", Kind::Voice, -1, 4 * kMiB},
        {"a preview of no size", Kind::Preview, -1, 8 * kMiB},
        {"a picture of no size: the unannounced ceiling is below the picture's", Kind::Picture, -1, 32 * kMiB},
        {"a video of 200 MiB", Kind::Video, 200 * kMiB, 200 * kMiB + 64 * 1024 + 200 * kMiB / 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const downloads::Limit limit = downloads::limitOf(c.kind, c.declared, ceilings);
        if (c.maxBytes < 0) {
            EXPECT_TRUE(limit.refused());
            EXPECT_NE(limit.refusal.find(downloads::kCeilingSettings[static_cast<int>(c.kind)].deploymentKey),
                      std::string::npos)
                << "the refusal names the setting: " << limit.refusal;
        } else {
            EXPECT_FALSE(limit.refused()) << limit.refusal;
            EXPECT_EQ(limit.maxBytes, c.maxBytes);
        }
    }
    // A deployment's ceiling replaces the default; nothing above 0 leaves it.
    ceilings.set(Kind::Thumbnail, 4096);
    ceilings.set(Kind::Sticker, 0);
    EXPECT_EQ(downloads::limitOf(Kind::Thumbnail, -1, ceilings).maxBytes, 4096);
    EXPECT_TRUE(downloads::limitOf(Kind::Thumbnail, 4097, ceilings).refused());
    EXPECT_EQ(ceilings.of(Kind::Sticker), 8 * kMiB);
    EXPECT_EQ(downloads::boundOfAnnouncedSize(-5), -1);
    EXPECT_EQ(downloads::boundOfAnnouncedSize(kLargest), kLargest);
}

TEST(DownloadRuleTest, TheSizesMessagesNameAreWholeNumbersAboveZero)
{
    struct Case
    {
        const char *text;
        std::int64_t size;
    };
    for (const Case &c : {Case{"46", 46}, Case{"0046", 46}, Case{"0", -1}, Case{"", -1}, Case{"-5", -1},
                          Case{"4.5", -1}, Case{"1e12", -1}, Case{" 46", -1},
                          Case{"999999999999999999", 999999999999999999}, Case{"1000000000000000000000", kLargest}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(downloads::announcedSizeOfText(c.text), c.size);
    }
    EXPECT_EQ(downloads::announcedSizeOfNumber(46.0), 46);
    EXPECT_EQ(downloads::announcedSizeOfNumber(1e12), 1000000000000);
    EXPECT_EQ(downloads::announcedSizeOfNumber(1e30), kLargest);
    EXPECT_EQ(downloads::announcedSizeOfNumber(0.5), -1);
    EXPECT_EQ(downloads::announcedSizeOfNumber(-3), -1);
    EXPECT_EQ(downloads::announcedSizeOfNumber(std::numeric_limits<double>::quiet_NaN()), -1);
}

// A download's reports: the first, one per percent, the last; of a size not known, one per MiB.
TEST(DownloadRuleTest, ProgressGoesOnOncePerPercent)
{
    downloads::ProgressSteps known;
    int passed = 0;
    const std::int64_t total = 10 * kMiB;
    for (std::int64_t done = 1000; done < total; done += 1000)
        passed += known.due(done, total) ? 1 : 0;
    passed += known.due(total, total, true) ? 1 : 0;
    EXPECT_EQ(passed, 101);

    downloads::ProgressSteps unknown;
    passed = 0;
    for (std::int64_t done = 4096; done <= 8 * kMiB; done += 4096)
        passed += unknown.due(done, -1) ? 1 : 0;
    EXPECT_EQ(passed, 9);
    EXPECT_TRUE(unknown.due(8 * kMiB, -1, true)) << "the last report always goes on";
}

// The file is the user's alone whatever the umask, takes no byte past the bound, takes the target's place only once
// whole, and leaves nothing of its own (and the target as it was) when it fails or is dropped.
TEST(DownloadRuleTest, TheFileIsPrivateBoundedAndInPlaceOnlyOnceWhole)
{
    tivora::test::TempDir dir;
    const std::filesystem::path target = dir / "photo.png";
    std::ofstream(target) << "the old picture";

    const mode_t previous = ::umask(0);
    {
        DownloadFile file(target.string(), 10);
        ASSERT_TRUE(file.open()) << file.reason();
        struct stat info
        {};
        ASSERT_EQ(::stat(file.temporaryPath().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << "at umask 000";
        ASSERT_TRUE(file.write("0123456", 7));
        EXPECT_TRUE(file.accepts(10));
        EXPECT_FALSE(file.write("789X", 4)) << "past the bound";
        EXPECT_EQ(file.failure(), DownloadFile::Failure::TooLong);
        EXPECT_STREQ(DownloadFile::failureName(file.failure()), "SizeExceededError");
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"photo.png"}) << "no file of its own";
    EXPECT_EQ(readAll(target), "the old picture");

    {
        DownloadFile file(target.string(), 10);
        ASSERT_TRUE(file.open());
        EXPECT_FALSE(file.accepts(11)) << "an answer that declares more";
        EXPECT_TRUE(file.temporaryPath().empty());
    }
    {
        DownloadFile dropped(target.string(), 10);
        ASSERT_TRUE(dropped.open());
        ASSERT_TRUE(dropped.write("half", 4));
    }
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"photo.png"});

    DownloadFile file(target.string(), 10);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("0123456789", 10));
    ASSERT_TRUE(file.commit()) << file.reason();
    ::umask(previous);
    EXPECT_EQ(readAll(target), "0123456789");
    struct stat info
    {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"photo.png"});
}

// A disk that does not hold the bound and the reserve refuses the download before its file is made; one that does
// takes it.
TEST(DownloadRuleTest, ADiskWithoutRoomForTheBoundAndTheReserveRefusesBeforeTheFile)
{
    tivora::test::SmallFileSystem disk(72 * kMiB);
    if (!disk.usable())
        GTEST_SKIP() << disk.whyNot();
    const std::int64_t free = downloads::freeBytes(disk.str());
    ASSERT_GT(free, downloads::kFreeSpaceReserve + kMiB);
    const std::int64_t fits = free - downloads::kFreeSpaceReserve;

    DownloadFile tooMuch((disk / "big.bin").string(), fits + 1);
    EXPECT_FALSE(tooMuch.open());
    EXPECT_EQ(tooMuch.failure(), DownloadFile::Failure::NoRoom);
    EXPECT_NE(tooMuch.reason().find(std::to_string(downloads::kFreeSpaceReserve)), std::string::npos)
        << tooMuch.reason();
    EXPECT_TRUE(filesIn(disk.path()).empty()) << "nothing made";

    DownloadFile room((disk / "small.bin").string(), fits);
    EXPECT_TRUE(room.open()) << room.reason();
    room.discard();
    EXPECT_TRUE(filesIn(disk.path()).empty());
}
