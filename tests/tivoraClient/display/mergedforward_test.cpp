// A merged forward in the chat page with the engine behind it: a click on its card opens the window of its
// messages, which asks the web API peer for the bundle and shows each message with its own body; the picture is
// fetched from the object-storage peer into the user's folders and drawn once it is there.

#include "engineqmlfixture.h"
#include "fansforwardanswers.h"
#include "quickitems.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using tivora::test::clickItem;
using tivora::test::findItem;
using tivora::test::waitUntil;

namespace {

// The name enters the configured file server address and every putObject call, while the GET count
// at the end of the test spells it out in its path; a change here has to be made there too.
const char kBucket[] = "tivora";

// Adds the configured peers and a chat window to the inherited fixture. The order of use is fixed:
// SetUp points the program at the peers, then a test fills the peers with objects and answers, and
// only then opens the page that asks for them.
class MergedForwardWindowTest : public tivora::test::EngineQmlFixture
{
protected:
    void SetUp() override
    {
        // The web API and the storage of the deployment are the peers; the account's folders lie in the data
        // folder, as in the program.
        shareDataFolder();
        EngineQmlFixture::SetUp();
        // A failed ASSERT in the base's SetUp leaves only that function, so without this check the
        // lines below would go on with peers that may not have started.
        if (HasFatalFailure())
            return;
        const QString serverIni = QString::fromStdString(dataDir.str()) + QStringLiteral("/server.ini");
        QFile ini(serverIni);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[Server]\napiHost=127.0.0.1:%1\nfileServerUrl=%2/%3\n")
                      .arg(web.port())
                      .arg(QString::fromStdString(storage.baseUrl()), QLatin1String(kBucket))
                      .toUtf8());
        // Closing writes out what QFile still buffers, so the file is complete before its path is
        // given out and the configuration is loaded.
        ini.close();
        qputenv("TIVORA_SERVER_CONFIG", serverIni.toUtf8());
        TivoraInfrastructure::instance()->initGlobalConfig();
        // The account is set again unchanged; what matters is that the call comes after the
        // configuration was loaded.
        Account account = TivoraInfrastructure::instance()->getCurrentAccount();
        TivoraInfrastructure::instance()->setCurrentAccount(account);
    }

    // Returns the page, or null if the window or the page could not be made, so the caller has to
    // check it. The window belongs to the fixture, and the page is created under its contentItem
    // and goes with it. The failures here are EXPECTs because ASSERT cannot be used in a function
    // that returns a value.
    QObject *openChatPage(const QString &itemKey, const QString &friendId)
    {
        QQmlComponent component(engine.get());
        component.setData(
            "import QtQuick 2.12\nimport QtQuick.Window 2.12\n"
            "Window {\n width: 700; height: 600; visible: true\n property var page: null\n"
            " function open(properties) {\n"
            "  page = Qt.createComponent(\"qrc:/pages/ChatPage.qml\").createObject(contentItem, properties)\n"
            "  page.anchors.fill = contentItem\n  return page\n }\n}\n",
            QUrl(QStringLiteral("qrc:/test/MergedForwardChat.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        if (!window)
            return nullptr;
        // A function written in QML takes and returns its untyped values as QVariant, so both
        // macros must name that type or the call finds no match. If the page cannot be created,
        // the QML function stops at the anchors line, the variant stays empty and the cast below
        // gives null.
        QVariant page;
        const QVariantMap properties{{"itemKey", itemKey},
                                     {"friendId", friendId},
                                     {"chatMode", 0},
                                     {"chatType", 0},
                                     {"itemName", QStringLiteral("u2")}};
        QMetaObject::invokeMethod(window.get(), "open", Q_RETURN_ARG(QVariant, page), Q_ARG(QVariant, properties));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return page.value<QObject *>();
    }

    // PNG keeps colours exactly, which lets the test compare the drawn pixel with pure red without
    // a tolerance.
    static QByteArray pictureBytes(const QColor &colour, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // The forward window is a top-level window of its own, not an item in the chat window's tree,
    // so it is looked for among all windows by its object name, letter for letter. Null means that
    // it is not visible yet, which makes the function fit for polling.
    static QQuickWindow *forwardWindow()
    {
        for (QWindow *shown : QGuiApplication::topLevelWindows())
            if (shown->objectName() == QLatin1String("forwarHistoryMsgWindow") && shown->isVisible())
                return qobject_cast<QQuickWindow *>(shown);
        return nullptr;
    }
};

} // namespace

TEST_F(MergedForwardWindowTest, TheCardOpensTheBundleWithItsPictureFetchedFromTheStorage)
{
    // The objects are stored without the leading 10000/ that the message's addresses carry. Both
    // pictures are the same red, so the colour alone cannot tell which one is shown; the path and
    // the GET count below do that.
    storage.putObject(kBucket, "Chat/red.png", pictureBytes(Qt::red, 160, 120).toStdString());
    storage.putObject(kBucket, "Chat/red_small.png", pictureBytes(Qt::red, 80, 60).toStdString());
    Json::Value text(Json::objectValue);
    // One text holds markup, an emoji code and an address, one for each conversion checked further
    // down.
    text["text"] = "see the picture <b>below</b> [微笑] https://example.test/page";
    Json::Value image(Json::objectValue);
    image["text"] = "";
    image["fileName"] = "red.png";
    // Type 3 goes with the small picture, and that is the one the window is expected to show.
    for (const auto &[type, url] :
         {std::pair<int, const char *>{1, "10000/Chat/red.png"}, {3, "10000/Chat/red_small.png"}}) {
        Json::Value entry(Json::objectValue);
        entry["type"] = type;
        entry["url"] = url;
        image["imageArray"].append(entry);
    }
    // No object is stored for notes.pdf, because the test looks only at the name shown.
    Json::Value file(Json::objectValue);
    file["text"] = "";
    file["fileName"] = "notes.pdf";
    file["fileSize"] = 2048;
    file["url"] = "10000/Chat/notes.pdf";
    Json::Value items(Json::arrayValue);
    items.append(tivora::peers::transmitItem("t1", "u1", "u2", 1700000000000, 0, 1, text));
    items.append(tivora::peers::transmitItem("i1", "u1", "u2", 1700000001000, 0, 4, image));
    items.append(tivora::peers::transmitItem("f1", "u1", "u2", 1700000002000, 0, 7, file));
    // The answer has to be in place before the click, since the window asks for the bundle as soon
    // as it opens.
    web.setAnswer(tivora::peers::kTransmitMsgPath, tivora::peers::transmitAnswer(items));

    // The conversation exists before its page opens, as when the user opens it from the list.
    pushMessage("k0", "u2", QDateTime::currentMSecsSinceEpoch() - 60000);
    // The row appears only once the pushed message has been processed, so it is awaited before the
    // conversation is initialised and its page opened.
    ASSERT_TRUE(waitUntil([] { return rowOf(QStringLiteral("0_u1_u2")) != nullptr; }));
    service()->initItemKey(0, 0, QStringLiteral("u2")); // what the container does when it opens a conversation
    ASSERT_NE(openChatPage(QStringLiteral("0_u1_u2"), QStringLiteral("u2")), nullptr);
    // The id 42 is what links the card to its bundle: it must come back as transmitId in the
    // request checked below.
    const QJsonObject data{{"multiMsgId", 42}, {"multiMsgType", 0}, {"title", "Me的聊天记录"}, {"content", "Me: see"}};
    const QJsonObject body{
        {"msgId", "mf1"},
        {"fromId", "u2"},
        {"toId", "u1"},
        {"msgTime", QDateTime::currentMSecsSinceEpoch()},
        {"msgRandom", 1234},
        {"msgSequence", 2},
        {"msgBody",
         QJsonArray{QJsonObject{
             {"msgContent",
              QJsonObject{{"ext", QJsonObject{{"command", "MergerMultiMsg"}}}, {"text", "[聊天记录]"}, {"data", data}}},
             {"msgType", 255}}}}};
    push(1103, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());

    QQuickItem *card = nullptr;
    // An item can exist before it is laid out, and a click needs one with a size; hence the wait
    // for a height as well as for visibility.
    ASSERT_TRUE(waitUntil([&] {
        card = findItem(window->contentItem(), QStringLiteral("mergerMultiMsg"));
        return card && card->isVisible() && card->height() > 0;
    }));
    QQuickItem *face = findItem(card, QStringLiteral("messageCard"));
    ASSERT_NE(face, nullptr);
    QTest::qWait(200);
    clickItem(window.get(), face);

    QQuickWindow *forward = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (forward = forwardWindow()) != nullptr; })) << "the window opens";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(forward));
    EXPECT_EQ(forward->title(), "聊天记录");
    // The first request on this path decides: if its body differs, later ones are not looked at
    // and the wait fails. The body is compared as text, so even a space in the JSON would count as
    // a difference.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto &request : web.requests())
            if (request.path == tivora::peers::kTransmitMsgPath)
                return request.body == R"({"transmitId":42})";
        return false;
    })) << "a one-to-one card asks for the one-to-one bundle";

    // Each message has its own body: the text as plain text, the picture, the file with its name.
    QQuickItem *picture = nullptr;
    // Only the picture is awaited; the file name and the sender lines come from the same answer
    // and are looked up directly after it.
    ASSERT_TRUE(waitUntil(
        [&] { return (picture = findItem(forward->contentItem(), QStringLiteral("mergeImagePicture"))) != nullptr; }));
    ASSERT_NE(findItem(forward->contentItem(), QStringLiteral("mergeFileName")), nullptr);
    EXPECT_EQ(findItem(forward->contentItem(), QStringLiteral("mergeFileName"))->property("text").toString(),
              "notes.pdf");
    QList<QQuickItem *> senders;
    tivora::test::findAll(forward->contentItem(), QStringLiteral("mergeSenderLine"), senders);
    // One line for each of the three items; the first belongs to t1, sent by u1, the user's own
    // account.
    ASSERT_EQ(senders.size(), 3);
    EXPECT_TRUE(senders.at(0)->property("text").toString().startsWith("Me  ")) << "own messages carry own name";
    // The text is converted: markup from the message shown as text, the emoji as a picture, the address a link.
    auto *converted = findItem(forward->contentItem(), QStringLiteral("mergeText"));
    ASSERT_NE(converted, nullptr);
    const QString markup = converted->property("text").toString();
    // The message's own tags must arrive escaped. It contains no img tag or href itself, so the
    // two checks after this can only be met by the conversion.
    EXPECT_TRUE(markup.contains("&lt;b&gt;below")) << markup.toStdString();
    EXPECT_TRUE(markup.contains("<img")) << markup.toStdString();
    EXPECT_TRUE(markup.contains("href=")) << markup.toStdString();

    // The thumbnail arrives from the storage and is drawn: the picture's middle is red.
    const QUrl thumbnail = picture->property("source").toUrl();
    // In an image address the host is the provider's name, which QUrl gives in lower case, and the
    // path is here the absolute path of the local file.
    ASSERT_EQ(thumbnail.scheme(), "image");
    ASSERT_EQ(thumbnail.host(), "syncmessageimage") << "a file of the user's folders";
    const QString path = thumbnail.path();
    EXPECT_TRUE(path.endsWith("/Chat/red_small.png")) << path.toStdString();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path); })) << path.toStdString();
    // Having the file on disk does not mean that it is on the screen, so this polls the window's
    // pixels. The middle is taken from the painted width, as the picture may be narrower than its
    // item. Scene positions are in logical units and the grab is in device pixels: at a ratio of
    // 2, the point (40, 30) is read at (80, 60). Status 1 is Image.Ready, and valid() keeps the
    // read inside the grab.
    const auto pictureIsRed = [&] {
        const QImage shot = forward->grabWindow();
        const QPointF middle =
            picture->mapToScene(QPointF(picture->property("paintedWidth").toReal() / 2, picture->height() / 2));
        const QPoint at = (middle * forward->devicePixelRatio()).toPoint();
        return picture->property("status").toInt() == 1 && shot.valid(at) && QColor(shot.pixel(at)) == QColor(Qt::red);
    };
    EXPECT_TRUE(waitUntil(pictureIsRed, 10000)) << "the downloaded picture is drawn";
    // Each comparison adds 0 or 1. A count of two would mean that the thumbnail was fetched again
    // although it was already in the user's folders.
    std::size_t thumbnailGets = 0;
    for (const auto &request : storage.requests())
        thumbnailGets += request.method == "GET" && request.path == "/tivora/Chat/red_small.png";
    EXPECT_EQ(thumbnailGets, 1u) << "fetched once from the storage";
    EXPECT_TRUE(tivora::test::saveScreenshot(forward, QStringLiteral("merged-forward-window.png")));
    // It is not owned by the fixture's window, and left visible it could be found by a later
    // forwardWindow().
    forward->close();
}
