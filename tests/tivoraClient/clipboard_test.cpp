// The clipboard into the input box, the copy and draft texts of the input box's HTML, rich-text display of
// message text, and the picture viewer's list.

#include "clienttest_support.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/inputboxhtml.h"
#include "tempdir.h"
#include "tivorainfrastructure.h"
#include "widgets/picturepreviewdialog.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Each test gets a new fixture object and so a new directory, but the services behind it are
// process-wide singletons. The tests therefore count signals with spies of their own, which see
// only what is emitted after they are created.
class ClipboardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The account receives nothing but a user id here. The pasted-picture test later reads
        // tempDir back from the current account, so that folder is filled in by the
        // infrastructure, not by the test.
        TivoraInfrastructure::setCacheDataPath(QString::fromStdString(dir.str()));
        Account account;
        account.userId = QStringLiteral("u1");
        TivoraInfrastructure::instance()->setCurrentAccount(account);
    }

    // Only fills the clipboard; nothing reaches the input box until a test calls
    // pasteToInputMessage(). The clipboard takes ownership of data, so each call needs a freshly
    // allocated object that the caller neither deletes nor reuses.
    static void paste(QMimeData *data) { QGuiApplication::clipboard()->setMimeData(data); }
    static ConversationService *service() { return ConversationService::instance(); }

    tivora::test::TempDir dir;
};

// Builds URLs of files that are not created. That is enough for the eleven-file case, which is
// refused with a message instead of file insertions.
QList<QUrl> localUrls(int count)
{
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i)
        urls << QUrl::fromLocalFile(QStringLiteral("/nowhere/f%1.txt").arg(i));
    return urls;
}

} // namespace

TEST_F(ClipboardTest, PastedTextIsEscapedAndCutAndFilesOrLinksGoWhereTheyBelong)
{
    // The signal carries the conversation id, a code and a text, in that order. Code 0 comes with
    // text for the input box, -1 with a message for the person.
    QSignalSpy inserted(service(), &ConversationService::insertMsgToInput);
    // The limit applies to the escaped text, which may hold at most 2999 UTF-16 units. In "lines",
    // each full line takes 9 + 6 = 15 units, so 199 lines make 2985 and nine more letters 2994;
    // another break would reach 3000. Kept are 199 * 10 + 9 = 1999 typed characters. With the
    // ampersand, 2996 + 5 for "&amp;" is 3001, so it is dropped whole. The character outside the
    // basic plane needs two units, and 2998 + 2 is also over the limit.
    const struct
    {
        const char *name;
        QString text;
        QList<QUrl> urls;
        int code;
        QString expected;
        int kept; // the characters kept that the person is told of when the text was cut; -1: not cut
    } cases[] = {
        {"3500 characters", QString(3500, QLatin1Char('a')), {}, 0, QString(2999, QLatin1Char('a')), 2999},
        {"2999 characters", QString(2999, QLatin1Char('b')), {}, 0, QString(2999, QLatin1Char('b')), -1},
        // Each line break takes the six characters of "<br />" of the limit, and counts as one character kept.
        {"lines",
         QStringLiteral("abcdefghi\n").repeated(300),
         {},
         0,
         QStringLiteral("abcdefghi<br />").repeated(199) + QStringLiteral("abcdefghi"),
         1999},
        // The cut falls before an escape that would reach past the limit, never inside it.
        {"an ampersand at the limit",
         QString(2996, QLatin1Char('c')) + QStringLiteral("&d"),
         {},
         0,
         QString(2996, QLatin1Char('c')),
         2996},
        {"a character outside the basic plane at the limit",
         QString(2998, QLatin1Char('e')) + QStringLiteral("\U0001F600"),
         {},
         0,
         QString(2998, QLatin1Char('e')),
         2998},
        {"a tag and a break",
         QStringLiteral("<b>x</b> & y\nz"),
         {},
         0,
         QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; y<br />z"),
         -1},
        {"eleven files", QStringLiteral("files"), localUrls(11), -1, QStringLiteral("单次最多发送10个文件"), -1},
        {"a browser link",
         QStringLiteral("https://example.org/a?b=1"),
         {QUrl(QStringLiteral("https://example.org/a?b=1"))},
         0,
         QStringLiteral("https://example.org/a?b=1"),
         -1},
    };
    // The spy is shared by all cases and must be cleared each time, or the positions read below
    // would belong to an earlier case.
    for (const auto &c : cases) {
        inserted.clear();
        auto *data = new QMimeData;
        data->setText(c.text);
        // URLs are set only where the case has some. The browser link carries both a URL and a
        // text, and must arrive as text because the URL names no local file.
        if (!c.urls.isEmpty())
            data->setUrls(c.urls);
        paste(data);
        service()->pasteToInputMessage(QStringLiteral("0_u1_u2"));
        // A cut text causes two signals: first the shortened text with code 0, then the notice
        // with code -1. This count is asserted, not merely expected, because the lines below index
        // into the spy.
        ASSERT_EQ(inserted.count(), c.kept >= 0 ? 2 : 1) << c.name;
        EXPECT_EQ(inserted.at(0).at(0).toString(), QStringLiteral("0_u1_u2")) << c.name;
        EXPECT_EQ(inserted.at(0).at(1).toInt(), c.code) << c.name;
        EXPECT_EQ(inserted.at(0).at(2).toString(), c.expected) << c.name;
        if (c.kept >= 0) {
            EXPECT_EQ(inserted.at(1).at(1).toInt(), -1) << c.name;
            EXPECT_EQ(inserted.at(1).at(2).toString(), QStringLiteral("粘贴的内容过长，只保留了前%1个字符").arg(c.kept))
                << c.name;
        }
    }

    // Ten local files are dropped.
    inserted.clear();
    // Unlike the eleven URLs above, these files exist and have content. Each QFile is closed when
    // its loop pass ends, so the data is on disk before the paste. Ten is the largest number
    // accepted in one go.
    tivora::test::TempDir files;
    QList<QUrl> ten;
    for (int i = 0; i < 10; ++i) {
        QFile file(QString::fromStdString(files.str()) + QStringLiteral("/f%1.bin").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
        ten << QUrl::fromLocalFile(file.fileName());
    }
    QSignalSpy dropped(service(), &ConversationService::insertFileToInput);
    auto *data = new QMimeData;
    // The text is there to lose: when local files are present, they alone are inserted, and the
    // text signal must stay at zero.
    data->setText(QStringLiteral("ten"));
    data->setUrls(ten);
    paste(data);
    service()->pasteToInputMessage(QStringLiteral("0_u1_u2"));
    EXPECT_EQ(dropped.count(), 10);
    EXPECT_EQ(inserted.count(), 0);
}

// Whichever way it enters (the clipboard, the X selection, a drop), HTML whose image sources name local files
// brings its text only; a drop of a file list without a text brings the files.
TEST_F(ClipboardTest, EveryWayInTakesTheTextOfHtmlAndNeverTheFilesItsImagesName)
{
    tivora::test::TempDir files;
    // The file really exists and is readable, so a path wrongly taken from the HTML would have
    // something to insert. Both image sources below receive this path, since arg() replaces every
    // occurrence of %1.
    const QString secret = QString::fromStdString(files.str()) + QStringLiteral("/secret.txt");
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("nineteen byte secret");
    file.close();
    const QString html = QStringLiteral("<p>hello<img src=\"image://syncFileSendImage/%1\" width=\"0\"/>"
                                        "<img src=\"image://asyncFileIconToImage/%1\"/></p>")
                             .arg(secret);
    QSignalSpy texts(service(), &ConversationService::insertMsgToInput);
    QSignalSpy fileCards(service(), &ConversationService::insertFileToInput);
    QSignalSpy pictures(service(), &ConversationService::insertImageToInput);
    // Builds a new object for each use, because the clipboard owns the one it was given before.
    const auto htmlData = [&] {
        auto *data = new QMimeData;
        data->setHtml(html);
        data->setText(QStringLiteral("hello"));
        return data;
    };
    QGuiApplication::clipboard()->setMimeData(htmlData(), QClipboard::Clipboard);
    service()->pasteToInputMessage(QStringLiteral("0_u1_u2"));
    // A separate selection exists only on some platforms, such as X11. Elsewhere this way in is
    // skipped and the expected count below drops from three to two.
    if (QGuiApplication::clipboard()->supportsSelection()) {
        QGuiApplication::clipboard()->setMimeData(htmlData(), QClipboard::Selection);
        service()->pasteSelectionToInputMessage(QStringLiteral("0_u1_u2"));
    }
    service()->dropToInputMessage(QStringLiteral("0_u1_u2"), {}, QStringLiteral("hello"));
    const int ways = QGuiApplication::clipboard()->supportsSelection() ? 3 : 2;
    ASSERT_EQ(texts.count(), ways);
    for (const QList<QVariant> &inserted : qAsConst(texts))
        EXPECT_EQ(inserted.at(2).toString(), QStringLiteral("hello"));
    // Counts cannot be negative, so a sum of zero means that neither a file nor a picture was
    // inserted.
    EXPECT_EQ(fileCards.count() + pictures.count(), 0);

    // A file manager's drop: the list alone.
    service()->dropToInputMessage(QStringLiteral("0_u1_u2"), {QUrl::fromLocalFile(secret)}, QString());
    // The earlier ways in added no file card, so this drop must produce the first one. Its second
    // argument is a URL string, turned back into a path before comparing.
    ASSERT_EQ(fileCards.count(), 1);
    EXPECT_EQ(QUrl(fileCards.at(0).at(1).toString()).toLocalFile(), secret);
}

TEST_F(ClipboardTest, APastedPictureBecomesAJpegOverWhiteInTheConversationsTemporaryFolder)
{
    QImage transparent(8, 6, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, hence the fill. Qt::transparent is black with zero alpha:
    // merely discarding the alpha would give black, while painting over white gives white, which
    // the grey check at the end tells apart.
    transparent.fill(Qt::transparent);
    transparent.setPixelColor(0, 0, Qt::blue);
    auto *data = new QMimeData;
    data->setImageData(transparent);
    paste(data);
    QSignalSpy images(service(), &ConversationService::insertImageToInput);
    service()->pasteToInputMessage(QStringLiteral("0_u1_u2"));
    ASSERT_EQ(images.count(), 1);
    const QString path = images.at(0).at(1).toString();
    // The folder is named after the MD5 of the conversation id in hexadecimal, directly below the
    // account's tempDir.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash("0_u1_u2", QCryptographicHash::Md5).toHex());
    EXPECT_EQ(QFileInfo(path).absolutePath(),
              TivoraInfrastructure::instance()->getCurrentAccount().tempDir + QLatin1Char('/') + digest);
    EXPECT_TRUE(path.endsWith(QLatin1String(".jpg")));
    QImage written(path, "JPG");
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(8, 6));
    // The pixel is the corner farthest from the blue one. JPEG is lossy and the whole 8 by 6
    // picture fits in one 8 by 8 block, so the blue may tint its neighbours; the check therefore
    // allows slightly less than 255.
    EXPECT_GT(qGray(written.pixel(7, 5)), 240) << "transparent areas are white";
}

TEST_F(ClipboardTest, CopyAndDraftTextsKeepEveryParagraphAndLabelFilesAndPictures)
{
    // The program's file and picture under their tokens; a file named by its path is no file of the input.
    const QString html =
        QStringLiteral(
            "<html><body><p>one <img src=\"image://atUserNameToImageProvider/Ann_@_@_u7\"/>"
            "<img src=\"image://atUserNameToImageProvider/_@_@_u8\"/><img src=\"image://syncEmojiImage/[ok]\"/></p>"
            "<p>two<br/><img src=\"%1\"/><img src=\"image://syncFileSendImage//etc/passwd\"/>"
            "<img src=\"%2\"/><span style=\" font-weight:600;\">b</span></p>"
            "</body></html>")
            .arg(InputBoxHtml::fileSource(QStringLiteral("/tmp/a #1%.txt")),
                 InputBoxHtml::pictureSource(QStringLiteral("/tmp/p q.png")));
    // A mention gives "@" and its name, while the one with an empty name gives nothing. The end of
    // a paragraph and a <br/> each give one line break, with none after the last paragraph. File
    // and picture labels are followed by _P_, the path and ##P##, so the paths can be recovered
    // from the text.
    EXPECT_EQ(service()->dataFormatCheck(html),
              QStringLiteral("one @Ann [ok]\ntwo\n[文件]_P_/tmp/a #1%.txt##P##[图片]_P_/tmp/p q.png##P##b"));
    QDomDocument document;
    ASSERT_TRUE(document.setContent(html));
    // Called with true on the parsed body, the same walk gives the labels without their paths.
    EXPECT_EQ(service()->loopCopyFormatMsg(document.documentElement().firstChildElement("body"), true),
              QStringLiteral("one @Ann [ok]\ntwo\n[文件][图片]b"));
    // Input that does not parse as XML comes back as plain text with its outer spaces trimmed. An
    // empty body and blank input both give an empty string.
    EXPECT_EQ(service()->dataFormatCheck(QStringLiteral("  not <xml  ")), QStringLiteral("not <xml"));
    EXPECT_EQ(service()->dataFormatCheck(QStringLiteral("<body/>")), QString());
    EXPECT_EQ(service()->dataFormatCheck(QStringLiteral("   ")), QString());

    // The copy's path comes back unchanged through a file URL, as dropFiles reads it.
    const QString copied = QStringLiteral("/tmp/a #1%.txt##P##");
    // fromLocalFile() encodes "#" and "%", so they are not read as a fragment or an escape, and
    // toLocalFile() decodes them again. Splitting on the five-character mark leaves the single "#"
    // in the name alone.
    EXPECT_EQ(QUrl::fromLocalFile(copied).toLocalFile().split(QStringLiteral("##P##")).first(),
              QStringLiteral("/tmp/a #1%.txt"));
}

TEST(ConvertRichtextTest, TypedCharactersAndSpaceEntities)
{
    // A lone "&" or ">" stays as it is, while "<" is escaped so that it cannot open a tag. A space
    // placed after the name of a space entity breaks the entity, so it shows as typed; this also
    // happens without a semicolon and at the end of the text. An existing "&lt;" is not escaped
    // twice.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a & b > c"), QStringLiteral("a & b > c")},
        {QStringLiteral("a < b"), QStringLiteral("a &lt; b")},
        {QStringLiteral("one\ntwo"), QStringLiteral("one<br />two")},
        {QStringLiteral("x&nbsp;y"), QStringLiteral("x&nbsp ;y")},
        {QStringLiteral("&ensp&emsp&zwj&zwnj"), QStringLiteral("&ensp &emsp &zwj &zwnj ")},
        {QStringLiteral("&lt;"), QStringLiteral("&lt;")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(ConversationService::convertRichtext(input), expected) << qPrintable(input);
}

TEST_F(ClipboardTest, ThePictureViewerOpensOnThePictureWithinItsListOrAlone)
{
    PicturePreviewDialog *viewer = service()->picturePreviewDialog();
    ASSERT_NE(viewer, nullptr);
    tivora::test::TempDir pictures;
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << QString::fromStdString(pictures.str()) + QStringLiteral("/p%1.png").arg(i);
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::green);
        ASSERT_TRUE(image.save(paths.last()));
    }
    // Each entry is a map whose imgUrl is matched against the requested path. The thumbnail value
    // names no file, so the viewer cannot depend on it here.
    QVariantList list;
    for (const QString &path : paths)
        list << QVariantMap{{"imgUrl", path}, {"imgThumbnailFilePath", QStringLiteral("ignored")}};
    // The index counts from zero, so the third of three pictures is 2.
    service()->getChatSessionInAllPicturePath(list, paths.at(2));
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->currentIndex(), 2);
    // The shortened list holds p0 and p1 but not the requested p2. The viewer then shows p2 by
    // itself, and its index falls from 2 to 0.
    service()->getChatSessionInAllPicturePath(list.mid(0, 2), paths.at(2));
    EXPECT_EQ(viewer->currentIndex(), 0) << "alone";
    // The dialog comes from the singleton service and outlives this test, so it is closed here and
    // not left visible.
    viewer->close();
}
