// Forwards through the facade against the pipeline peer and a real user database: the 1120 frame, the rows stored
// once per target, the pictures copied into the targets' folders, and the reports of each failure.

#include "bimsdk/service/messageservice.h"
#include "mediatestsupport.h"

#include <algorithm>
#include <regex>

using namespace Brevanto::IM;
using namespace mediatest;
using servicetest::Report;
using servicetest::Reports;

namespace {

// The conversation every received message lies in: kind 0 for one-to-one, then the own user u1 and
// the sender u2. Its hash also names the folder the pictures are read from.
constexpr char kSource[] = "0_u1_u2";
// One user and one group, so a forward to both has to fill the conversations 0_u1_u3 and 1_u1_g7.
constexpr char kTargets[] = R"([{"itemId":"u3","itemType":0},{"itemId":"g7","itemType":1}])";

class MediaForwardTest : public MediaTest
{
protected:
    // A message u2 sent to the own user, stored as received and then given the state.
    void receive(const std::string &msgId, int type, const Json::Value &content, int state)
    {
        // The base method writes the row first, because the update below needs a row to match.
        MediaTest::receive(msgId, type, content);
        exec("update im_msg set msg_state = " + std::to_string(state) + " where msg_id = '" + msgId + "';");
    }

    static std::string folderOf(const std::string &media, const std::string &conversationId)
    {
        return media + "/" + SdkContext::md5Hex(conversationId);
    }

    // The stored rows of a message: conversation id and body, by conversation.
    std::vector<std::vector<std::string>> storedRows(const std::string &msgId)
    {
        // The state comes as the third column. The ordering puts kind 0 before kind 1, so index 0
        // is the user's row and index 1 the group's.
        return rows("select conversation_id, msg_body, msg_state from im_msg where msg_id = '" + msgId +
                    "' order by conversation_id;");
    }

    Reports reports;
};

TEST_F(MediaForwardTest, AnImageGoesToEveryTargetWithItsPicturesCopiedIntoTheirFolders)
{
    const std::string images = SdkContext::instance().imageFolder();
    const std::string source = folderOf(images, kSource);
    // The three files differ in content, so a picture copied under the wrong name would show.
    writeFile(source + "/HeadPortrait/t.jpg", "thumb");
    writeFile(source + "/Chat/b.jpg", "big");
    writeFile(source + "/Chat/photo.jpg", "original");
    // The record holds no filePath, and the key of the original, Chat/o.jpg, differs from its file
    // name. The original can therefore only be found as Chat/photo.jpg through fileName.
    receive("m-img", 4,
            servicetest::json(R"({"fileName":"photo.jpg","imageArray":[{"type":1,"url":"Chat/o.jpg"},)"
                              R"({"type":2,"url":"Chat/b.jpg"},{"type":3,"url":"HeadPortrait/t.jpg"}]})"),
            8);

    // The call itself returns an empty string; the new id arrives only in the report.
    EXPECT_STREQ(manager.forwardMessage("m-img", kSource, kTargets, reports.callback()), "");
    ASSERT_TRUE(reports.waitFor(1));
    const Report report = reports.only();
    EXPECT_EQ(report.code, 0);
    EXPECT_EQ(report.error, "send success");
    const Json::Value sent = servicetest::json(report.data);
    const std::string id = sent["msgId"].asString();
    // An id is the own user, an eight-digit number without a leading zero and the time, as in
    // u1_12345678_1700000000000. The time is matched exactly, so the test depends on a fixed
    // clock.
    EXPECT_TRUE(std::regex_match(id, std::regex("u1_[1-9][0-9]{7}_1700000000000"))) << id;
    // The stored message came from u2; a forward replaces the sender with the own user.
    EXPECT_EQ(sent["fromId"].asString(), "u1");
    EXPECT_EQ(sent["badgeMode"].asInt(), 0);
    EXPECT_EQ(sent["toId"], servicetest::json(kTargets));
    // The local path must not leave the machine, though the stored rows below do carry it.
    EXPECT_FALSE(sent["msgBody"][0]["msgContent"].isMember("filePath"));
    const auto frame = frameOf(1120, id);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->body, report.data);

    // Only the thumbnail and the big image are expected in the targets' folders. The original
    // stays where it is, and the stored rows point back to it.
    for (const char *target : {"0_u1_u3", "1_u1_g7"}) {
        EXPECT_EQ(readFile(folderOf(images, target) + "/HeadPortrait/t.jpg"), "thumb") << target;
        EXPECT_EQ(readFile(folderOf(images, target) + "/Chat/b.jpg"), "big") << target;
    }
    // Storing runs on the request worker, so the rows are read only after it has caught up.
    settle();
    const auto stored = storedRows(id);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0][0], "0_u1_u3");
    EXPECT_EQ(stored[1][0], "1_u1_g7");
    for (const auto &row : stored) {
        EXPECT_EQ(servicetest::json(row[1])["msgContent"]["filePath"].asString(), source + "/Chat/photo.jpg");
        EXPECT_EQ(row[2], "1");
    }
    // Kept until the server acknowledges it.
    EXPECT_TRUE(frameOf(1120, id, 1));
}

TEST_F(MediaForwardTest, AFileWithoutLocalPathIsFoundWhereItsDownloadPutItAndATextCopiesNothing)
{
    // The file lies under its name r.pdf while its key is Chat/f.bin, so looking for it by key
    // would fail.
    writeFile(folderOf(SdkContext::instance().fileFolder(), kSource) + "/Chat/r.pdf", "pdf");
    receive("m-file", 7, servicetest::json(R"({"fileName":"r.pdf","url":"Chat/f.bin"})"), 8);
    receive("m-text", 1, servicetest::json(R"({"text":"hello"})"), 5);

    manager.forwardMessage("m-file", kSource, kTargets, reports.callback());
    manager.forwardMessage("m-text", kSource, R"([{"itemId":"u3","itemType":0}])", reports.callback());
    ASSERT_TRUE(reports.waitFor(2));
    for (const Report &report : reports.all()) {
        EXPECT_EQ(report.code, 0) << report.data;
        const Json::Value sent = servicetest::json(report.data);
        EXPECT_FALSE(sent["msgBody"][0]["msgContent"].isMember("filePath"));
        EXPECT_EQ(sent["fromId"].asString(), "u1");
        EXPECT_EQ(sent["badgeMode"].asInt(), 0);
    }
    settle();
    // Both forwards share one recorder; index 0 is the file's report because it was forwarded
    // first.
    const std::string fileId = servicetest::json(reports.all()[0].data)["msgId"].asString();
    for (const auto &row : storedRows(fileId))
        EXPECT_EQ(servicetest::json(row[1])["msgContent"]["filePath"].asString(),
                  folderOf(SdkContext::instance().fileFolder(), kSource) + "/Chat/r.pdf");
    const std::string textId = servicetest::json(reports.all()[1].data)["msgId"].asString();
    EXPECT_EQ(servicetest::json(storedRows(textId)[0][1])["msgContent"]["text"].asString(), "hello");
}

// One forward that has to fail: the id asked for and the code its report must carry.
struct FailureCase
{
    const char *name;
    const char *msgId;
    int code;
};

// GoogleTest prints a parameter through this operator; without it a failure would show raw bytes.
std::ostream &operator<<(std::ostream &out, const FailureCase &c)
{
    return out << c.name;
}

class ForwardFailure : public MediaForwardTest, public ::testing::WithParamInterface<FailureCase>
{};

TEST_P(ForwardFailure, IsReportedFromAThreadOfItsOwnAndSendsNothing)
{
    const FailureCase &c = GetParam();
    // Received but never downloaded; a video whose file is gone; a body that is not JSON.
    receive("m-undownloaded", 4,
            servicetest::json(R"({"fileName":"p.jpg","imageArray":[{"type":1,"url":"Chat/p.jpg"}]})"), 6);
    receive("m-video", 6,
            servicetest::json(R"({"fileName":"v.mp4","thumbUrl":"HeadPortrait/t.jpg","videoUrl":"Chat/v.mp4"})"), 8);
    receive("m-broken", 1, servicetest::json(R"({"text":"x"})"), 5);
    // The body is broken by SQL because receive takes a Json::Value, which can only be written as
    // valid JSON.
    exec("update im_msg set msg_body = '{broken' where msg_id = 'm-broken';");

    manager.forwardMessage(c.msgId, kSource, kTargets, reports.callback());
    ASSERT_TRUE(reports.waitFor(1));
    const Report report = reports.only();
    EXPECT_EQ(report.code, c.code);
    EXPECT_EQ(report.error, "");
    // A failed forward hands back the id it was given instead of a message record.
    EXPECT_EQ(report.data, c.msgId);
    EXPECT_NE(report.thread, servicetest::requestWorker());
    settle();
    // The received rows come from u2, so a row from u1 could only be a forwarded copy.
    EXPECT_EQ(number("select count(*) from im_msg where from_id = 'u1';"), 0);
    const auto frames = peer.frames();
    EXPECT_TRUE(std::none_of(frames.begin(), frames.end(), [](const auto &f) { return f.command == 1120; }));
}

// Code 3 covers a message that cannot be used at all, code 2 one whose file is gone. The names
// become test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, ForwardFailure,
                         ::testing::Values(FailureCase{"NotDownloaded", "m-undownloaded", 3},
                                           FailureCase{"NotStored", "m-none", 3},
                                           FailureCase{"BodyNotJson", "m-broken", 3},
                                           FailureCase{"VideoFileMissing", "m-video", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MediaForwardTest, ForwardMsgKeepsItsIdAndAStoreFailureIsReportedWithTheRecord)
{
    const std::string record = std::string(R"({"fromId":"u1","msgBody":[{"msgContent":{"text":"fw"},"msgType":1}],)") +
                               R"("msgId":"fixed-id","toId":)" + kTargets + "}";
    // Unlike forwardMessage, this takes a finished record and returns the id already in it.
    EXPECT_STREQ(manager.forwardMsg(record, reports.callback()), "fixed-id");
    ASSERT_TRUE(frameOf(1120, "fixed-id"));
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_EQ(reports.only().code, 0);
    settle();
    EXPECT_EQ(storedRows("fixed-id").size(), 2u);

    // The trigger makes each insert into im_msg abort, while the table can still be read.
    exec("create trigger refuse before insert on im_msg begin select raise(abort, 'refused'); end;");
    // A recorder of its own keeps the first forward's report out of only().
    Reports refused;
    Json::Value second = servicetest::json(record);
    second["msgId"] = "second-id";
    const std::string secondText = Json::writeString(Json::StreamWriterBuilder(), second);
    EXPECT_STREQ(manager.forwardMsg(secondText, refused.callback()), "second-id");
    ASSERT_TRUE(refused.waitFor(1));
    EXPECT_EQ(refused.only().code, 2);
    EXPECT_EQ(servicetest::json(refused.only().data)["msgId"].asString(), "second-id");
    settle();
    // The record is stored before it is sent, so a refused insert leaves no frame behind.
    EXPECT_TRUE(framesOf(1120, "second-id").empty());
}

TEST_F(MediaForwardTest, SendForwardVideoMessageKeepsTheStoredSender)
{
    // No local file is written for this video. forwardMessage reports code 2 for the same record,
    // but this call sends it all the same.
    receive("m-video", 6,
            servicetest::json(R"({"fileName":"v.mp4","thumbUrl":"HeadPortrait/t.jpg","videoUrl":"Chat/v.mp4"})"), 8);
    ProgressRecorder progress;
    manager.sendForwardVideoMessage("m-video", kSource, kTargets, progress.callback(), progress.data());
    // The new id is not known beforehand, so the wait goes by the command alone.
    std::optional<tivora::peers::PipelineFrame> frame = peer.waitForFrame(1120, 10s);
    ASSERT_TRUE(frame);
    const Json::Value sent = servicetest::json(frame->body);
    EXPECT_EQ(sent["fromId"].asString(), "u2");
    EXPECT_EQ(sent["toId"], servicetest::json(kTargets));
    EXPECT_EQ(sent["msgBody"][0]["msgContent"]["videoUrl"].asString(), "Chat/v.mp4");
    EXPECT_NE(sent["msgId"].asString(), "m-video");
    settle();
    EXPECT_EQ(storedRows(sent["msgId"].asString()).size(), 2u);
    // The keys are reused and nothing is uploaded, so the progress callback never runs.
    EXPECT_TRUE(progress.all().empty());
}

} // namespace
