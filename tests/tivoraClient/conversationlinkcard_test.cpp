// Link cards: the address test, the page analysis against pages the web API peer serves, and the card or text
// the engine sends for it.

#include "client_engine_fixture.h"
#include "clienttest_support.h"
#include "conversationservice/conversationtimings.h"
#include "conversationservice/linkpage.h"
#include "engine_store_support.h"
#include "model/messagemodel.h"
#include "models/objectlistmodel.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>

#include <atomic>

using tivora::peers::WebAnswer;
using tivora::test::ClientEngineFixture;
using tivora::test::requestsTo;
using tivora::test::waitUntil;

TEST(LinkAddressTest, OnlyWholeLowerCaseAddressesWithAListedTopLevelNamePass)
{
    ConversationService *service = ConversationService::instance();
    // Each failing row breaks one rule: upper case, a top level name that is not listed, a leading
    // space, and words before the address. A numeric host with a port passes without any top level
    // name.
    const struct
    {
        const char *text;
        bool url;
    } rows[] = {
        {"www.example.com", true},        {"https://www.example.com/path/to?q=1&x=y", true},
        {"192.168.1.10:8080/path", true}, {"http://news.site.cn/a-b.c/d_e?f=g#top", true},
        {"WWW.EXAMPLE.COM", false},       {"www.example.zz", false},
        {" www.example.com", false},      {"see www.example.com", false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(service->checkIsUrl(QString::fromUtf8(row.text)), row.url) << row.text;
}

namespace {

// The picture address as the page analysis took it with the expression itself: the last captured text holding
// "http", from there on.
QString byExpression(const QString &text, int *at)
{
    // The dot before each extension is not escaped and matches any character, so "<img ajpg" is a
    // match too. The dots do not cross a line feed, and the greedy middle part runs to the last
    // fitting extension. At one starting place the jpg branch is tried before the png branch.
    static const QRegularExpression image(QStringLiteral("((<img\\b)+(..*.jpg))|((<img\\b)+(..*.png))"));
    const QRegularExpressionMatch match = image.match(text);
    *at = match.hasMatch() ? match.capturedStart() : -1;
    QString path;
    for (const QString &captured : match.capturedTexts()) {
        const int from = captured.indexOf(QLatin1String("http"));
        if (from >= 0)
            path = captured.mid(from);
    }
    return path;
}

} // namespace

// The linear search finds what the expression finds: written cases, and texts made at random of the pieces that
// matter (tags, words, extensions, line breaks, a surrogate pair).
TEST(LinkPageTest, ThePictureAddressIsWhatTheExpressionFinds)
{
    const char *written[] = {
        "<img src=\"http://a.cn/p.jpg\">",
        "<p><img src=\"http://a.cn/p.png\"> and <img src=\"http://b.cn/q.jpg\">",
        "<img<img<img http://x/y.jpg",
        "<imgx http://x/y.jpg <img http://z/w.png",
        "<img http://x/y.jpg\n<img http://z/w.png",
        "<img\nhttp://x/y.jpg <img a.jpg http://late.png",
        "<img ajpg",
        "<img a.jpg",
        "<img http://a.jpg.jpg.png.jpg tail",
        "<img http://a.png then http://b.jpg",
        "<img .jpg",
        "<img src=p.jpg http://after.cn",
        "",
    };
    for (const char *text : written) {
        // The position is compared as well as the path, since an empty path alone cannot tell a
        // match without an address from no match, which gives -1.
        int at = 0;
        int expected = 0;
        const QString page = QString::fromUtf8(text);
        EXPECT_EQ(LinkPage::imageAddress(page, &at), byExpression(page, &expected)) << text;
        EXPECT_EQ(at, expected) << text;
    }

    // "x" and "_" right after a tag remove the word boundary the expression asks for, as "<imgx"
    // does in one piece. The extensions come with and without their dot because the expression
    // accepts any character in its place.
    const QStringList pieces = {QStringLiteral("<img"), QStringLiteral(" "),    QStringLiteral("x"),
                                QStringLiteral("_"),    QStringLiteral("http"), QStringLiteral("://h/"),
                                QStringLiteral(".jpg"), QStringLiteral("jpg"),  QStringLiteral(".png"),
                                QStringLiteral("png"),  QStringLiteral("\n"),   QStringLiteral("\r"),
                                QStringLiteral("é"),    QStringLiteral("😀"),    QStringLiteral("<imgx")};
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    QRandomGenerator random(20240501);
    for (int round = 0; round < 20000; ++round) {
        QString page;
        // bounded(12) gives 0 to 11, so a text has 1 to 12 pieces and is never empty; the empty
        // text is among the written cases.
        const int length = 1 + int(random.bounded(12));
        for (int i = 0; i < length; ++i)
            page += pieces.at(int(random.bounded(pieces.size())));
        int at = 0;
        int expected = 0;
        // A mismatch ends the test at once and prints the text that caused it.
        ASSERT_EQ(LinkPage::imageAddress(page, &at), byExpression(page, &expected)) << page.toStdString();
        ASSERT_EQ(at, expected) << page.toStdString();
    }
}

// Pages made to make a backtracking search slow, at the page cap: each is read at once, and what it holds is found.
TEST(LinkPageTest, PagesOfAMebibyteMadeAgainstTheSearchAreReadInLinearTime)
{
    const int cap = int(ConversationService::kLinkPageCap);
    // Repeats a piece while it still fits together with the tail, so the result never exceeds the
    // cap and falls short of it by less than one piece. With a cap of 12, a five-byte piece and no
    // tail, it gives two pieces, 10 bytes.
    const auto repeated = [cap](const QByteArray &piece, const QByteArray &tail = QByteArray()) {
        QByteArray page;
        page.reserve(cap);
        while (page.size() + piece.size() + tail.size() <= cap)
            page += piece;
        return page + tail;
    };
    // Each page offers many places where a match could begin but not end: tags with no extension
    // after them, or a title or description that is opened and never closed. Only the page with
    // the tail holds a picture, after a long run of tags on the same line.
    const struct
    {
        const char *name;
        QByteArray page;
        QString imgPath;
    } pages[] = {
        {"tags without a picture name", repeated("<img "), QString()},
        {"tags with addresses and no extension", repeated("<img http://a.cn/p "), QString()},
        {"one line of tags, the picture at its end", repeated("<img ", " http://a.cn/p.png"),
         QStringLiteral("http://a.cn/p.png")},
        {"a line per tag", repeated("<img http\n"), QString()},
        {"an unclosed description", "<meta name=\"description\" content=\"" + repeated("\"/"), QString()},
        {"an unclosed title", "<title>" + repeated("</titl"), QString()},
    };
    for (const auto &page : pages) {
        // The pages are already built when the clock starts, so only the analysis is timed.
        QElapsedTimer clock;
        clock.start();
        const LinkPage::Found found = LinkPage::analyse(page.page, true);
        // Linear: milliseconds, even on a slow machine; the backtracking search took minutes to hours.
        EXPECT_LT(clock.elapsed(), 5000) << page.name;
        // Shows that the bulk of the page was really taken in, so the time limit cannot be met by
        // dropping the text early.
        EXPECT_GT(found.textSize, cap / 2) << page.name;
        EXPECT_EQ(found.imgPath, page.imgPath) << page.name;
        // This holds for the page that opens a title as well, because "</titl" never completes the
        // closing tag.
        EXPECT_FALSE(found.hasTitle) << page.name;
    }
}

namespace {

// Runs one typed address through the engine: analyse() builds the local message and starts the
// analysis, and the tests then wait for the record the engine writes under 1103. All of it happens
// in the conversation "0_u1_u2".
class LinkCardTest : public ClientEngineFixture
{
protected:
    void SetUp() override
    {
        // The base class comes first because the pipe and the service used below are its own.
        ClientEngineFixture::SetUp();
        tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
        service()->setCurrentConversationKey(QStringLiteral("0_u1_u2"));
    }

    void TearDown() override
    {
        // The timings object is shared by all tests in the process, so a limit lowered by one test
        // would also hold for the next. The value is put back whether or not the test passed.
        ConversationTimings::instance().linkAnalysisTimeoutMs = 5000;
        ClientEngineFixture::TearDown();
    }

    QString pageUrl(const std::string &path) const { return QString::fromStdString(web.baseUrl() + path); }

    // The local message of a typed address, analysed; returns its local id.
    QString analyse(const QString &url)
    {
        QString json;
        MessageModel *model =
            service()->buildPrefixLinkCard(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0, url, {}, json);
        EXPECT_NE(model, nullptr);
        // Status 1 marks a message whose link is still being analysed. The tests later expect 2
        // for a card and 0 for a message that fell back to text.
        EXPECT_EQ(model->getLinkStatus(), 1);
        // The id is copied before the model is handed over, so nothing here reads the model after
        // the analysis has started.
        const QString localId = model->getLocalMsgId();
        service()->analyzeAndSendLink(url, model);
        return localId;
    }

    // The one text or card the engine wrote, once written and the analysis is over.
    QJsonObject sentRecord()
    {
        // Waits for exactly one record, so this helper suits only a test that sends a single
        // message. Tests that send several compare with a count taken before.
        EXPECT_TRUE(waitUntil([&] { return written(1103).size() == 1 && service()->pendingLinkAnalyses() == 0; }));
        // If the wait ran out, an empty object is returned instead of reading the front of an
        // empty list, and the caller's comparisons then fail.
        return written(1103).empty() ? QJsonObject() : written(1103).front();
    }

    // Reads only the first body element. A missing level gives an empty object, so a wrong record
    // fails the comparison and does not stop the program.
    static QJsonObject contentOf(const QJsonObject &record)
    {
        return record.value("msgBody").toArray().at(0).toObject().value("msgContent").toObject();
    }

    // Searches by local id, which analyse() knows before anything has been sent. It returns null
    // both without a list and without a match, so it can be polled while waiting.
    MessageModel *listedByLocalId(const QString &localId) const
    {
        ObjectListModel *list = service()->messageList(QStringLiteral("0_u1_u2"));
        if (!list)
            return nullptr;
        for (QObject *object : list->objectList())
            if (auto *m = qobject_cast<MessageModel *>(object); m && m->getLocalMsgId() == localId)
                return m;
        return nullptr;
    }

    // Whether the engine still stores a message of the conversation under msgId.
    bool engineStores(const QString &msgId) { return tivora::test::storedPage(engine, "0_u1_u2").contains(msgId); }
};

} // namespace

TEST_F(LinkCardTest, APageWithATitleBecomesACardShownThroughTheLinkMessagePath)
{
    web.setAnswer("/page", WebAnswer::raw(200,
                                          "<html><head><title>Hello page</title>"
                                          "<meta name=\"description\" content=\"About it\"/></head><body/></html>",
                                          "text/html"));
    // Both spies are set up before the analysis begins, since a spy records only what is emitted
    // after its creation.
    QSignalSpy linked(service(), &ConversationService::signal_addLinkMessage);
    QSignalSpy shown(service(), &ConversationService::signalUIAddLinkMessage);
    const QString localId = analyse(pageUrl("/page"));
    const QJsonObject record = sentRecord();
    // A card is written with message type 255; the fallback tests below expect type 1 for a plain
    // text.
    EXPECT_EQ(record.value("msgBody").toArray().at(0).toObject().value("msgType").toInt(), 255);
    const QJsonObject content = contentOf(record);
    EXPECT_EQ(content.value("ext").toObject().value("command").toString(), QStringLiteral("webLinkCard"));
    EXPECT_EQ(content.value("text").toString(), QStringLiteral("[链接卡片]"));
    EXPECT_EQ(content.value("data").toObject().value("title").toString(), QStringLiteral("Hello page"));
    EXPECT_EQ(content.value("data").toObject().value("content").toString(), QStringLiteral("About it"));
    EXPECT_EQ(content.value("data").toObject().value("url").toString(), pageUrl("/page"));
    // sentRecord() waits only for the written record and the end of the analysis, so the two
    // signals for the list and the page need their own wait before the list is searched.
    ASSERT_TRUE(waitUntil([&] { return linked.count() == 1 && shown.count() == 1; }));
    MessageModel *card = listedByLocalId(localId);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->getMsgType(), MsgTypeClass::LinkCard);
    EXPECT_EQ(card->getLinkStatus(), 2);
    // The listed message has to carry the id of the written record, while its local id is still
    // the one given at the start.
    EXPECT_EQ(card->getMsgId(), record.value("msgId").toString());
    EXPECT_EQ(shown.at(0).at(0).toJsonObject().value("localMsgId").toString(), localId);
}

TEST_F(LinkCardTest, APageWithOnlyAnImageMakesACardOnceTheImageIsSaved)
{
    // A real picture with unequal sides, so the saved file can be decoded and its size compared: 8
    // by 6.
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    web.setAnswer("/pic.png", WebAnswer::raw(200, png.toStdString(), "image/png"));
    // The page has no title or description, so the picture alone has to be enough for a card.
    const std::string page = "<html><body><p>text</p><img src=\"" + web.baseUrl() + "/pic.png\"></body></html>";
    web.setAnswer("/imgpage", WebAnswer::raw(200, page, "text/html"));
    const QString localId = analyse(pageUrl("/imgpage"));
    const QJsonObject record = sentRecord();
    // Exactly one request: the picture is fetched for the card and not a second time.
    EXPECT_EQ(requestsTo(web, "/pic.png"), 1u);
    EXPECT_EQ(contentOf(record).value("data").toObject().value("imgUrl").toString(), pageUrl("/pic.png"));
    // The folder name is the hexadecimal MD5 of the conversation id, and the file in it is named
    // after the message's local id.
    const QString folder = TivoraInfrastructure::instance()->getCurrentAccount().tempDir + QStringLiteral("/LinkImg/") +
                           QCryptographicHash::hash("0_u1_u2", QCryptographicHash::Md5).toHex();
    // The file is read without a further wait, so it must be complete by the time the card is
    // written and no analysis is pending.
    const QImage saved(folder + QLatin1Char('/') + localId + QStringLiteral(".png"));
    EXPECT_EQ(saved.size(), QSize(8, 6));
}

TEST_F(LinkCardTest, AnEmptyPageAnErrorAndALatePageSendTheTextInsteadAndLeaveNothingBehind)
{
    // The limit of 400 ms lies well below the 2000 ms by which "/late" is held back, so that page
    // ends by timeout. With the usual 5000 ms it would arrive in time.
    ConversationTimings::instance().linkAnalysisTimeoutMs = 400;
    web.setAnswer("/empty", WebAnswer::raw(200, "   \n  ", "text/html"));
    // The error page does have a title, so it is the status 500 that leads to the text and not a
    // lack of content.
    web.setAnswer("/error", WebAnswer::raw(500, "<html><title>Server error</title></html>", "text/html"));
    web.setAnswer(
        "/late",
        WebAnswer::raw(200, "<html><title>Late</title></html>", "text/html").late(std::chrono::milliseconds(2000)));
    const char *paths[] = {"/empty", "/error", "/late"};
    for (const char *path : paths) {
        // The records pile up over the three pages, so each round waits for one more than it
        // found.
        const std::size_t before = written(1103).size();
        const QString localId = analyse(pageUrl(path));
        ASSERT_TRUE(waitUntil([&] {
            return written(1103).size() == before + 1 && service()->pendingLinkAnalyses() == 0;
        })) << path;
        const QJsonObject record = written(1103).back();
        EXPECT_EQ(record.value("msgBody").toArray().at(0).toObject().value("msgType").toInt(), 1) << path;
        EXPECT_EQ(contentOf(record).value("text").toString(), pageUrl(path)) << path;
        // The text goes out under its local id and stays in the engine's store.
        EXPECT_EQ(record.value("msgId").toString(), localId) << path;
        ASSERT_TRUE(waitUntil([&] { return listedByLocalId(localId) != nullptr; })) << path;
        // Status 0 shows that the message is no longer treated as a link under analysis.
        EXPECT_EQ(listedByLocalId(localId)->getLinkStatus(), 0);
        EXPECT_TRUE(engineStores(localId)) << path;
    }
}

TEST_F(LinkCardTest, OtherSchemesAreNeverFetchedAndAPageIsReadOnlyUpToTheCap)
{
    for (const QString &address : {QStringLiteral("ftp://127.0.0.1/x.html"), QStringLiteral("file:///etc/hostname")}) {
        const std::size_t before = written(1103).size();
        analyse(address);
        // Read straight after the call and without waiting, so these addresses must be turned down
        // before any request is counted.
        EXPECT_EQ(service()->pendingLinkAnalyses(), 0) << "no request started";
        ASSERT_TRUE(waitUntil([&] { return written(1103).size() == before + 1; })) << qPrintable(address);
        EXPECT_EQ(contentOf(written(1103).back()).value("text").toString(), address);
    }

    // The opening tags take 12 bytes and the filler alone is as long as the cap, so the title
    // begins behind the last byte that may be read. If the whole page were read, the title would
    // be found and a card sent.
    std::string big = "<html><body>";
    big.append(static_cast<std::size_t>(ConversationService::kLinkPageCap), 'x');
    big.append("<title>Past the cap</title></body></html>");
    web.setAnswer("/big", WebAnswer::raw(200, big, "text/html"));
    const std::size_t before = written(1103).size();
    analyse(pageUrl("/big"));
    ASSERT_TRUE(waitUntil([&] { return written(1103).size() == before + 1 && service()->pendingLinkAnalyses() == 0; }));
    const QJsonObject record = written(1103).back();
    EXPECT_EQ(record.value("msgBody").toArray().at(0).toObject().value("msgType").toInt(), 1) << "no title found";
}
