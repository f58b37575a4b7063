// Downloads of message media and stickers through the facade against the object-storage peer: where each object
// lands (the conversation's digest folder, the chat folder under a plain file name, the key's path otherwise),
// the stored states 8 and 7, the progress reports, files already present, failed re-downloads that keep the good
// file, and keys or names from messages that must not reach outside the user's folder.

#include "bimsdk/service/mediafiles.h"
#include "bimsdk/service/messageservice.h"
#include "mediatestsupport.h"
#include "writtenwatch.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <vector>

using namespace Brevanto::IM;
using namespace mediatest;

namespace fs = std::filesystem;

namespace {

// Every message download here names this conversation. The tests look for the results under a
// folder named by its MD5 hex digest, so the id itself does not appear in a path.
constexpr char kConversation[] = "0_u1_u2";

// The Re forms call the facade's reDownload functions, which fetch again even when a file is on
// disk. The plain forms may be satisfied by the file already there.
enum class Op
{
    Image,
    ReImage,
    Video,
    ReVideo,
    File,
    ReFile,
};

class MediaDownloadTest : public MediaTest
{
protected:
    // Maps an Op to its facade call, so that parameterised tests can hold the operation as data.
    // The result is the facade's own return value, which comes before the transfer ends; the
    // outcome has to be read from the progress reports and the stored state after settle(). The
    // final return is reached only for a value outside the enumerators.
    bool run(Op op, const std::string &msgId, ProgressRecorder &progress)
    {
        switch (op) {
        case Op::Image:
            return manager.downloadImgFile(msgId, kConversation, progress.callback(), progress.data());
        case Op::ReImage:
            return manager.reDownloadImgFile(msgId, kConversation, progress.callback(), progress.data());
        case Op::Video:
            return manager.downloadVideoFile(msgId, kConversation, progress.callback(), progress.data());
        case Op::ReVideo:
            return manager.reDownloadVideoFile(msgId, kConversation, progress.callback(), progress.data());
        case Op::File:
            return manager.downloadFile_obsolete(msgId, kConversation, progress.callback(), progress.data());
        case Op::ReFile:
            return manager.reDownloadFile(msgId, kConversation, progress.callback(), progress.data());
        }
        return false;
    }

    // Reads the stored state as text, which is why the tests compare with "8" or "7" and not with
    // numbers. The id is pasted into the SQL as it is, so test ids must not contain a quote.
    std::string state(const std::string &msgId)
    {
        return value("select msg_state from im_msg where msg_id = '" + msgId + "';");
    }

    // The conversation's folder inside the image, video or file folder.
    static std::string conversationFolder(const std::string &media)
    {
        return media + "/" + SdkContext::md5Hex(kConversation);
    }

    // Counts the GET requests that reached the storage for one key. This is how the tests tell a
    // real fetch from a file that was found on disk, since both leave the same file behind.
    size_t gets(const std::string &key) const { return storageRequests("GET", key); }
};

struct DownloadCase
{
    const char *name;
    const char *appId;
    Op op;
    // Message type, which also picks the folder that is searched afterwards: 4 the image folder, 6
    // the video folder, anything else the file folder.
    int type;
    const char *content;                        // "msgContent" of the stored message
    std::map<std::string, std::string> objects; // key -> data in the bucket
    // Compared as a whole map with what is found on disk, so a file too many, such as a leftover
    // temporary, fails the case just like a missing one.
    std::map<std::string, std::string> files;   // path inside the conversation folder -> data
    // "8" after a finished download, "7" after a failed one. "6" is expected where the call does
    // nothing, so the state the message was stored with has to survive.
    const char *state;                          // stored afterwards
    bool failed;                                // (0, -1, 0) reported
    // The byte count expected as both numbers of the final report, for example 3 for the data
    // "big". The default of -1 skips the check.
    int64_t followed = -1;                      // size of an object the caller followed to its end
};

// GoogleTest prints the parameter through this operator when a case fails. Without it the struct
// would be shown as raw bytes.
std::ostream &operator<<(std::ostream &out, const DownloadCase &c)
{
    return out << c.name;
}

class Download : public MediaDownloadTest, public ::testing::WithParamInterface<DownloadCase>
{};

// The order matters: the application id is set before the call because the path of an object
// depends on where that id occurs in its key, and the objects are in the bucket before the
// download can ask for them.
TEST_P(Download, PutsEachObjectInTheConversationsFolderAndRecordsTheState)
{
    const DownloadCase &c = GetParam();
    SdkContext::instance().setAppId(c.appId);
    for (const auto &object : c.objects)
        storage.putObject(kBucket, object.first, object.second);
    receive("m1", c.type, servicetest::json(c.content));
    ProgressRecorder progress;
    EXPECT_TRUE(run(c.op, "m1", progress));
    settle();
    settle(); // the state is posted back to the request worker

    const SdkContext &context = SdkContext::instance();
    const std::string media = c.type == 4   ? context.imageFolder()
                              : c.type == 6 ? context.videoFolder()
                                            : context.fileFolder();
    std::map<std::string, std::string> found;
    // With an error code the iterator of a folder that does not exist is simply empty instead of
    // throwing. Cases that expect no files rely on this, as their conversation folder may never
    // have been created.
    std::error_code ec;
    for (const auto &entry : fs::recursive_directory_iterator(conversationFolder(media), ec))
        if (entry.is_regular_file())
            found[fs::relative(entry.path(), conversationFolder(media)).string()] = readFile(entry.path().string());
    EXPECT_EQ(found, c.files);
    EXPECT_EQ(state("m1"), c.state);
    // The failure report must come exactly once for a failed case and not at all for the others,
    // including those where the call does nothing.
    EXPECT_EQ(progress.count(0, -1, 0), c.failed ? 1u : 0u);
    if (c.followed >= 0) {
        EXPECT_EQ(progress.count(0, c.followed, c.followed), 1u);
    }
}

// One object for each image form, with data of different lengths (5, 8 and 3 bytes), so a report
// of (0, 3, 3) can only belong to the big image. In the messages using them, type 3 is the
// thumbnail, 1 the original and 2 the big image.
const std::map<std::string, std::string> kImageObjects{
    {"HeadPortrait/t.jpg", "thumb"}, {"Chat/o1.jpg", "original"}, {"Chat/b.jpg", "big"}};

// Only the original takes the message's file name: "Chat/o1.jpg" named "photo.jpg" lands at
// "Chat/photo.jpg", while thumbnail and big image keep their key's path. The name "a:b.jpg" is not
// plain because of the colon, so that original stays at "orig/o1.jpg". With application id 12345
// the key "12345/Chat/b.jpg" is cut to "/Chat/b.jpg". In the video cases the thumbnail comes
// first, and when it fails the video is not stored although the bucket holds it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Download,
    ::testing::Values(
        DownloadCase{"ImageAllThree",
                     "10000",
                     Op::Image,
                     4,
                     R"({"fileName":"photo.jpg","imageArray":[{"type":3,"url":"HeadPortrait/t.jpg"},)"
                     R"({"type":1,"url":"Chat/o1.jpg"},{"type":2,"url":"Chat/b.jpg"}]})",
                     kImageObjects,
                     {{"HeadPortrait/t.jpg", "thumb"}, {"Chat/photo.jpg", "original"}, {"Chat/b.jpg", "big"}},
                     "8",
                     false,
                     3},
        DownloadCase{"ImageNameThatIsNotOneNameUsesTheKeyPath",
                     "10000",
                     Op::Image,
                     4,
                     R"({"fileName":"a:b.jpg","imageArray":[{"type":1,"url":"orig/o1.jpg"}]})",
                     {{"orig/o1.jpg", "original"}},
                     {{"orig/o1.jpg", "original"}},
                     "8",
                     false},
        DownloadCase{"ImageNameWithAQuestionMarkIsUsed",
                     "10000",
                     Op::Image,
                     4,
                     R"({"fileName":"what?.jpg","imageArray":[{"type":1,"url":"Chat/o1.jpg"}]})",
                     {{"Chat/o1.jpg", "original"}},
                     {{"Chat/what?.jpg", "original"}},
                     "8",
                     false},
        DownloadCase{
            "ImageLaterElementOfATypeCounts",
            "10000",
            Op::Image,
            4,
            R"({"fileName":"p.jpg","imageArray":[{"type":1,"url":"Chat/old.jpg"},{"type":1,"url":"Chat/o1.jpg"}]})",
            {{"Chat/o1.jpg", "original"}},
            {{"Chat/p.jpg", "original"}},
            "8",
            false},
        DownloadCase{"ImageWithoutForms", "10000", Op::Image, 4, R"({"fileName":"p.jpg"})", {}, {}, "8", false},
        DownloadCase{"ImageKeyTailBehindTheApplicationId",
                     "12345",
                     Op::Image,
                     4,
                     R"({"fileName":"p.jpg","imageArray":[{"type":2,"url":"12345/Chat/b.jpg"}]})",
                     {{"12345/Chat/b.jpg", "big"}},
                     {{"Chat/b.jpg", "big"}},
                     "8",
                     false},
        DownloadCase{"Video",
                     "10000",
                     Op::Video,
                     6,
                     R"({"fileName":"clip.mp4","thumbUrl":"HeadPortrait/vt.jpg","videoUrl":"Chat/v1.mp4"})",
                     {{"HeadPortrait/vt.jpg", "vthumb"}, {"Chat/v1.mp4", "video"}},
                     {{"HeadPortrait/vt.jpg", "vthumb"}, {"Chat/clip.mp4", "video"}},
                     "8",
                     false,
                     5},
        DownloadCase{"VideoWhoseThumbnailIsMissingStopsThere",
                     "10000",
                     Op::ReVideo,
                     6,
                     R"({"fileName":"clip.mp4","thumbUrl":"HeadPortrait/none.jpg","videoUrl":"Chat/v1.mp4"})",
                     {{"Chat/v1.mp4", "video"}},
                     {},
                     "7",
                     true},
        DownloadCase{"VideoWithAnEmptyThumbnailKeyFails",
                     "10000",
                     Op::Video,
                     6,
                     R"({"fileName":"clip.mp4","thumbUrl":"","videoUrl":"Chat/v1.mp4"})",
                     {{"Chat/v1.mp4", "video"}},
                     {},
                     "7",
                     true},
        DownloadCase{"VideoWithoutVideoKeyDoesNothing",
                     "10000",
                     Op::Video,
                     6,
                     R"({"fileName":"clip.mp4","thumbUrl":"HeadPortrait/vt.jpg"})",
                     {{"HeadPortrait/vt.jpg", "t"}},
                     {},
                     "6",
                     false},
        DownloadCase{"File",
                     "10000",
                     Op::File,
                     7,
                     R"({"fileName":"report.pdf","url":"Chat/f1.bin"})",
                     {{"Chat/f1.bin", "pdf bytes"}},
                     {{"Chat/report.pdf", "pdf bytes"}},
                     "8",
                     false,
                     9},
        DownloadCase{"FileMissingInTheBucket",
                     "10000",
                     Op::ReFile,
                     7,
                     R"({"fileName":"report.pdf","url":"Chat/f1.bin"})",
                     {},
                     {},
                     "7",
                     true},
        DownloadCase{"FileWithoutNameDoesNothing",
                     "10000",
                     Op::File,
                     7,
                     R"({"url":"Chat/f1.bin"})",
                     {{"Chat/f1.bin", "x"}},
                     {},
                     "6",
                     false},
        DownloadCase{
            "WrongMessageTypeDoesNothing", "10000", Op::File, 4, R"({"fileName":"p.jpg"})", {}, {}, "6", false}),
    [](const auto &info) { return std::string(info.param.name); });

// Each kind treats a file on disk differently: images are skipped form by form, a video is fetched
// again while its thumbnail is not, and a file ends the download without a request.
TEST_F(MediaDownloadTest, FilesOnDiskAreNotFetchedAgainButTheReDownloadsFetchThem)
{
    for (const auto &object : kImageObjects)
        storage.putObject(kBucket, object.first, object.second);
    receive("img", 4,
            servicetest::json(R"({"fileName":"photo.jpg","imageArray":[{"type":3,"url":"HeadPortrait/t.jpg"},)"
                              R"({"type":1,"url":"Chat/o1.jpg"},{"type":2,"url":"Chat/b.jpg"}]})"));
    ProgressRecorder first;
    manager.downloadImgFile("img", kConversation, first.callback(), first.data());
    settle();
    // Later checks add up requests from here on, so the test stops if the first download did not
    // fetch the big image exactly once.
    ASSERT_EQ(gets("Chat/b.jpg"), 1u);

    ProgressRecorder again;
    // Taken before the call, so the difference below is a lower bound on the delay: the report of
    // a file already present must not arrive earlier than mediaReportDelay after the request.
    const auto before = Clock::now();
    manager.downloadImgFile("img", kConversation, again.callback(), again.data());
    ASSERT_TRUE(again.waitForEnd(100, 100));
    EXPECT_GE(again.all().back().at - before, engineTimings().mediaReportDelay);
    settle();
    // Still one request for each of the three keys, all of them from the first download.
    EXPECT_EQ(gets("HeadPortrait/t.jpg") + gets("Chat/o1.jpg") + gets("Chat/b.jpg"), 3u);
    EXPECT_EQ(again.all().size(), 1u) << "only the big image reports its presence";

    // The bucket now holds other data than the disk, so reading "bigger" afterwards proves that
    // the file was replaced and not merely requested.
    storage.putObject(kBucket, "Chat/b.jpg", "bigger");
    ProgressRecorder forced;
    manager.reDownloadImgFile("img", kConversation, forced.callback(), forced.data());
    settle();
    EXPECT_EQ(gets("HeadPortrait/t.jpg") + gets("Chat/o1.jpg") + gets("Chat/b.jpg"), 6u);
    EXPECT_EQ(readFile(conversationFolder(SdkContext::instance().imageFolder()) + "/Chat/b.jpg"), "bigger");
    // (0, 100, 100) is the report for a file already present. The new object has 6 bytes, so a
    // real transfer of it ends with (0, 6, 6) and cannot be mistaken for it.
    EXPECT_EQ(forced.count(0, 100, 100), 0u);

    // A video on disk is fetched again; its thumbnail on disk is not.
    storage.putObject(kBucket, "HeadPortrait/vt.jpg", "vt");
    storage.putObject(kBucket, "Chat/v1.mp4", "video");
    receive("vid", 6,
            servicetest::json(R"({"fileName":"c.mp4","thumbUrl":"HeadPortrait/vt.jpg","videoUrl":"Chat/v1.mp4"})"));
    ProgressRecorder video;
    manager.downloadVideoFile("vid", kConversation, video.callback(), video.data());
    settle();
    // The same call as before, not a re-download: the second GET of the video comes from the plain
    // download, which does not stop at the file on disk.
    manager.downloadVideoFile("vid", kConversation, video.callback(), video.data());
    settle();
    EXPECT_EQ(gets("HeadPortrait/vt.jpg"), 1u);
    EXPECT_EQ(gets("Chat/v1.mp4"), 2u);

    // A file on disk finishes the download at once, with state 8.
    storage.putObject(kBucket, "Chat/f1.bin", "file");
    receive("file", 7, servicetest::json(R"({"fileName":"f.bin","url":"Chat/f1.bin"})"));
    // The file is planted under the message's file name, "f.bin", and not under the key's
    // "f1.bin", because that is the path the download looks at. The bucket holds the object too,
    // so zero requests show that the fetch was skipped and did not just fail.
    writeFile(conversationFolder(SdkContext::instance().fileFolder()) + "/Chat/f.bin", "on disk");
    ProgressRecorder file;
    manager.downloadFile_obsolete("file", kConversation, file.callback(), file.data());
    ASSERT_TRUE(file.waitForEnd(100, 100));
    settle();
    settle();
    EXPECT_EQ(gets("Chat/f1.bin"), 0u);
    EXPECT_EQ(state("file"), "8");
}

// The old file has to stay readable until the new one is complete, so a transfer that breaks off
// must not have touched it.
TEST_F(MediaDownloadTest, AFailedReDownloadKeepsTheGoodFileAndLeavesNothingBehind)
{
    receive("vid", 6,
            servicetest::json(R"({"fileName":"c.mp4","thumbUrl":"HeadPortrait/vt.jpg","videoUrl":"Chat/v1.mp4"})"));
    const std::string folder = conversationFolder(SdkContext::instance().videoFolder());
    // The thumbnail is both on disk and in the bucket, so its step succeeds and the failure comes
    // from the video itself, whose connection is dropped.
    writeFile(folder + "/HeadPortrait/vt.jpg", "thumb");
    writeFile(folder + "/Chat/c.mp4", "the good video");
    storage.putObject(kBucket, "HeadPortrait/vt.jpg", "thumb");
    storage.setFault(kBucket, "Chat/v1.mp4", tivora::peers::StorageFault::drop());

    ProgressRecorder progress;
    manager.reDownloadVideoFile("vid", kConversation, progress.callback(), progress.data());
    ASSERT_TRUE(progress.waitForEnd(-1, 0));
    settle();
    settle();
    EXPECT_EQ(readFile(folder + "/Chat/c.mp4"), "the good video");
    EXPECT_EQ(state("vid"), "7");
    // Counts regular files through all subfolders. The thumbnail and the old video make two; a
    // partial download left behind would be a third.
    size_t files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u) << "no temporary file stays";
}

// The storage answers for a file with more than its message announces: with the length it declares (1 GiB, streamed,
// never held), without any length, or for a message that announces none (the ceiling, here 1 MiB, bounds it). The
// download stops, leaves no file and no temporary, writes at most 1 MiB and the message is stored as failed. A file
// a little longer than announced (a size counted differently), one of its announced 8 MiB (its progress in at most a
// report a percent) and one of the ceiling's size still come down. A thumbnail is bounded by its kind's ceiling (here
// 256 KiB) whatever its message says: one announced at 10^12 bytes is refused before its request.
TEST_F(MediaDownloadTest, AFileLongerThanItsMessageAnnouncesStopsAndLeavesNothing)
{
    using tivora::peers::StorageFault;
    constexpr int64_t kMiB = 1 << 20;
    struct Case
    {
        const char *name;
        int type;
        const char *content;
        // How the storage misbehaves for this case. When empty, the object is served as it is and
        // its real length is what counts.
        std::optional<StorageFault> fault;
        // What the bucket holds. For cases that succeed, its size is also the expected final
        // report and the limit on what may be written.
        std::string object;
        bool fails;
        // Applies as it stands to the failing cases. Zero means that not even the request may be
        // sent.
        std::uintmax_t most = 1 << 20; // the most it may write
    };
    // Traced against the ceilings set below: 100 bytes for an announced 46 still pass, and 8 MiB
    // pass because they were announced, though they exceed the 1 MiB for unannounced files. A
    // fileSize of -1 counts as no announcement, so exactly 1 MiB is accepted. The fileSize "46"
    // given as text is accepted as a number as well.
    const std::vector<Case> cases = {
        {"announced at 46, answered with 1 GiB", 7, R"({"fileName":"n.txt","url":"Chat/n.bin","fileSize":46})",
         StorageFault::longer(int64_t(1) << 30), std::string(46, 'n'), true},
        {"announced at 46 as text, answered without end", 7,
         R"({"fileName":"n.txt","url":"Chat/n.bin","fileSize":"46"})", StorageFault::endless(), std::string(46, 'n'),
         true},
        {"announced at 46, answered with 100 bytes", 7, R"({"fileName":"n.txt","url":"Chat/n.bin","fileSize":46})",
         std::nullopt, std::string(100, 'n'), false},
        {"announced as none, answered with 1 GiB", 7, R"({"fileName":"n.txt","url":"Chat/n.bin"})",
         StorageFault::longer(int64_t(1) << 30), std::string(46, 'n'), true},
        {"announced at 8 MiB, answered with it", 7, R"({"fileName":"n.txt","url":"Chat/n.bin","fileSize":8388608})",
         std::nullopt, std::string(8 * kMiB, 'n'), false},
        {"announced as none, answered with the ceiling", 7, R"({"fileName":"n.txt","url":"Chat/n.bin","fileSize":-1})",
         std::nullopt, std::string(kMiB, 'n'), false},
        {"a picture announced at 46, answered with 1 GiB", 4,
         R"({"fileName":"n.jpg","imageArray":[{"type":1,"url":"Chat/n.bin","size":46}]})",
         StorageFault::longer(int64_t(1) << 30), std::string(46, 'n'), true},
        {"a thumbnail announced at 10^12", 4,
         R"({"fileName":"n.jpg","imageArray":[{"type":3,"url":"Chat/n.bin","size":1000000000000}]})",
         StorageFault::endless(), std::string(46, 'n'), true, 0},
        {"a thumbnail of no size, answered without end", 4,
         R"({"fileName":"n.jpg","imageArray":[{"type":3,"url":"Chat/n.bin"}]})", StorageFault::endless(),
         std::string(46, 'n'), true, 256 * 1024},
    };
    // Lowered so that the limits are reached after little data. They have to be in place before
    // the first download, and they stay on the shared SdkContext until the end of the test puts
    // default ones back.
    tivora::downloads::Ceilings ceilings;
    ceilings.setUnannounced(kMiB);
    ceilings.set(tivora::downloads::Kind::Thumbnail, 256 * 1024);
    SdkContext::instance().setDownloadCeilings(ceilings);
    int serial = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string msgId = "long" + std::to_string(++serial);
        storage.putObject(kBucket, "Chat/n.bin", c.object);
        // All cases use the same key, so a case without a fault has to clear the one an earlier
        // case set.
        if (c.fault)
            storage.setFault(kBucket, "Chat/n.bin", *c.fault);
        else
            storage.clearFault(kBucket, "Chat/n.bin");
        // A name of its own: the engine keeps the names it gave out in a folder while it runs.
        std::string content = c.content;
        const std::string name = msgId + (c.type == 4 ? ".jpg" : ".txt");
        // Both placeholders are five characters long, and their first occurrence is the fileName
        // value. For the first case "n.txt" becomes "long1.txt", while the url "Chat/n.bin" stays
        // the key in the bucket.
        content.replace(content.find(c.type == 4 ? "n.jpg" : "n.txt"), 5, name);
        receive(msgId, c.type, servicetest::json(content));
        const std::string folder = conversationFolder(c.type == 4 ? SdkContext::instance().imageFolder()
                                                                  : SdkContext::instance().fileFolder());
        std::error_code ignored;
        // Successful cases leave their file in this shared folder. It is emptied before the watch
        // starts, so that both the bytes seen and the files listed afterwards belong to this case
        // alone.
        fs::remove_all(folder, ignored);

        // What the download writes, seen from beside it: its temporary file, then its file.
        storage.clearRequests();
        // Started before the download and stopped only after it has settled, because a temporary
        // file that is written and removed in between would not show in the listing at the end.
        tivora::test::WrittenWatch watch(folder);
        ProgressRecorder progress;
        const auto started = Clock::now();
        EXPECT_TRUE(run(c.type == 4 ? Op::ReImage : Op::ReFile, msgId, progress));
        settle();
        settle();
        watch.stop();
        // An endless or 1 GiB answer has to be cut off by the limit. Without this bound, a
        // download that reads on and gives up late could still look right.
        EXPECT_LT(Clock::now() - started, 10s);
        // A failing case may write up to its own limit, a successful one at least its whole
        // object: the 8 MiB case gets max(1 MiB, 8 MiB) = 8 MiB, the thumbnail without a size 256
        // KiB, and the refused one 0.
        EXPECT_LE(watch.mostInAll(), std::max<std::uintmax_t>(c.most, c.fails ? 0 : c.object.size()));
        if (c.most == 0) {
            EXPECT_TRUE(storage.requests().empty()) << "refused before its request";
        }

        std::vector<std::string> left;
        for (const auto &entry : fs::recursive_directory_iterator(folder, ignored))
            if (entry.is_regular_file())
                left.push_back(fs::relative(entry.path(), folder).string());
        if (c.fails) {
            // The streamed part is evaluated only when the expectation fails, so front() is never
            // called on an empty list.
            EXPECT_TRUE(left.empty()) << left.front();
            EXPECT_EQ(state(msgId), "7");
            EXPECT_EQ(progress.count(0, -1, 0), 1u);
        } else {
            EXPECT_EQ(left, std::vector<std::string>{"Chat/" + name});
            // The percents 0 to 100 make 101 reports, and the end adds one more, hence at most
            // 102.
            EXPECT_EQ(state(msgId), "8");
            // The transfer reports every piece; the caller hears of each percent once, and of the end.
            EXPECT_LE(progress.all().size(), 102u);
            EXPECT_EQ(progress.count(0, c.object.size(), c.object.size()), 1u);
        }
    }
    storage.clearFault(kBucket, "Chat/n.bin");
    SdkContext::instance().setDownloadCeilings(tivora::downloads::Ceilings());
}

// downloadFile works from a key and a folder without any message, so there is no conversation
// digest in the path and no stored state to check; the outcome shows only in the reports and on
// disk.
TEST_F(MediaDownloadTest, DownloadFileFetchesAKeyIntoTheGivenFolder)
{
    const std::string folder = SdkContext::instance().headFolder();
    storage.putObject(kBucket, "HeadPortrait/u2.png", "avatar");

    ProgressRecorder fetched;
    manager.downloadFile("HeadPortrait/u2.png", folder, fetched.callback(), fetched.data());
    // "avatar" has 6 bytes, so the transfer ends with (6, 6). A file that was already present
    // would end with (100, 100), as the second call does.
    ASSERT_TRUE(fetched.waitForEnd(6, 6));
    EXPECT_EQ(readFile(folder + "/HeadPortrait/u2.png"), "avatar");

    ProgressRecorder present;
    manager.downloadFile("HeadPortrait/u2.png", folder, present.callback(), present.data());
    ASSERT_TRUE(present.waitForEnd(100, 100));
    settle();
    EXPECT_EQ(present.all().size(), 1u);
    EXPECT_EQ(gets("HeadPortrait/u2.png"), 1u);

    ProgressRecorder missing;
    manager.downloadFile("HeadPortrait/none.png", folder, missing.callback(), missing.data());
    ASSERT_TRUE(missing.waitForEnd(-1, 0));
    EXPECT_FALSE(fs::exists(folder + "/HeadPortrait/none.png"));
}

// Stickers share one folder across conversations, so a sticker fetched by key counts as present
// when a message names the same key later.
TEST_F(MediaDownloadTest, StickersLandUnderTheirKeysPathsInTheStickerFolder)
{
    const std::string faces = SdkContext::instance().faceFolder();
    storage.putObject(kBucket, "10000/emoji/2024/a.gif", "gif89");
    storage.putObject(kBucket, "stickers/b.png", "png");

    ProgressRecorder byKey;
    EXPECT_TRUE(manager.downloadFaceFile("10000/emoji/2024/a.gif", byKey.callback(), byKey.data()));
    EXPECT_TRUE(manager.downloadFaceFile("stickers/b.png", byKey.callback(), byKey.data()));
    // An empty key is accepted with true but leads to no transfer, so the caller gets no report,
    // not even a failure.
    EXPECT_TRUE(manager.downloadFaceFile("", byKey.callback(), byKey.data()));
    settle();
    EXPECT_EQ(readFile(faces + "/emoji/2024/a.gif"), "gif89"); // behind the application id
    EXPECT_EQ(readFile(faces + "/stickers/b.png"), "png");
    EXPECT_EQ(byKey.count(0, 5, 5), 1u);
    EXPECT_EQ(byKey.count(0, 3, 3), 1u);
    EXPECT_EQ(byKey.count(0, -1, 0), 0u) << "the empty key reports nothing";

    // By message: the original image named inside the sticker's data text.
    receive("s1", 2,
            servicetest::json(R"({"data":"{\"data\":{\"originalUrl\":\"stickers/c.png\",\"thumbUrl\":\"t\"}}"})"));
    receive("s2", 2, servicetest::json(R"({"data":"{\"data\":{\"originalUrl\":\"stickers/b.png\"}}"})"));
    receive("text", 1, servicetest::json(R"({"text":"hi"})"));
    storage.putObject(kBucket, "stickers/c.png", "c");
    ProgressRecorder byMessage;
    const auto before = Clock::now();
    manager.downloadFaceFile("s2", kConversation, byMessage.callback(), byMessage.data()); // on disk already
    manager.downloadFaceFile("s1", kConversation, byMessage.callback(), byMessage.data());
    // A message that is not a sticker is passed over: it adds no report, and its state stays the
    // "5" that is checked below.
    manager.downloadFaceFile("text", kConversation, byMessage.callback(), byMessage.data());
    ASSERT_TRUE(byMessage.waitForEnd(1, 1));
    settle();
    settle();
    EXPECT_EQ(readFile(faces + "/stickers/c.png"), "c");
    // An ASSERT, because the next line reads the first report and needs the list to be non-empty.
    ASSERT_EQ(byMessage.count(0, 100, 100), 1u);
    EXPECT_GE(byMessage.all().front().at - before, engineTimings().mediaReportDelay);
    EXPECT_EQ(state("s1"), "8");
    EXPECT_EQ(state("s2"), "8");
    EXPECT_EQ(state("text"), "5");

    storage.setFault(kBucket, "stickers/c.png", tivora::peers::StorageFault::error(500));
    // Without removing the file, the plain download would find it on disk and report it as
    // present, and the storage's error would never be met.
    fs::remove(faces + "/stickers/c.png");
    ProgressRecorder failed;
    manager.downloadFaceFile("s1", kConversation, failed.callback(), failed.data());
    ASSERT_TRUE(failed.waitForEnd(-1, 0));
    settle();
    settle();
    EXPECT_EQ(state("s1"), "7");
}

struct HostileCase
{
    const char *name;
    int type; // 0: downloadFile with the key, 2: sticker by key
    // The message body for the cases that go through a stored message; empty for the two kinds
    // that pass the key directly.
    const char *content;
    // Written as the inside of a JSON string, escapes included, and decoded in the test. That way
    // a key with a NUL can be held in a const char pointer without ending it early.
    const char *key;
};

std::ostream &operator<<(std::ostream &out, const HostileCase &c)
{
    return out << c.name;
}

class HostileDownload : public MediaDownloadTest, public ::testing::WithParamInterface<HostileCase>
{};

// Keys and names come from other users' messages: whatever they hold, nothing is written outside the user's
// folder, and a message whose key gives no path inside its folder fails like a failed fetch.
TEST_P(HostileDownload, WritesNothingOutsideTheUsersFolder)
{
    const HostileCase &c = GetParam();
    const std::string hostileKey = servicetest::json(std::string("\"") + c.key + "\"").asString();
    storage.putObject(kBucket, hostileKey, "payload");
    ProgressRecorder progress;
    if (c.type == 0) {
        manager.downloadFile(hostileKey, SdkContext::instance().headFolder(), progress.callback(), progress.data());
    } else if (c.type == 2) {
        manager.downloadFaceFile(hostileKey, progress.callback(), progress.data());
    } else {
        receive("m1", c.type, servicetest::json(c.content));
        run(c.type == 4 ? Op::Image : c.type == 6 ? Op::Video : Op::File, "m1", progress);
    }
    // Every case has to end in the ordinary failure report, so a caller waiting for the end of a
    // refused download is not left hanging.
    ASSERT_TRUE(progress.waitForEnd(-1, 0));
    settle();
    settle();
    if (c.type != 0 && c.type != 2) {
        EXPECT_EQ(state("m1"), "7");
    }

    const std::string root = SdkContext::instance().fileDir();
    // The closing slash keeps a sibling folder whose name merely begins like the user's from
    // passing the prefix test below.
    const std::string user = SdkContext::instance().userFolder() + "/";
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) {
            // rfind with position 0 can match only at the very start, so this asks whether the
            // path begins with the user's folder.
            EXPECT_EQ(entry.path().string().rfind(user, 0), 0u) << entry.path();
        }
    }
    EXPECT_EQ(storage.requests().size(), 0u) << "nothing was fetched for a path that cannot be";
}

// Where the file name is refused too, as in "../../../../../escape.txt" or "a\nb", the download
// falls back to the key's path, and that has to be refused in turn. The sticker key is cut behind
// the application id first, so what gets checked is "/../../../../escape.gif".
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileDownload,
    ::testing::Values(
        HostileCase{"FileKeyClimbingOut", 7,
                    R"({"fileName":"../../../../../escape.txt","url":"../../../../../escape.txt"})",
                    "../../../../../escape.txt"},
        HostileCase{"ThumbnailKeyClimbingOut", 4,
                    R"({"fileName":"p.jpg","imageArray":[{"type":3,"url":"Chat/../../../../../../escape.jpg"}]})",
                    "Chat/../../../../../../escape.jpg"},
        HostileCase{"VideoKeyWithBackslashes", 6,
                    R"({"fileName":"..\\v.mp4","thumbUrl":"..\\..\\..\\t.jpg","videoUrl":"..\\..\\v.mp4"})",
                    "..\\\\..\\\\..\\\\t.jpg"},
        HostileCase{"KeyWithANul", 4, R"({"fileName":"p.jpg","imageArray":[{"type":2,"url":"Chat/a\u0000/../../x"}]})",
                    "Chat/a\\u0000/../../x"},
        HostileCase{"KeyWithAControlCharacter", 7, R"({"fileName":"a\nb","url":"Chat/x\u0007y"})", "Chat/x\\u0007y"},
        HostileCase{"DownloadFileKeyClimbingOut", 0, "", "../../../escape.png"},
        HostileCase{"StickerKeyClimbingOut", 2, "", "10000/../../../../escape.gif"}),
    [](const auto &info) { return std::string(info.param.name); });

// Checks the path rules directly, without fixture, storage or engine. The downloads above depend
// on them for where a file lands and what is refused.
TEST(MediaPaths, KeysAndNamesBecomePathsOnlyInsideTheirFolder)
{
    struct Case
    {
        const char *relative;
        const char *path; // empty: refused
    };
    // The length is given because a string built from the literal alone would end at the zero byte
    // and become the harmless "a".
    const std::string zero("a\0b", 3);
    const Case cases[] = {
        {"Chat/a.jpg", "/f/Chat/a.jpg"},
        {"/HeadPortrait/t.jpg", "/f//HeadPortrait/t.jpg"}, // a tail with "/" doubles the joining one
        {"a..b.jpg", "/f/a..b.jpg"},
        {"what?.txt", "/f/what?.txt"},
        {"..", ""},
        {"../x", ""},
        {"Chat/../../x", ""},
        {"Chat/..", ""},
        {"a\\b", ""},
        {"a\tb", ""},
        {"", ""},
        {"Chat/", ""},
    };
    // A refusal is an empty optional, which value_or turns into the empty path used in the table.
    // Only ".." as a whole path component is refused, so "a..b.jpg" passes, and a path ending in
    // "/" is refused because it names no file.
    for (const Case &c : cases)
        EXPECT_EQ(mediaPathInside("/f", c.relative).value_or(""), c.path) << c.relative;
    EXPECT_FALSE(mediaPathInside("/f", zero));

    EXPECT_TRUE(isPlainFileName("what?.txt"));
    EXPECT_TRUE(isPlainFileName("a..b"));
    // Separators, the dot names and a set of special characters are refused. The question mark is
    // deliberately not among them, which matches the image case that stores "what?.jpg".
    for (const char *name : {"", ".", "..", "a/b", "a\\b", "a:b", "a*b", "a<b", "a>b", "a|b", "a\"b", "a\nb"})
        EXPECT_FALSE(isPlainFileName(name)) << name;

    // The tail keeps its leading slash, which is where the doubled slash in the table above comes
    // from. A key that does not contain the id is returned whole.
    EXPECT_EQ(objectKeyTail("12345/HeadPortrait/t.jpg", "12345"), "/HeadPortrait/t.jpg");
    EXPECT_EQ(objectKeyTail("HeadPortrait/t.jpg", "10000"), "HeadPortrait/t.jpg");
    // The id is searched anywhere in the key, not just as its first component: "12345" is found
    // after "Chat/9", and what follows it is "6789.jpg". With an empty id the key comes back
    // unchanged.
    EXPECT_EQ(objectKeyTail("Chat/9123456789.jpg", "12345"), "6789.jpg"); // found as plain text inside the name
    EXPECT_EQ(objectKeyTail("Chat/a.jpg", ""), "Chat/a.jpg");
}

} // namespace
