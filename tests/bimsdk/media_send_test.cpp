// File, image and video sends through the facade against the pipeline peer and the object-storage peer: the
// objects uploaded and their keys, the frame sent once the last upload has ended, the stored row, the retry the
// pipeline hands back, pausing and resuming a video, resends of stored media messages and single uploads.

#include "bimsdk/cache/dao/messagedao.h"
#include "logcapture.h"
#include "mediatestsupport.h"

#include <filesystem>
#include <regex>

using namespace Brevanto::IM;
using namespace mediatest;
using tivora::peers::StorageFault;

namespace {

// Byte i is seed + 7i + i / 251, cut to a char: pattern(3, 'f') gives 102, 109, 116, which is
// "fmt". Without the last term the bytes would repeat every 256, and a block of a large file put
// in the wrong place could go unnoticed. With it, the byte at 8 MiB is the seed plus 33420, which
// is 140 modulo 256.
std::string pattern(size_t size, char seed)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(seed + i * 7 + i / 251);
    return data;
}

// One entry of msgBody. The tests here use type 4 for an image, 6 for a video and 7 for a file.
Json::Value element(int type, const Json::Value &content)
{
    Json::Value e;
    e["msgType"] = type;
    e["msgContent"] = content;
    return e;
}

// The record carries no msgId, so the engine makes one and returns it. Every type but
// kBIMConvGroup is addressed to u2, including a value outside the enumeration.
std::string messageText(BIMConvType type, const Json::Value &body)
{
    Json::Value message;
    message["fromId"] = "u1";
    message[type == kBIMConvGroup ? "groupId" : "toId"] = type == kBIMConvGroup ? "g1" : "u2";
    message["msgBody"].append(body);
    return Json::writeString(Json::StreamWriterBuilder(), message);
}

class MediaSendTest : public MediaTest
{
protected:
    // A file message for a file of `size` bytes in the user's documents.
    std::string fileMessage(const std::string &name, size_t size, BIMConvType type = kBIMConvSingle)
    {
        const std::string path = writeFile(docs + "/" + name, pattern(size, 'f'));
        Json::Value content;
        content["fileName"] = name;
        // The cast names one Json::Value constructor; a bare size_t is ambiguous on platforms
        // where it is a different type from Json::UInt64.
        content["fileSize"] = Json::UInt64(size);
        content["filePath"] = path;
        // Before the upload url holds the local path too. Sending puts the object key in its
        // place, which the tests compare against.
        content["url"] = path;
        return messageText(type, element(7, content));
    }

    // An image message with three local files: thumbnail t.jpg, original o.jpg, big b.jpg.
    std::string imageMessage()
    {
        Json::Value content;
        content["fileName"] = "o.jpg";
        content["filePath"] = writeFile(docs + "/o.jpg", pattern(3000, 'o'));
        // The entries stand in the order 1, 2, 3, while the uploads run thumbnail, original, big.
        // The sizes 3000, 2000 and 100 differ, so a progress total tells which file it belongs to.
        const std::pair<int, std::string> forms[] = {{1, docs + "/o.jpg"},
                                                     {2, writeFile(docs + "/b.jpg", pattern(2000, 'b'))},
                                                     {3, writeFile(docs + "/t.jpg", pattern(100, 't'))}};
        for (const auto &form : forms) {
            Json::Value entry;
            entry["type"] = form.first;
            entry["url"] = form.second;
            content["imageArray"].append(entry);
        }
        return messageText(kBIMConvSingle, element(4, content));
    }

    // The thumbnail is always 500 bytes; a video size other than that lets the progress total show
    // which of the two uploads was followed.
    std::string videoMessage(size_t size)
    {
        Json::Value content;
        content["fileName"] = "v.mp4";
        content["filePath"] = writeFile(docs + "/v.mp4", pattern(size, 'v'));
        content["videoUrl"] = docs + "/v.mp4";
        content["thumbUrl"] = writeFile(docs + "/vt.jpg", pattern(500, 'w'));
        return messageText(kBIMConvSingle, element(6, content));
    }

    // The column holds the single body element, not the whole message, so callers read msgContent
    // directly from it.
    std::string storedBody(const std::string &msgId)
    {
        return value("select msg_body from im_msg where msg_id = '" + msgId + "';");
    }

    void SetUp() override
    {
        // The folder is read from SdkContext only after the base set-up has run, so it follows
        // whatever that has configured.
        MediaTest::SetUp();
        docs = SdkContext::instance().fileDir() + "/docs";
    }

    // The peer acknowledges every one-to-one message at once, so none is written twice.
    void acknowledge() { tivora::peers::acknowledgeMessages(peer, 1103, 1046); }

    std::string docs; // the user's own files, outside the engine's folders
    // Passed along as callback and user data. A test that follows two uploads at once needs a
    // second recorder.
    ProgressRecorder progress;
};

// The first fields are the input, application and conversation type; command, key and
// conversationId are what the send must produce from them.
struct FileCase
{
    const char *name;
    const char *appId;
    BIMConvType type;
    std::uint16_t command;
    const char *key;
    const char *conversationId;
};

std::ostream &operator<<(std::ostream &out, const FileCase &c)
{
    return out << c.name;
}

class SendFile : public MediaSendTest, public ::testing::WithParamInterface<FileCase>
{};

TEST_P(SendFile, UploadsUnderItsKeyAndSendsItsFrameOnlyAtTheEndOfProgress)
{
    const FileCase &c = GetParam();
    // The key is built from the application id, so it has to be set before the send: 12345 gives
    // 12345/Chat/b.txt, while 10000 and 10002 add no prefix.
    SdkContext::instance().setAppId(c.appId);
    const std::string message = fileMessage("b.txt", 150000, c.type);
    const std::string id = manager.sendFile(message, c.type, progress.callback(), progress.data());
    ASSERT_FALSE(id.empty());

    const auto frame = frameOf(c.command, id);
    ASSERT_TRUE(frame);
    // No wait is needed here: the frame leaves only after the upload, so once it has arrived the
    // object must be complete.
    EXPECT_EQ(storage.object(kBucket, c.key), pattern(150000, 'f'));
    const Json::Value sent = servicetest::json(frame->body);
    EXPECT_EQ(sent["msgBody"][0]["msgContent"]["url"].asString(), c.key);
    EXPECT_FALSE(sent["msgBody"][0]["msgContent"].isMember("filePath")) << frame->body;

    // The caller saw the whole upload end before the frame left.
    const auto reports = progress.all();
    ASSERT_FALSE(reports.empty());
    // An upload ends with one extra report whose increment is 0 and whose transferred bytes equal
    // the total, here (0, 150000, 150000).
    EXPECT_EQ(reports.back().increment, 0u);
    EXPECT_EQ(reports.back().transferred, 150000);
    EXPECT_EQ(reports.back().total, 150000);
    EXPECT_EQ(progress.count(0, 150000, 150000), 1u);
    // The comparison allows equal times, since both may fall on the same clock tick.
    EXPECT_LE(reports.back().at, frame->received);
    for (const auto &report : reports)
        EXPECT_EQ(report.userData, progress.data());

    // Stored before the upload, sending until acknowledged, with the key and the local path.
    EXPECT_EQ(value("select msg_state || ' ' || conversation_id from im_msg where msg_id = '" + id + "';"),
              std::string("1 ") + c.conversationId);
    const Json::Value stored = servicetest::json(storedBody(id));
    EXPECT_EQ(stored["msgContent"]["url"].asString(), c.key);
    EXPECT_EQ(stored["msgContent"]["filePath"].asString(), docs + "/b.txt");
    // The frame is kept until the server acknowledges it.
    EXPECT_TRUE(frameOf(c.command, id, 1));
}

// The last case casts 3 to the enumeration: it must behave like one-to-one in command, receiver
// and conversation id.
INSTANTIATE_TEST_SUITE_P(Cases, SendFile,
                         ::testing::Values(FileCase{"OneToOne", "10000", kBIMConvSingle, 1103, "Chat/b.txt", "0_u1_u2"},
                                           FileCase{"Group", "10002", kBIMConvGroup, 1104, "Chat/b.txt", "1_u1_g1"},
                                           FileCase{"OtherApplication", "12345", kBIMConvSingle, 1103,
                                                    "12345/Chat/b.txt", "0_u1_u2"},
                                           FileCase{"UnknownTypeIsOneToOne", "10000", static_cast<BIMConvType>(3), 1103,
                                                    "Chat/b.txt", "0_u1_u2"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MediaSendTest, AnEmptyFileIsSentOnceAndNeverLogsTheSecretOrASignature)
{
    // The capture has to exist before the first send, or that send's log lines would be missed.
    tivora::test::LogCapture log;
    // Without an acknowledgement the pipeline writes the frame again at its time-out, and the
    // count of one frame below would fail.
    acknowledge();
    const std::string id =
        manager.sendFile(fileMessage("empty.txt", 0), kBIMConvSingle, progress.callback(), progress.data());
    ASSERT_TRUE(frameOf(1103, id));
    // Only the first upload fails, so the frame awaited below comes from the retry and the log has
    // seen both an error and a success.
    storage.setFault(kBucket, "Chat/fails.txt", StorageFault::error(500).times(1));
    const std::string failing =
        manager.sendFile(fileMessage("fails.txt", 10), kBIMConvSingle, progress.callback(), progress.data());
    ASSERT_TRUE(frameOf(1103, failing));
    settle();
    EXPECT_EQ(framesOf(1103, id).size(), 1u);
    EXPECT_EQ(storage.object(kBucket, "Chat/empty.txt"), "");
    // Finding the error line proves that the capture works and the failure was logged; only then
    // do the two absences below mean anything.
    EXPECT_TRUE(log.contains("PutObject fail code : InternalError"));
    EXPECT_FALSE(log.contains(kKeySecret));
    EXPECT_FALSE(log.contains("HMAC"));
}

TEST_F(MediaSendTest, FrontStepFailuresReturnNoIdAndReportZerosOnlyForUnreadableFiles)
{
    // A text that cannot be parsed fails without any report, which is why only two zero reports
    // are counted at the end.
    EXPECT_STREQ(manager.sendFile("{not json", kBIMConvSingle, progress.callback(), progress.data()), "");
    Json::Value missing;
    missing["filePath"] = docs + "/none.txt";
    missing["url"] = docs + "/none.txt";
    // Taken before the call, so the measured time covers at least the whole report delay.
    const auto before = Clock::now();
    EXPECT_STREQ(manager.sendFile(messageText(kBIMConvSingle, element(7, missing)), kBIMConvSingle, progress.callback(),
                                  progress.data()),
                 "");
    ASSERT_TRUE(progress.waitForEnd(0, 0));
    EXPECT_GE(progress.all().front().at - before, engineTimings().mediaReportDelay);
    // An image without a big image has a file it cannot open.
    Json::Value noBig;
    // The record has an original and a thumbnail (type 3) but no entry of type 2.
    noBig["filePath"] = writeFile(docs + "/o.jpg", "o");
    noBig["imageArray"].append(servicetest::json(R"({"type":3,"url":")" + writeFile(docs + "/t.jpg", "t") + "\"}"));
    EXPECT_STREQ(manager.sendImageFile(messageText(kBIMConvSingle, element(4, noBig)), kBIMConvSingle,
                                       progress.callback(), progress.data()),
                 "");
    // One report belongs to the missing file and one to the incomplete image.
    ASSERT_TRUE(servicetest::eventually([&] { return progress.count(0, 0, 0) == 2; }));
    settle();
    // These failures happen before the message is stored and before the bucket is contacted, so
    // neither may show a trace.
    EXPECT_EQ(number("select count(*) from im_msg;"), 0);
    EXPECT_TRUE(storage.requests().empty());
}

TEST_F(MediaSendTest, AnImagesThreeUploadsComeBeforeItsOneSend)
{
    // The acknowledgement stops the pipeline from resending, so a second frame could only be a
    // second send.
    acknowledge();
    const std::string id = manager.sendImageFile(imageMessage(), kBIMConvSingle, progress.callback(), progress.data());
    ASSERT_FALSE(id.empty());
    const auto frame = frameOf(1103, id);
    ASSERT_TRUE(frame);

    // Only the PUT requests are kept, in order of arrival, so other requests to the bucket do not
    // disturb the comparison.
    std::vector<std::string> puts;
    for (const auto &request : storage.requests())
        if (request.method == "PUT")
            puts.push_back(request.path);
    EXPECT_EQ(puts, (std::vector<std::string>{"/chat-media/HeadPortrait/t.jpg", "/chat-media/Chat/o.jpg",
                                              "/chat-media/Chat/b.jpg"}));
    // The keys replace the local paths in place: the array keeps the order of imageMessage, not
    // that of the uploads.
    const Json::Value forms = servicetest::json(frame->body)["msgBody"][0]["msgContent"]["imageArray"];
    EXPECT_EQ(forms[0]["url"].asString(), "Chat/o.jpg");
    EXPECT_EQ(forms[1]["url"].asString(), "Chat/b.jpg");
    EXPECT_EQ(forms[2]["url"].asString(), "HeadPortrait/t.jpg");
    // Progress follows the big image only.
    for (const auto &report : progress.all())
        EXPECT_EQ(report.total, 2000);
    // 2000 is the size of the big image; the original would end at 3000 and the thumbnail at 100.
    EXPECT_EQ(progress.count(0, 2000, 2000), 1u);
    EXPECT_LE(progress.all().back().at, frame->received);
    settle();
    EXPECT_EQ(framesOf(1103, id).size(), 1u);
}

TEST_F(MediaSendTest, AnImageWhoseThumbnailFailedIsNotSentAfterItsBigImageButOnceItsRetrySucceeded)
{
    // The fault lasts for one request, so the first run loses its thumbnail while its other
    // uploads go on.
    storage.setFault(kBucket, "HeadPortrait/t.jpg", StorageFault::error(500).times(1));
    const std::string id = manager.sendImageFile(imageMessage(), kBIMConvSingle, progress.callback(), progress.data());
    ASSERT_FALSE(id.empty());

    // The retry uploads all three again and then sends once.
    const auto frame = frameOf(1103, id);
    ASSERT_TRUE(frame);
    // The retry starts from the beginning rather than with the failed object, so even the big
    // image, which had succeeded, is uploaded twice.
    EXPECT_EQ(storageRequests("PUT", "HeadPortrait/t.jpg"), 2u);
    EXPECT_EQ(storageRequests("PUT", "Chat/b.jpg"), 2u);
    // The big image of the first run ended without a send: the only frame comes after the second thumbnail.
    Clock::time_point secondBigEnd;
    // Both runs end the big image with a (0, 2000, 2000) report. The counter goes up only on such
    // reports, so the time kept is that of the second run.
    size_t ends = 0;
    for (const auto &report : progress.all())
        if (report.increment == 0 && report.transferred == 2000 && ++ends == 2)
            secondBigEnd = report.at;
    ASSERT_EQ(ends, 2u);
    EXPECT_LE(secondBigEnd, frame->received);
    const auto again = frameOf(1103, id, 1); // written again at its time-out, so kept for resending
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, frame->body);
}

// The two flags say what lies in the bucket beforehand, the two counts how many uploads of each
// object must follow.
struct VideoCase
{
    const char *name;
    bool thumbnailStored;
    bool videoStored;
    size_t thumbnailPuts;
    size_t videoPuts;
};

std::ostream &operator<<(std::ostream &out, const VideoCase &c)
{
    return out << c.name;
}

class SendVideo : public MediaSendTest, public ::testing::WithParamInterface<VideoCase>
{};

TEST_P(SendVideo, SkipsAnObjectInTheBucketWhenTheOtherIsMissing)
{
    const VideoCase &c = GetParam();
    // The old content differs from the new file; what decides is whether the object exists.
    if (c.thumbnailStored)
        storage.putObject(kBucket, "HeadPortrait/vt.jpg", "old thumbnail");
    if (c.videoStored)
        storage.putObject(kBucket, "Chat/v.mp4", "old video");
    const std::string id =
        manager.sendVideoFile(videoMessage(4000), kBIMConvSingle, progress.callback(), progress.data());
    const auto frame = frameOf(1103, id);
    ASSERT_TRUE(frame);
    // The counts cover PUT requests only, so a request that merely asks whether the object exists
    // does not count as an upload.
    EXPECT_EQ(storageRequests("PUT", "HeadPortrait/vt.jpg"), c.thumbnailPuts);
    EXPECT_EQ(storageRequests("PUT", "Chat/v.mp4"), c.videoPuts);
    const Json::Value content = servicetest::json(frame->body)["msgBody"][0]["msgContent"];
    EXPECT_EQ(content["videoUrl"].asString(), "Chat/v.mp4");
    EXPECT_EQ(content["thumbUrl"].asString(), "HeadPortrait/vt.jpg");
    // The upload that ended the message is the one the caller followed.
    const int64_t followed = c.videoPuts ? 4000 : 500;
    // With the video already stored, only the thumbnail goes up and the end report is (0, 500,
    // 500); in the other cases it is (0, 4000, 4000).
    EXPECT_EQ(progress.count(0, followed, followed), 1u);
    // A finished upload can no longer be paused.
    settle();
    EXPECT_FALSE(manager.stopUploadVideo(id, true));
}

// Skipping applies only when exactly one object is missing. With both present, both are uploaded
// again, hence 1 and 1 in the last case.
INSTANTIATE_TEST_SUITE_P(Cases, SendVideo,
                         ::testing::Values(VideoCase{"NeitherStored", false, false, 1, 1},
                                           VideoCase{"ThumbnailStored", true, false, 0, 1},
                                           VideoCase{"VideoStored", false, true, 1, 0},
                                           VideoCase{"BothStored", true, true, 1, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// failures counts from the first run: 1 lets the retry succeed, 2 makes it fail as well. Either
// way two uploads are expected, since there is exactly one retry.
struct RetryCase
{
    const char *name;
    int failures; // uploads of the object that fail
    size_t puts;
    bool sent;
};

std::ostream &operator<<(std::ostream &out, const RetryCase &c)
{
    return out << c.name;
}

class UploadRetry : public MediaSendTest, public ::testing::WithParamInterface<RetryCase>
{};

// A failed upload is handed back to the engine's message service at the pipeline's first connected time-out and
// run once more under the same id; when that fails too, the message is given up.
TEST_P(UploadRetry, IsHandedBackAtAConnectedTimeOutAndRunOnce)
{
    const RetryCase &c = GetParam();
    storage.setFault(kBucket, "Chat/r.txt", StorageFault::error(500).times(c.failures));
    const std::string id =
        manager.sendFile(fileMessage("r.txt", 1000), kBIMConvSingle, progress.callback(), progress.data());
    ASSERT_FALSE(id.empty());
    if (c.sent) {
        const auto frame = frameOf(1103, id);
        ASSERT_TRUE(frame);
        EXPECT_EQ(servicetest::json(frame->body)["msgBody"][0]["msgContent"]["url"].asString(), "Chat/r.txt");
        ASSERT_TRUE(frameOf(1103, id, 1)) << "the re-run's frame is kept for resending";
        // A frame written again must equal the first; a second real send could differ from it.
        for (const Json::Value &body : framesOf(1103, id))
            EXPECT_EQ(body, servicetest::json(frame->body)) << "one send, written again";
        EXPECT_EQ(value("select msg_state from im_msg where msg_id = '" + id + "';"), "1");
    } else {
        // A message given up is announced through the pipeline's error event, so the test waits
        // for that exact text instead of for a frame.
        ASSERT_TRUE(pipelinetest::Recorder::instance().waitFor(
            R"(error|{"code":1,"data":{"msgId":")" + id + R"("},"error":"send msg fail!"})", 1, 10s));
        settle(); // the failed state is stored on the request worker
        // 3 is the failed state; a message that was sent stays at 1 until it is acknowledged.
        EXPECT_EQ(value("select msg_state from im_msg where msg_id = '" + id + "';"), "3");
        EXPECT_TRUE(framesOf(1103, id).empty());
    }
    settle();
    EXPECT_EQ(storageRequests("PUT", "Chat/r.txt"), c.puts);
    EXPECT_EQ(progress.count(0, 0, 0), 0u) << "only a cancelled upload reports zeros";
    if (c.sent) {
        // While the handed-back message waits for its acknowledgement, a send of the same id does nothing.
        Json::Value again = servicetest::json(fileMessage("r.txt", 1000));
        // With the id set, the engine takes the text for the message it is already handling
        // instead of making a new id.
        again["msgId"] = id;
        EXPECT_EQ(std::string(manager.sendFile(Json::writeString(Json::StreamWriterBuilder(), again), kBIMConvSingle,
                                               progress.callback(), progress.data())),
                  id);
        settle();
        // The call returns the same id, but the unchanged upload count shows that it started
        // nothing.
        EXPECT_EQ(storageRequests("PUT", "Chat/r.txt"), c.puts);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UploadRetry,
                         ::testing::Values(RetryCase{"SucceedsAtTheRetry", 1, 2, true},
                                           RetryCase{"FailsAgain", 2, 2, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The video's checkpoint file lists a finished part.
bool checkpointHasPart(const std::string &videoFolder, int part)
{
    // With the error code a folder that does not exist gives an empty loop instead of an
    // exception, so the function can be polled early.
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(videoFolder, ec)) {
        if (entry.path().extension() != ".upload-checkpoint")
            continue;
        std::ifstream in(entry.path());
        std::string line;
        // A line counts when it starts with the part number and a space: "1 " matches part 1 but
        // not a line that starts with "10 ".
        while (std::getline(in, line))
            if (line.rfind(std::to_string(part) + " ", 0) == 0)
                return true;
    }
    return false;
}

TEST_F(MediaSendTest, APausedVideoReportsZerosAndResumesFromItsCheckpointWhileOtherUploadsGoOn)
{
    // Two parts of the multipart upload; the second one hangs at the server until the pause.
    const size_t size = 8 * 1024 * 1024 + 4096;
    // The delay is longer than the waits of this test, so the upload is surely still open when it
    // is paused.
    storage.setPartFault(kBucket, "Chat/v.mp4", 2, StorageFault::slow(60s));
    const std::string id =
        manager.sendVideoFile(videoMessage(size), kBIMConvSingle, progress.callback(), progress.data());
    ASSERT_FALSE(id.empty());
    // Both conditions matter: part 2 must have reached the server and part 1 must be in the
    // checkpoint. After an earlier pause the resume would upload part 1 again, and the exact list
    // of requests below would not match.
    ASSERT_TRUE(servicetest::eventually(
        [&] {
            for (const auto &request : storage.requests())
                if (request.param("partNumber") == "2")
                    return checkpointHasPart(docs, 1);
            return false;
        },
        20s));
    // An id without a running upload is refused and leaves the video going.
    EXPECT_FALSE(manager.stopUploadVideo("not-sending", true));

    const auto pausedAt = Clock::now();
    // Pausing returns false even when it works; the effect shows in the zero report. Only a resume
    // that finds something to continue returns true.
    EXPECT_FALSE(manager.stopUploadVideo(id, true));
    ASSERT_TRUE(progress.waitForEnd(0, 0));
    EXPECT_GE(progress.all().back().at - pausedAt, engineTimings().mediaReportDelay);
    EXPECT_EQ(progress.count(0, 0, 0), 1u);

    // Other uploads are not held up by the paused one.
    ProgressRecorder other;
    const std::string fileId =
        manager.sendFile(fileMessage("other.txt", 300), kBIMConvSingle, other.callback(), other.data());
    ASSERT_TRUE(frameOf(1103, fileId));
    EXPECT_TRUE(framesOf(1103, id).empty());
    // A pause is not a failure: the message stays in the sending state, with no frame, until it is
    // resumed.
    EXPECT_EQ(value("select msg_state from im_msg where msg_id = '" + id + "';"), "1");

    // The fault has to go before the resume, or part 2 would hang again.
    storage.clearPartFault(kBucket, "Chat/v.mp4", 2);
    // Clearing the log leaves only the requests of the resume for the comparison below.
    storage.clearRequests();
    EXPECT_FALSE(manager.stopUploadVideo(fileId, false)) << "not a video";
    EXPECT_TRUE(manager.stopUploadVideo(id, false));
    const auto frame = frameOf(1103, id, 0, 20s);
    ASSERT_TRUE(frame);
    // The object is whole only if part 1 from before the pause and part 2 from after it were
    // joined in the right order.
    EXPECT_EQ(storage.object(kBucket, "Chat/v.mp4"), pattern(size, 'v'));
    // The same upload went on with the missing part only; the thumbnail in the bucket stayed.
    std::vector<std::string> steps;
    for (const auto &request : storage.requests())
        steps.push_back(request.method + " " + request.query);
    // The two HEAD requests look for the thumbnail and the video. No request opens a new upload
    // and part 1 is not sent: the missing part goes to upload-1, and the final POST completes it.
    EXPECT_EQ(steps, (std::vector<std::string>{"HEAD ", "HEAD ", "PUT partNumber=2&uploadId=upload-1",
                                               "POST uploadId=upload-1"}));
    EXPECT_EQ(progress.count(0, static_cast<int64_t>(size), static_cast<int64_t>(size)), 1u);
    settle();
    EXPECT_FALSE(manager.stopUploadVideo(id, false)) << "nothing left to resume";
}

class ResendFile : public MediaSendTest
{
protected:
    // A sent message as the store keeps it: keys in place of local names, the local file path kept.
    void storeSent(const std::string &msgId, const Json::Value &body)
    {
        Json::Value message;
        message["msgId"] = msgId;
        message["fromId"] = "u1";
        message["toId"] = "u2";
        // The time and the random number are old, fixed values, so a resend that copied them
        // instead of making new ones would be noticed.
        message["msgTime"] = Json::Int64(1600000000000LL);
        message["msgRandom"] = 12345678;
        message["msgBody"].append(body);
        // The row must keep state 2 through a resend, which is checked later. A failed assertion
        // leaves only this helper; the calling test goes on.
        ASSERT_TRUE(manager.saveLocalMessage(0, 2, Json::writeString(Json::StreamWriterBuilder(), message)));
    }

    std::string conversationFolder(const std::string &media) const
    {
        // Downloaded media lie in a folder named by the hash of the conversation id; the images of
        // a resend are looked up there.
        return media + "/" + SdkContext::md5Hex("0_u1_u2");
    }
};

TEST_F(ResendFile, AFileGoesUpUnderItsStoredKeyAndIsSentUnderANewId)
{
    Json::Value content;
    content["fileName"] = "b.txt";
    // The stored url is already a key, so the local file can only be found through filePath.
    content["url"] = "Chat/b.txt";
    content["filePath"] = writeFile(docs + "/b.txt", "resent bytes");
    storeSent("m-old", element(7, content));

    // An id that is not in the store comes back as it was, with nothing sent.
    const char *unknown = "not-stored";
    EXPECT_EQ(manager.resendFileMsg(unknown, "u2", kBIMConvSingle, progress.callback(), progress.data()), unknown);
    const std::string id = manager.resendFileMsg("m-old", "u2", kBIMConvSingle, progress.callback(), progress.data());
    EXPECT_TRUE(std::regex_match(id, std::regex("u1_[1-9][0-9]{7}_1700000000000"))) << id;

    const auto frame = frameOf(1103, id);
    ASSERT_TRUE(frame);
    const Json::Value sent = servicetest::json(frame->body);
    // The stored record has no badgeMode; the resend adds it.
    EXPECT_EQ(sent["badgeMode"].asInt(), 0);
    EXPECT_NE(sent["msgRandom"].asInt64(), 12345678);
    EXPECT_EQ(sent["msgTime"].asInt64(), 1700000000000LL);
    EXPECT_EQ(sent["msgBody"][0]["msgContent"]["url"].asString(), "Chat/b.txt");
    EXPECT_FALSE(sent["msgBody"][0]["msgContent"].isMember("filePath"));
    EXPECT_EQ(storage.object(kBucket, "Chat/b.txt"), "resent bytes");
    // "resent bytes" is 12 bytes long, so this is the end report of the upload.
    EXPECT_EQ(progress.count(0, 12, 12), 1u);
    // A resend is a new message: the old row keeps its state and a new row starts in the sending
    // state.
    EXPECT_EQ(value("select msg_state from im_msg where msg_id = 'm-old';"), "2");
    EXPECT_EQ(value("select msg_state from im_msg where msg_id = '" + id + "';"), "1");
    EXPECT_EQ(servicetest::json(storedBody(id))["msgContent"]["filePath"].asString(), docs + "/b.txt");
}

TEST_F(ResendFile, AnImageUploadsItsDownloadedFilesUnderTheStoredKeysAndIsSentOnceAfterThem)
{
    // With application 12345 the key tail begins with "/": the thumbnail's path holds a doubled "/".
    SdkContext::instance().setAppId("12345");
    const std::string folder = conversationFolder(SdkContext::instance().imageFolder());
    // The application prefix is part of the key but not of the local path:
    // 12345/HeadPortrait/t.jpg is looked for under HeadPortrait/t.jpg in the conversation's
    // folder.
    writeFile(folder + "/HeadPortrait/t.jpg", "thumb");
    writeFile(folder + "/Chat/b.jpg", "big!");
    Json::Value content = servicetest::json(
        R"({"fileName":"o.jpg","imageArray":[{"type":1,"url":"12345/Chat/o.jpg"},{"type":2,"url":"12345/Chat/b.jpg"},)"
        R"({"type":3,"url":"12345/HeadPortrait/t.jpg"}]})");
    // The original comes from filePath and not from the conversation's folder, where no Chat/o.jpg
    // is written.
    content["filePath"] = writeFile(docs + "/o.jpg", "original");
    storeSent("m-img", element(4, content));

    acknowledge();
    const std::string id = manager.resendFileMsg("m-img", "u2", kBIMConvSingle, progress.callback(), progress.data());
    const auto frame = frameOf(1103, id);
    ASSERT_TRUE(frame);
    // The three contents differ, so a file uploaded under another one's key would be found.
    EXPECT_EQ(storage.object(kBucket, "12345/HeadPortrait/t.jpg"), "thumb");
    EXPECT_EQ(storage.object(kBucket, "12345/Chat/o.jpg"), "original");
    EXPECT_EQ(storage.object(kBucket, "12345/Chat/b.jpg"), "big!");
    // The acknowledgement's state update runs on the request worker: the store is read once it has.
    settle();
    // The keys must go out exactly as stored, with no second application prefix.
    EXPECT_EQ(servicetest::json(frame->body)["msgBody"][0]["msgContent"]["imageArray"],
              servicetest::json(storedBody("m-img"))["msgContent"]["imageArray"]);
    EXPECT_EQ(framesOf(1103, id).size(), 1u);
    EXPECT_LE(progress.all().back().at, frame->received);
}

TEST_F(ResendFile, AVideoWhoseThumbnailIsMissingReportsZerosAndSendsNothing)
{
    // The thumbnail is named by its key, but no file for it is written anywhere, while the video
    // itself exists.
    Json::Value content =
        servicetest::json(R"({"fileName":"v.mp4","thumbUrl":"HeadPortrait/vt.jpg","videoUrl":"Chat/v.mp4"})");
    content["filePath"] = writeFile(docs + "/v.mp4", "video");
    storeSent("m-vid", element(6, content));
    const std::string id = manager.resendFileMsg("m-vid", "u2", kBIMConvSingle, progress.callback(), progress.data());
    ASSERT_TRUE(progress.waitForEnd(0, 0));
    settle();
    // The new row is stored before the files are opened, so it remains in the sending state
    // although nothing follows.
    EXPECT_EQ(value("select msg_state from im_msg where msg_id = '" + id + "';"), "1");
    EXPECT_TRUE(framesOf(1103, id).empty());
    // The missing thumbnail stops the video as well; not a single request goes out.
    EXPECT_TRUE(storage.requests().empty());
}

TEST_F(MediaSendTest, UploadFileReturnsTheHeadPortraitKeyUploadingOnlyWhatIsMissing)
{
    const std::string path = writeFile(docs + "/me.png", "avatar");
    // The stored object has other content than the local file, so an upload over it would show.
    storage.putObject(kBucket, "HeadPortrait/me.png", "older avatar");
    EXPECT_EQ(manager.uploadFile(path, "me.png"), "HeadPortrait/me.png");
    // One HEAD request finds the object and the key is returned without a PUT.
    EXPECT_EQ(storageRequests("PUT", "HeadPortrait/me.png"), 0u);
    EXPECT_EQ(storageRequests("HEAD", "HeadPortrait/me.png"), 1u);
    EXPECT_EQ(storage.object(kBucket, "HeadPortrait/me.png"), "older avatar");

    SdkContext::instance().setAppId("12345"); // never part of an avatar key
    EXPECT_EQ(manager.uploadFile(path, "new.png"), "HeadPortrait/new.png");
    EXPECT_EQ(storage.object(kBucket, "HeadPortrait/new.png"), "avatar");

    // A file that cannot be read and an upload the bucket refuses give the same empty result, so a
    // caller cannot tell them apart.
    EXPECT_EQ(manager.uploadFile(docs + "/none.png", "none.png"), "");
    storage.setFault(kBucket, "HeadPortrait/refused.png", StorageFault::error(403));
    EXPECT_EQ(manager.uploadFile(path, "refused.png"), "");
}

} // namespace
