// The clipboard into the input box, the copy and draft texts of the input box's HTML, rich-text display of
// message text, and the picture viewer's list.

#include "clienttest_support.h"
#include "conversationservice/conversationservice.h"
#include "tempdir.h"
#include "tivorainfrastructure.h"
#include "widgets/picturepreviewdialog.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QDomDocument>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class ClipboardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TivoraInfrastructure::setCacheDataPath(QString::fromStdString(dir.str()));
        Account account;
        account.userId = QStringLiteral("u1");
        TivoraInfrastructure::instance()->setCurrentAccount(account);
    }

    static void paste(QMimeData *data) { QGuiApplication::clipboard()->setMimeData(data); }
    static ConversationService *service() { return ConversationService::instance(); }

    tivora::test::TempDir dir;
};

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
    QSignalSpy inserted(service(), &ConversationService::insertMsgToInput);
    const struct
    {
        const char *name;
        QString text;
        QList<QUrl> urls;
        int code;
        QString expected;
        bool cut; // the person is told that the text was cut
    } cases[] = {
        {"3500 characters", QString(3500, QLatin1Char('a')), {}, 0, QString(2999, QLatin1Char('a')), true},
        {"2999 characters", QString(2999, QLatin1Char('b')), {}, 0, QString(2999, QLatin1Char('b')), false},
        // The cut falls before an escape that would reach past the limit, never inside it.
        {"an ampersand at the limit",
         QString(2996, QLatin1Char('c')) + QStringLiteral("&d"),
         {},
         0,
         QString(2996, QLatin1Char('c')),
         true},
        {"a character outside the basic plane at the limit",
         QString(2998, QLatin1Char('e')) + QStringLiteral("\U0001F600"),
         {},
         0,
         QString(2998, QLatin1Char('e')),
         true},
        {"a tag and a break",
         QStringLiteral("<b>x</b> & y\nz"),
         {},
         0,
         QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; y<br />z"),
         false},
        {"eleven files", QStringLiteral("files"), localUrls(11), -1, QStringLiteral("单次最多发送10个文件"), false},
        {"a browser link",
         QStringLiteral("https://example.org/a?b=1"),
         {QUrl(QStringLiteral("https://example.org/a?b=1"))},
         0,
         QStringLiteral("https://example.org/a?b=1"),
         false},
    };
    for (const auto &c : cases) {
        inserted.clear();
        auto *data = new QMimeData;
        data->setText(c.text);
        if (!c.urls.isEmpty())
            data->setUrls(c.urls);
        paste(data);
        service()->pasteToInputMessage(QStringLiteral("0_u1_u2"));
        ASSERT_EQ(inserted.count(), c.cut ? 2 : 1) << c.name;
        EXPECT_EQ(inserted.at(0).at(0).toString(), QStringLiteral("0_u1_u2")) << c.name;
        EXPECT_EQ(inserted.at(0).at(1).toInt(), c.code) << c.name;
        EXPECT_EQ(inserted.at(0).at(2).toString(), c.expected) << c.name;
        if (c.cut) {
            EXPECT_EQ(inserted.at(1).at(1).toInt(), -1) << c.name;
            EXPECT_EQ(inserted.at(1).at(2).toString(), QStringLiteral("粘贴的内容过长，只保留了前2999个字符"))
                << c.name;
        }
    }

    // Ten local files are dropped.
    inserted.clear();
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
    data->setText(QStringLiteral("ten"));
    data->setUrls(ten);
    paste(data);
    service()->pasteToInputMessage(QStringLiteral("0_u1_u2"));
    EXPECT_EQ(dropped.count(), 10);
    EXPECT_EQ(inserted.count(), 0);
}

TEST_F(ClipboardTest, APastedPictureBecomesAJpegOverWhiteInTheConversationsTemporaryFolder)
{
    QImage transparent(8, 6, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    transparent.setPixelColor(0, 0, Qt::blue);
    auto *data = new QMimeData;
    data->setImageData(transparent);
    paste(data);
    QSignalSpy images(service(), &ConversationService::insertImageToInput);
    service()->pasteToInputMessage(QStringLiteral("0_u1_u2"));
    ASSERT_EQ(images.count(), 1);
    const QString path = images.at(0).at(1).toString();
    const QString digest = QString::fromLatin1(QCryptographicHash::hash("0_u1_u2", QCryptographicHash::Md5).toHex());
    EXPECT_EQ(QFileInfo(path).absolutePath(),
              TivoraInfrastructure::instance()->getCurrentAccount().tempDir + QLatin1Char('/') + digest);
    EXPECT_TRUE(path.endsWith(QLatin1String(".jpg")));
    QImage written(path, "JPG");
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(8, 6));
    EXPECT_GT(qGray(written.pixel(7, 5)), 240) << "transparent areas are white";
}

TEST_F(ClipboardTest, CopyAndDraftTextsKeepEveryParagraphAndLabelFilesAndPictures)
{
    const QString html = QStringLiteral(
        "<html><body><p>one <img src=\"image://atUserNameToImageProvider/Ann_@_@_u7\"/>"
        "<img src=\"image://atUserNameToImageProvider/_@_@_u8\"/><img src=\"image://syncEmojiImage/[ok]\"/></p>"
        "<p>two<br/><img src=\"image://syncFileSendImage//tmp/a #1%.txt\"/>"
        "<img src=\"image://asyncFileIconToImage//tmp/p q.png\"/><span style=\" font-weight:600;\">b</span></p>"
        "</body></html>");
    EXPECT_EQ(service()->dataFormatCheck(html),
              QStringLiteral("one @Ann [ok]\ntwo\n[文件]_P_/tmp/a #1%.txt##P##[图片]_P_/tmp/p q.png##P##b"));
    QDomDocument document;
    ASSERT_TRUE(document.setContent(html));
    EXPECT_EQ(service()->loopCopyFormatMsg(document.documentElement().firstChildElement("body"), true),
              QStringLiteral("one @Ann [ok]\ntwo\n[文件][图片]b"));
    EXPECT_EQ(service()->dataFormatCheck(QStringLiteral("  not <xml  ")), QStringLiteral("not <xml"));
    EXPECT_EQ(service()->dataFormatCheck(QStringLiteral("<body/>")), QString());
    EXPECT_EQ(service()->dataFormatCheck(QStringLiteral("   ")), QString());

    // The copy's path comes back unchanged through a file URL, as dropFiles reads it.
    const QString copied = QStringLiteral("/tmp/a #1%.txt##P##");
    EXPECT_EQ(QUrl::fromLocalFile(copied).toLocalFile().split(QStringLiteral("##P##")).first(),
              QStringLiteral("/tmp/a #1%.txt"));
}

TEST(ConvertRichtextTest, TypedCharactersAndSpaceEntities)
{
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
    QVariantList list;
    for (const QString &path : paths)
        list << QVariantMap{{"imgUrl", path}, {"imgThumbnailFilePath", QStringLiteral("ignored")}};
    service()->getChatSessionInAllPicturePath(list, paths.at(2));
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->currentIndex(), 2);
    service()->getChatSessionInAllPicturePath(list.mid(0, 2), paths.at(2));
    EXPECT_EQ(viewer->currentIndex(), 0) << "alone";
    viewer->close();
}
