// The desk's outgoing message records, written out by hand, and a card sent through the real engine to the
// pipeline peer.

#include "../../tivoraClient/client_engine_fixture.h"

#include "contactservice/contactservice.h"
#include "conversationservice/messagebody.h"
#include "models/contactlistmodel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

namespace {

// Checks outgoing records at two levels. The body builders are filled through their setters and
// their JSON is compared as a whole with literal text, without any engine. The engine tests send
// through the conversation service, wait until the pipeline peer holds a record under number 1103,
// and then inspect its fields. Sends that must produce nothing go first, followed by one that must
// arrive, so the count of records proves both.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(DeskMessageBodyTest, EveryBuilderTagsTheDeskAndTheTextRecordHasNoMessageId)
{
    MessageEnvelope toUser;
    // Set on purpose although neither expected text contains it: the local id must not leave with
    // the record.
    toUser.setMsgId(QStringLiteral("{local-1}"));
    toUser.setFromId(QStringLiteral("1234"));
    toUser.setToId(QStringLiteral("77"));
    toUser.setMsgRandom(5);
    // Too large for a 32-bit integer; the expected text shows that all its digits have to survive.
    toUser.setMsgTime(1700000000000);
    toUser.setMsgType(1);
    toUser.setText(QStringLiteral("你好"));
    // Starts as a copy of the user record. Clearing the receiver removes the toId key altogether
    // instead of leaving an empty one, and groupId and atMemberList appear in its place.
    MessageEnvelope toGroup = toUser;
    toGroup.setToId(QString());
    toGroup.setGroupId(QStringLiteral("g9"));
    toGroup.setAtMemberList(QJsonArray{QStringLiteral("77")});

    ImgBody image;
    image.setFromId(QStringLiteral("1234"));
    image.setGroupId(QStringLiteral("g9"));
    // Unlike the text record, a picture for a group carries the group id twice, as groupId and as
    // toId.
    image.setToId(QStringLiteral("g9"));
    image.setFileName(QStringLiteral("a.png"));
    image.setFilePath(QStringLiteral("/t/a.png"));
    image.setImageFormat(1);
    // The arguments are type, size, width, height and url, in that order; the expected entry reads
    // type 1, size 10, width 2, height 3.
    image.setOriginalImage(1, 10, 2, 3, QStringLiteral("o"));
    image.setBigImage(2, 10, 2, 3, QStringLiteral("b"));
    image.setThumbnailImage(3, 5, 1, 1, QStringLiteral("t"));

    FileBody file;
    file.setFromId(QStringLiteral("1234"));
    file.setToId(QStringLiteral("77"));
    file.setFileId(QStringLiteral("f1"));
    file.setFileName(QStringLiteral("a.txt"));
    file.setFilePath(QStringLiteral("/t/a.txt"));
    file.setFileSize(12);
    // This value leaves under the key "url", while the local path stays under "filePath".
    file.setMd5FilePath(QStringLiteral("key/a.txt"));

    // No content is given, so msgBody must still be present, as an empty array.
    VideoBody video;
    video.setFromId(QStringLiteral("1234"));
    video.setToId(QStringLiteral("77"));

    AudioBody audio;
    audio.setId(QStringLiteral("a1"));
    audio.setRecordTime(3000);

    // QJsonObject writes its keys in sorted order, so the expected texts have to list them
    // alphabetically. Fields the test never sets, such as appId, clientType, imei and msgSequence,
    // come from the builders themselves.
    const struct
    {
        const char *name;
        QJsonObject object;
        const char *golden;
    } cases[] = {
        {"text to a user", toUser.toJson(),
         R"({"appId":10000,"clientType":4,"fromId":"1234","fromType":1,"imei":"tsetet2323424",)"
         R"("msgBody":[{"msgContent":{"text":"你好"},"msgType":1}],"msgRandom":5,"msgSequence":5347099,)"
         R"("msgTime":1700000000000,"toId":"77"})"},
        {"text to a group", toGroup.toJson(),
         R"({"appId":10000,"atMemberList":["77"],"clientType":4,"fromId":"1234","fromType":1,)"
         R"("groupId":"g9","imei":"tsetet2323424","msgBody":[{"msgContent":{"text":"你好"},"msgType":1}],)"
         R"("msgRandom":5,"msgSequence":5347099,"msgTime":1700000000000})"},
        {"picture to a group", image.toJson(),
         R"({"fromId":"1234","fromType":1,"groupId":"g9","msgBody":[{"msgContent":{"fileName":"a.png",)"
         R"("filePath":"/t/a.png","imageArray":[{"height":3,"size":10,"type":1,"url":"o","width":2},)"
         R"({"height":3,"size":10,"type":2,"url":"b","width":2},{"height":1,"size":5,"type":3,"url":"t",)"
         R"("width":1}],"imageFormat":1},"msgType":4}],"toId":"g9"})"},
        {"file to a user", file.toJson(),
         R"({"fromId":"1234","fromType":1,"msgBody":[{"msgContent":{"fileId":"f1","fileName":"a.txt",)"
         R"("filePath":"/t/a.txt","fileSize":12,"url":"key/a.txt"},"msgType":7}],"toId":"77"})"},
        {"video with a ready body", video.toJson(), R"({"fromId":"1234","fromType":1,"msgBody":[],"toId":"77"})"},
        {"audio record", audio.toJson(), R"({"fromType":1,"id":"a1","recordTime":3000})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(compact(c.object), QByteArray(c.golden)) << c.name;
}

namespace {

// Adds nothing to the engine fixture; it gives these tests a suite name of their own.
class DeskCardTest : public tivora::test::ClientEngineFixture
{};

} // namespace

TEST_F(DeskCardTest, ACardOfAContactReachesThePipelineInTheGivenConversation)
{
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    // The contact has to be known before sending: the calls pass only the id 9, and the name
    // "Nine" expected in the card can come only from here.
    Contact nine;
    nine.userId = QStringLiteral("9");
    nine.userName = QStringLiteral("Nine");
    qobject_cast<ContactListModel *>(ContactService::instance()->getContactModel()->sourceModel())
        ->setContactList({nine});

    // No conversation: only the log line, nothing leaves.
    service()->sendCardMessage(QString(), QStringLiteral("u2"), 0, 0, 9, {});
    service()->forwardCardMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0, 9, {3, 4});
    ASSERT_TRUE(tivora::test::waitUntil([&] { return written(1103).size() >= 1; }));
    // The wait above ends with the first record. These extra passes, each of at most 20 ms, give
    // an unwanted second one the chance to arrive before the count is checked.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::vector<QJsonObject> cards = written(1103);
    ASSERT_EQ(cards.size(), 1u);
    const QJsonObject &record = cards.front();
    EXPECT_EQ(record.value("toId").toString(), QStringLiteral("u2"));
    EXPECT_EQ(record.value("fromType").toInt(), 1);
    const QJsonObject element = record.value("msgBody").toArray().first().toObject();
    EXPECT_EQ(element.value("msgType").toInt(), 255);
    const QJsonObject data = element.value("msgContent").toObject().value("data").toObject();
    // The id goes in as a number and has to come out as a string.
    EXPECT_EQ(data.value("userId").toString(), QStringLiteral("9"));
    EXPECT_EQ(data.value("name").toString(), QStringLiteral("Nine"));
}

// A quick reply goes into the input with a line break after it; sent at once, the text leaves without the break,
// and an input of line breaks alone sends nothing.
TEST_F(DeskCardTest, AQuickReplySentAtOnceLeavesWithoutItsLineBreak)
{
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    const QString quickReply = QStringLiteral("<html><body><p>您好，对不起，让您久等了<br /></p></body></html>");
    const QString breaksOnly = QStringLiteral("<html><body><p><br /><br /></p></body></html>");
    // Sent before the real reply, so that if it did leave, it would make the count two and fail
    // the size check.
    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0, breaksOnly, {});
    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0, quickReply, {});
    ASSERT_TRUE(tivora::test::waitUntil([&] { return written(1103).size() >= 1; }));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const std::vector<QJsonObject> texts = written(1103);
    ASSERT_EQ(texts.size(), 1u);
    const QJsonObject element = texts.front().value("msgBody").toArray().first().toObject();
    // Both the HTML wrapping and the trailing break are gone; only the typed text remains.
    EXPECT_EQ(element.value("msgContent").toObject().value("text").toString(),
              QStringLiteral("您好，对不起，让您久等了"));
}
