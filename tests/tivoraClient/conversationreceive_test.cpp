// Messages the pipeline peer pushes and pages the engine stored, turned into message models by the conversation
// service: per wire type, senders and mentions, first and older pages with recall notices, history searches and
// the automatic download of received media.

#include "client_engine_fixture.h"
#include "clienttest_support.h"
#include "contactservice/contactservice.h"
#include "conversationservice/conversationcallbacks.h"
#include "conversationservice/conversationreceive.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/receivedmessage.h"
#include "groupservice/groupservice.h"
#include "model/groupmodel.h"
#include "model/messagemodel.h"
#include "models/contactlistmodel.h"
#include "models/customerexpressmodel.h"
#include "models/objectlistmodel.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QThread>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

using tivora::peers::WebAnswer;
using tivora::test::ClientEngineFixture;
using tivora::test::waitUntil;

namespace {

// Compact output is one line of UTF-8, which serves both as a push body and as JSON text nested in
// another JSON string. QJsonObject keeps its keys sorted, so the text does not depend on the order
// of the inserts.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The sticker itself travels as a string inside "data", not as a nested object. That lets a case
// pass an empty text or broken JSON such as "{not json" and reach the service's own parsing of it.
QJsonObject stickerContent(const QString &data)
{
    return {{"data", data}};
}

// Other tests rely on these values: the width 40 and height 30 must come back as the message's
// extra data, "face/t.gif" is the thumbnail path expected of a pushed sticker, and the history
// test creates "face/o.gif" on disk to make the sticker count as present.
QString stickerData()
{
    const QJsonObject face{{"faceID", 3},         {"originalUrl", "face/o.gif"},
                           {"originalMD5", "om"}, {"thumbUrl", "face/t.gif"},
                           {"thumbMD5", "tm"},    {"width", 40},
                           {"height", 30}};
    return compact(QJsonObject{{"type", 1}, {"data", face}});
}

// Entries keep the order given, so a case can list them out of their usual order. In the cases
// below type 1 is the source picture, 2 the big one and 3 the small one, and the GIF case passes
// format 2 in place of the default 1.
QJsonObject imageContent(const QString &fileName, const QList<QPair<int, QString>> &entries, int format = 1)
{
    QJsonArray array;
    for (const auto &entry : entries)
        array.append(QJsonObject{{"type", entry.first}, {"url", entry.second}});
    return {{"fileName", fileName}, {"imageFormat", format}, {"imageArray", array}};
}

// Tests push JSON records through the pipeline peer, wait for the last one to show up in the
// service's list and then read the models made from them. Record times and sequences come from one
// counter, so records made later are also newer.
class ConversationReceiveTest : public ClientEngineFixture
{
protected:
    // The chat folder and application id the media paths are made with; the account's folders in the engine's.
    void beforeLogin() override
    {
        shareDataFolder();
        TivoraInfrastructure::instance()->initGlobalConfig();
    }

    void SetUp() override
    {
        ClientEngineFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so this one has to
        // check for it before it goes on to use an account that may not be logged in.
        if (HasFatalFailure())
            return;
        // With automatic download off, received media stay in the UnDownload state that the
        // per-type cases expect. The two download tests switch it on themselves before they push
        // anything.
        TivoraInfrastructure::instance()->setCurrentAccountIsAutoDown(false);
    }

    static Account account() { return TivoraInfrastructure::instance()->getCurrentAccount(); }

    // A 1103 (or, with a group, 1104) body.
    QJsonObject record(const QString &msgId, const QString &from, const QString &to, int wireType,
                       const QJsonObject &content, bool group = false)
    {
        // The key that holds the receiver, "groupId" or "toId", is also what pushRecord and
        // pushRecall look at later to tell a group message from a one-to-one message, so a body
        // must carry just one of them.
        QJsonObject body;
        body.insert("msgId", msgId);
        body.insert("fromId", from);
        body.insert(group ? "groupId" : "toId", to);
        // The counter moves twice for each record, once for the time and once for the sequence.
        // The first record of a test gets the base time plus 1000 ms and sequence 2, the next one
        // plus 3000 ms and sequence 4, so no two records tie when pages are ordered by time.
        body.insert("msgTime", qint64(1700000000000LL) + (++m_time) * 1000);
        body.insert("msgRandom", 12345678);
        body.insert("msgSequence", qint64(++m_time));
        body.insert("msgBody", QJsonArray{QJsonObject{{"msgContent", content}, {"msgType", wireType}}});
        return body;
    }

    void pushRecord(const QJsonObject &body)
    {
        // The push type follows from the presence of the key alone: 1104 for a body with
        // "groupId", 1103 for the rest. Callers therefore never pass the kind a second time.
        push(body.contains("groupId") ? 1104 : 1103, compact(body).toStdString());
    }

    // The recall of a pushed record, as the server sends it.
    void pushRecall(const QJsonObject &body, const QString &from)
    {
        const bool group = body.contains("groupId");
        QJsonObject recall;
        // The recall carries the id of the recalled message, which ties the notice to the row
        // already in the list. Only the sequence is new, and it is higher than the one of the
        // record because it comes from the same counter.
        recall.insert("msgId", body.value("msgId"));
        recall.insert("fromId", from);
        // Unlike a pushed group record, a recall has no "groupId": the group's id goes into
        // "toId", and "itemType" 1 marks it as a group.
        recall.insert("toId", group ? body.value("groupId") : body.value("toId"));
        recall.insert("itemType", group ? 1 : 0);
        recall.insert("msgSequence", qint64(++m_time));
        // The original body and time travel with the recall, so a recall can stand on its own when
        // its message was not received before. The "late" case in the recall test depends on this.
        recall.insert("originalMsg",
                      QJsonObject{{"msgBody", body.value("msgBody")}, {"msgTime", body.value("msgTime")}});
        push(1052, compact(recall).toStdString());
    }

    // Gives the list's own object, not a copy, so later changes to the message show through the
    // pointer. The result is null both when the conversation has no list yet and when the id is
    // not in it.
    MessageModel *listed(const QString &key, const QString &msgId) const
    {
        ObjectListModel *list = service()->messageList(key);
        if (!list)
            return nullptr;
        for (QObject *object : list->objectList())
            if (auto *message = qobject_cast<MessageModel *>(object); message && message->getMsgId() == msgId)
                return message;
        return nullptr;
    }

    // The outcome of the wait is not checked here, because the pointer already tells it: after a
    // timeout it is still null. Callers must assert on it before they use the message.
    MessageModel *waitListed(const QString &key, const QString &msgId)
    {
        MessageModel *found = nullptr;
        waitUntil([&] { return (found = listed(key, msgId)) != nullptr; });
        return found;
    }

    // Ids come in list order, so a comparison with an expected list also checks the sorting. A
    // conversation without a list gives an empty result rather than a failure. Each listed object
    // has to be a MessageModel, as the cast is used unchecked.
    QStringList listedIds(const QString &key) const
    {
        QStringList ids;
        if (ObjectListModel *list = service()->messageList(key))
            for (QObject *object : list->objectList())
                ids << qobject_cast<MessageModel *>(object)->getMsgId();
        return ids;
    }

    // The service hands out a proxy model, so the contacts are set on the source model beneath it,
    // which is where the setter is.
    static void setContacts(const QList<Contact> &contacts)
    {
        qobject_cast<ContactListModel *>(ContactService::instance()->getContactModel()->sourceModel())
            ->setContactList(contacts);
    }

    static Contact contact(const QString &id, const QString &name, const QString &remark, const QString &photo)
    {
        Contact c;
        c.userId = id;
        c.userName = name;
        c.remark = remark;
        c.headPhoto = photo;
        return c;
    }

    // The id is searched as plain text in the request body, so "u9" would also count a request for
    // "u90". Ids used with this must not be part of another id in the same test.
    std::size_t profileRequestsFor(const std::string &userId) const
    {
        std::size_t count = 0;
        for (const auto &request : web.requests())
            if (request.path == "/v3/account/getUserStandardInfo" && request.body.find(userId) != std::string::npos)
                ++count;
        return count;
    }

    // GoogleTest makes a new fixture object for each test, so the times and sequences start again
    // from zero every time.
    std::int64_t m_time = 0;
};

} // namespace

// The first half only shows that the bulk call and the single call agree, which they would also do
// if both were wrong in the same way. The second half therefore compares them with an object
// written out by hand.
TEST(ChatPageObjectsTest, ObjectsMadeTogetherEqualThoseMadeOneByOne)
{
    // Texts a member-by-member object keeps as they are: quotes, backslashes, control characters, wide and
    // paired characters, a lone surrogate and a NUL, a long text of plain and escaped units, besides empty and null
    // texts and extreme numbers. Every member differs from the first message's in some message and equals it in
    // others (the chat mode every other message, a null text against an empty one), so a member left as the
    // first object's or set on another's place shows.
    const QStringList texts = {QString(),
                               QStringLiteral(""),
                               QStringLiteral("plain"),
                               QStringLiteral("a \"quoted\" \\ back/slash"),
                               QStringLiteral("tab\tline\nreturn\r\x01\x1f\x7f"),
                               QStringLiteral("中文 émoji 😀"),
                               QString(QChar(0xd800)) + QStringLiteral("x") + QChar(0xdfff),
                               QString(QChar(0)) + QStringLiteral("nul"),
                               QStringLiteral("a\"\u00e9\n").repeated(5000)};
    // The service takes raw pointers, so the models are owned here and only listed in the vector.
    // Both must live until the last comparison.
    std::vector<std::unique_ptr<MessageModel>> owned;
    QVector<MessageModel *> messages;
    for (int i = 0; i < texts.size(); ++i) {
        auto message = std::make_unique<MessageModel>();
        const QString &text = texts.at(i);
        message->setMsgId(QStringLiteral("id-") + text);
        message->setLocalMsgId(QStringLiteral("local-") + text);
        message->setFrom(text);
        // Taken from the other end of the list, so that sender and receiver differ and a swap of
        // the two would show. Only the middle message, index 4 of 9, has the same text in both.
        message->setTo(texts.at(texts.size() - 1 - i));
        message->setSenderName(text);
        message->setSenderPhoto(text);
        message->setChatMode(i % 2 ? ChatModeClass::GROUP : ChatModeClass::SINGLE);
        message->setMsgType(static_cast<MsgTypeClass::MsgType>(i));
        message->setMsgState(static_cast<MsgStateClass::MsgState>(i));
        // These are values that lose digits when they pass through a double: 2^60 + 1 needs more
        // than its 53 bits of precision. The fourth entry is negative for the messages that use
        // it, for example -5100000000000 for message 3.
        const qint64 times[] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                                (qint64(1) << 60) + 1, -1700000000000LL * i};
        message->setMsgTime(times[i % 4]);
        message->setMsgContent(text);
        message->setIsSyncMsg(i % 2);
        // True for messages 0, 3 and 6, a different rhythm from the flags that alternate, so a
        // flag written to the place of another one does not go unnoticed.
        message->setIsReaded(i % 3 == 0);
        message->setConversationId(QStringLiteral("0_me_") + text);
        message->setIsSelfMsg(i % 2 == 0);
        message->setMsgTimeFormatted(text);
        message->setIsShowMsgTimeFormatted(i % 2);
        message->setThumbnailFilePath(text);
        message->setLocalFilePath(text);
        message->setLinkStatus(-i);
        message->setExtData(text);
        message->setMsgBody(QJsonArray{QJsonObject{{"msgType", i}, {"msgContent", QJsonObject{{"text", text}}}}});
        messages.append(message.get());
        owned.push_back(std::move(message));
    }
    // The label only goes into the failure text. The size has to be a fatal check, since the loop
    // after it indexes both lists; it leaves the lambda, not the test.
    const auto expectSameAsOneByOne = [&messages](const char *senders) {
        for (const bool localIdAsId : {false, true}) {
            const QVector<QJsonObject> objects = ConversationService::chatPageObjects(messages, localIdAsId);
            ASSERT_EQ(objects.size(), messages.size());
            for (int i = 0; i < messages.size(); ++i) {
                const QJsonObject one = ConversationService::chatPageObject(messages.at(i), localIdAsId);
                EXPECT_EQ(objects.at(i), one) << senders << " message " << i << " " << localIdAsId;
                EXPECT_EQ(objects.at(i).toVariantMap(), one.toVariantMap()) << senders << " message " << i;
            }
        }
    };
    expectSameAsOneByOne("every sender once");
    // Senders that come back: a message's object starts from the last one of its sender, which differs from it in
    // other members than the first message does.
    const QStringList senders = {"me", "peer", "me", "other", "peer", "peer", "me", "other", "me"};
    // With nine messages and nine entries, "me" sends 0, 2, 6 and 8, "peer" 1, 4 and 5, and
    // "other" 3 and 7. That covers a sender returning after others as well as one sending twice in
    // a row, at 4 and 5.
    for (int i = 0; i < messages.size(); ++i)
        messages[i]->setFrom(senders.at(i % senders.size()));
    expectSameAsOneByOne("senders again");
    EXPECT_TRUE(ConversationService::chatPageObjects({}, false).isEmpty());

    // Each member holds the model's own value.
    MessageModel message;
    // The local id and the message id differ on purpose, because the flag of the call decides
    // which of them ends up in the "localMsgId" member.
    message.setLocalMsgId(QStringLiteral("local"));
    message.setMsgId(QStringLiteral("id"));
    message.setConversationId(QStringLiteral("1_me_g"));
    message.setFrom(QStringLiteral("u2"));
    message.setTo(QStringLiteral("g"));
    message.setMsgType(static_cast<MsgTypeClass::MsgType>(3));
    message.setMsgTime(1700000000123);
    message.setMsgContent(QStringLiteral("content"));
    // A body that is not even a list of message parts has to come through unchanged, which shows
    // that the page object copies it without reading it.
    message.setMsgBody(QJsonArray{7});
    message.setIsSyncMsg(true);
    message.setMsgState(static_cast<MsgStateClass::MsgState>(4));
    message.setLocalFilePath(QStringLiteral("file"));
    message.setSenderName(QStringLiteral("name"));
    message.setSenderPhoto(QStringLiteral("photo"));
    message.setIsReaded(true);
    message.setMsgTimeFormatted(QStringLiteral("12:00"));
    message.setIsShowMsgTimeFormatted(true);
    message.setIsSelfMsg(true);
    message.setChatMode(ChatModeClass::GROUP);
    message.setChatType(ChatTypeClass::TEMP);
    message.setThumbnailFilePath(QStringLiteral("thumb"));
    message.setLinkStatus(5);
    message.setExtData(QStringLiteral("ext"));
    // Written out member by member, so a renamed, missing or additional member fails the
    // comparison. "processValue" is never set on the model above and is expected as 0.
    // "localMsgId" holds "id" here because the first calls pass false.
    QJsonObject expected{{"chatMode", 1},
                         {"chatType", 2},
                         {"conversationId", "1_me_g"},
                         {"extData", "ext"},
                         {"from", "u2"},
                         {"isReaded", true},
                         {"isSelfMsg", true},
                         {"isShowMsgTimeFormatted", true},
                         {"isSyncMsg", true},
                         {"localFilePath", "file"},
                         {"localMsgId", "id"},
                         {"msgBody", QJsonArray{7}},
                         {"msgContent", "content"},
                         {"msgId", "id"},
                         {"msgLinkStatus", 5},
                         {"msgState", 4},
                         {"msgTime", qint64(1700000000123)},
                         {"msgTimeFormatted", "12:00"},
                         {"msgType", 3},
                         {"processValue", 0},
                         {"senderName", "name"},
                         {"senderPhoto", "photo"},
                         {"thumbnailFilePath", "thumb"},
                         {"to", "g"}};
    EXPECT_EQ(ConversationService::chatPageObject(&message, false), expected);
    EXPECT_EQ(ConversationService::chatPageObjects({&message}, false).value(0), expected);
    // Passing true changes just this one member; the rest of the expected object stays as it is.
    expected.insert(QStringLiteral("localMsgId"), QStringLiteral("local"));
    EXPECT_EQ(ConversationService::chatPageObject(&message, true), expected);
}

// Two ways to a path are checked with the same input: namedMediaPath prefers the file name and
// falls back to the storage key, while keyedMediaPath uses the key alone. An empty result means
// that no file may be made from that input.
TEST(ReceivedMediaPathTest, NamesAndKeysBecomeFilesInsideTheFolderOrNothing)
{
    const QString folder = QStringLiteral("/data/Image/d");
    // A character literal would end at the NUL, so the character is joined in as a string of
    // length one.
    const QString nul(QChar(0));
    struct Case
    {
        const char *name;
        QString fileName, key, named, keyed;
    };
    // A usable name goes to the "Chat" subfolder; an unusable one is replaced by the whole key, so
    // "a:b.jpg" with "chat/10000/b.jpg" gives "/chat/10000/b.jpg" under the folder. The keyed path
    // starts after the first application id: "chat/10000/x/10000/a.jpg" becomes "/x/10000/a.jpg",
    // with the second id kept. A key without the id, such as "k/e.jpg", is used whole.
    const QList<Case> cases = {
        {"a plain name and a key holding the application id twice", "a.jpg", "chat/10000/x/10000/a.jpg",
         folder + "/Chat/a.jpg", folder + "/x/10000/a.jpg"},
        {"a name with a colon", "a:b.jpg", "chat/10000/b.jpg", folder + "/chat/10000/b.jpg", folder + "/b.jpg"},
        {"a name leaving the folder", "../e.jpg", "k/e.jpg", folder + "/k/e.jpg", folder + "/k/e.jpg"},
        {"no name", "", "k/e.jpg", folder + "/k/e.jpg", folder + "/k/e.jpg"},
        {"a key leaving the folder", "../e", "10000/../../e", "", ""},
        {"an absolute key", "", "/etc/passwd", folder + "/etc/passwd", ""},
        {"a backslash", "a\\b", "k\\e", "", ""},
        {"a control character", "", "k/\x01e", "", ""},
        {"a NUL", "a" + nul + ".jpg", "k/e" + nul, "", ""},
        {"a key naming a folder", "", "k/", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReceivedMessage::namedMediaPath(folder, "Chat", c.fileName, c.key), c.named);
        EXPECT_EQ(ReceivedMessage::keyedMediaPath(folder, c.key, "10000"), c.keyed);
    }
}

// All cases are pushed first and checked afterwards, against one conversation. Each body should
// become one model of the right type, state, text and paths, or no model at all.
TEST_F(ConversationReceiveTest, PushedBodiesBecomeModelsPerWireType)
{
    // A conversation key is made of the chat mode, the account's own id and the other side: 0 for
    // one-to-one and 1 for a group, as in "1_u1_g1".
    const QString key = QStringLiteral("0_u1_u2");
    // Media of a conversation lie in a folder named after this digest, below the account's folder
    // for the kind of media.
    const QString digest = ReceivedMessage::conversationDigest(key);
    const QString images = account().imageDir + "/" + digest;
    const QString videos = account().videoDir + "/" + digest;
    const QString files = account().fileDir + "/" + digest;

    struct Case
    {
        const char *name;
        int wireType;
        QJsonObject content;
        int msgType; // 0: dropped
        int msgState = MsgStateClass::SUCCESS;
        // A null text here means that the case does not compare the content, whereas "" demands an
        // empty one. The two paths have no such exception: left out, they must be empty on the
        // model.
        QString msgContent = QString();
        QString localFilePath = QString();
        QString thumbnailFilePath = QString();
    };
    // The picture cases show how the local path is chosen. With a source entry it is the named
    // path, "/Chat/cat.gif"; with only a big and a small one the name "dog.jpg" is not used and
    // the path comes from the big entry's key, "/b.jpg". For wire type 255 the order of the rules
    // matters: a join card wins over a call, the link command wins over "failedBusiness", and
    // "userCard" wins over the merged message it is combined with. Wire types outside the known
    // ones are read as text.
    const QList<Case> cases = {
        {"text", 1, {{"text", "hello"}}, MsgTypeClass::TEXT, MsgStateClass::SUCCESS, "hello"},
        {"sticker", 2, stickerContent(stickerData()), MsgTypeClass::FACE, MsgStateClass::UnDownload, "", "",
         "face/t.gif"},
        {"sticker without data", 2, stickerContent(""), 0},
        {"sticker with unreadable data", 2, stickerContent("{not json"), 0},
        {"gif, entries big, source, small", 4,
         imageContent("cat.gif", {{2, "chat/10000/b.gif"}, {1, "chat/10000/s.gif"}, {3, "chat/10000/t.gif"}}, 2),
         MsgTypeClass::GIF, MsgStateClass::UnDownload, "", images + "/Chat/cat.gif", images + "/t.gif"},
        {"image, big and small only", 4, imageContent("dog.jpg", {{2, "chat/10000/b.jpg"}, {3, "chat/10000/t.jpg"}}),
         MsgTypeClass::IMAGE, MsgStateClass::UnDownload, "", images + "/b.jpg", images + "/t.jpg"},
        {"video",
         6,
         {{"fileName", "clip.mp4"}, {"videoUrl", "chat/10000/v.mp4"}, {"thumbUrl", "chat/10000/v.jpg"}},
         MsgTypeClass::VIDEO,
         MsgStateClass::UnDownload,
         "",
         videos + "/Chat/clip.mp4",
         videos + "/v.jpg"},
        {"file",
         7,
         {{"fileName", "report.pdf"}, {"url", "chat/10000/r.pdf"}},
         MsgTypeClass::FILES,
         MsgStateClass::UnDownload,
         "",
         files + "/Chat/report.pdf"},
        {"typing notice", 8, {{"ext", QJsonObject{{"command", "InPutting"}}}}, 0},
        {"command",
         8,
         {{"ext", QJsonObject{{"command", "other"}}}, {"text", "cmd"}},
         MsgTypeClass::CMD,
         MsgStateClass::SUCCESS,
         "cmd"},
        {"call", 255, {{"data", QJsonObject{{"avType", 2}}}}, MsgTypeClass::AVChat},
        {"failed join card",
         255,
         {{"data", QJsonObject{{"failedBusiness", true}}}},
         MsgTypeClass::JoinGroupCardBody,
         MsgStateClass::FAIL},
        {"call and join card",
         255,
         {{"data", QJsonObject{{"avType", 2}, {"failedBusiness", false}}}},
         MsgTypeClass::JoinGroupCardBody},
        {"link card",
         255,
         {{"data", QJsonObject{{"failedBusiness", false}}},
          {"ext", QJsonObject{{"command", "webLinkCard"}}},
          {"text", "link"}},
         MsgTypeClass::LinkCard,
         MsgStateClass::SUCCESS,
         "link"},
        {"pc login",
         255,
         {{"ext", QJsonObject{{"command", "pcLogin"}}}, {"text", "pc"}},
         MsgTypeClass::CMD,
         MsgStateClass::SUCCESS,
         "pc"},
        {"merged",
         255,
         {{"ext", QJsonObject{{"command", "MergerMultiMsg"}}}, {"text", "m"}},
         MsgTypeClass::MultiMsg,
         MsgStateClass::SUCCESS,
         "m"},
        {"group call card", 255, {{"ext", QJsonObject{{"command", "avGroupCard"}}}}, MsgTypeClass::AVGroupCard},
        {"merged user card",
         255,
         {{"ext", QJsonObject{{"command", "MergerMultiMsg,userCard"}}}, {"text", "card"}},
         MsgTypeClass::UserCard,
         MsgStateClass::SUCCESS,
         "card"},
        {"custom matching nothing",
         255,
         {{"ext", QJsonObject{{"command", "unknown"}}}, {"text", "?"}},
         MsgTypeClass::Customize,
         MsgStateClass::SUCCESS,
         "?"},
        {"wire type 0", 0, {{"text", "zero"}}, MsgTypeClass::TEXT, MsgStateClass::SUCCESS, "zero"},
        {"wire type 3", 3, {{"text", "three"}}, MsgTypeClass::TEXT, MsgStateClass::SUCCESS, "three"},
        {"wire type 9", 9, {{"text", "nine"}}, MsgTypeClass::TEXT, MsgStateClass::SUCCESS, "nine"},
        {"wire type 256", 256, {{"text", "big"}}, MsgTypeClass::TEXT, MsgStateClass::SUCCESS, "big"},
    };
    // The id holds the index of the case, which is how the second loop finds the message of each
    // case again.
    for (int i = 0; i < cases.size(); ++i)
        pushRecord(record(QStringLiteral("w%1").arg(i), "u2", "u1", cases[i].wireType, cases[i].content));
    // A dropped message leaves nothing to wait for. Once this text, pushed last, is in the list, a
    // case that is still absent was dropped and is not just late.
    pushRecord(record("end", "u2", "u1", 1, {{"text", "end"}}));
    ASSERT_NE(waitListed(key, "end"), nullptr);

    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        MessageModel *message = listed(key, QStringLiteral("w%1").arg(i));
        if (c.msgType == 0) {
            EXPECT_EQ(message, nullptr);
            continue;
        }
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->getMsgType(), c.msgType);
        EXPECT_EQ(message->getMsgState(), c.msgState);
        if (!c.msgContent.isNull()) {
            EXPECT_EQ(message->getMsgContent(), c.msgContent);
        }
        EXPECT_EQ(message->getLocalFilePath(), c.localFilePath);
        EXPECT_EQ(message->getThumbnailFilePath(), c.thumbnailFilePath);
        EXPECT_EQ(message->getConversationId(), key);
        EXPECT_EQ(message->getTo(), QStringLiteral("u1"));
        EXPECT_EQ(message->getChatMode(), ChatModeClass::SINGLE);
        EXPECT_FALSE(message->getIsSelfMsg());
        if (c.msgType == MsgTypeClass::CMD) {
            EXPECT_TRUE(message->getSenderName().isEmpty());
        }
        // Only the size is kept from the sticker's data. The text is parsed before the comparison,
        // so the order of its members and its spacing do not matter.
        if (c.msgType == MsgTypeClass::FACE) {
            EXPECT_EQ(QJsonDocument::fromJson(message->getExtData().toUtf8()).object(),
                      QJsonObject({{"width", 40}, {"height", 30}}));
        }
    }
}

// Names and photos can come from the contact list, the group's member list, the message itself or
// the profile request, and each sender is known to a different mix of these. The second part
// follows the mention flags of the message and of the group.
TEST_F(ConversationReceiveTest, SendersAndMentionsOfPushedMessages)
{
    // The profile says "Nina" while the message of the same sender says "Nin", so the name on the
    // model shows which of the two sources it came from.
    web.setAnswer("/v3/account/getUserStandardInfo", WebAnswer::envelope(0, "", [] {
                      Json::Value list(Json::arrayValue);
                      Json::Value user;
                      user["userId"] = "u9";
                      user["userName"] = "Nina";
                      user["userPhoto"] = "nina.png";
                      list.append(user);
                      return list;
                  }()));
    // The sources overlap on purpose: u6 is both a contact and a member, u5 and u7 are contacts
    // only, and u3, held below, is a member only.
    setContacts({contact("u5", "Eve", "Evie", "eve.png"), contact("u6", "Sam", "", "sam.png"),
                 contact("u7", "Ann", "", "ann.png")});
    GroupService::instance()->holdGroupMember("g1", {{"userId", "u6"}, {"userName", "Six"}, {"userPhoto", "6.png"}});
    GroupService::instance()->holdGroupMember("g1", {{"userId", "u3"}, {"userName", "Xu"}, {"userPhoto", "xu.png"}});
    addGroupModel("g1", "Group", "");
    const QString groupKey = QStringLiteral("1_u1_g1");
    GroupModel *group = service()->getConversationGroupInfo(groupKey);
    ASSERT_NE(group, nullptr);

    struct Case
    {
        const char *name;
        QString from;
        QString name_, photo;
    };
    // The expected order for the name is the contact's remark, then the member name, then the
    // contact's own name. The photo follows another order: u6 gets the name "Six" from the member
    // list but the photo "sam.png" from the contact.
    const QList<Case> senders = {
        {"a friend with a remark", "u5", "Evie", "eve.png"},
        {"a friend without remark, listed", "u6", "Six", "sam.png"},
        {"a friend without remark, not listed", "u7", "Ann", "ann.png"},
        {"a listed member", "u3", "Xu", "xu.png"},
    };
    for (int i = 0; i < senders.size(); ++i)
        pushRecord(record(QStringLiteral("s%1").arg(i), senders[i].from, "g1", 1, {{"text", "x"}}, true));
    // A sender neither friend nor member: the message's own names first, the profile later.
    QJsonObject unknown = record("s-unknown", "u9", "g1", 1, {{"text", "x"}}, true);
    unknown.insert("userName", "Nin");
    unknown.insert("userPhoto", "nin.png");
    pushRecord(unknown);

    MessageModel *last = waitListed(groupKey, "s-unknown");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getSenderName(), QStringLiteral("Nin"));
    for (int i = 0; i < senders.size(); ++i) {
        SCOPED_TRACE(senders[i].name);
        MessageModel *message = listed(groupKey, QStringLiteral("s%1").arg(i));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->getSenderName(), senders[i].name_);
        EXPECT_EQ(message->getSenderPhoto(), senders[i].photo);
        EXPECT_EQ(message->getChatMode(), ChatModeClass::GROUP);
        EXPECT_EQ(message->getTo(), QStringLiteral("g1"));
    }
    // The same model object changes its name when the profile arrives; no second message is
    // pushed. The count below makes sure that this took a single request.
    ASSERT_TRUE(waitUntil([&] { return last->getSenderName() == QStringLiteral("Nina"); }));
    EXPECT_EQ(last->getSenderPhoto(), QStringLiteral("nina.png"));
    EXPECT_EQ(profileRequestsFor("u9"), 1u);

    // Mentions: of everyone in a group that is not open; the user's own; in the open conversation.
    QJsonObject all = record("at-all", "u3", "g1", 1, {{"text", "@all"}}, true);
    // The entry "all" counts as a mention even though the account's own id, u1, is not in the
    // list.
    all.insert("atMemberList", QJsonArray{"u4", "all"});
    pushRecord(all);
    MessageModel *atAll = waitListed(groupKey, "at-all");
    ASSERT_NE(atAll, nullptr);
    EXPECT_TRUE(atAll->getIsAtMy());
    EXPECT_TRUE(group->getIsAtMsg());

    // A message of the account itself mentions everyone but must not mark its sender as mentioned.
    // It also has to clear the group's flag, which the message before it has set.
    QJsonObject own = record("at-own", "u1", "g1", 1, {{"text", "@all"}}, true);
    own.insert("atMemberList", QJsonArray{"all"});
    pushRecord(own);
    MessageModel *atOwn = waitListed(groupKey, "at-own");
    ASSERT_NE(atOwn, nullptr);
    EXPECT_FALSE(atOwn->getIsAtMy());
    EXPECT_FALSE(group->getIsAtMsg());
    EXPECT_EQ(atOwn->getSenderName(), QStringLiteral("Me"));
    EXPECT_TRUE(atOwn->getIsSelfMsg());

    // The conversation is opened before the push, since the flags depend on whether it is open
    // when the message arrives. Here the account is named directly and both flags still stay off.
    service()->setCurrentConversationKey(groupKey);
    QJsonObject open = record("at-open", "u3", "g1", 1, {{"text", "@me"}}, true);
    open.insert("atMemberList", QJsonArray{"u1"});
    pushRecord(open);
    MessageModel *atOpen = waitListed(groupKey, "at-open");
    ASSERT_NE(atOpen, nullptr);
    EXPECT_FALSE(atOpen->getIsAtMy());
    EXPECT_FALSE(group->getIsAtMsg());

    // The user's own message from another device belongs to the conversation with its receiver.
    pushRecord(record("mine", "u1", "u2", 1, {{"text", "sent elsewhere"}}));
    MessageModel *mine = waitListed(QStringLiteral("0_u1_u2"), "mine");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->getSenderName(), QStringLiteral("Me"));
    EXPECT_EQ(mine->getSenderPhoto(), QStringLiteral("me.png"));
    EXPECT_EQ(mine->getTo(), QStringLiteral("u2"));
    EXPECT_TRUE(mine->getIsSelfMsg());
}

// Twelve messages are more than the ten of one page, so the first page leaves t1 and t2 for the
// older one.
TEST_F(ConversationReceiveTest, StoredPagesComeBackLastToFirstAndOlderPagesSkipListedMessages)
{
    const QString key = QStringLiteral("0_u1_u2");
    QList<QJsonObject> texts;
    for (int i = 1; i <= 12; ++i) {
        // The bodies are kept because the time of one of them is needed later as the boundary of
        // the older page.
        texts << record(QStringLiteral("t%1").arg(i), "u2", "u1", 1, {{"text", QStringLiteral("text %1").arg(i)}});
        pushRecord(texts.last());
    }
    ASSERT_NE(waitListed(key, "t12"), nullptr);

    // The conversation has to be open before its page is requested. For a conversation that is not
    // open the page is filed in the list without this signal, as the recall test checks for the
    // group.
    service()->setCurrentConversationKey(key);
    QSignalSpy shown(service(), &ConversationService::signalUIAddMessage);
    service()->getMessageListModel(key);
    ASSERT_TRUE(waitUntil([&] { return shown.count() == 10; }));
    QStringList expected;
    // The newest ten of twelve start at 12 - 10 + 1 = 3, listed from oldest to newest.
    for (int i = 3; i <= 12; ++i)
        expected << QStringLiteral("t%1").arg(i);
    EXPECT_EQ(listedIds(key), expected);
    EXPECT_EQ(shown.first().at(0).toJsonObject().value("msgId").toString(), QStringLiteral("t3"));
    // 12 stored messages: two pages and the one the list starts with.
    EXPECT_EQ(service()->getCurrentMessagePageTotal(key), 3);
    const ConversationItem *row = rowOf(key);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->conversationModel->getLastMessage(), QStringLiteral("text 12"));
    MessageModel *first = listed(key, "t3");
    EXPECT_EQ(first->getMsgContent(), QStringLiteral("text 3"));
    EXPECT_EQ(first->getConversationId(), key);
    // A model made from a stored page has the service as its parent. The history test uses this to
    // tell it from the model of a push.
    EXPECT_EQ(first->parent(), service());

    // The newest page again: every message is listed, nothing is shown; then the older one.
    QSignalSpy paged(service(), &ConversationService::sigPageMessage);
    service()->getMessageListModelPagedata(0, 0, key, 0);
    // Zero as the last argument asks for the newest page. The time of t3, at index 2, asks for
    // what is older than the first listed message, which leaves t2 and t1.
    service()->getMessageListModelPagedata(0, 0, key, texts.at(2).value("msgTime").toVariant().toLongLong());
    ASSERT_TRUE(waitUntil([&] { return paged.count() >= 2 && listedIds(key).size() == 12; }));
    // A message wrongly signalled a second time might still be queued, so the events are handled
    // once more before the exact count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(paged.count(), 2);
    // An older page is signalled from its newest message back, t2 before t1, so a receiver can put
    // each one in front of the list. The two prepends below follow the same order.
    EXPECT_EQ(paged.at(0).at(0).toJsonObject().value("msgId").toString(), QStringLiteral("t2"));
    expected.prepend("t2");
    expected.prepend("t1");
    EXPECT_EQ(listedIds(key), expected);
}

// Recalls are followed through three places: the cached list when they arrive, the page read from
// the store afterwards, and a history search. Each one must show the same notice.
TEST_F(ConversationReceiveTest, RecallsReachCachedMessagesAndStoredPagesShowTheirNotices)
{
    // An empty profile list leaves u9 without any known name, so its notice has to fall back to
    // the id itself.
    web.setAnswer("/v3/account/getUserStandardInfo", WebAnswer::envelope(0, "", Json::Value(Json::arrayValue)));
    GroupService::instance()->holdGroupMember("g1", {{"userId", "u3"}, {"userName", "Xu"}});
    addGroupModel("g1", "Group", "");
    const QString single = QStringLiteral("0_u1_u2");
    const QString group = QStringLiteral("1_u1_g1");
    const QString images = account().imageDir + "/" + ReceivedMessage::conversationDigest(single);

    struct Recall
    {
        const char *name;
        QJsonObject body;
        QString by, key, notice;
    };
    // A braced list is evaluated from left to right, so the records get their times in this order:
    // 1, 3, 5 and 7 seconds after the base. The page order checked later, o1 before p1, rests on
    // that.
    const QList<Recall> recalls = {
        {"own", record("o1", "u1", "u2", 1, {{"text", "mine"}}), "u1", single, QStringLiteral("您撤回了一条消息")},
        {"the peer's", record("p1", "u2", "u1", 1, {{"text", "theirs"}}), "u2", single,
         QStringLiteral("对方撤回了一条消息")},
        {"a listed member's", record("g3", "u3", "g1", 1, {{"text", "x"}}, true), "u3", group,
         QStringLiteral("Xu撤回了一条消息")},
        {"an unlisted member's", record("g9", "u9", "g1", 1, {{"text", "y"}}, true), "u9", group,
         QStringLiteral("u9撤回了一条消息")},
    };
    for (const Recall &r : recalls)
        pushRecord(r.body);
    // Each conversation is waited for by its last record, so that the recalls below meet messages
    // that are already cached.
    ASSERT_NE(waitListed(single, "p1"), nullptr);
    ASSERT_NE(waitListed(group, "g9"), nullptr);

    for (const Recall &r : recalls)
        pushRecall(r.body, r.by);
    // A recall that overtakes its message: the message arrives first, then its notice.
    const QJsonObject late = record("late", "u2", "u1", 1, {{"text", "late"}});
    // This record is never pushed itself. The text and time of the message can only come from the
    // "originalMsg" part of its recall.
    pushRecall(late, "u2");
    ASSERT_TRUE(waitUntil([&] {
        for (const Recall &r : recalls) {
            // The messages are looked up again in every round, so the wait does not depend on the
            // recall changing the same object in place.
            MessageModel *message = listed(r.key, r.body.value("msgId").toString());
            if (!message || message->getMsgType() != MsgTypeClass::CMD)
                return false;
        }
        return listed(single, "late") && listed(single, "late")->getMsgType() == MsgTypeClass::CMD;
    }));
    for (const Recall &r : recalls) {
        SCOPED_TRACE(r.name);
        MessageModel *message = listed(r.key, r.body.value("msgId").toString());
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->getMsgContent(), r.notice);
        EXPECT_EQ(message->getMsgType(), MsgTypeClass::CMD);
    }
    ASSERT_NE(listed(single, "late"), nullptr);
    EXPECT_EQ(listed(single, "late")->getMsgContent(), QStringLiteral("对方撤回了一条消息"));

    // The user's own stored pictures, sent through the engine: the "filePath" while that file is there.
    tivora::test::TempDir sent;
    // Three files are written for each picture, and the entries of the content name them by their
    // local paths as source, big and small. The checks inside are not fatal, because a fatal
    // assertion cannot be used in a lambda that returns a value.
    const auto sendPicture = [&](const QString &name) {
        const QString path = QString::fromStdString(sent.str()) + "/" + name;
        for (const QString &file : {path, path + ".big", path + ".small"}) {
            QFile out(file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("jpeg " + file.toUtf8());
        }
        QJsonObject content = imageContent(name, {{1, path}, {2, path + ".big"}, {3, path + ".small"}});
        content.insert("filePath", path);
        const QJsonObject message{{"fromId", "u1"},
                                  {"toId", "u2"},
                                  {"msgBody", QJsonArray{QJsonObject{{"msgType", 4}, {"msgContent", content}}}}};
        const QString id = QString::fromUtf8(
            engine.sendImageFile(compact(message).toStdString(), Brevanto::IM::kBIMConvSingle, nullptr, nullptr));
        EXPECT_FALSE(id.isEmpty());
        return std::make_pair(id, path);
    };
    const std::size_t objectsBefore = storage.objectCount();
    const auto [ownId, ownFile] = sendPicture("own.jpg");
    const auto [goneId, goneFile] = sendPicture("gone.jpg");
    // Two pictures of three files each make six uploads. The source file may only be removed once
    // all of them are stored, or the second send would lose what it is still reading.
    ASSERT_TRUE(waitUntil([&] { return storage.objectCount() == objectsBefore + 6; }));
    ASSERT_TRUE(QFile::remove(goneFile));

    service()->setCurrentConversationKey(single);
    QSignalSpy shown(service(), &ConversationService::signalUIAddMessage);
    service()->getMessageListModel(single);
    // Five messages in one page: the three recalled ones and the two pictures.
    ASSERT_TRUE(waitUntil([&] { return shown.count() == 5; }));
    // The sends carry the engine's clock, which never runs back behind the local time: after the pushed times.
    const QStringList page = listedIds(single);
    ASSERT_EQ(page.size(), 5);
    EXPECT_EQ(page.mid(0, 3), QStringList({"o1", "p1", "late"}));
    // The order of the two sends is not part of what is checked, so they are compared as a set.
    EXPECT_EQ(QSet<QString>(page.begin() + 3, page.end()), QSet<QString>({ownId, goneId}));
    for (const char *id : {"o1", "p1", "late"}) {
        SCOPED_TRACE(id);
        MessageModel *message = listed(single, id);
        EXPECT_EQ(message->getMsgType(), MsgTypeClass::CMD);
        // A recalled message read back from the store also carries this state, in addition to
        // being turned into a command message.
        EXPECT_EQ(message->getMsgState(), MsgStateClass::FAILUNNORMAL);
    }
    EXPECT_EQ(listed(single, "o1")->getMsgContent(), QStringLiteral("您撤回了一条消息"));
    EXPECT_EQ(listed(single, "p1")->getMsgContent(), QStringLiteral("对方撤回了一条消息"));
    // The picture that is still on disk keeps the path it was sent from. For the removed one the
    // model falls back to the path that a received picture of that name would have in the
    // conversation's folder.
    EXPECT_EQ(listed(single, ownId)->getLocalFilePath(), ownFile);
    EXPECT_EQ(listed(single, goneId)->getLocalFilePath(), images + "/Chat/gone.jpg");
    EXPECT_TRUE(listed(single, goneId)->getLocalMd5FilePath().startsWith(images + "/"));

    // The group's first page answered while the one-to-one conversation stays open: filed in the group's list,
    // not shown.
    const int before = shown.count();
    service()->getMessageListModel(group);
    ASSERT_TRUE(waitUntil([&] { return listedIds(group).size() == 2; }));
    EXPECT_EQ(listed(group, "g3")->getMsgContent(), QStringLiteral("Xu撤回了一条消息"));
    EXPECT_EQ(listed(group, "g9")->getMsgContent(), QStringLiteral("u9撤回了一条消息"));
    EXPECT_EQ(listed(group, "g3")->getChatMode(), ChatModeClass::GROUP);
    EXPECT_EQ(shown.count(), before);
    EXPECT_EQ(service()->getCurrentConversationKey(), single);

    // A history search of the group (its values made off the GUI thread) names the members as the page does.
    QSignalSpy searched(service(), &ConversationService::requestChatHistorySuccessed);
    // Kind 0 asks for every message. The end time lies a minute ahead, so nothing stored during
    // the test falls outside the search.
    service()->requestMessageHistoryListModel(group, 0, QDateTime::currentDateTime().addSecs(60));
    ASSERT_TRUE(waitUntil([&] { return searched.count() == 1; }));
    QMap<QString, QString> notices;
    for (QObject *object : service()->getMessageHistoryListModel()->objectList()) {
        auto *message = qobject_cast<MessageModel *>(object);
        ASSERT_NE(message, nullptr);
        // The values may be prepared on another thread, but the models have to belong to the
        // service's thread, since a QObject's events are handled in the thread it lives in.
        EXPECT_EQ(message->thread(), service()->thread());
        notices.insert(message->getMsgId(), message->getMsgContent());
    }
    EXPECT_EQ(notices.value("g3"), QStringLiteral("Xu撤回了一条消息"));
    EXPECT_EQ(notices.value("g9"), QStringLiteral("u9撤回了一条消息"));
}

// Kind 1 lists pictures and kind 2 files, while the other value used here, 3, lists everything.
// The results go to a list of their own, separate from the chat page of the conversation.
TEST_F(ConversationReceiveTest, HistorySearchesListTheirKindInAnswerOrder)
{
    const QString key = QStringLiteral("0_u1_u5");
    const QString images = account().imageDir + "/" + ReceivedMessage::conversationDigest(key);
    pushRecord(
        record("i1", "u5", "u1", 4, imageContent("one.jpg", {{1, "chat/10000/one.jpg"}, {3, "chat/10000/one_t.jpg"}})));
    pushRecord(record("f1", "u5", "u1", 7, {{"fileName", "report.pdf"}, {"url", "chat/10000/r.pdf"}}));
    pushRecord(record("i2", "u5", "u1", 4, imageContent("two.jpg", {{1, "chat/10000/two.jpg"}})));
    QJsonObject sticker = record("s1", "u5", "u1", 2, stickerContent(stickerData()));
    pushRecord(sticker);
    ASSERT_NE(waitListed(key, "s1"), nullptr);

    const auto ids = [this] {
        QStringList list;
        for (QObject *object : service()->getMessageHistoryListModel()->objectList())
            list << qobject_cast<MessageModel *>(object)->getMsgId();
        return list;
    };
    // The sticker's file is there: a page takes that as sent, a history keeps the stored state.
    ASSERT_TRUE(QDir().mkpath(account().faceDir + "/face"));
    QFile faceFile(account().faceDir + "/face/o.gif");
    ASSERT_TRUE(faceFile.open(QIODevice::WriteOnly));
    faceFile.write("gif");
    faceFile.close();

    QSignalSpy done(service(), &ConversationService::requestChatHistorySuccessed);
    // Any kind but pictures and files asks for every message.
    service()->requestMessageHistoryListModel(key, 3, QDateTime::currentDateTime());
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    EXPECT_EQ(ids(), QStringList({"i1", "f1", "i2", "s1"}));
    // The picture list holds the two images only. The sticker is part of the history but not of
    // this list.
    const QJsonArray pictures = service()->getMessageImageList();
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_EQ(pictures.at(0).toObject().value("localFilePath").toString(), images + "/Chat/one.jpg");
    EXPECT_EQ(pictures.at(0).toObject().value("thumbnailFilePath").toString(), images + "/one_t.jpg");
    EXPECT_EQ(pictures.at(1).toObject().value("localMsgId").toString(), QStringLiteral("i2"));
    // The rows follow the answer i1, f1, i2, s1, so index 3 is the sticker and index 0 the first
    // picture.
    auto *face = qobject_cast<MessageModel *>(service()->getMessageHistoryListModel()->objectList().at(3));
    auto *picture = qobject_cast<MessageModel *>(service()->getMessageHistoryListModel()->objectList().at(0));
    // A history gives the sticker's path in full, below the account's sticker folder. The chat
    // page further down keeps the relative "face/o.gif".
    EXPECT_EQ(face->getLocalFilePath(), account().faceDir + "/face/o.gif");
    EXPECT_EQ(face->getThumbnailFilePath(), account().faceDir + "/face/t.gif");
    // The picture was never downloaded, so having the same state as it shows that the file on disk
    // did not change the sticker's stored state.
    EXPECT_EQ(face->getMsgState(), picture->getMsgState());
    EXPECT_NE(face->getMsgState(), MsgStateClass::SUCCESS);
    const QDate today = QDate::currentDate();
    // The label is computed from the message's time and the starts of today and of yesterday in
    // local time, the same values that the expected text is made with here.
    EXPECT_EQ(face->getMsgTimeFormatted(),
              ConversationService::timeLabel(face->getMsgTime(), QDateTime(today, QTime(0, 0)).toMSecsSinceEpoch(),
                                             QDateTime(today.addDays(-1), QTime(0, 0)).toMSecsSinceEpoch()));

    // Two searches at once: the rows end on the values of the last answer.
    service()->requestMessageHistoryListModel(key, 1, QDateTime::currentDateTime());
    service()->requestMessageHistoryListModel(key, 2, QDateTime::currentDateTime());
    // Both searches have to report success, which brings the count from 1 to 3. The file search
    // was asked last, so its single row stays and the picture list is emptied.
    ASSERT_TRUE(waitUntil([&] { return done.count() == 3; }));
    EXPECT_EQ(ids(), QStringList({"f1"}));
    EXPECT_TRUE(service()->getMessageImageList().isEmpty());

    service()->requestMessageHistoryListModel(key, 1, QDateTime::currentDateTime());
    ASSERT_TRUE(waitUntil([&] { return done.count() == 4; }));
    EXPECT_EQ(ids(), QStringList({"i1", "i2"}));

    // The first page of the same conversation: the sticker whose file is there counts as sent.
    service()->getMessageListModel(key);
    // The sticker has been in the list since its push, so finding it proves nothing. The wait
    // looks for the parent that a model made from a stored page has.
    ASSERT_TRUE(waitUntil([&] {
        MessageModel *listedFace = listed(key, "s1");
        return listedFace && listedFace->parent() == service();
    }));
    EXPECT_EQ(listed(key, "s1")->getMsgState(), MsgStateClass::SUCCESS);
    EXPECT_EQ(listed(key, "s1")->getLocalFilePath(), QStringLiteral("face/o.gif"));
}

// Names and keys of received media are chosen by the sender, so the paths made from them are
// checked on the model and then on disk. Downloaded bytes must appear at exactly the path the
// model names.
TEST_F(ConversationReceiveTest, AutoDownloadWritesReceivedMediaExactlyAtTheModelsPathsInsideTheirFolder)
{
    TivoraInfrastructure::instance()->setCurrentAccountIsAutoDown(true);
    const QString key = QStringLiteral("0_u1_u2");
    const QString digest = ReceivedMessage::conversationDigest(key);
    // The keys hold the application id twice, so a path cut after the wrong one would show. The
    // escaping key has a real object behind it; a fetch of it would therefore leave a file that
    // the checks at the end can find.
    const std::map<std::string, std::string> objects = {{"chat/10000/x/10000/src.jpg", "source"},
                                                        {"chat/10000/x/10000/big.jpg", "big"},
                                                        {"chat/10000/x/10000/small.jpg", "small"},
                                                        {"chat/10000/v/10000/clip.mp4", "video"},
                                                        {"chat/10000/v/10000/clip.jpg", "poster"},
                                                        {"chat/10000/f/10000/minutes.pdf", "minutes"},
                                                        {"../../escape.pdf", "escape"}};
    for (const auto &[objectKey, bytes] : objects)
        storage.putObject("tivora", objectKey, bytes);

    // The colon makes the name unusable, so the source picture lands at its whole key, while the
    // small one lands at the part of its key after the first application id.
    pushRecord(record("a1", "u2", "u1", 4,
                      imageContent("a:b.jpg", {{1, "chat/10000/x/10000/src.jpg"},
                                               {2, "chat/10000/x/10000/big.jpg"},
                                               {3, "chat/10000/x/10000/small.jpg"}})));
    pushRecord(record("v1", "u2", "u1", 6,
                      {{"fileName", "../evil.mp4"},
                       {"videoUrl", "chat/10000/v/10000/clip.mp4"},
                       {"thumbUrl", "chat/10000/v/10000/clip.jpg"}}));
    // A name no other test gives out in this conversation: the engine keeps the names it gave out in a folder for
    // as long as it runs (their messages keep them), and an earlier test of the process may have taken one.
    pushRecord(record("f1", "u2", "u1", 7, {{"fileName", "minutes.pdf"}, {"url", "chat/10000/f/10000/minutes.pdf"}}));
    pushRecord(record("f2", "u2", "u1", 7, {{"fileName", "../x.pdf"}, {"url", "../../escape.pdf"}}));
    ASSERT_NE(waitListed(key, "f2"), nullptr);

    // A file that is missing or cannot be opened reads as empty. None of the awaited contents is
    // empty, so the wait goes on until the full bytes are there.
    const auto contents = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    struct Expected
    {
        const char *id;
        QString folder;
        QString local, thumbnail;
        QByteArray localBytes, thumbnailBytes;
    };
    const QString images = account().imageDir + "/" + digest;
    const QString videos = account().videoDir + "/" + digest;
    const QString files = account().fileDir + "/" + digest;
    // Two rules meet in each media row: the local path comes from the name or the whole key, the
    // thumbnail path from the shortened key. Only "minutes.pdf" has a usable name and goes to the
    // "Chat" subfolder; a file message has no thumbnail.
    const QList<Expected> expected = {
        {"a1", images, images + "/chat/10000/x/10000/src.jpg", images + "/x/10000/small.jpg", "source", "small"},
        {"v1", videos, videos + "/chat/10000/v/10000/clip.mp4", videos + "/v/10000/clip.jpg", "video", "poster"},
        {"f1", files, files + "/Chat/minutes.pdf", QString(), "minutes", QByteArray()},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.id);
        MessageModel *message = listed(key, e.id);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->getLocalFilePath(), e.local);
        EXPECT_EQ(message->getThumbnailFilePath(), e.thumbnail);
        EXPECT_TRUE(waitUntil([&] { return contents(e.local) == e.localBytes; })) << e.local.toStdString();
        if (!e.thumbnail.isEmpty()) {
            EXPECT_TRUE(waitUntil([&] { return contents(e.thumbnail) == e.thumbnailBytes; }));
        }
        // The bytes on disk and the state of the model are waited for separately, since the state
        // is only updated once the service has handled the end of the download.
        EXPECT_TRUE(waitUntil([&] { return message->getMsgState() == MsgStateClass::SUCCESS; }));
    }
    // The big picture is fetched as well, although neither the local nor the thumbnail path of the
    // model points to it.
    EXPECT_TRUE(waitUntil([&] { return contents(images + "/x/10000/big.jpg") == "big"; }));

    // A file whose name and key both leave the folder names no file and fetches nothing.
    MessageModel *escaping = listed(key, "f2");
    EXPECT_TRUE(escaping->getLocalFilePath().isEmpty());
    EXPECT_TRUE(escaping->getLocalMd5FilePath().isEmpty());
    EXPECT_EQ(escaping->getMsgState(), MsgStateClass::DownloadFail);

    // Every file under the account's media folders lies in the conversation's own folder.
    const QString mediaRoot = QFileInfo(account().imageDir).path();
    QStringList outside;
    // The walk starts one level above the media root and the loop skips what lies outside that
    // root. Hidden files are included, so a leftover under a dotted name is noticed too.
    QDirIterator walk(QFileInfo(mediaRoot).path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        if (!path.startsWith(mediaRoot + "/"))
            continue;
        // Strays are collected and reported together, so a failure names each of them and not just
        // the first.
        if (!path.startsWith(images + "/") && !path.startsWith(videos + "/") && !path.startsWith(files + "/"))
            outside << path;
    }
    EXPECT_TRUE(outside.isEmpty()) << outside.join(", ").toStdString();
    // The wider search covers the whole data folder, in case the escaping file was written
    // somewhere other than the media folders.
    QDirIterator all(TivoraInfrastructure::getDataPath(), QDir::Files, QDirIterator::Subdirectories);
    while (all.hasNext())
        EXPECT_FALSE(all.next().endsWith("escape.pdf"));
}

// A file message announces 46 bytes and the storage answers with 1 GiB, declared and streamed: the download stops at
// once, no file of it (and no temporary) is left in the conversation's folder, and its row turns to failed.
TEST_F(ConversationReceiveTest, AFileLongerThanItsMessageSaysFailsAndLeavesNoFile)
{
    TivoraInfrastructure::instance()->setCurrentAccountIsAutoDown(true);
    const QString key = QStringLiteral("0_u1_u2");
    const std::string objectKey = "chat/10000/f/10000/announced.txt";
    storage.putObject("tivora", objectKey, std::string(46, 'n'));
    // The stored object really has 46 bytes; the fault makes the storage answer with 2^30 =
    // 1073741824 bytes instead. The "fileSize" in the message below gives the length that the
    // download is held to.
    storage.setFault("tivora", objectKey, tivora::peers::StorageFault::longer(qint64(1) << 30));
    // Started before the push, so the limit checked below covers the whole way from the message to
    // the failed state. Reading the full answer to its end is not meant to fit into it.
    QElapsedTimer clock;
    clock.start();
    pushRecord(
        record("long1", "u2", "u1", 7,
               {{"fileName", "announced-long1.txt"}, {"url", QString::fromStdString(objectKey)}, {"fileSize", 46}}));
    MessageModel *message = waitListed(key, "long1");
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(waitUntil([&] { return message->getMsgState() == MsgStateClass::FAIL; }))
        << "state " << message->getMsgState();
    EXPECT_LT(clock.elapsed(), 10000);
    const QString folder = account().fileDir + "/" + ReceivedMessage::conversationDigest(key);
    EXPECT_FALSE(QFileInfo::exists(message->getLocalFilePath())) << message->getLocalFilePath().toStdString();
    // The folder may hold files of other messages, so only names that start with this message's
    // stem count. Matching the start also catches a temporary file that adds something to the
    // name.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        EXPECT_FALSE(QFileInfo(path).fileName().startsWith("announced-long1")) << path.toStdString();
    }
}

namespace {

// The account's stickers on the server, synchronised into the engine's store at login.
class ConversationStickerReceiveTest : public ConversationReceiveTest
{
protected:
    void beforeLogin() override
    {
        // The base step comes first because it sets up the shared data folder. The sticker answer
        // has to be in place before the login, when the engine asks for the list.
        ConversationReceiveTest::beforeLogin();
        Json::Value data(Json::objectValue);
        data["maxSequence"] = 9;
        data["isCompleted"] = true;
        data["dataList"] = Json::Value(Json::arrayValue);
        // One short text serves as name, MD5 and part of both URLs, so a row can be traced back to
        // its entry. The ids follow the size of the list and run from 1 to 4.
        const auto add = [&](const char *md5, long long sort, int delFlag) {
            Json::Value sticker;
            sticker["accountEmojisId"] = static_cast<int>(data["dataList"].size()) + 1;
            sticker["emojisName"] = md5;
            sticker["emojisOriginalImageMd5"] = md5;
            sticker["emojisOriginalImageUrl"] = std::string("face/10000/o_") + md5 + ".png";
            sticker["emojisThumbnailImageUrl"] = std::string("face/10000/t_") + md5 + ".png";
            sticker["emojisSort"] = Json::Int64(sort);
            sticker["emojisType"] = 3;
            sticker["delFlag"] = delFlag;
            data["dataList"].append(sticker);
        };
        add("s1", 5, 0);
        // An order value above 2^31 - 1 = 2147483647, so a value cut down to 32 bits anywhere on
        // the way would show in the order or in the role.
        add("s2", 3000000000LL, 0);
        add("s3", 1, 0);
        // Marked as deleted, with a higher order value than s1 and s3, so it would stand out in
        // the view if it were let in.
        add("s4", 8, 1);
        web.setAnswer("/v3/emojis/syncEmojisList", WebAnswer::envelope(0, "", data));
        // The storage holds thumbnails for s1 and p1 only. The one for s2 is written to disk by
        // the test itself, and s3 is listed before the load.
        storage.putObject("tivora", "face/10000/t_s1.png", "thumb s1");
        storage.putObject("tivora", "face/10000/t_p1.png", "thumb p1");
    }

    // Reads the sorted view and not the source model, so the result is the order in which the
    // stickers are shown, with the greatest order value first.
    static QStringList viewOrder()
    {
        QSortFilterProxyModel *view = ConversationService::instance()->getCustomerExpressSortModel();
        QStringList md5s;
        for (int row = 0; row < view->rowCount(); ++row)
            md5s << view->index(row, 0).data(CustomerExpressModel::OriginalMD5Role).toString();
        return md5s;
    }

    // Searches the source model, so the row does not depend on the sorting. An unknown sticker
    // gives an invalid value, which reads as 0 or an empty text; a check for absence has to ask
    // isValid.
    static QVariant roleOf(const QString &md5, int role)
    {
        CustomerExpressModel *model = ConversationService::instance()->getCustomerExpressModel();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data(CustomerExpressModel::OriginalMD5Role).toString() == md5)
                return model->index(row, 0).data(role);
        return QVariant();
    }

    // Waits until the web API peer saw count requests to path and their completions reached the GUI thread.
    void settleAfter(const std::string &path, std::size_t count)
    {
        // The count is the total since the start of the test, not since the last call, which is
        // why the second deletion below passes 2.
        ASSERT_TRUE(waitUntil([&] { return tivora::test::requestsTo(web, path) >= count; }));
        // The condition is never met, so this simply lets 300 ms pass. It is used where the
        // expected outcome is that nothing changes, which leaves no event to wait for.
        waitUntil([] { return false; }, 300);
    }
};

} // namespace

// The stages build on each other and share one collection: three rows after the load, four after
// an added sticker, five after a push, and four again after the deletion. Moving a stage changes
// the counts and orders expected of the later ones.
TEST_F(ConversationStickerReceiveTest, TheCollectionLoadsDeletesMovesAddsAndFollowsTheAccountsPushes)
{
    CustomerExpressModel *model = service()->getCustomerExpressModel();
    const QString faceDir = account().faceDir;
    ASSERT_TRUE(QDir().mkpath(faceDir));
    // With this file on disk the thumbnail of s2 must not be fetched, which leaves s1 as the one
    // expected download.
    QFile present(faceDir + "/t_s2.png");
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    present.write("thumb s2");
    present.close();
    // The row uses the MD5 of a synchronised sticker but another name, so the name shows whether
    // the load has overwritten it.
    ExpressItem listedItem;
    listedItem.originalMD5 = QStringLiteral("s3");
    listedItem.faceName = QStringLiteral("listed");
    listedItem.top = 1;
    emit model->signal_append(listedItem);

    // Load: the listed one stays as it was, the deleted one never enters, a missing thumbnail is fetched.
    QSignalSpy thumbs(service(), &ConversationService::sigDownloadThumb);
    service()->getAllExpress();
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 3; }));
    // The order values are 3000000000 for s2, 5 for s1 and 1 for s3.
    EXPECT_EQ(viewOrder(), QStringList({"s2", "s1", "s3"}));
    EXPECT_EQ(roleOf("s3", CustomerExpressModel::FaceNameRole).toString(), QStringLiteral("listed"));
    EXPECT_EQ(roleOf("s2", CustomerExpressModel::TopRole).toLongLong(), 3000000000LL);
    EXPECT_EQ(roleOf("s2", CustomerExpressModel::LocalThumbUrlRole).toString(), faceDir + "/t_s2.png");
    ASSERT_EQ(thumbs.count(), 1);
    EXPECT_EQ(thumbs.at(0).at(0).toString(), QStringLiteral("face/10000/t_s1.png"));
    ASSERT_TRUE(waitUntil([&] { return !roleOf("s1", CustomerExpressModel::LocalThumbUrlRole).toString().isEmpty(); }));
    const QString written = roleOf("s1", CustomerExpressModel::LocalThumbUrlRole).toString();
    EXPECT_EQ(written, faceDir + "/t_s1.png");
    QFile thumb(written);
    ASSERT_TRUE(thumb.open(QIODevice::ReadOnly));
    EXPECT_EQ(thumb.readAll(), QByteArray("thumb s1"));

    // Deletions the server does not confirm change nothing.
    Json::Value other;
    // The server answers with success but confirms a different sticker, so the code alone must not
    // be taken as a deletion of s3. The second attempt is refused with an error code.
    other["succeedMd5"].append("other");
    web.setAnswer("/v3/emojis/delAccountEmojis", WebAnswer::envelope(0, "", other));
    service()->deleteExpress(QStringLiteral("s3"));
    settleAfter("/v3/emojis/delAccountEmojis", 1);
    web.setAnswer("/v3/emojis/delAccountEmojis", WebAnswer::envelope(1, "refused"));
    service()->deleteExpress(QStringLiteral("s3"));
    settleAfter("/v3/emojis/delAccountEmojis", 2);
    EXPECT_EQ(model->rowCount(), 3);

    // To the front: one above the greatest top, kept whole above 2^31.
    Json::Value topped;
    topped["succeedMd5"].append("s1");
    web.setAnswer("/v3/emojis/updAccountEmojis", WebAnswer::envelope(0, "", topped));
    service()->setExpressTop(QStringLiteral("s1"));
    ASSERT_TRUE(waitUntil([&] { return viewOrder().first() == QStringLiteral("s1"); }));
    // The greatest value so far is 3000000000 from s2, so s1 moves to 3000000001.
    EXPECT_EQ(roleOf("s1", CustomerExpressModel::TopRole).toLongLong(), 3000000001LL);

    // Adding the sticker of a message: every outcome tells the chat page.
    QSignalSpy notices(service(), &ConversationService::sendMessageFailed);
    // Sets the server's answer, adds the sticker and returns the text of the notice that follows.
    // The count is taken before the call, so each use waits for a notice of its own and cannot
    // pick up an earlier one.
    const auto addSticker = [&](const char *md5, const WebAnswer &answer) {
        web.setAnswer("/v3/emojis/addAccountEmojis", answer);
        const QJsonObject face{{"faceID", 0},
                               {"faceName", "new"},
                               {"thumbUrl", "face/10000/tn.png"},
                               {"thumbMD5", "tm"},
                               {"originalUrl", "face/10000/on.png"},
                               {"originalMD5", md5},
                               {"width", 64},
                               {"height", 48},
                               {"top", 0},
                               {"type", 3}};
        const int before = notices.count();
        service()->addToFace(compact(QJsonObject{{"data", face}, {"type", 3}}));
        EXPECT_TRUE(waitUntil([&] { return notices.count() == before + 1; })) << md5;
        return notices.last().at(1).toString();
    };
    Json::Value stored;
    stored["accountEmojisId"] = 20;
    stored["emojisSort"] = 7;
    // Four outcomes are told apart: code 27003 for a sticker the server already has, any other
    // error such as 5, a sticker the server accepts but the collection already holds, and a real
    // addition. Only the last one makes a new row.
    EXPECT_EQ(addSticker("n0", WebAnswer::envelope(27003, "repeated")), QStringLiteral("重复添加表情!"));
    EXPECT_EQ(addSticker("n0", WebAnswer::envelope(5, "failed")), QStringLiteral("添加表情失败!"));
    EXPECT_EQ(addSticker("s2", WebAnswer::envelope(0, "", stored)), QStringLiteral("重复添加model表情!"));
    EXPECT_EQ(addSticker("n1", WebAnswer::envelope(0, "", stored)), QStringLiteral("表情添加成功!"));
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 4; }));
    // The order comes from the server's "emojisSort", 7, and not from the "top" of 0 in the
    // message's sticker.
    EXPECT_EQ(roleOf("n1", CustomerExpressModel::TopRole).toLongLong(), 7);
    EXPECT_EQ(roleOf("n1", CustomerExpressModel::LocalOriginalUrlRole).toString(), faceDir + "/on.png");

    // The account's pushes from another device: added, updated ("emojisSort" as text and as a number), deleted.
    push(1030, R"({"accountEmojisId":30,"delFlag":0,"emojisName":"pushed","emojisOriginalImageMd5":"p1",)"
               R"("emojisOriginalImageUrl":"face/10000/o_p1.png","emojisSort":6,"emojisThumbnailImageUrl":)"
               R"("face/10000/t_p1.png","emojisType":3,"msgId":"e1"})");
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 5; }));
    EXPECT_EQ(roleOf("p1", CustomerExpressModel::TopRole).toLongLong(), 6);
    EXPECT_TRUE(waitUntil(
        [&] { return roleOf("p1", CustomerExpressModel::LocalThumbUrlRole).toString() == faceDir + "/t_p1.png"; }));
    // One push changes two stickers. The new value of s3, 4000000000, is above the 3000000001 of
    // s1, so s3 moves to the front. Its name changes as well: an update replaces what the load had
    // left alone.
    push(1032, R"({"list":[{"emojisOriginalImageMd5":"s3","item":[{"key":"emojisSort","value":"4000000000"},)"
               R"({"key":"emojisName","value":"renamed"}]},{"emojisOriginalImageMd5":"p1","item":)"
               R"([{"key":"emojisSort","value":2},{"key":"emojisWidth","value":12}]}],"msgId":"e2"})");
    ASSERT_TRUE(waitUntil([&] { return viewOrder().first() == QStringLiteral("s3"); }));
    EXPECT_EQ(roleOf("s3", CustomerExpressModel::TopRole).toLongLong(), 4000000000LL);
    EXPECT_EQ(roleOf("s3", CustomerExpressModel::FaceNameRole).toString(), QStringLiteral("renamed"));
    EXPECT_TRUE(waitUntil([&] { return roleOf("p1", CustomerExpressModel::TopRole).toLongLong() == 2; }));
    EXPECT_EQ(roleOf("p1", CustomerExpressModel::WidthRole).toInt(), 12);
    // The deletion names its stickers in a list. Taking p1 away leaves s1, s2, s3 and n1.
    push(1031, R"({"emojisOriginalImageMd5":["p1"],"msgId":"e3"})");
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 4; }));
    EXPECT_FALSE(roleOf("p1", CustomerExpressModel::TopRole).isValid());

    // An added sticker whose order arrives as text.
    bimAccountAddEmojisCallback(R"({"emojisOriginalImageMd5":"txt","emojisSort":"5000000000"})", nullptr);
    ASSERT_TRUE(waitUntil([&] { return viewOrder().first() == QStringLiteral("txt"); }));
    EXPECT_EQ(roleOf("txt", CustomerExpressModel::TopRole).toLongLong(), 5000000000LL);
}

TEST_F(ConversationStickerReceiveTest, AThumbnailFetchedBeforeItsRowIsMadeStillReachesTheRow)
{
    // The GUI thread is held from the start of the fetch until the engine has the file, so the fetch's
    // completion is queued as early as the engine's thread can make it.
    const QString thumb = account().faceDir + "/t_p1.png";
    // Without a receiver object the lambda runs directly in the thread that emits the signal, and
    // so blocks it right where the fetch begins. That makes the otherwise rare order of events
    // happen on every run.
    const QMetaObject::Connection hold = QObject::connect(service(), &ConversationService::sigDownloadThumb, [&] {
        QElapsedTimer clock;
        clock.start();
        // The wait looks at the disk, since no event can be handled while the thread is held. It
        // gives up after five seconds, so a fetch that never ends fails the checks below instead
        // of hanging the test.
        while (!QFileInfo::exists(thumb) && clock.elapsed() < 5000)
            QThread::msleep(5);
        // The file appears a little before the completion is reported, and this pause leaves time
        // for the report to be queued.
        QThread::msleep(100);
    });
    push(1030, R"({"accountEmojisId":30,"delFlag":0,"emojisName":"pushed","emojisOriginalImageMd5":"p1",)"
               R"("emojisOriginalImageUrl":"face/10000/o_p1.png","emojisSort":6,"emojisThumbnailImageUrl":)"
               R"("face/10000/t_p1.png","emojisType":3,"msgId":"e1"})");
    ASSERT_TRUE(waitUntil([&] { return roleOf("p1", CustomerExpressModel::TopRole).toLongLong() == 6; }));
    // The lambda holds references to locals of this test, while the service goes on emitting the
    // signal for others, so the connection has to end here.
    QObject::disconnect(hold);
    EXPECT_TRUE(QFileInfo::exists(thumb));
    EXPECT_TRUE(waitUntil([&] { return roleOf("p1", CustomerExpressModel::LocalThumbUrlRole).toString() == thumb; }));
}

// An account without stickers may be answered with the JSON text "null" in place of a list, and
// that must be taken as no stickers even though the code says success.
TEST_F(ConversationReceiveTest, AnEmptyStickerStoreLeavesTheCollectionEmpty)
{
    CustomerExpressModel *model = service()->getCustomerExpressModel();
    service()->getAllExpress();
    getAllExpressCallback(0, "", "null", nullptr);
    // An unchanged collection gives no signal to wait for, so a fixed half second is allowed for a
    // wrong row to appear.
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(model->rowCount(), 0);
}
