// Composing and sending: what Qt's rich-text editor keeps of the input box's conventions, the walk of its HTML,
// and texts and user cards sent through the real engine to the pipeline peer, with their completions, the
// engine's refusals and the send queue.

#include "clienttest_support.h"
#include "conversationsend_fixture.h"
#include "conversationservice/conversationsend.h"
#include "conversationservice/conversationtimings.h"
#include "conversationservice/inputboxhtml.h"
#include "conversationservice/mediapath.h"
#include "conversationservice/sndmsgtask.h"
#include "engine_store_support.h"
#include "model/messagemodel.h"
#include "models/customerexpressmodel.h"
#include "models/objectlistmodel.h"
#include "tempdir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QThread>

#include <ctime>

using InputBoxHtml::Piece;
using tivora::test::ClientEngineFixture;
using tivora::test::waitUntil;

namespace {

// Every text field that could break on the way holds characters special to markup, addresses or
// paths: quotes, "&", "#", "?", "%", spaces and Chinese text. The value of top does not fit in 32
// bits, so a narrowing conversion would show.
ExpressItem sampleSticker()
{
    ExpressItem item;
    item.faceId = 42;
    item.faceName = QStringLiteral("笑 & \"cry\"?#%");
    item.originalUrl = QStringLiteral("https://oss.example/face/a b.gif?x=1&y=2");
    item.thumbUrl = QStringLiteral("https://oss.example/face/a_thumb.png");
    item.thumbMD5 = QStringLiteral("t0d5");
    item.originalMD5 = QStringLiteral("o0d5");
    item.localThumbUrl = QStringLiteral("/home/u/face dir/t#1.png");
    item.localOriginalUrl = QStringLiteral("/home/u/face dir/表情 100%.gif");
    item.width = 120;
    item.height = 80;
    item.top = 1700000000123LL;
    item.delFlag = 1;
    item.type = 2;
    return item;
}

// Compares field by field so that a failure names the field. A field added to ExpressItem has to
// be added here and to sampleSticker, or its loss on the way through the HTML goes unnoticed.
void expectSameSticker(const ExpressItem &a, const ExpressItem &b)
{
    EXPECT_EQ(a.faceId, b.faceId);
    EXPECT_EQ(a.faceName, b.faceName);
    EXPECT_EQ(a.originalUrl, b.originalUrl);
    EXPECT_EQ(a.thumbUrl, b.thumbUrl);
    EXPECT_EQ(a.thumbMD5, b.thumbMD5);
    EXPECT_EQ(a.originalMD5, b.originalMD5);
    EXPECT_EQ(a.localThumbUrl, b.localThumbUrl);
    EXPECT_EQ(a.localOriginalUrl, b.localOriginalUrl);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.delFlag, b.delFlag);
    EXPECT_EQ(a.type, b.type);
}

// The editor's own export of what was inserted, as the chat page hands it over.
QString editorHtml(const std::function<void(QTextCursor &)> &fill)
{
    // Document and cursor end with this call, so the callback must finish its inserting before it
    // returns and must not keep the cursor.
    QTextDocument document;
    QTextCursor cursor(&document);
    fill(cursor);
    return document.toHtml();
}

// The image's name is what the export writes as its src. The width is a property the HTML export
// knows; the user property is not.
void insertImage(QTextCursor &cursor, const QString &src)
{
    QTextImageFormat image;
    image.setName(src);
    image.setWidth(20);
    // A custom property with a recognizable text. The test looks for that text in the exported
    // HTML and expects it to be gone, which is why data has to travel in the source.
    image.setProperty(QTextFormat::UserProperty + 1, QStringLiteral("dropped by the export"));
    cursor.insertImage(image);
}

// Turns the pieces into one line that a table can hold, such as "text[a|] file[/nowhere/f.txt]
// text[b|]". Mentions follow the bar, a sticker is shown by its original MD5 only, and no pieces
// give an empty string.
QString describe(const QVector<Piece> &pieces)
{
    QStringList parts;
    for (const Piece &piece : pieces) {
        switch (piece.kind) {
        case Piece::Text:
            // Both values go in with a single arg call, so typed text that contains "%2" is not
            // mistaken for the place of the mentions.
            parts << QStringLiteral("text[%1|%2]").arg(piece.text, piece.mentions.join(QLatin1Char(',')));
            break;
        case Piece::File:
            parts << QStringLiteral("file[%1]").arg(piece.path);
            break;
        case Piece::Picture:
            parts << QStringLiteral("picture[%1]").arg(piece.path);
            break;
        case Piece::Sticker:
            parts << QStringLiteral("sticker[%1]").arg(piece.sticker.originalMD5);
            break;
        }
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// The editor keeps an image's source verbatim and drops attributes of its own; the sticker's fields and the token
// of every file therefore travel inside the source, and the walk gives each file's path back exactly.
TEST(InputBoxHtmlTest, TheEditorsExportKeepsSourcesVerbatimAndTheWalkReadsPathsAndStickersBack)
{
    tivora::test::TempDir dir;
    // Each name holds something that HTML or URL handling tends to change: a double space, a
    // fragment mark, a percent escape, a query mark and letters outside ASCII.
    const QStringList names = {QStringLiteral("two  spaces.txt"), QStringLiteral("hash#mark.txt"),
                               QStringLiteral("per%20cent%.txt"), QStringLiteral("what?.txt"),
                               QStringLiteral("文件 ü.txt")};
    QStringList paths;
    for (const QString &name : names) {
        const QString path = QString::fromStdString(dir.str()) + QLatin1Char('/') + name;
        // Real files are created under these names. Each is closed when its QFile goes out of
        // scope at the end of the pass.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plain text\n");
        paths << path;
    }
    const ExpressItem sticker = sampleSticker();
    // The sources are made once, before the export, because the same strings are searched for in
    // the HTML afterwards.
    QStringList sources;
    for (const QString &path : paths)
        sources << InputBoxHtml::fileSource(path);

    // The order of insertion is the order expected of the walk: text with a mention and a bold
    // word, the five files, the sticker, and a closing text.
    const QString html = editorHtml([&](QTextCursor &cursor) {
        cursor.insertText(QStringLiteral("a") + QChar(0xA0) + QStringLiteral("b "));
        // A mention is an image whose source holds the shown name and the user id with "_@_@_"
        // between them.
        insertImage(cursor, InputBoxHtml::kMentionPrefix + QStringLiteral("Ann Lee_@_@_u7"));
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.insertText(QStringLiteral("bold"), bold);
        // The format is reset so that the bold of the previous word does not carry over to what is
        // inserted next.
        cursor.setCharFormat(QTextCharFormat());
        for (const QString &source : sources)
            insertImage(cursor, source);
        insertImage(cursor, InputBoxHtml::stickerSource(sticker));
        cursor.insertText(QStringLiteral("end"));
    });
    // What the export keeps and drops.
    EXPECT_TRUE(html.contains(QStringLiteral("src=\"") + sources.at(2) + QLatin1Char('"'))) << qPrintable(html);
    // Index 2 is the name with "%20" in it. Its source is found in the export while its path is
    // not, so the path is recovered through the token.
    EXPECT_FALSE(html.contains(paths.at(2))) << "a file stands under its token: " << qPrintable(html);
    EXPECT_FALSE(html.contains(QLatin1String("dropped by the export")));
    EXPECT_FALSE(html.contains(QLatin1String("&nbsp;"))) << "the editor writes a non-breaking space as itself";
    EXPECT_TRUE(html.contains(QLatin1String("font-weight:600"))) << "bold is a styled span";

    QString error;
    const QVector<Piece> pieces = InputBoxHtml::walk(html, &error);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    // Five files plus three other pieces: the leading text, the sticker and the last text. Bold
    // text and the mention do not split the leading text.
    ASSERT_EQ(pieces.size(), paths.size() + 3) << qPrintable(describe(pieces));
    EXPECT_EQ(pieces.at(0).kind, Piece::Text);
    // The mention becomes "@Ann Lee" followed by a space that was never typed, which separates it
    // from "bold". The non-breaking space from the editor is kept as it is.
    EXPECT_EQ(pieces.at(0).text, QStringLiteral("a") + QChar(0xA0) + QStringLiteral("b @Ann Lee bold"));
    EXPECT_EQ(pieces.at(0).mentions, QStringList{QStringLiteral("u7")});
    // Piece 0 is the text, so file i stands at 1 + i and the sticker directly after the last file,
    // at index 6.
    for (int i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(pieces.at(1 + i).kind, Piece::File) << qPrintable(paths.at(i));
        EXPECT_EQ(pieces.at(1 + i).path, paths.at(i));
    }
    ASSERT_EQ(pieces.at(1 + paths.size()).kind, Piece::Sticker);
    expectSameSticker(pieces.at(1 + paths.size()).sticker, sticker);
    EXPECT_EQ(pieces.last().text, QStringLiteral("end"));
}

// Hand-written input-box HTML and the pieces the walk makes of it, in order.
TEST(InputBoxHtmlTest, TheWalkSplitsAnInputInDocumentOrderAndKeepsWhatWasTyped)
{
    // This sticker carries its fields as attributes of the tag rather than inside the source. Only
    // originalMD5 appears in the expected text, as describe prints nothing else of a sticker.
    const QString sticker = QStringLiteral("<img src=\"image://asyncFileIconToImage/isface/\" faceId=\"7\" "
                                           "originalMD5=\"om\" top=\"12345678901\"/>");
    // The program's own file and picture, under their tokens.
    const QString file = InputBoxHtml::fileSource(QStringLiteral("/nowhere/f.txt"));
    const QString picture = InputBoxHtml::pictureSource(QStringLiteral("/p/i.png"));
    // Expected values use describe's notation. A paragraph's end and a break both become a line
    // feed between texts, but nothing is left over before or after a file or picture. Repeated
    // mentions stay repeated, as in "u2,u2,-1". A mention with an empty name vanishes, and one
    // without the separator serves as both name and id.
    const struct
    {
        const char *name;
        QString body;
        QString expected;
    } cases[] = {
        {"paragraphs and a break", QStringLiteral("<p>one</p><p>two<br/>three</p>"),
         QStringLiteral("text[one\ntwo\nthree|]")},
        {"mention between two words",
         QStringLiteral("<p>hi <img src=\"image://atUserNameToImageProvider/Bo_@_@_u2\"/>there</p>"),
         QStringLiteral("text[hi @Bo there|u2]")},
        {"the same member twice and everybody",
         QStringLiteral("<p><img src=\"image://atUserNameToImageProvider/Bo_@_@_u2\"/>"
                        "<img src=\"image://atUserNameToImageProvider/Bo_@_@_u2\"/>"
                        "<img src=\"image://atUserNameToImageProvider/all_@_@_-1\"/></p>"),
         QStringLiteral("text[@Bo @Bo @all |u2,u2,-1]")},
        {"mention without a name, without the separator",
         QStringLiteral("<p><img src=\"image://atUserNameToImageProvider/_@_@_u2\"/>"
                        "<img src=\"image://atUserNameToImageProvider/u9\"/></p>"),
         QStringLiteral("text[@u9 |u9]")},
        {"emoji code only", QStringLiteral("<p>x<img src=\"image://syncEmojiImage/[smile]\"/></p>"),
         QStringLiteral("text[x[smile]|]")},
        {"text, file, text", QStringLiteral("<p>a<img src=\"%1\"/>b</p>").arg(file),
         QStringLiteral("text[a|] file[/nowhere/f.txt] text[b|]")},
        {"text, sticker, text", QStringLiteral("<p>a") + sticker + QStringLiteral("b</p>"),
         QStringLiteral("text[a|] sticker[om] text[b|]")},
        {"a file ends a paragraph", QStringLiteral("<p>a<img src=\"%1\"/></p><p>b</p>").arg(picture),
         QStringLiteral("text[a|] picture[/p/i.png] text[b|]")},
        {"bold and italic keep their text", QStringLiteral("<p>a<b>bold</b><i>it</i><a href=\"x\">link</a></p>"),
         QStringLiteral("text[aboldItlink|]").replace(QLatin1String("It"), QLatin1String("it"))},
        {"a div keeps its text and what came before", QStringLiteral("<p>a</p><div>b</div>"),
         QStringLiteral("text[a\nb|]")},
        {"an entity the editor may write", QStringLiteral("<p>a&nbsp;b&amp;c</p>"),
         QStringLiteral("text[a") + QChar(0xA0) + QStringLiteral("b&c|]")},
        {"white space only", QStringLiteral("<p> </p><p>  </p>"), QString()},
        {"the break after an inserted picture sends nothing more",
         QStringLiteral("<p><img src=\"%1\" /><br /></p><p><br /></p>").arg(picture),
         QStringLiteral("picture[/p/i.png]")},
        {"an unknown source is dropped", QStringLiteral("<p>a<img src=\"http://x/y.png\"/></p>"),
         QStringLiteral("text[a|]")},
        // Sources the program did not insert name no file: a path in place of the token, a token never given, the
        // token of a picture followed by a path, the text of a token.
        {"a file named by its path is dropped",
         QStringLiteral("<p>a<img src=\"image://syncFileSendImage//etc/passwd\"/>b</p>"), QStringLiteral("text[ab|]")},
        {"a picture named by its path is dropped",
         QStringLiteral("<p><img src=\"image://asyncFileIconToImage//p/i.png\"/>a</p>"), QStringLiteral("text[a|]")},
        {"a token never given is dropped",
         QStringLiteral("<p>a<img src=\"image://syncFileSendImage/0123456789abcdef0123456789abcdef\"/></p>"),
         QStringLiteral("text[a|]")},
        {"a token with more after it is dropped",
         QStringLiteral("<p>a<img src=\"%1/etc/passwd\"/><img src=\"%1%2\"/></p>").arg(file, QStringLiteral("x")),
         QStringLiteral("text[a|]")},
        {"a token as text is text", QStringLiteral("<p>%1</p>").arg(file), QStringLiteral("text[%1|]").arg(file)},
    };
    for (const auto &c : cases) {
        QString error;
        // Each body is wrapped into a full document, as the walk refuses input without an html
        // root or a body.
        const QVector<Piece> pieces =
            InputBoxHtml::walk(QStringLiteral("<html><body>") + c.body + QStringLiteral("</body></html>"), &error);
        // A dropped image is not an error: cases with unknown sources or tokens still have to
        // leave the error empty.
        EXPECT_TRUE(error.isEmpty()) << c.name;
        EXPECT_EQ(describe(pieces), c.expected) << c.name;
    }
    // The three refusals in turn: elements left open, a root other than html, and an html without
    // a body. One error string serves all three, so each call has to write its own message. Only
    // the beginning is compared.
    QString error;
    EXPECT_TRUE(InputBoxHtml::walk(QStringLiteral("<html><body>x"), &error).isEmpty());
    EXPECT_TRUE(error.startsWith(QLatin1String("sendHtmlMessage input error1:")));
    InputBoxHtml::walk(QStringLiteral("<body/>"), &error);
    EXPECT_TRUE(error.startsWith(QLatin1String("sendHtmlMessage input error2:")));
    InputBoxHtml::walk(QStringLiteral("<html><head/></html>"), &error);
    EXPECT_TRUE(error.startsWith(QLatin1String("sendHtmlMessage input error3:")));
}

// Puts every 16-bit code unit between two letters and checks which ones survive. Surrogates appear
// here unpaired, which makes them invalid; the pair at the end shows that a complete one is kept.
TEST(InputBoxHtmlTest, CharactersXmlDoesNotTakeAreSentAsTheReplacementCharacter)
{
    int replacedCount = 0;
    // The counter is wider than the code unit on purpose: a 16-bit counter would wrap after 0xFFFF
    // and the loop would not end.
    for (uint code = 0; code <= 0xFFFF; ++code) {
        const QChar typed(static_cast<ushort>(code));
        if (typed == QLatin1Char('<') || typed == QLatin1Char('&'))
            continue; // the editor writes these as entities
        QString error;
        QVector<uint> replaced;
        const QVector<Piece> pieces = InputBoxHtml::walk(
            QStringLiteral("<html><body><p>a") + typed + QStringLiteral("b</p></body></html>"), &error, &replaced);
        // Stops at the first bad code and prints it in hexadecimal, since a general fault would
        // otherwise be reported tens of thousands of times.
        ASSERT_TRUE(error.isEmpty()) << std::hex << code << ": " << error.toStdString();
        ASSERT_EQ(pieces.size(), 1) << std::hex << code;
        const QString text = pieces.first().text;
        // The characters XML 1.0 allows within the 16-bit range: tab, line feed, carriage return,
        // and everything from the space on except the surrogates and the last two codes.
        const bool xmlCharacter = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                                  (code >= 0xE000 && code <= 0xFFFD);
        if (xmlCharacter) {
            // A line break of the text may come back as a line feed, as XML reads it.
            EXPECT_TRUE(text == QStringLiteral("a") + typed + QStringLiteral("b") || code == 0xD) << std::hex << code;
            EXPECT_TRUE(replaced.isEmpty()) << std::hex << code;
        } else {
            ++replacedCount;
            EXPECT_EQ(text, QStringLiteral("a\uFFFDb")) << std::hex << code;
            // The caller learns the original code and not only that something was replaced. One
            // bad character gives exactly one entry.
            EXPECT_EQ(replaced, QVector<uint>{code}) << std::hex << code;
        }
    }
    // 29 is the 32 control codes below the space less tab, line feed and carriage return; 2048 is
    // the range D800 to DFFF. A change in the walk's idea of a valid character alters this sum.
    EXPECT_EQ(replacedCount, 29 + 2048 + 2) << "controls, surrogates, U+FFFE and U+FFFF";

    QString error;
    QVector<uint> replaced;
    // This character takes two code units, a valid surrogate pair. It has to come through whole on
    // both sides of the replaced one, and neither half may be listed among the replaced codes.
    const QString smile = QStringLiteral("😀");
    EXPECT_EQ(describe(InputBoxHtml::walk(QStringLiteral("<html><body><p>") + smile + QChar(0xFFFF) + smile +
                                              QStringLiteral("</p></body></html>"),
                                          &error, &replaced)),
              QStringLiteral("text[%1\uFFFD%1|]").arg(smile));
    EXPECT_EQ(InputBoxHtml::codesText(replaced), QStringLiteral("U+FFFF"));
}

namespace {

class ConversationSendTest : public tivora::test::ConversationSendFixture
{};

} // namespace

TEST_F(ConversationSendTest, InputsBecomeTextRecordsWithMentionsListedUnderTheEnginesIdAndTurnSuccessOnTheAck)
{
    // The peer is told to acknowledge before anything is sent; without it no message would reach
    // the success state that the test waits for.
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    // Both spies are connected before the first send, because a signal emitted earlier would not
    // be counted.
    QSignalSpy status(service(), &ConversationService::sigUpdateMessageStatus);
    QSignalSpy failed(service(), &ConversationService::sendMessageFailed);
    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
                               html(QStringLiteral("<p>one</p><p>two<br />three</p>")), {});
    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
                               html(QStringLiteral("<p><span style=\" font-size:14px;\">hi </span>"
                                                   "<img src=\"image://atUserNameToImageProvider/Bo_@_@_u2\"/>and "
                                                   "<img src=\"image://atUserNameToImageProvider/Bo_@_@_u2\"/>"
                                                   "<img src=\"image://atUserNameToImageProvider/all_@_@_-1\"/></p>")),
                               {});
    ASSERT_TRUE(waitUntil([&] { return status.count() >= 2; })) << "two acknowledgements";
    EXPECT_EQ(failed.count(), 0);

    const std::vector<QJsonObject> sent = written(1103);
    ASSERT_EQ(sent.size(), 2u);
    // Paragraph ends and the break inside a paragraph arrive alike, as single line feeds.
    EXPECT_EQ(contentOf(sent.at(0)).value("text").toString(), QStringLiteral("one\ntwo\nthree"));
    EXPECT_EQ(sent.at(0).value("toId").toString(), QStringLiteral("u2"));
    // Without a mention the key is left out of the record entirely and not sent as an empty array.
    EXPECT_FALSE(sent.at(0).contains("atMemberList"));
    EXPECT_EQ(contentOf(sent.at(1)).value("text").toString(), QStringLiteral("hi @Bo and @Bo @all "));
    // The record says "all" where the input box has "-1". The listed message checked below keeps
    // "-1", so the translation belongs to the record alone. The member mentioned twice stays in
    // both.
    EXPECT_EQ(sent.at(1).value("atMemberList").toArray(), QJsonArray({"u2", "u2", "all"}));

    MessageModel *mention = listed(QStringLiteral("0_u1_u2"), QStringLiteral("hi @Bo and @Bo @all "));
    ASSERT_NE(mention, nullptr);
    EXPECT_EQ(mention->getToUserIds(), (QList<QString>{"u2", "u2", "-1"}));
    // The row is tied to the record by the id under which it was written, and the local id equals
    // it.
    EXPECT_EQ(mention->getMsgId(), sent.at(1).value("msgId").toString());
    EXPECT_EQ(mention->getLocalMsgId(), mention->getMsgId());
    EXPECT_EQ(mention->getMsgState(), MsgStateClass::SUCCESS);
    // The row's object must belong to the GUI thread whichever thread reports the completion,
    // since Qt objects used by the interface have to live there.
    EXPECT_EQ(mention->thread(), qApp->thread());
    // An acknowledged send has to leave the pending list; an entry left behind would mean a
    // completion was not matched to its send.
    EXPECT_EQ(PendingSends::instance().size(), 0);
    ASSERT_NE(listed(QStringLiteral("0_u1_u2"), QStringLiteral("one\ntwo\nthree")), nullptr);
}

TEST_F(ConversationSendTest, GroupModeOneGoesToTheGroupCommandAndModeTwoKeepsGroupIdOnTheSingleCommand)
{
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    tivora::peers::acknowledgeMessages(pipe, 1104, 1047);
    QSignalSpy status(service(), &ConversationService::sigUpdateMessageStatus);
    // The third argument is the mode: 1 selects the group command, while 0 and 2 go out with
    // command 1103.
    service()->sendHtmlMessage(QStringLiteral("1_u1_g1"), QStringLiteral("g1"), 1, 0,
                               html(QStringLiteral("<p>to the group</p>")), {});
    service()->sendHtmlMessage(QStringLiteral("2_u1_g2"), QStringLiteral("g2"), 2, 0,
                               html(QStringLiteral("<p>mode two</p>")), {});
    ASSERT_TRUE(waitUntil([&] { return status.count() >= 2; }));
    const std::vector<QJsonObject> group = written(1104);
    const std::vector<QJsonObject> single = written(1103);
    ASSERT_EQ(group.size(), 1u);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(group.front().value("groupId").toString(), QStringLiteral("g1"));
    // A group record is addressed by groupId alone. In mode two the same key appears on the other
    // command, so the command by itself does not tell whether a record goes to a group.
    EXPECT_FALSE(group.front().contains("toId"));
    EXPECT_EQ(single.front().value("groupId").toString(), QStringLiteral("g2"));
    EXPECT_EQ(contentOf(single.front()).value("text").toString(), QStringLiteral("mode two"));
}

// The engine's server clock never runs back: pongs that set the server's time back, as a server's clock correction
// does, refuse none of three texts sent in a row; each is written and listed, none shown as failed. The pongs lie
// ahead of the local clock, which the engine's clock holds before a later time comes. A text is dated in
// milliseconds from its pong's second on, before the next pong's three seconds later.
TEST_F(ConversationSendTest, AServerClockSetBackRefusesNoText)
{
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    QSignalSpy failed(service(), &ConversationService::sendMessageFailed);
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    // The third pong lies three seconds behind the second. That is the step back the test is
    // about.
    const std::uint32_t clocks[] = {now + 100, now + 103, now + 100};
    const char *texts[] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pipe.sendRaw(tivora::peers::pipelinePong(clocks[i])));
        pushMessage("p" + std::to_string(i), "u3", 1700000000000LL + i);
        service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
                                   html(QStringLiteral("<p>%1</p>").arg(QLatin1String(texts[i]))), {});
    }
    // Waits for the pending list to empty as well as for the three records, so that a late refusal
    // would still be counted at the end.
    ASSERT_TRUE(waitUntil([&] { return written(1103).size() >= 3 && PendingSends::instance().size() == 0; }));
    std::vector<qint64> times;
    for (const QJsonObject &body : written(1103))
        times.push_back(body.value("msgTime").toVariant().toLongLong());
    ASSERT_EQ(times.size(), 3u);
    // The third bound repeats the second, because the clock holds its highest time. The factor is
    // a 64-bit literal: seconds in 32 bits times 1000 would overflow.
    const qint64 from[] = {(now + 100) * 1000LL, (now + 103) * 1000LL, (now + 103) * 1000LL};
    // Each text must fall within three seconds after its bound. If now were 1000, the texts would
    // lie from 1100000, 1103000 and 1103000 on; a third one dated by its own pong could fall below
    // its bound.
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_GE(times[i], from[i]) << texts[i];
        EXPECT_LT(times[i], from[i] + 3000) << texts[i];
    }
    EXPECT_GE(times[2], times[1]) << "held while the set-back pong lies behind";
    for (const char *text : texts)
        EXPECT_NE(listed(QStringLiteral("0_u1_u2"), QLatin1String(text)), nullptr) << text;
    EXPECT_EQ(failed.count(), 0);
}

// A text the pipeline refuses stays in the chat, failed, with the refusal's text; the engine keeps it in the
// conversation's history, and "重新发送" sends the same record again into the same row, which the acknowledgement
// makes sent.
TEST_F(ConversationSendTest, ARefusedTextStaysListedFailedWithItsReasonAndGoesOutAgainIntoItsRow)
{
    // The first text is refused, the later ones acknowledged.
    tivora::peers::refuseThenAcknowledgeMessages(pipe, 1103, 1046, 1);
    QSignalSpy failed(service(), &ConversationService::sendMessageFailed);
    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
                               html(QStringLiteral("<p>third</p>")), {});
    // The failure signal and the emptied pending list are awaited together, so the resend further
    // down starts from a finished send.
    ASSERT_TRUE(waitUntil([&] { return failed.count() >= 1 && PendingSends::instance().size() == 0; }));
    EXPECT_EQ(written(1103).size(), 1u);
    MessageModel *third = listed(QStringLiteral("0_u1_u2"), QStringLiteral("third"));
    ASSERT_NE(third, nullptr) << "a refused text is not lost";
    // The local id is the handle for everything that follows: the failure reason, the stored
    // history and the resend.
    const QString id = third->getLocalMsgId();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return third->getMsgState() == MsgStateClass::FAIL; }));
    // The signal carries the message's local id first and the reason second. The same reason can
    // be asked for later by id, so a view opened afterwards can still show it.
    const QString reason = failed.at(0).at(1).toString();
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(service()->getSendFailReason(id), reason);
    EXPECT_TRUE(waitUntil([&] { return tivora::test::storedPage(engine, "0_u1_u2").contains(id); }))
        << "kept in the conversation's history";

    // Sent again: the same record leaves into the same row.
    service()->resendMessage(id, QStringLiteral("u2"), 0, MsgTypeClass::TEXT);
    ASSERT_TRUE(waitUntil([&] { return written(1103).size() == 2u; }));
    EXPECT_EQ(contentOf(written(1103).back()).value("text").toString(), QStringLiteral("third"));
    EXPECT_TRUE(waitUntil([&] { return third->getMsgState() == MsgStateClass::SUCCESS; }));
    // Compares pointers, not only texts: the resend has to reuse the row object, and a second row
    // with the same text would not do.
    EXPECT_EQ(listed(QStringLiteral("0_u1_u2"), QStringLiteral("third")), third) << "one row";
    // Success has to clear the stored reason, or a sent message would go on showing why it once
    // failed.
    EXPECT_EQ(service()->getSendFailReason(id), QString());
}

// A record too long for a frame is refused with the engine's text each time it is sent: it stays in the chat,
// failed, in one row.
TEST_F(ConversationSendTest, ATextOverTheFrameBodyStaysFailedWithTheEnginesTextAndIsRefusedAgainOnResend)
{
    QSignalSpy failed(service(), &ConversationService::sendMessageFailed);
    // Long enough that the record cannot fit a frame. The engine decides this itself, so no answer
    // is set up at the peer.
    const QString longText(70000, QLatin1Char('x'));
    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
                               html(QStringLiteral("<p>%1</p>").arg(longText)), {});
    ASSERT_TRUE(waitUntil([&] { return failed.count() >= 1; }));
    EXPECT_EQ(failed.at(0).at(1).toString(), QStringLiteral("message too long"));
    MessageModel *message = listed(QStringLiteral("0_u1_u2"), longText);
    ASSERT_NE(message, nullptr);
    // Read without a further wait, so the row has to be marked as failed by the time the signal is
    // seen.
    EXPECT_EQ(message->getMsgState(), MsgStateClass::FAIL);
    EXPECT_EQ(PendingSends::instance().size(), 0);

    service()->resendMessage(message->getLocalMsgId(), QStringLiteral("u2"), 0, MsgTypeClass::TEXT);
    ASSERT_TRUE(waitUntil([&] { return failed.count() >= 2; }));
    // The second refusal names the same local id, which ties it to the existing row and not to a
    // new message.
    EXPECT_EQ(failed.at(1).at(0).toString(), message->getLocalMsgId());
    EXPECT_EQ(failed.at(1).at(1).toString(), QStringLiteral("message too long"));
    EXPECT_EQ(message->getMsgState(), MsgStateClass::FAIL);
    EXPECT_EQ(service()->messageList(QStringLiteral("0_u1_u2"))->objectList().size(), 1);
    // The refusal comes before anything is written: neither the first attempt nor the resend
    // reaches the peer.
    EXPECT_EQ(written(1103).size(), 0u);
}

TEST_F(ConversationSendTest, CardsLeaveThroughTheQueueInOrderSpacedAndTheSendThreadIsJoinedAtQuit)
{
    // The send thread marks each send in the log just before it is made: the spacing is read there, on the
    // sending side, since a loaded machine may deliver two frames to the peer closer than they were sent.
    int &interval = ConversationTimings::instance().sendQueueIntervalMs;
    // The interval is a shared setting reached by reference, so its normal value is saved before
    // the test changes it.
    const int productionInterval = interval;
    interval = 300;
    // Restores the interval on every way out, including the early return of a failed ASSERT.
    // Otherwise later tests would run with the 60 seconds set further down.
    const auto restore = qScopeGuard([&] { interval = productionInterval; });
    tivora::test::MessageCapture capture;
    // Counts the times the queue has run empty. The last part of the test needs this to know that
    // no earlier pause is still running.
    QSignalSpy drained(service()->sendTask(), &SndMsgTask::sigSendFinished);
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    tivora::peers::acknowledgeMessages(pipe, 1104, 1047);
    // Builds one target in the form sendCardMessage reads: conversation key, mode, type and the id
    // of the user or group.
    const auto target = [](const char *key, int mode, const char *id) {
        return QJsonObject{{"itemKeys", key}, {"chatModes", mode}, {"chatTypes", 0}, {"id", id}};
    };
    service()->sendCardMessage(
        QStringLiteral("u9"), QStringLiteral("Nine"), QStringLiteral("n.png"),
        QJsonArray{target("0_u1_u2", 0, "u2"), target("1_u1_g1", 1, "g1"), target("2_u1_g2", 2, "g2")});
    // The first card has to be out before the second call is made, so the new card joins behind a
    // queue that is already at work.
    ASSERT_TRUE(
        waitUntil([&] { return pipe.frames().size() > 0 && (written(1103).size() + written(1104).size()) >= 1; }));
    QSignalSpy accepted(service(), &ConversationService::sendMessageSuccessed);
    // The call returns one id for each target before the card is sent, so the sender can recognize
    // the message later.
    const QStringList eight = service()->sendCardMessage(QStringLiteral("u8"), QStringLiteral("Eight"), QString(),
                                                         QJsonArray{target("0_u1_u3", 0, "u3")});
    ASSERT_EQ(eight.size(), 1);
    // The limit is raised because four cards need at least three pauses of 300 ms on top of the
    // sending itself.
    ASSERT_TRUE(waitUntil([&] { return written(1103).size() + written(1104).size() >= 4; }, 15000));
    // Each queued card is named once the engine took it.
    ASSERT_TRUE(waitUntil([&] { return accepted.count() >= 1 && accepted.last().at(0).toString() == eight.first(); }));

    // The frames are collected across both commands in the order they arrived. Reading them with
    // written() for each command would lose the order between single and group cards.
    std::vector<tivora::peers::PipelineFrame> cards;
    for (const auto &frame : pipe.frames())
        if (frame.command == 1103 || frame.command == 1104)
            cards.push_back(frame);
    ASSERT_EQ(cards.size(), 4u);
    // Each entry names the command and, as "key=value", the field that has to hold the target.
    // Mode two again keeps groupId on command 1103.
    const std::vector<std::pair<std::uint16_t, QString>> expected = {
        {1103, "toId=u2"}, {1104, "groupId=g1"}, {1103, "groupId=g2"}, {1103, "toId=u3"}};
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(cards[i].body)).object();
        const QString key = expected[i].second.section('=', 0, 0);
        EXPECT_EQ(cards[i].command, expected[i].first) << i;
        EXPECT_EQ(record.value(key).toString(), expected[i].second.section('=', 1)) << i;
        EXPECT_EQ(record.value("msgBody").toArray().first().toObject().value("msgType").toInt(), 255);
        EXPECT_TRUE(record.value("msgId").toString().startsWith('{')) << "the braced local id";
        // Only the fourth card can be checked against a known id, since the ids returned by the
        // first call were not kept.
        if (i == 3) {
            EXPECT_EQ(record.value("msgId").toString(), eight.first()) << "the id the sender was given";
        }
        const QJsonObject content = contentOf(record);
        EXPECT_EQ(content.value("text").toString(), QStringLiteral("[名片]"));
    }
    // Lines and times run in parallel, one time for each captured line, so the index of a matching
    // line also gives its moment.
    std::vector<std::chrono::steady_clock::time_point> sends;
    const QStringList lines = capture.lines();
    const auto times = capture.times();
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QLatin1String("doSend,jsonStr:")))
            sends.push_back(times[std::size_t(i)]);
    ASSERT_EQ(sends.size(), 4u);
    // Four sends have three gaps, and each must be at least the interval. Only a lower bound is
    // checked, as a slow machine may stretch the gaps.
    for (std::size_t i = 1; i < sends.size(); ++i)
        EXPECT_GE(sends[i] - sends[i - 1], std::chrono::milliseconds(interval)) << i;
    const QJsonObject first = contentOf(QJsonDocument::fromJson(QByteArray::fromStdString(cards[0].body)).object());
    EXPECT_EQ(first.value("data").toObject().value("userId").toString(), QStringLiteral("u9"));
    EXPECT_EQ(first.value("data").toObject().value("name").toString(), QStringLiteral("Nine"));

    ASSERT_TRUE(waitUntil([&] { return listed(QStringLiteral("0_u1_u3"), QStringLiteral("[名片]")) != nullptr; }));
    MessageModel *card = listed(QStringLiteral("0_u1_u3"), QStringLiteral("[名片]"));
    ASSERT_TRUE(waitUntil([&] { return card->getMsgState() == MsgStateClass::SUCCESS; }));
    EXPECT_TRUE(card->getMsgId().startsWith('{'));

    // Quitting during a pause: the thread is joined well before the pause would end. Both drains started above
    // have ended, so the next one pauses for the interval set here.
    ASSERT_TRUE(waitUntil([&] { return drained.count() == 2; }));
    // Changed only now that the queue has drained twice. With a pause this long, the second of the
    // next two cards cannot leave by itself during the test.
    interval = 60000;
    service()->sendCardMessage(QStringLiteral("u8"), QStringLiteral("Eight"), QString(),
                               QJsonArray{target("0_u1_u4", 0, "u4"), target("0_u1_u5", 0, "u5")});
    // Three cards went out with command 1103 so far, to u2, g2 and u3, so the fourth is the one
    // for u4. The one for u5 now waits behind the pause.
    ASSERT_TRUE(waitUntil([&] { return written(1103).size() >= 4; }));
    QThread *sendThread = service()->sendTask()->thread();
    ASSERT_TRUE(sendThread->isRunning());
    const auto before = std::chrono::steady_clock::now();
    service()->stopSendThread();
    // Returning in under a minute shows that the pause was cut short. Had the call waited it out,
    // it would have taken at least the whole interval.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(interval));
    EXPECT_TRUE(sendThread->isFinished());
    EXPECT_EQ(service()->sendTask()->queuedCount(), 1) << "the entry after the pause was not sent";
}

// The engine's rule for where a downloaded object lies, read back by the client: the key's tail after the
// application id inside the folder; whatever would leave the folder is missing.
TEST(MediaPathTest, AKeyNamesAFileInsideTheFolderOrNothing)
{
    const QString folder = QStringLiteral("/data/u1/face");
    // What follows the application id is appended to the folder, so "10000/face/abc.png" gives a
    // second "face" level. The id may also stand after another segment, and a key without it is
    // used whole. Dot segments, a leading or trailing slash, a backslash, a control character and
    // an empty key all give an empty path.
    const struct
    {
        const char *key;
        const char *expected;
    } cases[] = {
        {"10000/face/abc.png", "/data/u1/face/face/abc.png"},
        {"oss/10000/a b#%.gif", "/data/u1/face/a b#%.gif"},
        {"face/表情.png", "/data/u1/face/face/表情.png"},
        {"10000/../../etc/passwd", ""},
        {"10000/face/..", ""},
        {"/etc/passwd", ""},
        {"10000/face\\x.png", ""},
        {"10000/face/x\n.png", ""},
        {"10000/face/", ""},
        {"10000/./x.png", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MediaPath::pathForKey(folder, QString::fromUtf8(c.key), QStringLiteral("10000")),
                  QString::fromUtf8(c.expected))
            << c.key;
}

namespace {

// Runs with the shared data folder, because the sticker files are placed through the account's
// face folder and the engine has to find them there.
class StickerSendTest : public tivora::test::AccountFolderSendFixture
{
protected:
    // A sticker item whose full image lies in the face folder with these bytes.
    ExpressItem storedSticker(const QString &originalUrl, const QByteArray &bytes)
    {
        // Starts from the sample with its awkward characters and changes only the key. The checks
        // are EXPECT because a function that returns a value cannot use ASSERT. The file is
        // written out and closed when this function returns.
        ExpressItem item = sampleSticker();
        item.originalUrl = originalUrl;
        const QString path = MediaPath::facePath(originalUrl);
        EXPECT_FALSE(path.isEmpty());
        // A key such as "10000/face/smile.png" may name folders that do not exist yet, and opening
        // the file would fail without them.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return item;
    }

    // Encodes a real image in memory. The content matters, as a file holding mere text is refused
    // as an unknown sticker.
    static QByteArray png()
    {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
};

} // namespace

TEST_F(StickerSendTest, AStickerBetweenTwoTextsLeavesInOrderListedOnceSendingThenSent)
{
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    const ExpressItem item = storedSticker(QStringLiteral("10000/face/smile.png"), png());
    // Opens the conversation with u2, which the later check needs: it counts how often the sticker
    // is announced to the open chat.
    service()->initItemKey(0, 0, QStringLiteral("u2"));
    ASSERT_EQ(service()->getCurrentConversationKey(), QStringLiteral("0_u1_u2"));
    QSignalSpy shown(service(), &ConversationService::signalUIAddMessage);
    QSignalSpy failed(service(), &ConversationService::sendMessageFailed);
    // The source is escaped because it goes into an attribute, and the walk reads it back through
    // an XML parser that undoes the escaping.
    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
                               html(QStringLiteral("<p>before<img src=\"%1\" />after</p>")
                                        .arg(InputBoxHtml::stickerSource(item).toHtmlEscaped())),
                               {});
    // The sticker file is looked at off the GUI thread; the text after it waits for its send.
    ASSERT_TRUE(waitUntil([&] { return listed(QStringLiteral("0_u1_u2"), QStringLiteral("[表情]")) != nullptr; }));
    MessageModel *sticker = listed(QStringLiteral("0_u1_u2"), QStringLiteral("[表情]"));
    EXPECT_EQ(sticker->getMsgType(), MsgTypeClass::FACE);
    EXPECT_FALSE(sticker->getMsgId().isEmpty());
    // The row holds the sticker's object key here and not a path on disk.
    EXPECT_EQ(sticker->getLocalFilePath(), item.originalUrl);

    // Waits for all three records and for the sticker's acknowledgement, since the third record
    // alone does not mean that the second was confirmed.
    ASSERT_TRUE(
        waitUntil([&] { return written(1103).size() >= 3 && sticker->getMsgState() == MsgStateClass::SUCCESS; }));
    const std::vector<QJsonObject> sent = written(1103);
    EXPECT_EQ(contentOf(sent.at(0)).value("text").toString(), QStringLiteral("before"));
    EXPECT_EQ(sent.at(1).value("msgId").toString(), sticker->getMsgId());
    // The sticker's content is JSON inside a string: the outer "data" is text that has to be
    // parsed again, and the fields lie in the "data" object within it.
    const QJsonObject face = QJsonDocument::fromJson(contentOf(sent.at(1)).value("data").toString().toUtf8())
                                 .object()
                                 .value("data")
                                 .toObject();
    EXPECT_EQ(face.value("originalMD5").toString(), item.originalMD5);
    EXPECT_EQ(face.value("originalUrl").toString(), item.originalUrl);
    EXPECT_EQ(face.value("faceName").toString(), item.faceName);
    EXPECT_EQ(face.value("faceID").toInt(), item.faceId);
    EXPECT_EQ(contentOf(sent.at(2)).value("text").toString(), QStringLiteral("after"));
    ASSERT_TRUE(waitUntil([&] { return shown.count() >= 3; }));
    int stickerShown = 0;
    // The texts are announced through the same signal, so the loop picks out the announcements
    // that carry the sticker's id.
    for (const QList<QVariant> &arguments : shown) {
        const QJsonObject object = arguments.at(0).toJsonObject();
        if (object.value("msgId").toString() != sticker->getMsgId())
            continue;
        ++stickerShown;
        // The signal's argument is a snapshot from the time of sending. It still says SENDING
        // although the row itself has turned to SUCCESS by now.
        EXPECT_EQ(object.value("msgState").toInt(), MsgStateClass::SENDING) << "listed at its send";
    }
    EXPECT_EQ(stickerShown, 1) << "shown in the open chat once";
    EXPECT_EQ(failed.count(), 0);
}

TEST_F(StickerSendTest, AGroupStickerUsesTheGroupCommandAndOneWithoutImageDataOrOutsideTheFolderIsUnknown)
{
    tivora::peers::acknowledgeMessages(pipe, 1104, 1047);
    QSignalSpy failed(service(), &ConversationService::sendMessageFailed);
    const ExpressItem group = storedSticker(QStringLiteral("10000/face/g.png"), png());
    service()->sendHtmlMessage(
        QStringLiteral("1_u1_g1"), QStringLiteral("g1"), 1, 0,
        html(QStringLiteral("<p><img src=\"%1\" /></p>").arg(InputBoxHtml::stickerSource(group).toHtmlEscaped())), {});
    ASSERT_TRUE(waitUntil([&] { return written(1104).size() >= 1; }));
    EXPECT_EQ(written(1104).front().value("groupId").toString(), QStringLiteral("g1"));

    // The name ends in ".png" but the bytes are no image, so the refusal has to rest on the
    // content and not on the extension.
    ExpressItem text = storedSticker(QStringLiteral("10000/face/not-an-image.png"), "just text");
    ExpressItem outside = sampleSticker();
    // This key climbs out of the face folder. It has to be refused with the same text as an
    // unreadable sticker.
    outside.originalUrl = QStringLiteral("10000/../../../../etc/hostname");
    for (const ExpressItem &item : {text, outside})
        service()->sendHtmlMessage(
            QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
            html(QStringLiteral("<p><img src=\"%1\" /></p>").arg(InputBoxHtml::stickerSource(item).toHtmlEscaped())),
            {});
    ASSERT_TRUE(waitUntil([&] { return failed.count() >= 2; }));
    EXPECT_EQ(failed.at(0).at(1).toString(), QStringLiteral("未知的表情!"));
    EXPECT_EQ(failed.at(1).at(1).toString(), QStringLiteral("未知的表情!"));
    // Both stay in the chat, failed.
    ObjectListModel *list = service()->messageList(QStringLiteral("0_u1_u2"));
    ASSERT_NE(list, nullptr);
    // Both refused stickers share a text, so they are checked as two rows and not looked up by
    // text.
    ASSERT_EQ(list->objectList().size(), 2);
    for (QObject *object : list->objectList())
        EXPECT_EQ(qobject_cast<MessageModel *>(object)->getMsgState(), MsgStateClass::FAIL);
    // Neither refused sticker reached the peer. The accepted one went out with the group command,
    // so it is not counted here.
    EXPECT_EQ(written(1103).size(), 0u);
}

// A sticker whose full image is not in the face folder is refused as unknown, stays in the chat failed, and is
// fetched; once it has arrived, "重新发送" sends it into its row. The collection's thumbnail and full-image
// downloads give the item its local path, a missing object gives nothing.
TEST_F(StickerSendTest, AMissingStickerIsFetchedAndDownloadsSetTheCollectionsLocalPaths)
{
    const QByteArray image = png();
    // Both objects are in storage before the send, so the download that the refusal starts can
    // succeed.
    storage.putObject("tivora", "10000/face/remote.png", image.toStdString(), "image/png");
    storage.putObject("tivora", "10000/face/remote_thumb.png", image.toStdString(), "image/png");
    QSignalSpy updates(service()->getCustomerExpressModel(),
                       qOverload<QString, int, QVariant>(&CustomerExpressModel::signal_update));
    QSignalSpy failed(service(), &ConversationService::sendMessageFailed);
    ExpressItem item = sampleSticker();
    item.originalUrl = QStringLiteral("10000/face/remote.png");
    item.thumbUrl = QStringLiteral("10000/face/remote_thumb.png");
    // Confirms the starting point: if the file were already in the folder, the sticker would
    // simply be sent and nothing fetched.
    EXPECT_FALSE(service()->existLocalFace(item.originalUrl));
    service()->sendHtmlMessage(
        QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
        html(QStringLiteral("<p><img src=\"%1\" /></p>").arg(InputBoxHtml::stickerSource(item).toHtmlEscaped())), {});
    ASSERT_TRUE(waitUntil([&] { return failed.count() >= 1; }));
    EXPECT_EQ(failed.at(0).at(1).toString(), QStringLiteral("未知的表情!"));
    ASSERT_TRUE(waitUntil([&] { return updates.count() >= 1; }));
    // An update names the item by its original MD5, then the role and the new value. Role 264
    // carries the path of the full image, and 263, seen further down, that of the thumbnail.
    EXPECT_EQ(updates.at(0).at(0).toString(), item.originalMD5);
    EXPECT_EQ(updates.at(0).at(1).toInt(), 264);
    EXPECT_EQ(updates.at(0).at(2).toString(), MediaPath::facePath(item.originalUrl));
    EXPECT_TRUE(service()->existLocalFace(item.originalUrl));
    MessageModel *failedSticker = listed(QStringLiteral("0_u1_u2"), QStringLiteral("[表情]"));
    ASSERT_NE(failedSticker, nullptr);
    EXPECT_EQ(failedSticker->getMsgState(), MsgStateClass::FAIL);
    service()->resendMessage(failedSticker->getLocalMsgId(), QStringLiteral("u2"), 0, MsgTypeClass::FACE);
    ASSERT_TRUE(waitUntil([&] { return written(1103).size() == 1u; })) << "sent once the file is there";
    EXPECT_EQ(written(1103).front().value("msgBody").toArray().first().toObject().value("msgType").toInt(),
              MsgTypeClass::FACE);
    // After the resend the old row carries the id of the record that was written, so the
    // acknowledgement can find it.
    EXPECT_EQ(failedSticker->getMsgId(), written(1103).front().value("msgId").toString());
    EXPECT_EQ(service()->messageList(QStringLiteral("0_u1_u2"))->objectList().size(), 1);

    service()->downloadThumbFace(item.thumbUrl, item);
    ASSERT_TRUE(waitUntil([&] { return updates.count() >= 2; }));
    EXPECT_EQ(updates.at(1).at(1).toInt(), 263);
    QFile thumb(updates.at(1).at(2).toString());
    ASSERT_TRUE(thumb.open(QIODevice::ReadOnly));
    // The stored file has to equal the uploaded object byte for byte, not merely exist.
    EXPECT_EQ(thumb.readAll(), image);

    // A missing object, an empty key and a key leaving the folder: no local path, nothing written outside.
    const std::size_t requests = storage.requests().size();
    // Three downloads that must not report a path. Only the first has a usable key, so it alone
    // may reach the storage peer and raise the request count by one.
    service()->downloadOriginalFace(QStringLiteral("10000/face/missing.png"), QStringLiteral("m5"));
    service()->downloadThumbFace(QString(), item);
    service()->downloadOriginalFace(QStringLiteral("10000/../../escape.png"), QStringLiteral("e5"));
    ASSERT_TRUE(storage.waitForRequests(requests + 1, std::chrono::seconds(10)));
    waitUntil([] { return false; }, 500); // room for a report that must not come
    // Still the two updates from the successful downloads above: one for the full image and one
    // for the thumbnail.
    EXPECT_EQ(updates.count(), 2);
    EXPECT_EQ(storage.requests().size(), requests + 1) << "only the missing object was asked for";
    const QString faceDir = TivoraInfrastructure::instance()->getCurrentAccount().faceDir;
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(faceDir + QStringLiteral("/../escape.png")).absoluteFilePath()));
}

// A sticker the engine refuses at once (its record does not fit a frame) is listed as failed under an id of its
// own, never under the empty id, and the refusal is shown.
TEST_F(StickerSendTest, ARefusedStickerIsListedFailedUnderItsOwnId)
{
    ExpressItem item = storedSticker(QStringLiteral("10000/face/rate.png"), png());
    // The image on disk is valid, so the refusal can only come from the name, which makes the
    // record too long for a frame.
    item.faceName = QString(70000, QLatin1Char('x'));
    QSignalSpy failed(service(), &ConversationService::sendMessageFailed);
    const QString body =
        QStringLiteral("<p><img src=\"%1\" /></p>").arg(InputBoxHtml::stickerSource(item).toHtmlEscaped());
    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0, html(body), {});
    ASSERT_TRUE(waitUntil([&] { return listed(QStringLiteral("0_u1_u2"), QStringLiteral("[表情]")) != nullptr; }));
    MessageModel *sticker = listed(QStringLiteral("0_u1_u2"), QStringLiteral("[表情]"));
    ASSERT_TRUE(waitUntil([&] { return failed.count() >= 1; }));
    EXPECT_EQ(failed.at(0).at(1).toString(), QStringLiteral("message too long"));
    EXPECT_EQ(sticker->getMsgState(), MsgStateClass::FAIL);
    // The braces mark an id made on the client's side. With an empty id, several refused stickers
    // could not be told apart in the list.
    EXPECT_TRUE(sticker->getMsgId().startsWith('{')) << qPrintable(sticker->getMsgId());
    EXPECT_EQ(sticker->getLocalMsgId(), sticker->getMsgId());
    EXPECT_EQ(written(1103).size(), 0u);
}

// downloadFace for a view: a present object gives the item its path (a JSON with Chinese text reaches the
// handler whole), a missing one fails the message it names.
TEST_F(StickerSendTest, DownloadFaceSetsTheItemsPathOrFailsItsMessage)
{
    storage.putObject("tivora", "10000/face/view.gif", png().toStdString(), "image/png");
    QSignalSpy updates(service()->getCustomerExpressModel(),
                       qOverload<QString, int, QVariant>(&CustomerExpressModel::signal_update));
    QSignalSpy status(service(), &ConversationService::sigUpdateFaceMessageOriginalStatus);
    // The JSON names the same key as the thumbnail and says nothing of an original, so only the
    // thumbnail's path is updated. The MD5 holds Chinese characters to show that the text survives
    // the way to the handler.
    service()->downloadFace(QStringLiteral("10000/face/view.gif"),
                            QStringLiteral("{\"originalMD5\":\"md-中文\",\"thumbUrl\":\"10000/face/view.gif\","
                                           "\"faceName\":\"笑脸\"}"));
    ASSERT_TRUE(waitUntil([&] { return updates.count() >= 1; }));
    EXPECT_EQ(updates.at(0).at(0).toString(), QStringLiteral("md-中文"));
    EXPECT_EQ(updates.at(0).at(1).toInt(), 263) << "only the thumbnail role";
    EXPECT_TRUE(QFileInfo::exists(updates.at(0).at(2).toString()));

    // This object was never stored. The JSON carries a message id and a conversation id in place
    // of a sticker's fields, so the failure can be reported for that message.
    service()->downloadFace(QStringLiteral("10000/face/gone.gif"),
                            QStringLiteral("{\"msgId\":\"m1\",\"convId\":\"0_u1_u2\"}"));
    ASSERT_TRUE(waitUntil([&] { return status.count() >= 1; }));
    EXPECT_EQ(status.at(0).at(1).toString(), QStringLiteral("m1"));
    EXPECT_EQ(status.at(0).at(2).toInt(), MsgStateClass::FAIL);
    // The failed download must not touch the collection, so the count stays at the one update from
    // before.
    EXPECT_EQ(updates.count(), 1);
}
