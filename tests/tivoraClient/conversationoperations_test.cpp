// Message and conversation operations through the real engine against the loopback peers: recall, resend,
// forward, deletes, the conversation settings, copy, save and open, with their completions.

#include "client_engine_fixture.h"
#include "clienttest_support.h"
#include "conversationservice/conversationcompletions.h"
#include "conversationservice/conversationsend.h"
#include "conversationservice/conversationtimings.h"
#include "conversationservice/inputboxhtml.h"
#include "conversationservice/mediapath.h"
#include "engine_store_support.h"
#include "filedialog_answer.h"
#include "model/messagemodel.h"
#include "models/customerexpressmodel.h"
#include "models/objectlistmodel.h"
#include "tempdir.h"
#include "widgettest_support.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <ctime>
#include <thread>

using tivora::test::ClientEngineFixture;
using tivora::test::requestsTo;
using tivora::test::waitUntil;

namespace {

// Catches the URLs the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept in the order the desktop handler delivers them. The open test reads them by index and
    // also counts them to show that nothing further was opened.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls its handler by method name through the meta-object system, so this
    // has to stay a slot named "open" in a Q_OBJECT class, and the moc output has to be included
    // at the end.
    void open(const QUrl &url) { urls << url; }
};

// Runs the real service and engine as user u1. Tests get messages in one of two ways: sendText
// goes through the pipeline and ends up acknowledged, while storeAndList writes a row straight
// into the engine's store and lists a matching model, which allows chosen ids, types and failed
// states. listed and listedIds look at what the service shows, written and posted at what left the
// engine, so a test can compare both sides of one operation.
class OperationsTest : public ClientEngineFixture
{
protected:
    // The base set-up comes first because the pipe has to be there before it is told to answer a
    // 1103 frame with a 1046. Without that answer no sent message would reach SUCCESS and sendText
    // would run into its time-out.
    void SetUp() override
    {
        ClientEngineFixture::SetUp();
        tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    }

    void TearDown() override
    {
        // ConversationTimings is one instance for the whole process, so a clock replaced by one
        // test would otherwise stay in place for the tests after it.
        ConversationTimings::instance().nowMs = &QDateTime::currentMSecsSinceEpoch;
        ClientEngineFixture::TearDown();
    }

    // The text is inserted as it stands, without escaping. Callers pass plain words, since
    // sendText later compares the model's content with the same string.
    static QString html(const QString &text)
    {
        return QStringLiteral("<html><body><p>") + text + QStringLiteral("</p></body></html>");
    }

    // Sends a text to u2 and returns its listed model once the server acknowledged it.
    MessageModel *sendText(const QString &text)
    {
        QSignalSpy status(service(), &ConversationService::sigUpdateMessageStatus);
        service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0, html(text), {});
        MessageModel *sent = nullptr;
        // The model is found by its content because the id is given out during the send. A text
        // therefore has to be unique within 0_u1_u2, or an earlier message with the same words
        // would be found first. The result is whatever the last look found, and it is null if the
        // text was not listed, which callers check before using it.
        waitUntil([&] {
            sent = listed(QStringLiteral("0_u1_u2"), [&](MessageModel *m) { return m->getMsgContent() == text; });
            return sent && sent->getMsgState() == MsgStateClass::SUCCESS;
        });
        return sent;
    }

    // A message stored in the engine under a chosen id, and listed.
    MessageModel *storeAndList(const QString &conversationId, const QString &msgId, int msgType,
                               const QJsonObject &content, int state, const QString &localFile = QString())
    {
        // Takes the rest of the key after its second underscore: "0_u1_u2" gives "u2", and a peer
        // id that itself contains an underscore stays whole.
        const QString to = conversationId.section(QLatin1Char('_'), 2);
        // The row is built in the engine's own JSON form. The model below takes its time and body
        // from this same record, so the stored message and the listed one agree.
        const QJsonObject record{
            {"msgId", msgId}, {"fromId", "u1"},
            {"toId", to},     {"msgTime", QDateTime::currentMSecsSinceEpoch()},
            {"msgRandom", 7}, {"msgBody", QJsonArray{QJsonObject{{"msgType", msgType}, {"msgContent", content}}}}};
        // The store is shared with the engine's own threads; a write that meets one of theirs is tried again.
        const std::string text = QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString();
        EXPECT_TRUE(waitUntil([&] { return engine.saveLocalMessage(0, state, text); }));
        auto *model = new MessageModel;
        model->setMsgId(msgId);
        // Both ids start out equal. Tests that need to tell a lookup by message id from one by
        // local id change one of them afterwards.
        model->setLocalMsgId(msgId);
        model->setConversationId(conversationId);
        model->setFrom(QStringLiteral("u1"));
        model->setTo(to);
        // Matches the sender u1 above, the fixture's own user. The open test depends on it, as it
        // expects the report for a user's own file that is gone.
        model->setIsSelfMsg(true);
        model->setChatMode(ChatModeClass::SINGLE);
        model->setMsgType(static_cast<MsgTypeClass::MsgType>(msgType));
        model->setMsgState(static_cast<MsgStateClass::MsgState>(state));
        // Read back from the record instead of asking the clock again, which could give the model
        // a slightly later time than its row.
        model->setMsgTime(record.value("msgTime").toVariant().toLongLong());
        // Content without a "text" entry, as for pictures, files and stickers, gives an empty
        // string here; the details of such a message stay in the body.
        model->setMsgContent(content.value("text").toString());
        model->setMsgBody(record.value("msgBody").toArray());
        model->setLocalFilePath(localFile);
        // Listing comes last so that the service sees the conversation, type, state and file
        // already set when it takes the model in.
        service()->slot_addNewMessage(model);
        // Listing a conversation with an unknown peer asks the engine for the peer's profile, which the engine
        // stores on its request worker. The store has one connection, and an engine call that finds it taken
        // fails at once, so the test goes on once that work is done: the page read runs on the same worker
        // after it.
        EXPECT_TRUE(tivora::test::storedPage(engine, conversationId.toStdString()).contains(msgId));
        return model;
    }

    // Returns the first match in list order, or null both when the conversation has no list yet
    // and when nothing fits. Tests poll it through waitUntil, so a conversation that comes into
    // being later is simply found on a later look.
    MessageModel *listed(const QString &conversationId, const std::function<bool(MessageModel *)> &match) const
    {
        ObjectListModel *list = service()->messageList(conversationId);
        if (!list)
            return nullptr;
        for (QObject *object : list->objectList())
            if (auto *m = qobject_cast<MessageModel *>(object); m && match(m))
                return m;
        return nullptr;
    }

    // A conversation without a list gives the same empty result as one with an empty list. The
    // sticker test uses this to show that a refused forward left nothing behind.
    QStringList listedIds(const QString &conversationId) const
    {
        QStringList ids;
        if (ObjectListModel *list = service()->messageList(conversationId))
            for (QObject *object : list->objectList())
                ids << qobject_cast<MessageModel *>(object)->getMsgId();
        return ids;
    }

    // The bodies the engine posted to a web path.
    std::vector<QJsonObject> posted(const std::string &path) const
    {
        // Bodies keep the order in which the requests came in, so the settings test can address
        // its first, second and third change by index. A body that is not a JSON object turns into
        // an empty one.
        std::vector<QJsonObject> bodies;
        for (const auto &request : web.requests())
            if (request.path == path)
                bodies.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object());
        return bodies;
    }

    // Creates the folders on the way and replaces a file that is already there. The file object is
    // destroyed before the caller goes on, so the bytes are flushed by the time the path is used.
    // Returning the path lets a call stand where the path is needed.
    static QString writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Encodes a real picture of four by four pixels in memory, so the image tests need no file
    // from outside. The sticker test states the same width and height in its message.
    static QByteArray pngBytes()
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // googletest builds a new fixture object for each test, so the files written by one test are
    // not in the folder of the next.
    tivora::test::TempDir files;
    QString filesDir() const { return QString::fromStdString(files.str()); }
};

// A clock that stands still, set into ConversationTimings by address just like the QDateTime
// function it replaces. The time does not move between computing a message time and checking it,
// which a limit exact to the millisecond needs.
qint64 fixedNow()
{
    return 1700000000000LL;
}

} // namespace

TEST(OperationsWindowTest, TheRecallWindowIncludesItsBoundaryAndTheFuture)
{
    ConversationTimings::instance().nowMs = &fixedNow;
    ConversationService *service = ConversationService::instance();
    // The window is two minutes: an age of 120000 ms may still be recalled, and one of 120001 ms
    // may not. A message time 5000 ms ahead of the local clock has a negative age and counts as
    // inside the window, so a server clock that runs a little ahead does not block a recall.
    EXPECT_TRUE(service->checkRetractMsg(fixedNow() - 120000));
    EXPECT_FALSE(service->checkRetractMsg(fixedNow() - 120001));
    EXPECT_TRUE(service->checkRetractMsg(fixedNow() + 5000));
    // This test has no fixture whose TearDown would put the real clock back, so it does so itself.
    ConversationTimings::instance().nowMs = &QDateTime::currentMSecsSinceEpoch;
}

TEST(OperationsTablesTest, SettingValuesDraftsGroupDetailsAndFileInfo)
{
    using ConversationCompletions::conversationTopValue;
    using ConversationCompletions::doNotDisturbValue;
    // Only a JSON boolean counts as muted; the string "true" reads as false.
    EXPECT_TRUE(doNotDisturbValue(QJsonValue(true)));
    EXPECT_FALSE(doNotDisturbValue(QJsonValue(QStringLiteral("true"))));
    // The pin value is a time in milliseconds, accepted as a number or as a string of digits. It
    // does not fit into 32 bits but lies far below 2^53, so a JSON double carries it exactly. Text
    // that is no number, such as "soon", becomes 0, the value that also stands for an unpinned
    // conversation.
    EXPECT_EQ(conversationTopValue(QJsonValue(1700000000123.0)), 1700000000123LL);
    EXPECT_EQ(conversationTopValue(QJsonValue(QStringLiteral("1700000000123"))), 1700000000123LL);
    EXPECT_EQ(conversationTopValue(QJsonValue(QStringLiteral("soon"))), 0);

    ConversationService *service = ConversationService::instance();
    const struct
    {
        QString html;
        QString draft;
    } drafts[] = {
        {QStringLiteral("  <p>not closed  "), QStringLiteral("<p>not closed")},
        {QStringLiteral("<html><head/></html>"), QString()},
        {QStringLiteral("<html><body><p>one</p><p>two <img src=\"%1\"/></p></body></html>")
             .arg(InputBoxHtml::pictureSource(QStringLiteral("/tmp/a.png"))),
         QStringLiteral("one\ntwo [图片]")},
    };
    for (const auto &row : drafts)
        EXPECT_EQ(service->draftMsgFormat(row.html), row.draft) << qPrintable(row.html);

    const QJsonObject unknown = service->getGroupDetail(QStringLiteral("1_u1_nogroup"));
    // The count pins the answer down to four entries, so adding or dropping one for an unknown
    // group shows up here.
    EXPECT_EQ(unknown.size(), 4);
    EXPECT_TRUE(unknown.value("isRemoved").toBool());
    // The type is checked on its own because toBool() also returns false for an entry that is
    // absent.
    EXPECT_TRUE(unknown.value("isNewApply").isBool());
    EXPECT_FALSE(unknown.value("isNewApply").toBool());
    // With -1 as the fallback, an absent member count cannot pass for the expected 0.
    EXPECT_EQ(unknown.value("groupNumMember").toInt(-1), 0);

    tivora::test::TempDir dir;
    const QString path = QString::fromStdString(dir.str()) + QStringLiteral("/a b.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1536, 'x'));
    // The file has to be closed before the service looks at it, because buffered bytes would not
    // yet count in its size.
    file.close();
    // The path goes in as a file URL and has to come back as a plain local path with the blank in
    // the name kept. An empty argument is answered with code -1.
    const QJsonObject info = service->getFileInfo(QUrl::fromLocalFile(path).toString());
    EXPECT_EQ(info.value("fileSize").toString(), QStringLiteral("1.51KB"));
    EXPECT_EQ(info.value("filePath").toString(), path);
    EXPECT_EQ(info.value("fileName").toString(), QStringLiteral("a b.txt"));
    EXPECT_EQ(info.value("fileType").toString(), QStringLiteral("txt"));
    EXPECT_EQ(service->getFileInfo(QString()).value("code").toInt(), -1);
}

TEST_F(OperationsTest, RecallSendsTheStoredSequenceAndTurnsTheOpenChatsMessageIntoTheNotice)
{
    MessageModel *sent = sendText(QStringLiteral("oops"));
    ASSERT_NE(sent, nullptr);
    const QString msgId = sent->getMsgId();

    // Another conversation open: the answer changes nothing.
    service()->setCurrentConversationKey(QStringLiteral("0_u1_other"));
    // Created before the first recall so that it covers both. The count of 1 further down thereby
    // also shows that the recall made with another conversation open added nothing.
    QSignalSpy success(service(), &ConversationService::signalUIAddLinkMessage);
    service()->retractMessage(0, msgId, QStringLiteral("u1"), QStringLiteral("u2"));
    ASSERT_TRUE(waitUntil([&] { return written(1050).size() == 1; }));
    const QJsonObject recall = written(1050).front();
    EXPECT_EQ(recall.value("msgId").toString(), msgId);
    // The call passes only ids, so the sequence and the time in the frame have to come from the
    // stored message.
    EXPECT_TRUE(recall.contains("msgSequence"));
    EXPECT_GT(recall.value("msgTime").toVariant().toLongLong(), 0);
    // That something does not happen can only be checked after leaving it time to happen: the
    // frame is already out here, and the wait covers the answer and its way to the GUI thread.
    QTest::qWait(300);
    EXPECT_EQ(success.count(), 0);
    EXPECT_EQ(sent->getMsgType(), MsgTypeClass::TEXT);

    service()->setCurrentConversationKey(QStringLiteral("0_u1_u2"));
    service()->retractMessage(0, msgId, QStringLiteral("u1"), QStringLiteral("u2"));
    ASSERT_TRUE(waitUntil([&] { return success.count() == 1; }));
    EXPECT_EQ(success.at(0).at(0).toJsonObject().value("msgId").toString(), msgId);
    EXPECT_EQ(success.at(0).at(0).toJsonObject().value("msgType").toInt(), MsgTypeClass::CMD);
    // The model is changed in place: the pointer obtained from the send now shows the notice, with
    // a new type, state and text under the same message id.
    EXPECT_EQ(sent->getMsgType(), MsgTypeClass::CMD);
    EXPECT_EQ(sent->getMsgState(), MsgStateClass::FAILUNNORMAL);
    EXPECT_EQ(sent->getMsgContent(), QStringLiteral("您撤回了一条消息"));
    EXPECT_EQ(sent->thread(), qApp->thread());
}

TEST_F(OperationsTest, AFailedTextGoesOutAgainUnderItsIdAndAStoppedPipelineShowsItFailedAgain)
{
    storeAndList(QStringLiteral("0_u1_u2"), QStringLiteral("failed-1"), MsgTypeClass::TEXT,
                 QJsonObject{{"text", "again"}}, MsgStateClass::FAIL);
    // The reload after the acknowledgement is expected for the conversation that is open, so the
    // key is set before the resend.
    service()->setCurrentConversationKey(QStringLiteral("0_u1_u2"));
    QSignalSpy status(service(), &ConversationService::sigUpdateMessageStatus);
    QSignalSpy reloaded(service(), &ConversationService::signal_getConversationMsg);
    service()->resendMessage(QStringLiteral("failed-1"), QStringLiteral("u2"), 0, MsgTypeClass::TEXT);
    // No wait stands between the call and this check, so the SENDING state has to be announced
    // before resendMessage returns.
    ASSERT_GE(status.count(), 1);
    EXPECT_EQ(status.at(0).at(1).toString(), QStringLiteral("failed-1"));
    EXPECT_EQ(status.at(0).at(2).toInt(), MsgStateClass::SENDING);
    // Goes through the whole list of signals instead of a fixed index, because the SENDING report,
    // and possibly others, come before the SUCCESS.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto &call : status)
            if (call.at(1).toString() == QLatin1String("failed-1") && call.at(2).toInt() == MsgStateClass::SUCCESS)
                return true;
        return false;
    })) << "the 1046 of the resend";
    // A text keeps its id when it is sent again, and exactly one frame leaves. Files and pictures
    // behave differently and get a new id, as the media test below shows.
    ASSERT_EQ(written(1103).size(), 1u);
    EXPECT_EQ(written(1103).front().value("msgId").toString(), QStringLiteral("failed-1"));
    EXPECT_TRUE(waitUntil([&] { return reloaded.count() >= 1; })) << "the open conversation reloads";

    storeAndList(QStringLiteral("0_u1_u3"), QStringLiteral("failed-2"), MsgTypeClass::TEXT,
                 QJsonObject{{"text", "never"}}, MsgStateClass::FAIL);
    pipe.stop();
    // A frame written before the engine has seen the connection end waits for its acknowledgement's time-out.
    ASSERT_TRUE(waitUntil(&enginePipelineLost)) << "the engine sees the pipeline end";
    // Forgets the signals of the first resend, so that only what happens on the stopped pipeline
    // is looked at.
    status.clear();
    service()->resendMessage(QStringLiteral("failed-2"), QStringLiteral("u3"), 0, MsgTypeClass::TEXT);
    EXPECT_TRUE(waitUntil([&] {
        for (const auto &call : status)
            if (call.at(1).toString() == QLatin1String("failed-2") && call.at(2).toInt() == MsgStateClass::FAIL)
                return true;
        return false;
    })) << "the refused write";
}

// A failed file or picture is sent again under a new id, which its model, its page element and its transfer
// follow; the acknowledgement makes it sent and only the new row stays in the engine's store. A picture is sent
// from its file with the thumbnail and big image the first send left in the engine's image folder.
TEST_F(OperationsTest, AFailedMediaMessageGoesOutUnderTheNewIdWhichItsRowPageElementAndTransferFollow)
{
    const QString path = writeFile(filesDir() + "/notes.txt", "some notes to send again");
    const QString picture = writeFile(filesDir() + "/photo.png", pngBytes());
    // The engine's image folder of the user, with one folder per conversation.
    const QString imageDir = engineDataDir() + QStringLiteral("/u1/Files/Image");
    // The folder is expected to exist already, and the test does not create it. If the engine lays
    // out its data differently, this stops here and names the path instead of failing later in the
    // picture's upload.
    ASSERT_TRUE(QFileInfo(imageDir).isDir()) << qPrintable(imageDir);
    // The folder of a conversation is named after the hexadecimal MD5 of its key. The thumbnail
    // and the big image written below it carry the relative names that the picture's imageArray
    // lists for types 3 and 2, so the resend finds both.
    const QString pictureFolder = imageDir + '/' + QCryptographicHash::hash("0_u1_u4", QCryptographicHash::Md5).toHex();
    writeFile(pictureFolder + "/Chat/thumb-photo.png", pngBytes());
    writeFile(pictureFolder + "/Chat/big-photo.png", pngBytes());
    // One row for a file and one for a picture, in different conversations, so that the store
    // check at the end of a round sees only that round's message.
    const struct
    {
        const char *conversation, *to, *failedId;
        MsgTypeClass::MsgType type;
        QJsonObject content;
        QString file;
    } cases[] = {
        {"0_u1_u2", "u2", "fail-file", MsgTypeClass::FILES,
         QJsonObject{{"fileName", "notes.txt"}, {"filePath", path}, {"url", "Chat/notes.TXT"}, {"fileSize", 24}}, path},
        {"0_u1_u4", "u4", "fail-picture", MsgTypeClass::IMAGE,
         QJsonObject{{"fileName", "photo.png"},
                     {"filePath", picture},
                     {"imageArray", QJsonArray{QJsonObject{{"type", 1}, {"url", "Chat/photo.png"}},
                                               QJsonObject{{"type", 2}, {"url", "Chat/big-photo.png"}},
                                               QJsonObject{{"type", 3}, {"url", "Chat/thumb-photo.png"}}}}},
         picture},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failedId);
        const QString conversation = QString::fromUtf8(c.conversation);
        const QString failedId = QString::fromUtf8(c.failedId);
        // The pointer is kept over the whole round. The resend changes this model instead of
        // listing another, which is how the new id can be read from it afterwards.
        MessageModel *failed = storeAndList(conversation, failedId, c.type, c.content, MsgStateClass::FAIL, c.file);
        service()->setCurrentConversationKey(conversation);
        QSignalSpy replaced(service(), &ConversationService::signalUIAddLinkMessage);
        QSignalSpy progress(service(), &ConversationService::sigUploadProcess);
        service()->resendMessage(failedId, QString::fromUtf8(c.to), 0, c.type);
        // The new id is already in place when resendMessage returns, before any transfer or
        // acknowledgement. The old one lives on as the local id, and the page gets both in one
        // signal, so it can find its element by the old id and put the new one on it.
        const QString newId = failed->getMsgId();
        EXPECT_NE(newId, failedId);
        EXPECT_EQ(failed->getLocalMsgId(), failedId);
        ASSERT_EQ(replaced.count(), 1);
        EXPECT_EQ(replaced.at(0).at(0).toJsonObject().value("localMsgId").toString(), failedId);
        EXPECT_EQ(replaced.at(0).at(0).toJsonObject().value("msgId").toString(), newId);

        ASSERT_TRUE(waitUntil([&] { return failed->getMsgState() == MsgStateClass::SUCCESS; })) << "the 1046";
        // Delivers what is still queued, so that progress reports already on their way are counted
        // below.
        QCoreApplication::processEvents();
        // The frames of the first round are still in the list during the second, so frames are
        // counted by the new id and not by their total number.
        int sentUnderNewId = 0;
        for (const QJsonObject &body : written(1103)) {
            EXPECT_NE(body.value("msgId").toString(), failedId);
            sentUnderNewId += body.value("msgId").toString() == newId;
        }
        EXPECT_EQ(sentUnderNewId, 1);
        bool followed = false;
        for (const auto &call : progress)
            followed = followed || call.at(0).toString() == newId;
        EXPECT_TRUE(followed) << "the transfer reports under the new id";

        // Reads the engine's own stored messages rather than the list on screen. The new row has
        // to be there and the failed one gone, or the message would appear twice after a reload.
        const QString page = tivora::test::storedPage(engine, c.conversation);
        ASSERT_FALSE(page.isEmpty());
        EXPECT_TRUE(page.contains(newId));
        EXPECT_FALSE(page.contains(failedId)) << "only the new row stays";
    }
}

TEST_F(OperationsTest, AForwardMakesOneFrameForAllTargetsAndItsCopiesFollowTheReportAndTheAcknowledgement)
{
    tivora::peers::acknowledgeTransfers(pipe);
    MessageModel *source = sendText(QStringLiteral("pass it on"));
    ASSERT_NE(source, nullptr);
    service()->setCurrentConversationKey(QStringLiteral("0_u1_u2"));
    QSignalSpy shown(service(), &ConversationService::signalUIAddMessage);
    QSignalSpy status(service(), &ConversationService::sigUpdateMessageStatus);
    // Earlier steps may already have caused 1106 frames, so the test looks for growth and not for
    // a fixed number.
    const std::size_t readsBefore = written(1106).size();
    // The item type decides the conversation a copy lands in: type 0 with id 5 becomes 0_u1_5, and
    // type 1 with id 9 becomes 1_u1_9.
    const QJsonArray targets{QJsonObject{{"itemId", "5"}, {"itemType", 0}},
                             QJsonObject{{"itemId", "9"}, {"itemType", 1}}};
    service()->forwardMessage(QStringLiteral("0_u1_u2"), QStringLiteral("0_u1_u2"), source->getMsgId(), 0, 0, targets);

    MessageModel *toFriend = nullptr;
    MessageModel *toGroup = nullptr;
    // Neither target conversation existed before, so whatever message is found in them is the
    // copy.
    ASSERT_TRUE(waitUntil([&] {
        toFriend = listed(QStringLiteral("0_u1_5"), [](MessageModel *) { return true; });
        toGroup = listed(QStringLiteral("1_u1_9"), [](MessageModel *) { return true; });
        return toFriend && toGroup;
    }));
    // One frame serves both targets, with the target array passed on unchanged. Both copies follow
    // the id of that frame, so a single acknowledgement is enough for the two of them.
    ASSERT_TRUE(waitUntil([&] { return written(1120).size() == 1; }));
    const QJsonObject frame = written(1120).front();
    EXPECT_EQ(frame.value("toId").toArray(), targets);
    const QString newId = frame.value("msgId").toString();
    EXPECT_EQ(toFriend->getMsgId(), newId);
    EXPECT_EQ(toGroup->getLocalMsgId(), newId);
    EXPECT_EQ(toFriend->getChatType(), 0);
    EXPECT_EQ(toGroup->getChatType(), 0);
    EXPECT_EQ(toGroup->getChatMode(), ChatModeClass::GROUP);
    EXPECT_EQ(toFriend->getMsgContent(), QStringLiteral("pass it on"));
    EXPECT_EQ(toFriend->getMsgState(), MsgStateClass::SUCCESS);

    // The 1049 reaches the page as sent.
    EXPECT_TRUE(waitUntil([&] {
        for (const auto &call : status)
            if (call.at(1).toString() == newId && call.at(2).toInt() == MsgStateClass::SUCCESS)
                return true;
        return false;
    }));
    // The source is not shown a second time; the conversation is reported read.
    for (const auto &call : shown)
        EXPECT_NE(call.at(0).toJsonObject().value("msgId").toString(), source->getMsgId());
    EXPECT_TRUE(waitUntil([&] { return written(1106).size() > readsBefore; }));
    // The forward must not list its source again in the conversation it came from.
    EXPECT_EQ(listedIds(QStringLiteral("0_u1_u2")).count(source->getMsgId()), 1);
}

TEST_F(OperationsTest, ACopyStillBeingWrittenTurnsSentInItsOwnModelWhenTheAcknowledgementArrives)
{
    MessageModel *source = sendText(QStringLiteral("slow"));
    ASSERT_NE(source, nullptr);
    // The write report came back failed (-1): the engine keeps writing; the peer's later 1049 ends it.
    service()->forwardMessage(QStringLiteral("0_u1_u2"), QString(), source->getMsgId(), 0, 0,
                              QJsonArray{QJsonObject{{"itemId", "7"}, {"itemType", 0}}});
    ASSERT_TRUE(waitUntil([&] { return written(1120).size() == 1; }));
    MessageModel *copy = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (copy = listed(QStringLiteral("0_u1_7"), [](MessageModel *) { return true; })); }));
    // Puts the copy back into the sending state by hand. It might already show as sent, and then
    // the check after the 1049 would pass without the acknowledgement having done anything.
    copy->setMsgState(MsgStateClass::SENDING);
    // The acknowledgement has to name the id the engine gave the forward, which is read from the
    // frame it wrote.
    const std::string newId = written(1120).front().value("msgId").toString().toStdString();
    push(1049, "{\"code\":0,\"msgId\":\"" + newId + "\"}");
    EXPECT_TRUE(waitUntil([&] { return copy->getMsgState() == MsgStateClass::SUCCESS; }))
        << "no reload: the copy's own model";
}

TEST_F(OperationsTest, RefusedForwardsAddFailedCopiesUnderIdsOfTheirOwn)
{
    // Listed but never stored: the engine knows no such message (code 3, the source id as plain text).
    auto *ghost = new MessageModel;
    // Built by hand instead of through storeAndList, which would also write the row into the store
    // and so make the message known to the engine.
    ghost->setMsgId(QStringLiteral("ghost"));
    ghost->setLocalMsgId(QStringLiteral("ghost"));
    ghost->setConversationId(QStringLiteral("0_u1_u2"));
    ghost->setMsgType(MsgTypeClass::TEXT);
    service()->slot_addNewMessage(ghost);
    service()->forwardMessage(
        QStringLiteral("0_u1_u2"), QString(), QStringLiteral("ghost"), 0, 0,
        QJsonArray{QJsonObject{{"itemId", "5"}, {"itemType", 0}}, QJsonObject{{"itemId", "6"}, {"itemType", 0}}});
    // A picture whose file is gone (code 2).
    const QJsonObject picture{{"fileName", "gone.png"},
                              {"filePath", filesDir() + "/gone.png"},
                              {"imageArray", QJsonArray{QJsonObject{{"type", 1}, {"url", "app/gone.png"}}}}};
    storeAndList(QStringLiteral("0_u1_u2"), QStringLiteral("pic-1"), MsgTypeClass::IMAGE, picture,
                 MsgStateClass::SUCCESS, filesDir() + "/gone.png");
    service()->forwardMessage(QStringLiteral("0_u1_u2"), QString(), QStringLiteral("pic-1"), 0, 0,
                              QJsonArray{QJsonObject{{"itemId", "8"}, {"itemType", 0}}});

    MessageModel *five = nullptr, *six = nullptr, *eight = nullptr;
    // The answers to the two forwards may come in either order, so the test waits until the three
    // copies are listed and only then checks them.
    ASSERT_TRUE(waitUntil([&] {
        five = listed(QStringLiteral("0_u1_5"), [](MessageModel *) { return true; });
        six = listed(QStringLiteral("0_u1_6"), [](MessageModel *) { return true; });
        eight = listed(QStringLiteral("0_u1_8"), [](MessageModel *) { return true; });
        return five && six && eight;
    }));
    for (MessageModel *copy : {five, six, eight}) {
        EXPECT_EQ(copy->getMsgState(), MsgStateClass::FAIL);
        // The brace shows that a copy got an id made for it and did not take over "ghost" or
        // "pic-1". Message id and local id are equal, as for a message that has not been on the
        // wire.
        EXPECT_TRUE(copy->getMsgId().startsWith(QLatin1Char('{'))) << qPrintable(copy->getMsgId());
        EXPECT_EQ(copy->getMsgId(), copy->getLocalMsgId());
    }
    // Both copies come from one refusal. With a shared id, later operations that look a message up
    // by id could not tell them apart.
    EXPECT_NE(five->getMsgId(), six->getMsgId());
    EXPECT_TRUE(written(1120).empty());
}

TEST_F(OperationsTest, AStickerForwardedToThreeAtOnceGoesToEachAndEachCopyIsListedOnce)
{
    const QString key = QStringLiteral("face/smile.png");
    // The service refers to a sticker by a relative key, and MediaPath turns the key into a local
    // path. An empty result would mean that the key was not accepted, and there would be nowhere
    // to write the picture.
    const QString facePath = MediaPath::facePath(key);
    ASSERT_FALSE(facePath.isEmpty());
    writeFile(facePath, pngBytes());
    const QJsonObject sticker{{"faceID", 3},     {"faceName", "smile"}, {"originalUrl", key},
                              {"thumbUrl", key}, {"originalMD5", "m5"}, {"thumbMD5", "t5"},
                              {"width", 4},      {"height", 4},         {"type", 1}};
    // The sticker is JSON inside JSON: "data" holds a string, that string is an object with "data"
    // and "type", and only its inner "data" is the sticker. The escaped variant below is wrapped
    // the same way, so the two differ only in the key.
    const QJsonObject content{
        {"data",
         QString::fromUtf8(QJsonDocument(QJsonObject{{"data", sticker}, {"type", 1}}).toJson(QJsonDocument::Compact))},
        {"index", 0}};
    storeAndList(QStringLiteral("0_u1_u2"), QStringLiteral("face-1"), MsgTypeClass::FACE, content,
                 MsgStateClass::SUCCESS, key);

    // A key that leads out of the face folder names no sticker.
    QJsonObject escaped = sticker;
    escaped["originalUrl"] = QStringLiteral("../../etc/passwd");
    storeAndList(QStringLiteral("0_u1_u2"), QStringLiteral("face-2"), MsgTypeClass::FACE,
                 QJsonObject{{"data", QString::fromUtf8(QJsonDocument(QJsonObject{{"data", escaped}, {"type", 1}})
                                                            .toJson(QJsonDocument::Compact))},
                             {"index", 0}},
                 MsgStateClass::SUCCESS);
    QJsonArray targets;
    for (const char *id : {"t1", "t2", "t3"})
        targets.append(
            QJsonObject{{"itemKeys", QStringLiteral("0_u1_") + id}, {"chatModes", 0}, {"chatTypes", 0}, {"id", id}});
    {
        QSignalSpy unknown(service(), &ConversationService::sendMessageFailed);
        // One request id per target comes back at once, and the outcome follows as a signal that
        // carries the same id. The loop below relies on the failures arriving in the order of the
        // targets.
        const QStringList requests =
            service()->forwardFaceMessage(QStringLiteral("0_u1_u2"), QStringLiteral("face-2"), targets);
        ASSERT_EQ(requests.size(), 3);
        ASSERT_TRUE(waitUntil([&] { return unknown.count() == 3; })) << "one answer for each target's send";
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(unknown.at(i).at(0).toString(), requests.at(i));
            EXPECT_EQ(unknown.at(i).at(1).toString(), QStringLiteral("未知的表情!"));
        }
        EXPECT_TRUE(listedIds(QStringLiteral("0_u1_t1")).isEmpty());
    }

    // Three copies leave in a row after a text, while a pong has set the server's clock back: the engine's clock
    // holds its time, so no copy is refused.
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    // The two pongs set the server's time 100 and then 97 seconds ahead of the local clock, a step
    // back of three seconds. The text between them is acknowledged over the same pipe, so the
    // first pong has been read by then. The three stickers after the second pong would be dated
    // before that text if the engine simply took over the lower time.
    ASSERT_TRUE(pipe.sendRaw(tivora::peers::pipelinePong(now + 100)));
    pushMessage("p0", "u3", 1700000000000LL);
    ASSERT_NE(sendText(QStringLiteral("before")), nullptr);
    ASSERT_TRUE(pipe.sendRaw(tivora::peers::pipelinePong(now + 97)));
    pushMessage("p1", "u3", 1700000000001LL);

    // A fresh spy, so that the three refusals of the escaped sticker do not count against these
    // sends.
    QSignalSpy failed(service(), &ConversationService::sendMessageFailed);
    const QStringList requests =
        service()->forwardFaceMessage(QStringLiteral("0_u1_u2"), QStringLiteral("face-1"), targets);

    EXPECT_EQ(requests.size(), 3);
    // Counts only sticker frames, because the text "before" went out as a 1103 frame too.
    auto stickersSent = [&] {
        int count = 0;
        for (const QJsonObject &body : written(1103))
            count += body.value("msgBody").toArray().at(0).toObject().value("msgType").toInt() == MsgTypeClass::FACE;
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return stickersSent() == 3; }));
    for (const char *id : {"t1", "t2", "t3"}) {
        const QString conversation = QStringLiteral("0_u1_") + id;
        ASSERT_EQ(listedIds(conversation).size(), 1) << qPrintable(conversation);
        MessageModel *copy = listed(conversation, [](MessageModel *) { return true; });
        EXPECT_EQ(copy->getMsgContent(), QStringLiteral("[表情]"));
        // The frames have been written but their acknowledgements may still be on the way, so the
        // check rules out failure and does not demand SUCCESS.
        EXPECT_NE(copy->getMsgState(), MsgStateClass::FAIL) << id;
    }
    EXPECT_EQ(failed.count(), 0);
}

TEST_F(OperationsTest, TheNoticeWindowIsAnsweredWithTheHeldNoticeOrAsRemoved)
{
    // In a raw string the \n stays a backslash and a letter, which JSON reads as an escape. The
    // parsed content therefore holds a real line break, as expected in the answer below.
    const QString data = QStringLiteral(R"({"title":"Rules","content":"Be kind\nalways"})");
    MessageModel *notice =
        storeAndList(QStringLiteral("0_u1_g7"), QStringLiteral("notice-1"), MsgTypeClass::AddGroupNotice,
                     QJsonObject{{"data", data}}, MsgStateClass::SUCCESS);
    // Gives the notice a local id different from its message id, so the second case can only
    // succeed through a lookup by local id.
    notice->setLocalMsgId(QStringLiteral("notice-local"));
    notice->setSenderName(QStringLiteral("Ann"));
    // Built in local time and formatted back to a local date, so the expected 2024-01-02 does not
    // depend on the time zone of the machine.
    notice->setMsgTime(QDateTime(QDate(2024, 1, 2), QTime(10, 0)).toMSecsSinceEpoch());
    // A text under the same id is no notice.
    storeAndList(QStringLiteral("0_u1_g8"), QStringLiteral("text-1"), MsgTypeClass::TEXT, QJsonObject{{"text", "hi"}},
                 MsgStateClass::SUCCESS);

    // Two hits, one per kind of id, then three misses: an id that belongs to a text, a mere
    // beginning of a notice id, and no id at all. The last one matters because two empty strings
    // would match in a careless comparison.
    struct Case
    {
        const char *noticeId, *localMsgId;
        int code;
    } cases[] = {{"notice-1", "", 0}, {"", "notice-local", 0}, {"text-1", "", 1}, {"notice-", "", 1}, {"", "", 1}};
    for (const Case &c : cases) {
        QSignalSpy answered(service(), &ConversationService::sigCurrentGroupNotice);
        service()->requestGroupNotice(QString::fromUtf8(c.noticeId), QString::fromUtf8(c.localMsgId));
        // The answer has to come through the event loop and not during the call. It repeats both
        // ids as they were asked, hit or miss, so a window can tell which request is being
        // answered.
        EXPECT_EQ(answered.count(), 0) << "the answer comes after the call";
        ASSERT_TRUE(answered.wait(2000)) << c.noticeId << c.localMsgId;
        const QJsonObject answer = answered.at(0).at(0).toJsonObject();
        EXPECT_EQ(answer.value("code").toInt(), c.code) << c.noticeId << c.localMsgId;
        EXPECT_EQ(answer.value("noticeId").toString(), QString::fromUtf8(c.noticeId));
        EXPECT_EQ(answer.value("localMsgId").toString(), QString::fromUtf8(c.localMsgId));
        if (c.code == 0) {
            EXPECT_EQ(answer.value("title").toString(), QStringLiteral("Rules"));
            EXPECT_EQ(answer.value("content").toString(), QStringLiteral("Be kind\nalways"));
            EXPECT_EQ(answer.value("publisher").toString(), QStringLiteral("Ann"));
            EXPECT_EQ(answer.value("date").toString(), QStringLiteral("2024-01-02"));
        }
    }
}

TEST_F(OperationsTest, DeletesRemoveOnlyExactIdsAndARefusalKeepsTheMessage)
{
    MessageModel *sent = sendText(QStringLiteral("bye"));
    ASSERT_NE(sent, nullptr);
    // Copied out before the deletion, since the model leaves the list and must not be read
    // afterwards.
    const QString sentId = sent->getMsgId();
    QSignalSpy success(service(), &ConversationService::sigMessagesRemoved);
    service()->deleteLocalMessage(QStringLiteral("0_u1_u2"), sentId, QStringLiteral("u1"), QStringLiteral("u2"), 3);
    ASSERT_TRUE(waitUntil([&] { return success.count() == 1; }));
    EXPECT_EQ(success.at(0).at(0).toString(), QStringLiteral("0_u1_u2"));
    EXPECT_EQ(success.at(0).at(1).toStringList(), QStringList{sentId});
    EXPECT_FALSE(listedIds(QStringLiteral("0_u1_u2")).contains(sentId));

    // The id "123" contains "12". Deleting "12" must leave "123" alone, which a comparison by
    // substring or beginning would not.
    storeAndList(QStringLiteral("0_u1_u4"), QStringLiteral("123"), MsgTypeClass::TEXT, QJsonObject{{"text", "a"}},
                 MsgStateClass::SUCCESS);
    storeAndList(QStringLiteral("0_u1_u4"), QStringLiteral("12"), MsgTypeClass::TEXT, QJsonObject{{"text", "b"}},
                 MsgStateClass::SUCCESS);
    service()->deleteMultipMessage(QStringLiteral("0_u1_u4"), {QStringLiteral("12")});
    ASSERT_TRUE(waitUntil([&] { return success.count() == 2; }));
    EXPECT_EQ(listedIds(QStringLiteral("0_u1_u4")), QStringList{QStringLiteral("123")});

    // The engine's store failure: code 1 with empty data, from an engine thread.
    std::thread([] { deleteMessageCallback(1, "data base error!", "", nullptr); }).join();
    std::thread([] {
        deleteMultipMessageCallback(1, "data base error!", "{\"conversationId\":\"0_u1_u4\",\"msgId\":[\"123\"]}",
                                    nullptr);
    }).join();
    // Joining the threads only ends the callbacks; anything they pass on to the GUI thread would
    // be handled later, so the loop runs for a while before the list and the count are compared.
    QTest::qWait(200);
    EXPECT_EQ(listedIds(QStringLiteral("0_u1_u4")), QStringList{QStringLiteral("123")});
    EXPECT_EQ(success.count(), 2);
}

TEST_F(OperationsTest, ARefusedConversationDeletionKeepsTheRow)
{
    addRow(0, QStringLiteral("u5"), QStringLiteral("Five"));
    web.setAnswer("/v3/msgService/deleteConversation", tivora::peers::WebAnswer::envelope(7, "refused"));
    service()->deleteConversation(QStringLiteral("0_u1_u5"));
    ASSERT_TRUE(waitUntil([&] { return requestsTo(web, "/v3/msgService/deleteConversation") == 1; }));
    // The request has been counted, but its refusal may still be on the way back. The row has to
    // outlast that answer as well.
    QTest::qWait(300);
    EXPECT_NE(rowOf(QStringLiteral("0_u1_u5")), nullptr);

    web.setAnswer("/v3/msgService/deleteConversation", tivora::peers::WebAnswer::envelope());
    service()->deleteConversation(QStringLiteral("0_u1_u5"));
    EXPECT_TRUE(waitUntil([&] { return rowOf(QStringLiteral("0_u1_u5")) == nullptr; }));
    // An empty key and one without a row must not reach the server. The total stays at two
    // requests: the refused one and the accepted one.
    service()->deleteConversation(QString());
    service()->deleteConversation(QStringLiteral("0_u1_unlisted"));
    QTest::qWait(200);
    EXPECT_EQ(requestsTo(web, "/v3/msgService/deleteConversation"), 2u);
}

TEST_F(OperationsTest, PinningAndDoNotDisturbGoThroughTheWebApiAndShowOnlyWhatTheServerTook)
{
    addRow(0, QStringLiteral("u6"), QStringLiteral("Six"));
    const QString key = QStringLiteral("0_u1_u6");
    const std::string path = "/v3/msgService/setConversationList";
    // The pin carries the time it was made, so the value sent must not be earlier than this
    // moment. The same call on a pinned row unpins it and sends 0.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    service()->setTopConversation(key);
    ASSERT_TRUE(waitUntil([&] { return rowOf(key)->isShowTop; })) << "the confirmation pins the row";
    const QJsonObject pin = posted(path).at(0).value("standardItem").toArray().at(0).toObject();
    EXPECT_EQ(pin.value("key").toString(), QStringLiteral("conversationTop"));
    EXPECT_GE(pin.value("value").toVariant().toLongLong(), before);
    service()->setTopConversation(key);
    ASSERT_TRUE(waitUntil([&] { return !rowOf(key)->isShowTop; }));
    EXPECT_EQ(
        posted(path).at(1).value("standardItem").toArray().at(0).toObject().value("value").toVariant().toLongLong(), 0);

    // Muting shows once the server took it.
    QSignalSpy shown(service(), &ConversationService::sigMsgDoNotDisturb);
    service()->setDoNotDisturb(key);
    EXPECT_EQ(shown.count(), 0) << "nothing shows before the server took it";
    ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
    EXPECT_TRUE(shown.at(0).at(1).toBool());
    EXPECT_TRUE(rowOf(key)->isDoNotDisturb);
    // The third request on this path, after pinning and unpinning.
    EXPECT_TRUE(posted(path).at(2).value("standardItem").toArray().at(0).toObject().value("value").toBool());

    // Refused by the server: nothing changes, and the pages hear why.
    web.setAnswer(path, tivora::peers::WebAnswer::envelope(5, "no"));
    QSignalSpy refused(service(), &ConversationService::conversationSettingRefused);
    shown.clear();
    service()->setDoNotDisturb(key);
    ASSERT_TRUE(waitUntil([&] { return refused.count() == 1; }));
    // The text shown is put together from the name of the setting, the server's own message "no"
    // and its code 5.
    EXPECT_EQ(refused.at(0).at(1).toString(), QStringLiteral("消息免打扰设置失败：no（5）"));
    EXPECT_FALSE(refused.at(0).at(2).toBool()) << "nothing is asked again";
    EXPECT_EQ(shown.count(), 0);
    // The row was muted above, so the refused call was an attempt to unmute. Both places that hold
    // the setting, the row and its conversation model, have to stay muted.
    EXPECT_EQ(rowOf(key)->conversationModel->getDoNotDisturb(), 1);
    EXPECT_TRUE(rowOf(key)->isDoNotDisturb);
}

TEST_F(OperationsTest, SettingStatusMatchesTheKeyExactly)
{
    // One key is the beginning of the other, and the two rows have opposite flags set: the first
    // is pinned, the second muted. A lookup that took the wrong row would get both values wrong.
    // The shared beginning "0_0_" on its own must find nothing.
    ConversationItem one;
    one.conversationId = QStringLiteral("0_0_1");
    one.isShowTop = true;
    one.conversationModel = new ConversationModel(service());
    one.conversationModel->setConversationId(one.conversationId);
    ConversationItem twelve;
    twelve.conversationId = QStringLiteral("0_0_12");
    twelve.isDoNotDisturb = true;
    twelve.conversationModel = new ConversationModel(service());
    twelve.conversationModel->setConversationId(twelve.conversationId);
    service()->conversationListModel()->prepend(twelve);
    service()->conversationListModel()->prepend(one);
    const QJsonObject status = service()->getMsgSettingStatus(QStringLiteral("0_0_1"));
    EXPECT_TRUE(status.value("isShowTop").toBool());
    EXPECT_FALSE(status.value("isDoNotDisturb").toBool());
    EXPECT_TRUE(service()->getMsgSettingStatus(QStringLiteral("0_0_")).isEmpty());
}

TEST_F(OperationsTest, CopyPutsTextOrTheFileUrlOnTheClipboardForTheExactLocalId)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString picture = writeFile(filesDir() + "/p q.png", pngBytes());
    // "abc" is listed before "ab", so a search that accepts a partial match could stop at the
    // wrong message and copy "long one".
    storeAndList(QStringLiteral("0_u1_u2"), QStringLiteral("abc"), MsgTypeClass::TEXT,
                 QJsonObject{{"text", "long one"}}, MsgStateClass::SUCCESS);
    storeAndList(QStringLiteral("0_u1_u2"), QStringLiteral("ab"), MsgTypeClass::TEXT, QJsonObject{{"text", "short"}},
                 MsgStateClass::SUCCESS);
    storeAndList(QStringLiteral("0_u1_u2"), QStringLiteral("img"), MsgTypeClass::IMAGE, QJsonObject{},
                 MsgStateClass::SUCCESS, picture);
    storeAndList(QStringLiteral("0_u1_u2"), QStringLiteral("voice"), MsgTypeClass::VOICE, QJsonObject{},
                 MsgStateClass::SUCCESS, filesDir() + "/v.amr");
    // A picture without a local file has nothing to copy. The clipboard then has to keep the voice
    // file's URL from the step before.
    storeAndList(QStringLiteral("0_u1_u2"), QStringLiteral("empty"), MsgTypeClass::IMAGE, QJsonObject{},
                 MsgStateClass::SUCCESS);

    service()->copyMessage(QStringLiteral("0_u1_u2"), QStringLiteral("ab"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("short"));
    service()->copyMessage(QStringLiteral("0_u1_u2"), QStringLiteral("img"));
    ASSERT_EQ(clipboard->mimeData()->urls().size(), 1);
    EXPECT_EQ(clipboard->mimeData()->urls().first().toLocalFile(), picture);
    service()->copyMessage(QStringLiteral("0_u1_u2"), QStringLiteral("voice"));
    EXPECT_EQ(clipboard->mimeData()->urls().first().toLocalFile(), filesDir() + "/v.amr");
    service()->copyMessage(QStringLiteral("0_u1_u2"), QStringLiteral("empty"));
    EXPECT_EQ(clipboard->mimeData()->urls().first().toLocalFile(), filesDir() + "/v.amr") << "left alone";

    // Input-box content with a picture: the URL the paste turns back into the same path.
    const QString content =
        QStringLiteral("<html><body><p><img src=\"%1\"/></p></body></html>").arg(InputBoxHtml::pictureSource(picture));
    // The plain form of a picture in the input box starts with its placeholder and the mark _P_.
    // It is checked here because copy and paste have to agree on how a picture is written.
    QString copied = service()->dataFormatCheck(content);
    ASSERT_TRUE(copied.startsWith(QStringLiteral("[图片]_P_"))) << qPrintable(copied);
    service()->copyMessage(content);
    // The name "p q.png" contains a blank, so the way from input-box markup to clipboard URL and
    // back to a path also tests the encoding in both directions.
    const QList<QUrl> urls = clipboard->mimeData()->urls();
    ASSERT_EQ(urls.size(), 1);
    QSignalSpy inserted(service(), &ConversationService::insertImageToInput);
    service()->pasteToInputMessage(QStringLiteral("0_u1_u2"));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toString(), picture);
}

TEST_F(OperationsTest, SaveCopiesThroughTheFileDialogAndAGifOnlyAsksForItsDownload)
{
    const QString source = writeFile(filesDir() + "/report.pdf", "%PDF-1.4 text");
    storeAndList(QStringLiteral("0_u1_u2"), QStringLiteral("doc"), MsgTypeClass::FILES,
                 QJsonObject{{"fileName", "report.pdf"}, {"url", "app/report.pdf"}}, MsgStateClass::SUCCESS, source);
    storeAndList(QStringLiteral("0_u1_u2"), QStringLiteral("gif"), MsgTypeClass::GIF, QJsonObject{},
                 MsgStateClass::SUCCESS, source);
    QSignalSpy saved(service(), &ConversationService::sigSaveFile);
    const QString target = filesDir() + "/out/copy.pdf";
    QDir().mkpath(filesDir() + "/out");
    // An old file at the target makes the dialog ask before replacing it, and its different
    // content lets the comparison below show that the copy was really written.
    writeFile(target, "old");
    QString caption;
    QStringList filters;
    // The watcher has to be set before saveAsFile, because the dialog is modal and the call does
    // not return until it is closed. Returning false means that the modal widget shown is not the
    // one being waited for.
    tivora::test::whenModalShows([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return false;
        caption = dialog->windowTitle();
        filters = dialog->nameFilters();
        // The dialog asks before replacing the file that is there.
        tivora::test::whenModalShows([](QWidget *box) {
            auto *question = qobject_cast<QMessageBox *>(box);
            if (!question)
                return false;
            question->button(QMessageBox::Yes)->click();
            return true;
        });
        tivora::test::acceptFileDialogWith(dialog, target);
        return true;
    });
    service()->saveAsFile(QStringLiteral("0_u1_u2"), QStringLiteral("doc"));
    ASSERT_EQ(saved.count(), 1);
    EXPECT_TRUE(saved.at(0).at(0).toBool());
    EXPECT_EQ(caption, QStringLiteral("另存为"));
    // The filter is derived from the extension of the file's name: report.pdf offers *.pdf. Saving
    // from the history below offers *.* instead.
    EXPECT_EQ(filters, QStringList{QStringLiteral("文件(*.pdf)")});
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("%PDF-1.4 text"));

    // The GIF message has the same existing local file as the document, so it is the message type
    // that keeps the dialog from opening and the saved signal from being sent.
    service()->saveAsFile(QStringLiteral("0_u1_u2"), QStringLiteral("gif"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(saved.count(), 1);

    const QString target2 = filesDir() + "/out/history.pdf";
    tivora::test::whenModalShows([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return false;
        filters = dialog->nameFilters();
        tivora::test::acceptFileDialogWith(dialog, target2);
        return true;
    });
    EXPECT_TRUE(service()->saveHistoryAsFile(source));
    EXPECT_TRUE(QFileInfo::exists(target2));
    EXPECT_EQ(filters, QStringList{QStringLiteral("*.*")});
    // No watcher is set for this call. A source that does not exist has to be turned down before a
    // dialog opens, as an open dialog would hold the test up.
    EXPECT_FALSE(service()->saveHistoryAsFile(filesDir() + "/missing.pdf"));
}

// A received file whose name turns its text around: the save dialog proposes the name as the chat shows it, which
// ends in the real extension; accepted as proposed, the copy keeps that name.
TEST_F(OperationsTest, TheSaveDialogProposesANameWithItsDirectionCharactersWrittenOut)
{
    // U+202E makes the text after it run from right to left, so "txt.sh" is displayed as "hs.txt"
    // and the script looks like a text file named "invoicehs.txt".
    const QString source = writeFile(filesDir() + QStringLiteral("/invoice\u202Etxt.sh"), "#!/bin/sh\necho hi\n");
    storeAndList(QStringLiteral("0_u1_u2"), QStringLiteral("turned"), MsgTypeClass::FILES,
                 QJsonObject{{"fileName", QStringLiteral("invoice\u202Etxt.sh")}, {"url", "app/invoice.sh"}},
                 MsgStateClass::SUCCESS, source);
    QDir().mkpath(filesDir() + "/out");
    QString proposed;
    tivora::test::whenModalShows([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return false;
        // fileNameEdit is the object name Qt gives the name field in its own file dialog. It is
        // read before the dialog is accepted, because what counts is the name the service
        // proposed.
        auto *nameField = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        proposed = nameField ? nameField->text() : QString();
        tivora::test::acceptFileDialogWith(dialog, filesDir() + "/out/" + proposed);
        return true;
    });
    QSignalSpy saved(service(), &ConversationService::sigSaveFile);
    service()->saveAsFile(QStringLiteral("0_u1_u2"), QStringLiteral("turned"));
    ASSERT_EQ(saved.count(), 1);
    // The direction character is written out as visible text, so the name reads in its stored
    // order and ends in .sh. The file saved on disk carries this same spelling.
    EXPECT_EQ(proposed, QStringLiteral("invoice<U+202E>txt.sh"));
    EXPECT_TRUE(QFileInfo::exists(filesDir() + QStringLiteral("/out/invoice<U+202E>txt.sh")));
}

TEST_F(OperationsTest, OpenShowsPicturesOpensMediaRevealsOtherFilesAndReportsAMissingOwnFile)
{
    UrlCatcher catcher;
    // Routes file URLs to the catcher instead of the desktop, so nothing really opens and each URL
    // can be compared. The handler is global to the process, which is why it is taken out again at
    // the end.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    const QString picture = writeFile(filesDir() + "/pic.png", pngBytes());
    const QString video =
        writeFile(filesDir() + "/clip.mp4",
                  QByteArray::fromHex("000000186674797069736f6d0000020069736f6d69736f32") + QByteArray(64, '\0'));
    const QString archive = writeFile(filesDir() + "/data.bin", QByteArray("\x01\x02\x03\x04 binary", 12));
    QSignalSpy image(service(), &ConversationService::sigShowImage);
    service()->openFile(picture, QStringLiteral("0_u1_u2"), QStringLiteral("p"), MsgTypeClass::IMAGE);
    ASSERT_EQ(image.count(), 1);
    EXPECT_EQ(image.at(0).at(0).toString(), picture);

    // Passed as a URL string, while the picture above went in as a plain path; openFile has to
    // take both forms.
    service()->openFile(QUrl::fromLocalFile(video).toString(), QStringLiteral("0_u1_u2"), QStringLiteral("v"),
                        MsgTypeClass::VIDEO);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.at(0), QUrl::fromLocalFile(video));

    service()->openFile(archive, QStringLiteral("0_u1_u2"), QStringLiteral("f"), MsgTypeClass::FILES);
    // Revealing a file may first try a file manager, so its result is waited for, unlike the
    // direct opening of the video. What arrives is the URL of the containing folder, not of the
    // file.
    ASSERT_TRUE(waitUntil([&] { return catcher.urls.size() == 2; })) << "the folder opens without a file manager";
    EXPECT_EQ(catcher.urls.at(1), QUrl::fromLocalFile(filesDir()));

    storeAndList(QStringLiteral("0_u1_u2"), QStringLiteral("mine"), MsgTypeClass::FILES, QJsonObject{},
                 MsgStateClass::SUCCESS, filesDir() + "/gone.txt");
    QSignalSpy missing(service(), &ConversationService::sigFileExist);
    QSignalSpy status(service(), &ConversationService::sigUpdateMessageStatus);
    service()->openFile(filesDir() + "/gone.txt", QStringLiteral("0_u1_u2"), QStringLiteral("mine"),
                        MsgTypeClass::FILES);
    // The report names the message so the page can mark it. The send state stays untouched,
    // because a message that went out successfully remains sent even when its local file is gone.
    ASSERT_EQ(missing.count(), 1);
    EXPECT_EQ(missing.at(0).at(0).toString(), QStringLiteral("mine"));
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(image.count(), 1);
    // Opening a folder can come with a delay, as above, so the count of URLs is taken only after a
    // short wait.
    QTest::qWait(100);
    EXPECT_EQ(catcher.urls.size(), 2);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(OperationsTest, CompletionsChangeListsAndRowsOnlyOnTheGuiThread)
{
    MessageModel *sent = sendText(QStringLiteral("threads"));
    ASSERT_NE(sent, nullptr);
    service()->setCurrentConversationKey(QStringLiteral("0_u1_u2"));
    QThread *changedOn = nullptr;
    // A direct connection runs the lambda on the thread that emits the signal, so it records where
    // the model was really changed. An automatic connection would queue the call to the GUI
    // thread, where the model lives, and hide a change made on the wrong thread.
    QObject::connect(
        sent, &MessageModel::msgContentChanged, sent, [&] { changedOn = QThread::currentThread(); },
        Qt::DirectConnection);
    const std::string data = "{\"msgId\":\"" + sent->getMsgId().toStdString() + "\"}";
    // The callback is called on a foreign thread, as the engine does it. The string behind c_str()
    // outlives the call because the thread is joined in the same statement.
    std::thread([&] { retractMsgCallback(0, "send success", data.c_str(), nullptr); }).join();
    ASSERT_TRUE(waitUntil([&] { return changedOn != nullptr; }));
    EXPECT_EQ(changedOn, qApp->thread());

    addRow(0, QStringLiteral("u8"), QStringLiteral("Eight"));
    QThread *rowOn = nullptr;
    // Declared after rowOn and so destroyed before it, which ends the connection before the
    // variable the lambda writes to goes away.
    QObject receiver;
    QObject::connect(
        service(), &ConversationService::sigMsgDoNotDisturb, &receiver, [&] { rowOn = QThread::currentThread(); },
        Qt::DirectConnection);
    std::thread([] {
        setConversationCallback(0, "",
                                "{\"conversationId\":\"0_u1_u8\",\"standardItem\":[{\"key\":\"doNotDisturb\","
                                "\"value\":true}]}",
                                nullptr);
    }).join();
    ASSERT_TRUE(waitUntil([&] { return rowOn != nullptr; }));
    EXPECT_EQ(rowOn, qApp->thread());
    EXPECT_EQ(rowOf(QStringLiteral("0_u1_u8"))->conversationModel->getDoNotDisturb(), 1);
}

TEST_F(OperationsTest, StickerDownloadReportsGiveTheModelItsPathOnlyWhenFinished)
{
    // signal_update is overloaded, so the version with three arguments has to be named for the
    // spy.
    QSignalSpy updates(service()->getCustomerExpressModel(),
                       QOverload<QString, int, QVariant>::of(&CustomerExpressModel::signal_update));
    ExpressItem item;
    item.originalMD5 = QStringLiteral("md5-a");
    item.thumbUrl = QStringLiteral("face/a_thumb.png");
    item.originalUrl = QStringLiteral("face/a.png");
    // Separate copies for the two kinds of report, since each callback receives its item as a raw
    // pointer.
    auto *thumb = new ExpressItem(item);
    auto *original = new ExpressItem(item);
    std::thread([&] {
        downloadThumbFaceCallback(0, 0, 0, thumb); // total 0: never finished
        // Finished means that the count has reached a total above zero. With 0 of 0 the two
        // numbers are equal as well, so equality alone would report a download that has not begun;
        // 10 of 10 is a finished one.
        downloadThumbFaceCallback(0, 10, 10, thumb);
        downloadOriginalFaceCallback(0, 20, 20, original);
        // The counts say finished, but without an item there is nothing to update. Of the four
        // reports only two therefore lead to a signal.
        downloadOriginalFaceCallback(0, 1, 1, nullptr);
    }).join();
    ASSERT_TRUE(waitUntil([&] { return updates.count() == 2; }));
    EXPECT_EQ(updates.at(0).at(0).toString(), QStringLiteral("md5-a"));
    // The update code tells the model which picture has arrived: 263 for the thumbnail and 264 for
    // the original. The path in the signal is derived from the matching key of the item, not taken
    // from the report.
    EXPECT_EQ(updates.at(0).at(1).toInt(), 263);
    EXPECT_EQ(updates.at(0).at(2).toString(), MediaPath::facePath(item.thumbUrl));
    EXPECT_EQ(updates.at(1).at(1).toInt(), 264);
    EXPECT_EQ(updates.at(1).at(2).toString(), MediaPath::facePath(item.originalUrl));
}

#include "conversationoperations_test.moc"
