// The outgoing message JSON against texts written by hand: the envelope of text and card messages, the
// bodies of stickers, pictures, files and videos, and the reading of an incoming record.

#include "conversationservice/messagebody.h"
#include "qt_test_env.h"
#include "tivorainfrastructure.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Checks the outgoing message JSON by filling envelope and body objects through their setters and
// comparing the serialised text with literals, then reads one incoming record back. The literals
// work because QJsonObject keeps its keys sorted, so compact output does not depend on the order
// of the setter calls. Expected strings therefore list keys alphabetically, and a new field has to
// be inserted at its sorted place. A fresh fixture sets up the global configuration before each
// test body runs.
std::string compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

class MessageBodyTest : public testing::Test
{
protected:
    // The home member is constructed with the fixture, so the sandbox already exists when the
    // global configuration is initialised here.
    void SetUp() override { TivoraInfrastructure::instance()->initGlobalConfig(); }

    tivora::test::HomeSandbox home;
};

// Leaves the target and mentions unset so each case can supply its own. The time needs more than
// 32 bits, so a narrowing conversion would show up in the output.
MessageEnvelope textEnvelope()
{
    MessageEnvelope envelope;
    envelope.setMsgId(QStringLiteral("L1"));
    envelope.setFromId(QStringLiteral("u1"));
    envelope.setMsgType(1);
    envelope.setMsgRandom(42);
    envelope.setMsgTime(1700000000123LL);
    envelope.setText(QStringLiteral("hi"));
    return envelope;
}

} // namespace

// A non-empty toId wins and the group id is then left out. Otherwise groupId is written, even when
// it is empty. An empty mention list drops the atMemberList key altogether instead of writing an
// empty array.
TEST_F(MessageBodyTest, EnvelopeWritesExactlyOneTargetAndTheMentionsOnlyWhenThereAreAny)
{
    struct Case
    {
        const char *name;
        QString toId;
        QString groupId;
        QJsonArray atMemberList;
        std::string expected;
    };
    // These keys sort after imei and before toId, so all three cases can share the run unchanged,
    // while groupId and atMemberList have to go in front of it.
    const std::string body = R"("msgBody":[{"msgContent":{"text":"hi"},"msgType":1}],"msgId":"L1","msgRandom":42,)"
                             R"("msgSequence":5347099,"msgTime":1700000000123)";
    const std::vector<Case> cases{
        {"to a peer, a group id too",
         "u2",
         "g7",
         {},
         R"({"appId":10000,"clientType":4,"fromId":"u1","imei":"tsetet2323424",)" + body + R"(,"toId":"u2"})"},
        {"to a group",
         "",
         "g7",
         {QStringLiteral("u3"), QStringLiteral("all")},
         R"({"appId":10000,"atMemberList":["u3","all"],"clientType":4,"fromId":"u1","groupId":"g7",)"
         R"("imei":"tsetet2323424",)" +
             body + "}"},
        {"no target at all",
         "",
         "",
         {},
         R"({"appId":10000,"clientType":4,"fromId":"u1","groupId":"","imei":"tsetet2323424",)" + body + "}"},
    };
    // Each case starts from a new envelope, so a target or mention list from the previous row
    // cannot carry over.
    for (const Case &c : cases) {
        MessageEnvelope envelope = textEnvelope();
        envelope.setToId(c.toId);
        envelope.setGroupId(c.groupId);
        envelope.setAtMemberList(c.atMemberList);
        EXPECT_EQ(compact(envelope.toJson()), c.expected) << c.name;
    }
}

// The card's own fields land under data, its command under ext, and its text beside them. The
// cards are stack objects passed by address, so the envelope must not delete them.
TEST_F(MessageBodyTest, CardsCarryTheirCustomContentAndTextReplacesIt)
{
    UserCardContent card;
    card.setName(QStringLiteral("Ann"));
    card.setPhoto(QStringLiteral("a.png"));
    card.setUserId(QStringLiteral("u5"));
    card.setCommand(QStringLiteral("userCard"));
    card.setText(QStringLiteral("[名片]"));
    MessageEnvelope envelope;
    envelope.setMsgType(255);
    envelope.setContent(&card);
    EXPECT_EQ(compact(envelope.msgBodyArray().first().toObject()),
              R"({"msgContent":{"data":{"name":"Ann","photo":"a.png","userId":"u5"},"ext":{"command":"userCard"},)"
              R"("text":"[名片]"},"msgType":255})");
    // Attaching a card also changes what text() returns: the envelope reports the card's text
    // without any setText call.
    EXPECT_EQ(envelope.text(), QStringLiteral("[名片]"));

    LinkCardContent link;
    link.setUrl(QStringLiteral("http://x"));
    link.setTitle(QStringLiteral("T"));
    link.setContent(QStringLiteral("C"));
    link.setImgUrl(QStringLiteral("i.png"));
    link.setLinkId(QStringLiteral("k1"));
    link.setParsType(2);
    link.setCommand(QStringLiteral("webLinkCard"));
    // Replaces the first card on the same envelope. No text was set on the link, yet the text key
    // is still written, as an empty string.
    envelope.setContent(&link);
    EXPECT_EQ(compact(envelope.msgContent()),
              R"({"data":{"content":"C","imgUrl":"i.png","linkId":"k1","parsType":2,"title":"T","url":"http://x"},)"
              R"("ext":{"command":"webLinkCard"},"text":""})");

    // Plain text after a card drops data and ext, leaving text as the only key.
    envelope.setText(QStringLiteral("plain"));
    EXPECT_EQ(compact(envelope.msgContent()), R"({"text":"plain"})");
}

// The sticker's data is a JSON document stored as a string inside the outer JSON, so its quotes
// appear escaped.
TEST_F(MessageBodyTest, StickerDataIsCompactJsonTextAndKeepsA64BitOrder)
{
    FaceBody face;
    face.setFromId(QStringLiteral("u1"));
    face.setToId(QStringLiteral("u2"));
    face.setFaceId(7);
    face.setFaceName(QStringLiteral("smile"));
    face.setOriginalUrl(QStringLiteral("o.gif"));
    face.setOriginalMD5(QStringLiteral("om"));
    face.setThumbUrl(QStringLiteral("t.gif"));
    face.setThumbMD5(QStringLiteral("tm"));
    face.setSize(64, 32);
    face.setTop(1700000000123LL);
    face.setType(1);
    // The backslashes are literal characters in a raw string, matching the escaping of the outer
    // document. setSize(64, 32) comes out as width 64 and height 32.
    const std::string inner =
        R"({\"data\":{\"faceID\":7,\"faceName\":\"smile\",\"height\":32,\"originalMD5\":\"om\",)"
        R"(\"originalUrl\":\"o.gif\",\"thumbMD5\":\"tm\",\"thumbUrl\":\"t.gif\",\"top\":1700000000123,)"
        R"(\"type\":1,\"width\":64},\"type\":1})";
    EXPECT_EQ(compact(face.toJson()), R"({"fromId":"u1","msgBody":[{"msgContent":{"data":")" + inner +
                                          R"(","index":0},"msgType":2}],)"
                                          R"("toId":"u2"})");

    // Unlike the envelope, a sticker body keeps toId alongside groupId when both are set.
    face.setGroupId(QStringLiteral("g7"));
    const QJsonObject grouped = face.toJson();
    EXPECT_EQ(grouped.value("groupId").toString(), QStringLiteral("g7"));
    EXPECT_EQ(grouped.value("toId").toString(), QStringLiteral("u2"));
}

TEST_F(MessageBodyTest, MediaBodiesWriteTheirContentInKeyOrder)
{
    ImgBody image;
    image.setFromId(QStringLiteral("u1"));
    image.setToId(QStringLiteral("u2"));
    image.setFileName(QStringLiteral("a.jpg"));
    image.setFilePath(QStringLiteral("/p/a.jpg"));
    image.setImageFormat(1);
    // Types 1 and 3 fill the first and third entries of imageArray, and the unset middle one is
    // written as {}. The size of 5000000000 exceeds 32 bits and must come out whole.
    image.setOriginalImage(1, 5000000000LL, 800, 600, QStringLiteral("a.jpg"));
    image.setThumbnailImage(3, 10, 80, 60, QStringLiteral("t.jpg"));
    EXPECT_EQ(compact(image.toJson()),
              R"({"fromId":"u1","msgBody":[{"msgContent":{"fileName":"a.jpg","filePath":"/p/a.jpg","imageArray":[)"
              R"({"height":600,"size":5000000000,"type":1,"url":"a.jpg","width":800},{},)"
              R"({"height":60,"size":10,"type":3,"url":"t.jpg","width":80}],"imageFormat":1},"msgType":4}],)"
              R"("toId":"u2"})");

    FileBody file;
    file.setFromId(QStringLiteral("u1"));
    file.setGroupId(QStringLiteral("g7"));
    file.setFileId(QStringLiteral("F"));
    file.setFileName(QStringLiteral("r.pdf"));
    file.setFilePath(QStringLiteral("/p/r.pdf"));
    file.setFileSize(6000000000LL);
    // This value is written under the url key. With only a group set, toId still appears, as an
    // empty string.
    file.setMd5FilePath(QStringLiteral("md5.pdf"));
    EXPECT_EQ(compact(file.toJson()),
              R"({"fromId":"u1","groupId":"g7","msgBody":[{"msgContent":{"fileId":"F","fileName":"r.pdf",)"
              R"("filePath":"/p/r.pdf","fileSize":6000000000,"url":"md5.pdf"},"msgType":7}],"toId":""})");

    VideoBody video;
    video.setFromId(QStringLiteral("u1"));
    video.setToId(QStringLiteral("u2"));
    video.setFileId(QStringLiteral("V"));
    video.setVideoSize(1234);
    // Height comes before width here, the reverse of the sticker's setSize: 90 and 160 become
    // thumbHeight and thumbWidth. The "png" format is written as the number 3, whereas "mp4" stays
    // text.
    video.setVideoInfo(QStringLiteral("t.png"), QStringLiteral("png"), 90, 160, 55, QStringLiteral("v.mp4"),
                       QStringLiteral("mp4"), 12, QStringLiteral("v.mp4"), QStringLiteral("/p/v.mp4"));
    video.buildMsgBody();
    EXPECT_EQ(compact(video.toJson()),
              R"({"fromId":"u1","msgBody":[{"msgContent":{"fileId":"V","fileName":"v.mp4","filePath":"/p/v.mp4",)"
              R"("thumbFormat":3,"thumbHeight":90,"thumbSize":55,"thumbUrl":"t.png","thumbWidth":160,)"
              R"("videoFormat":"mp4","videoSecond":12,"videoSize":1234,"videoUrl":"v.mp4"},"msgType":6}],)"
              R"("toId":"u2"})");

    // Audio serialises to a flat object, with no msgBody array or sender and target keys.
    AudioBody audio;
    audio.setId(QStringLiteral("A"));
    audio.setRecordTime(9);
    EXPECT_EQ(compact(audio.toJson()), R"({"id":"A","recordTime":9})");
}

// Of the two bodies the second supplies both type and content, and its type "14", given as a
// string, is read as the number 14.
TEST_F(MessageBodyTest, FromJsonTakesTheLastBodyAndReadsANumericTextType)
{
    const QJsonObject incoming =
        QJsonDocument::fromJson(R"({"fromId":"u2","toId":"u1","msgTime":1700000000123,"msgRandom":5,)"
                                R"("msgLifeTime":3,"msgId":"ignored","groupId":"ignored","msgBody":[)"
                                R"({"msgContent":{"text":"first"},"msgType":1},)"
                                R"({"msgContent":{"text":"second","x":1},"msgType":"14"}]})")
            .object();
    MessageEnvelope envelope;
    envelope.fromJson(incoming);
    EXPECT_EQ(envelope.fromId(), QStringLiteral("u2"));
    EXPECT_EQ(envelope.toId(), QStringLiteral("u1"));
    EXPECT_EQ(envelope.msgTime(), 1700000000123LL);
    EXPECT_EQ(envelope.msgRandom(), 5);
    EXPECT_EQ(envelope.msgLifeTime(), 3);
    EXPECT_EQ(envelope.msgType(), 14);
    EXPECT_EQ(envelope.text(), QStringLiteral("second"));
    // The unknown key x survives, so the content object is kept as received and not rebuilt from
    // the text.
    EXPECT_EQ(compact(envelope.msgContent()), R"({"text":"second","x":1})");
    // The record does contain msgId and groupId, but fromJson leaves both unset.
    EXPECT_TRUE(envelope.msgId().isEmpty());
    EXPECT_TRUE(envelope.groupId().isEmpty());

    envelope.fromJson(QJsonObject());
    EXPECT_EQ(envelope.fromId(), QStringLiteral("u2")) << "an empty object changes nothing";
}
