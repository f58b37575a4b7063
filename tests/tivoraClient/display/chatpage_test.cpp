// The chat page in a real window with the engine behind it: what the user types and picks in the input box
// (text, an emoji from the picker, a custom sticker from the picker, a mention from a member's popup) leaves
// through the engine as message frames the pipeline peer receives. Received animations are played only within the
// bound of what they decode.

#include "bigpictures.h"
#include "conversationservice/inputboxhtml.h"
#include "conversationservice/mediapath.h"
#include "engineqmlfixture.h"
#include "model/messagemodel.h"
#include "models/customerexpressmodel.h"
#include "models/objectlistmodel.h"
#include "program_paths.h"
#include "quickitems.h"
#include "shell/appbackstageevents.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

using tivora::test::clickItem;
using tivora::test::findItem;
using tivora::test::waitUntil;

namespace {

// A window of one known, saturated colour, so that a pixel clipped from the screen can be judged
// by its value.
class GreenWindow : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::green); }
};

// Drives the chat page with mouse and key events and checks what reaches the peers. Messages come
// in through pushRecord, input goes through click and typeText, and written() gives the frames
// that left. The page stands either alone in a small window (openChatPage) or in the whole main
// window (openConversationOfU2). Both put their window into the shared window pointer, which the
// item, click and typing helpers dereference, so one of the two must have succeeded before those
// are used.
class ChatPageTest : public tivora::test::EngineQmlFixture
{
protected:
    // The account's folders and the engine's in one data folder, as in the program.
    void SetUp() override
    {
        // The order counts: the shared folder is chosen first, then the configuration is set up,
        // and only then does the base fixture start what works in them.
        shareDataFolder();
        TivoraInfrastructure::instance()->initGlobalConfig();
        EngineQmlFixture::SetUp();
    }

    // A window holding the chat page of the conversation.
    QObject *openChatPage(const QString &itemKey, const QString &friendId, int chatMode)
    {
        QQmlComponent component(engine.get());
        // The address given with the text is only the component's base address; the page itself is
        // named by a full qrc path. The page is made by a function of the window, so the
        // properties are set during creation and a test can open a second page in the same window.
        component.setData(
            "import QtQuick 2.12\nimport QtQuick.Window 2.12\n"
            "Window {\n width: 900; height: 700; visible: true\n property var page: null\n"
            " function open(properties) {\n"
            "  page = Qt.createComponent(\"qrc:/pages/ChatPage.qml\").createObject(contentItem, properties)\n"
            "  page.anchors.fill = contentItem\n  return page\n }\n}\n",
            QUrl(QStringLiteral("qrc:/test/ChatWindow.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        // The function returns a value, so a fatal assertion cannot be used here; a failed
        // creation is recorded above and reported to the caller as null.
        if (!window)
            return nullptr;
        QVariant page;
        QVariantMap properties{{"itemKey", itemKey},
                               {"friendId", friendId},
                               {"chatMode", chatMode},
                               {"chatType", 0},
                               {"itemName", QStringLiteral("Chat")}};
        // Untyped QML functions take and return QVariant, so both the argument and the result must
        // be passed as QVariant for the call to match.
        QMetaObject::invokeMethod(window.get(), "open", Q_RETURN_ARG(QVariant, page), Q_ARG(QVariant, properties));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return page.value<QObject *>();
    }

    // An item of the window, popups included.
    QQuickItem *item(const QString &name) const { return findItem(window->contentItem(), name); }

    // Waits for the item and clicks it for real.
    bool click(const QString &name)
    {
        // The item is looked up afresh at each use and no pointer is kept over the wait, since a
        // popup's content can be made or replaced meanwhile. False means it did not become visible
        // within five seconds.
        if (!waitUntil([&] { return item(name) && item(name)->isVisible(); }, 5000))
            return false;
        // Gives an item that has just appeared a moment to settle before its position is used for
        // the click.
        QTest::qWait(50);
        clickItem(window.get(), item(name));
        return true;
    }

    // Real key presses, one per (Latin-1) character, to the focused item.
    void typeText(const QString &text)
    {
        // toLatin1() gives 0 for a character outside Latin-1, so such text cannot be typed this
        // way.
        for (const QChar c : text)
            QTest::keyClick(window.get(), c.toLatin1());
    }

    void typeIntoInput(const QString &text)
    {
        // The click gives the input the focus. A failed assertion leaves only this helper and the
        // calling test runs on, unless it asks HasFatalFailure().
        ASSERT_TRUE(click(QStringLiteral("txtMsg")));
        typeText(text);
    }

    static QJsonObject contentOf(const QJsonObject &record)
    {
        // Reads the first body part only. QJson answers a missing key with an empty value, so a
        // frame of another shape fails the caller's comparison instead of crashing.
        return record.value("msgBody").toArray().first().toObject().value("msgContent").toObject();
    }

    // A sticker of the collection whose full image lies in the face folder.
    ExpressItem storedSticker()
    {
        ExpressItem sticker;
        sticker.faceId = 7;
        // The ampersand and the quotes need escaping in HTML and JSON, so the name comes back
        // unchanged only if each escape is undone.
        sticker.faceName = QStringLiteral("wave & \"hi\"");
        sticker.originalUrl = QStringLiteral("10000/face/wave.png");
        sticker.thumbUrl = QStringLiteral("10000/face/wave_thumb.png");
        sticker.originalMD5 = QStringLiteral("0123456789abcdef0123456789abcdef");
        sticker.thumbMD5 = QStringLiteral("fedcba9876543210fedcba9876543210");
        sticker.width = 4;
        sticker.height = 4;
        sticker.top = 1700000000123LL;
        const QString path = MediaPath::facePath(sticker.originalUrl);
        EXPECT_FALSE(path.isEmpty());
        // The local path has folders of its own below the face folder, and QImage::save does not
        // create them.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(path, "PNG"));
        // Points the sticker at the picture just saved; the sticker test relies on this when it
        // expects no download.
        sticker.localOriginalUrl = path;
        return sticker;
    }

    // A message from u2 to u1 of a wire type, pushed by the pipeline peer as the server sends it.
    QJsonObject pushRecord(const QString &msgId, int wireType, const QJsonObject &content)
    {
        // The counter steps twice per record, once for the time and once for the sequence, and a
        // braced list is evaluated from left to right. From 0, the first record gets base + 1000
        // ms and sequence 2, the second base + 3000 ms and sequence 4. Later records are therefore
        // later in both, and the base of one minute ago keeps the first records out of the future.
        QJsonObject body{{"msgId", msgId},
                         {"fromId", "u2"},
                         {"toId", "u1"},
                         {"msgTime", QDateTime::currentMSecsSinceEpoch() - 60000 + (++m_time) * 1000},
                         {"msgRandom", 12345678},
                         {"msgSequence", qint64(++m_time)},
                         {"msgBody", QJsonArray{QJsonObject{{"msgContent", content}, {"msgType", wireType}}}}};
        push(1103, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
        // Handed back because the time comes from the clock: a recall that quotes this message
        // cannot work it out again.
        return body;
    }

    // The main window with the conversation of u2 (which holds a first text) open on its chat page.
    void openConversationOfU2()
    {
        // Pushed before the main window exists, so the conversation is already there when the list
        // is asked for.
        pushRecord(QStringLiteral("k0"), 1, {{"text", QStringLiteral("你好")}});

        // The user's data finished loading, as the first group list answer reports it: the loading mask is gone.
        emit AppBackstageEvents::instance()->initProgressBarValue(100, QStringLiteral("done"));
        // Lets handlers queued by the signal run before the main window is built.
        QCoreApplication::processEvents();
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/WinWindow.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        window->show();
        // Switches the window from its login state to the main page; the conversation tab is
        // waited for as the sign that this is done.
        runQml("MainWindowEvents.loginWinToMainWin()");
        ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("conversationTabView")) != nullptr; }));
        // Key presses reach a focused item only in an active window, and the tests type into this
        // one.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The spy is set up before the list is requested and its count is polled, so an answer
        // given inside the call is not missed.
        QSignalSpy loaded(service(), &ConversationService::sigGetConversationSuccess);
        service()->getConversationListModel();
        ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; }));
        // Opens the chat by the event, with the user and the modes spelled out, so it does not
        // depend on where the row stands in the list.
        runQml("MainPageEvents.loadConversationContainer({\"userId\": \"u2\", \"chatMode\": 0, \"chatType\": 0, "
               "\"itemName\": \"Bo\", \"itemPhoto\": \"\", \"isMsgTop\": false, \"isMsgDoNotDisturb\": false})");
        ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("chatPage")) != nullptr; })) << "the chat page opened";
    }

    // Shared by pushRecord and the recall so that their sequences never collide. Each test gets a
    // new fixture object, so it starts again at 0.
    qint64 m_time = 0;
};

} // namespace

TEST_F(ChatPageTest, TextEmojiAndStickerFromTheInputLeaveAsMessageFrames)
{
    // Arranged before anything is sent, so the first message already finds a peer that
    // acknowledges.
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    addRow(0, QStringLiteral("u2"), QStringLiteral("Bo"));
    const ExpressItem sticker = storedSticker();
    // Put straight into the model before the page opens; as the only sticker added, it is looked
    // for as customerButton0.
    emit service()->getCustomerExpressModel()->signal_append(sticker);

    ASSERT_TRUE(openChatPage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0));
    typeIntoInput(QStringLiteral("hello "));
    ASSERT_TRUE(click(QStringLiteral("toolEmoji")));
    ASSERT_TRUE(click(QStringLiteral("emojiButton40")));
    // The open picker could still take the keys, so the typing goes on only once it is gone or
    // hidden.
    ASSERT_TRUE(
        waitUntil([&] { return !item(QStringLiteral("emojiBar")) || !item(QStringLiteral("emojiBar"))->isVisible(); }));
    // Typed without clicking the input again: the text arrives only if the focus went back to the
    // input, with the cursor behind the emoji.
    typeText(QStringLiteral(" world"));
    ASSERT_TRUE(click(QStringLiteral("sendButton")));
    ASSERT_TRUE(waitUntil([&] { return written(1103).size() >= 1; })) << "the text left";
    // The emoji is a picture in the input but leaves as its text code, between the two typed
    // parts: "hello ", then the code, then " world".
    EXPECT_EQ(contentOf(written(1103).front()).value("text").toString(), QStringLiteral("hello [微笑] world"));
    EXPECT_EQ(written(1103).front().value("toId").toString(), QStringLiteral("u2"));

    // The sticker: its full image is on this computer, so hovering it fetches nothing.
    ASSERT_TRUE(click(QStringLiteral("toolEmoji")));
    ASSERT_TRUE(click(QStringLiteral("emojiTab1")));
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("customerButton0")) != nullptr; }));
    QQuickItem *button = item(QStringLiteral("customerButton0"));
    // The button's centre is mapped to scene coordinates, which are the window's own, as mouseMove
    // expects them.
    QTest::mouseMove(window.get(), button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    // Leaves time for a download that hovering might start; checked at once, the empty request
    // list would prove nothing.
    QTest::qWait(300);
    EXPECT_TRUE(storage.requests().empty()) << "no download for a sticker already here";
    ASSERT_TRUE(click(QStringLiteral("customerButton0")));
    ASSERT_TRUE(click(QStringLiteral("sendButton")));
    ASSERT_TRUE(waitUntil([&] { return written(1103).size() >= 2; })) << "the sticker left";
    // The sticker travels as JSON text inside the JSON frame: "data" is a string that must be
    // parsed again, and the face is the object under the inner "data".
    const QJsonObject face = QJsonDocument::fromJson(contentOf(written(1103).at(1)).value("data").toString().toUtf8())
                                 .object()
                                 .value("data")
                                 .toObject();
    EXPECT_EQ(face.value("originalMD5").toString(), sticker.originalMD5);
    EXPECT_EQ(face.value("originalUrl").toString(), sticker.originalUrl);
    EXPECT_EQ(face.value("faceName").toString(), sticker.faceName);
    EXPECT_EQ(face.value("faceID").toInt(), sticker.faceId);
}

TEST_F(ChatPageTest, AMentionFromAMembersPopupLeavesWithTheMembersIdInTheGroup)
{
    // Group messages leave under 1104 where one-to-one messages leave under 1103, so both the
    // acknowledgement and the check below use the group's numbers.
    tivora::peers::acknowledgeMessages(pipe, 1104, 1047);
    addRow(1, QStringLiteral("g1"), QStringLiteral("Team"));
    ASSERT_TRUE(openChatPage(QStringLiteral("1_u1_g1"), QStringLiteral("g1"), 1));
    typeIntoInput(QStringLiteral("hi "));

    QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/panels/cards/UserAtPopup.qml")));
    // The parent ties the popup to the chat window; without a window it could not open. The name
    // holds two spaces in a row, which HTML would fold into one, so the input has to protect them.
    std::unique_ptr<QObject> popup(
        component.createWithInitialProperties({{"userId", QStringLiteral("u7")},
                                               {"userName", QStringLiteral("Ann Lee  Smith")},
                                               {"parent", QVariant::fromValue(window->contentItem())}}));
    ASSERT_TRUE(popup) << component.errorString().toStdString();
    QMetaObject::invokeMethod(popup.get(), "open");
    ASSERT_TRUE(click(QStringLiteral("userAtPopupArea")));
    typeIntoInput(QStringLiteral("see"));
    ASSERT_TRUE(click(QStringLiteral("sendButton")));

    ASSERT_TRUE(waitUntil([&] { return written(1104).size() >= 1; })) << "the mention left";
    const QJsonObject sent = written(1104).front();
    EXPECT_EQ(sent.value("groupId").toString(), QStringLiteral("g1"));
    // Only "hi " and "see" were typed: the mention brings its own @ and the space that follows it.
    EXPECT_EQ(contentOf(sent).value("text").toString(), QStringLiteral("hi @Ann Lee  Smith see"));
    // The text carries only the name. The member's id travels beside it in the frame, as an array
    // even for one member.
    EXPECT_EQ(sent.value("atMemberList").toArray(), QJsonArray({"u7"}));
}

TEST_F(ChatPageTest, TheMainWindowShowsAnOpenConversationWithMessagesOfSeveralKinds)
{
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    QImage thumbnail(120, 90, QImage::Format_RGB32);
    thumbnail.fill(QColor(70, 140, 220));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    thumbnail.save(&buffer, "JPG");
    // Both pictures must be in the storage before the message that names them arrives. The same
    // bytes serve as thumbnail and as larger picture.
    storage.putObject("tivora", "chat/10000/t.jpg", jpeg.toStdString(), "image/jpeg");
    storage.putObject("tivora", "chat/10000/b.jpg", jpeg.toStdString(), "image/jpeg");
    openConversationOfU2();
    // An assertion that fails inside the helper returns only from the helper; going on would use a
    // window that may be null.
    if (HasFatalFailure())
        return;

    pushRecord(QStringLiteral("k1"), 1, {{"text", QStringLiteral("看看这个 [微笑] https://example.test/page")}});
    pushRecord(QStringLiteral("k2"), 4,
               {{"fileName", "photo.jpg"},
                {"imageFormat", 1},
                {"imageArray", QJsonArray{QJsonObject{{"type", 2}, {"url", "chat/10000/b.jpg"}},
                                          QJsonObject{{"type", 3}, {"url", "chat/10000/t.jpg"}}}}});
    pushRecord(QStringLiteral("k3"), 7, {{"fileName", "report.pdf"}, {"url", "chat/10000/r.pdf"}, {"fileSize", 1536}});
    const QJsonObject card{{"userId", "u5"}, {"name", "Cy"}, {"photo", ""}};
    // The card's fields go as JSON text in "data", while the command in "ext" says what that text
    // is.
    pushRecord(QStringLiteral("k4"), 255,
               {{"ext", QJsonObject{{"command", "MergerMultiMsg,userCard"}}},
                {"text", "card"},
                {"data", QString::fromUtf8(QJsonDocument(card).toJson(QJsonDocument::Compact))}});
    const QJsonObject recalled = pushRecord(QStringLiteral("k5"), 1, {{"text", QStringLiteral("说错了")}});
    // The recall names the message by its id and quotes its body and time. Its sequence is the
    // next counter value: the six records k0 to k5 took two steps each and ended at 12, so the
    // recall gets 13.
    QJsonObject recall{
        {"msgId", "k5"},
        {"fromId", "u2"},
        {"toId", "u1"},
        {"itemType", 0},
        {"msgSequence", qint64(++m_time)},
        {"originalMsg", QJsonObject{{"msgBody", recalled.value("msgBody")}, {"msgTime", recalled.value("msgTime")}}}};
    push(1052, QJsonDocument(recall).toJson(QJsonDocument::Compact).toStdString());

    // The version check's answer ("当前已是最新版本") comes up as a window of its own; it is put away.
    activateMainWindowAlone();
    if (HasFatalFailure())
        return;
    typeIntoInput(QStringLiteral("ok, see you"));
    ASSERT_TRUE(click(QStringLiteral("sendButton")));
    // Not fatal, so the picture of the window is still taken when the reply is missing; the check
    // below keeps front() off an empty vector.
    EXPECT_TRUE(waitUntil([&] { return written(1103).size() >= 1; })) << "the reply left";
    if (!written(1103).empty()) {
        EXPECT_EQ(contentOf(written(1103).front()).value("text").toString(), QStringLiteral("ok, see you"));
    }

    // Time for the pictures to be fetched and the messages to be drawn before the window is
    // grabbed.
    QTest::qWait(2000);
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    QDir().mkpath(QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR)));
    EXPECT_TRUE(
        shot.save(QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR "/chat-window.png"))));
    // No blank screen: the window holds many colours.
    QSet<QRgb> colours;
    // Every fourth pixel in both directions, one in sixteen, is enough to tell a drawn window from
    // a blank one and keeps the loop short.
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 50) << "distinct colours in the window";
}

TEST_F(ChatPageTest, ClosingThePageKeepsTheInputAsTheDraftAndOpeningPutsItBack)
{
    addRow(0, QStringLiteral("u2"), QStringLiteral("Bo"));
    QObject *page = openChatPage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0);
    ASSERT_TRUE(page);
    typeIntoInput(QStringLiteral("see you later"));
    // Deleting the page stands for closing it. The window stays, so the page can be opened in it
    // again below.
    delete page;
    // The row is looked up at each poll and may be null. The wait is needed because the draft need
    // not be stored by the time the delete returns.
    ASSERT_TRUE(waitUntil([&] {
        const ConversationItem *row = rowOf(QStringLiteral("0_u1_u2"));
        return row && !row->draftMessage.isEmpty();
    }));
    const QJsonObject draft = rowOf(QStringLiteral("0_u1_u2"))->draftMessage;
    EXPECT_EQ(draft.value("text").toString(), QStringLiteral("see you later"));

    // Unlike the first opening, this one also hands the page the conversation model of the row
    // that holds the draft.
    const QVariantMap properties{
        {"itemKey", "0_u1_u2"},
        {"friendId", "u2"},
        {"chatMode", 0},
        {"chatType", 0},
        {"conversationModel", QVariant::fromValue<QObject *>(rowOf(QStringLiteral("0_u1_u2"))->conversationModel)}};
    QVariant made;
    QMetaObject::invokeMethod(window.get(), "open", Q_RETURN_ARG(QVariant, made), Q_ARG(QVariant, properties));
    QObject *again = made.value<QObject *>();
    ASSERT_TRUE(again);
    QObject *input = again->findChild<QObject *>(QStringLiteral("inputboxView"));
    ASSERT_TRUE(input);
    QVariant text;
    QMetaObject::invokeMethod(input, "getInputText", Q_RETURN_ARG(QVariant, text));
    // Looks for the words inside the result, as the input's text may carry markup around them.
    EXPECT_TRUE(text.toString().contains(QStringLiteral("see you later"))) << text.toString().toStdString();

    // An emptied input leaves no draft behind.
    QMetaObject::invokeMethod(input, "clear");
    delete again;
    EXPECT_TRUE(waitUntil([&] { return rowOf(QStringLiteral("0_u1_u2"))->draftMessage.isEmpty(); }));
}

TEST_F(ChatPageTest, TheScreenshotButtonClipsARegionIntoTheInput)
{
    addRow(0, QStringLiteral("u2"), QStringLiteral("Bo"));
    ASSERT_TRUE(openChatPage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0));
    // A known picture on the screen, away from the chat window: green on the right half.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Moved to the corner so that it stays clear of the right half, where the region will be
    // clipped.
    window->setPosition(0, 0);
    GreenWindow picture;
    picture.setFlags(Qt::FramelessWindowHint);
    // The width is what the left half leaves over, so an odd width is covered too: a screen of
    // 1281 pixels gives x 640 and width 641.
    picture.setGeometry(screen.width() / 2, 0, screen.width() - screen.width() / 2, screen.height());
    picture.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picture));
    QTest::qWait(200);
    ASSERT_TRUE(click(QStringLiteral("toolClip")));

    // The client's own screenshot window covers the screen.
    QQuickWindow *clip = nullptr;
    // The page does not hand out the screenshot window, so it is searched for among the top-level
    // windows: visible, not the chat window, and holding a finish button. The button need not be
    // visible yet.
    ASSERT_TRUE(waitUntil([&] {
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(w);
            if (quick && quick != window.get() && quick->isVisible() &&
                findItem(quick->contentItem(), QStringLiteral("toolFinish")))
                clip = quick;
        }
        return clip != nullptr;
    })) << "the screenshot window opens";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(clip));
    QTest::qWait(300);
    // The region starts 100 pixels inside the green half and ends 160 further right and 120
    // further down, which fixes the size expected below.
    const QPoint from(screen.width() / 2 + 100, 100);
    const QPoint to(screen.width() / 2 + 260, 220);
    QTest::mousePress(clip, Qt::LeftButton, Qt::NoModifier, from);
    // Drags in eight steps of 20 by 15 pixels; the last one lands exactly on the end point, so the
    // release adds no further movement.
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(clip, from + (to - from) * i / 8);
    QTest::mouseRelease(clip, Qt::LeftButton, Qt::NoModifier, to);
    QQuickItem *finish = nullptr;
    // The finish button is waited for again, this time until it is visible, since it may only show
    // once a region is chosen.
    ASSERT_TRUE(waitUntil([&] {
        finish = findItem(clip->contentItem(), QStringLiteral("toolFinish"));
        return finish && finish->isVisible();
    }));
    QTest::qWait(100);
    clickItem(clip, finish);

    // The clipped picture is in the input, ready to send.
    QQuickItem *input = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        input = item(QStringLiteral("txtMsg"));
        return input && input->property("text").toString().contains(QStringLiteral("image://asyncFileIconToImage/"));
    })) << "the clipped picture reaches the input";
    // The picture stands under its token; the send reads the path the token stands for.
    QString error;
    // Breaks the input's HTML into pieces. Exactly one is expected, a picture, so no stray text
    // came in with it.
    const QVector<InputBoxHtml::Piece> pieces = InputBoxHtml::walk(input->property("text").toString(), &error);
    ASSERT_EQ(pieces.size(), 1) << error.toStdString();
    ASSERT_EQ(pieces.first().kind, InputBoxHtml::Piece::Picture);
    const QString path = pieces.first().path;
    const QImage clipped(path, "JPEG");
    ASSERT_FALSE(clipped.isNull()) << path.toStdString();
    EXPECT_EQ(clipped.size(), QSize(160, 120));
    // The centre of the 160 by 120 picture. JPEG does not keep colours exactly, so green is tested
    // with bounds and not for equality.
    const QColor middle = clipped.pixelColor(80, 60);
    EXPECT_GT(middle.green(), 200);
    EXPECT_LT(middle.red(), 60);
    EXPECT_TRUE(tivora::test::saveScreenshot(window.get(), "chat-screenshot-inserted.png", 100));
}

TEST_F(ChatPageTest, TextAndAFileFromTheInputLeaveInOrderAndTurnSent)
{
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    addRow(0, QStringLiteral("u2"), QStringLiteral("Bo"));
    // The space in the name must survive in the file name that leaves with the message.
    const QString path = QString::fromStdString(dataDir.str()) + QStringLiteral("/plan v2.txt");
    {
        // The inner block closes the file, so all 2048 bytes are written out before the page is
        // given its path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'p'));
    }
    QObject *page = openChatPage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0);
    ASSERT_TRUE(page);
    typeIntoInput(QStringLiteral("the plan "));
    // Goes through the page's own function, so no file dialog is needed; the file lands behind the
    // text already typed.
    QMetaObject::invokeMethod(page, "insertFile", Q_ARG(QVariant, path));
    ASSERT_TRUE(click(QStringLiteral("sendButton")));

    // One press of the button gives two frames, the text first and the file second. The wait is
    // longer than usual because the file also has to be uploaded.
    ASSERT_TRUE(waitUntil([&] { return written(1103).size() >= 2; }, 15000)) << "the text and the file left";
    const std::vector<QJsonObject> sent = written(1103);
    // Trimmed, so the test does not settle whether the space typed before the file is sent.
    EXPECT_EQ(contentOf(sent.at(0)).value("text").toString().trimmed(), QStringLiteral("the plan"));
    EXPECT_EQ(sent.at(1).value("msgBody").toArray().first().toObject().value("msgType").toInt(), 7);
    EXPECT_EQ(contentOf(sent.at(1)).value("fileName").toString(), QStringLiteral("plan v2.txt"));
    const std::string key = contentOf(sent.at(1)).value("url").toString().toStdString();
    // The frame's url is the storage key. A missing object counts as empty, so the check fails
    // with size 0 and prints the key.
    EXPECT_EQ(storage.object("tivora", key).value_or("").size(), 2048u) << key;

    // Both turn sent in the open chat's list.
    ObjectListModel *list = service()->messageList(QStringLiteral("0_u1_u2"));
    ASSERT_TRUE(list);
    // The state changes only after the peer's acknowledgement, later than the frame, so it is
    // polled. Objects in the list that are not messages fail the cast and add 0.
    EXPECT_TRUE(waitUntil([&] {
        int sentCount = 0;
        for (QObject *object : list->objectList()) {
            auto *message = qobject_cast<MessageModel *>(object);
            sentCount += message && message->getMsgState() == MsgStateClass::SUCCESS;
        }
        return sentCount >= 2;
    })) << "both messages turn sent";
}

TEST_F(ChatPageTest, AReceivedAnimationPlaysOnlyWithinTheBoundOfWhatItDecodes)
{
    // 200 frames of 8000 x 8000 pixels in 4.6 KB: each frame alone is within the still pictures' bound, all of
    // them kept would take 51 GB. Beside it an ordinary animation of 30 frames.
    storage.putObject("tivora", "chat/10000/huge.gif", tivora::test::animatedGif(8000, 8000, 200).toStdString(),
                      "image/gif");
    storage.putObject("tivora", "chat/10000/small.gif", tivora::test::animatedGif(300, 200, 30).toStdString(),
                      "image/gif");
    openConversationOfU2();
    if (HasFatalFailure())
        return;
    // Taken after the main window is up and before an animation arrives, so the growth measured at
    // the end does not include loading the window.
    const qint64 before = tivora::test::peakResidentBytes();
    // A picture message whose format is 2, where the still photo above has 1, with a single image
    // entry and no thumbnail.
    auto gifContent = [](const char *name, const char *key) {
        return QJsonObject{
            {"fileName", name}, {"imageFormat", 2}, {"imageArray", QJsonArray{QJsonObject{{"type", 2}, {"url", key}}}}};
    };
    pushRecord(QStringLiteral("g1"), 4, gifContent("huge.gif", "chat/10000/huge.gif"));
    pushRecord(QStringLiteral("g2"), 4, gifContent("small.gif", "chat/10000/small.gif"));

    // Both are downloaded from the storage peer; the huge one is refused before anything of it is decoded and
    // shows "重新加载", the small one plays.
    auto bodyOf = [&](const QString &file) -> QQuickItem * {
        // Both messages use the same object name for their body, so they are told apart by the end
        // of the local file's path. Null means that the file is not shown yet.
        QList<QQuickItem *> bodies;
        tivora::test::findAll(window->contentItem(), QStringLiteral("gifBody"), bodies);
        for (QQuickItem *body : bodies)
            if (body->property("localFile").toString().endsWith(file))
                return body;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return bodyOf("huge.gif") && bodyOf("small.gif"); }, 10000));
    ASSERT_TRUE(waitUntil(
        [&] {
            // The frame count must match the 30 frames the file was made with, so the whole
            // animation was read and not just a first picture.
            QQuickItem *small = findItem(bodyOf("small.gif"), QStringLiteral("gifAnimation"));
            return small && small->property("playing").toBool() && small->property("frameCount").toInt() == 30;
        },
        10000))
        << "the small animation plays";
    ASSERT_TRUE(waitUntil([&] { return bodyOf("huge.gif")->property("loadFailed").toBool(); }, 10000))
        << "the huge animation is refused";
    QQuickItem *huge = bodyOf("huge.gif");
    // The file is about 4.6 KB, so more than 4000 bytes shows that the refusal follows a real
    // download and is not a failed fetch.
    EXPECT_TRUE(QFileInfo(huge->property("localFile").toString()).size() > 4000) << "it was downloaded";
    EXPECT_TRUE(findItem(huge, QStringLiteral("reloadMark"))->isVisible());
    QQuickItem *hugeAnimation = findItem(huge, QStringLiteral("gifAnimation"));
    EXPECT_TRUE(hugeAnimation->property("source").toUrl().isEmpty()) << "nothing of it reaches the player";
    EXPECT_FALSE(hugeAnimation->property("cache").toBool()) << "received animations keep no frames";

    // The small one plays on for a while: no frame of the huge one is ever decoded (one would take 256 MB).
    QTest::qWait(1500);
    EXPECT_TRUE(tivora::test::saveScreenshot(window.get(), QStringLiteral("chat-received-animations.png"), 0));
    // A peak never falls, so even a frame decoded and freed at once would show. One huge frame
    // takes 8000 x 8000 x 4 = 256 million bytes, more than the 200 MB allowed here, while the
    // small animation's frames of 300 x 200 x 4 = 240,000 bytes hardly count.
    EXPECT_LT(tivora::test::peakResidentBytes() - before, 200LL * 1024 * 1024);
}
