// The QML image providers called as the QML engine calls them, and the painted image item.

#include "bigpictures.h"
#include "clienttest_support.h"
#include "webapipeer.h"

#include "app/qmlregistration.h"
#include "appstate.h"
#include "image/boundedimage.h"
#include "imageproviders/desktoptooltimings.h"
#include "imageproviders/imageitem.h"
#include "imageproviders/imageproviders.h"
#include "tivorainfrastructure.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tivora::test;
using tivora::peers::WebAnswer;
using tivora::peers::WebApiPeer;

namespace {

// Equals QColor(229, 229, 229). The tests compare it exactly with single pixels, so it only suits
// flat areas that no smoothing or lossy coding has touched.
const QColor kGrey(QStringLiteral("#E5E5E5"));

// Gives the 32 lower-case hex digits of the MD5 of the UTF-8 bytes. The tests build the expected
// names of stored files and folders with it, so a change in how the providers name them shows up
// here as a missing file.
QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// A picture of the size, red on its left half and blue on its right.
QImage twoColours(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has undefined content, so the whole area is filled before the red half goes on
    // top. With an odd width the integer division leaves the extra column blue.
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    return image;
}

bool isRedish(QRgb pixel)
{
    // Uses thresholds instead of equality because JPEG coding and scaling shift the pure red a
    // little.
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

// Gives each test a fresh home folder and points the process-wide TivoraInfrastructure instance at
// it. That instance outlives the tests, so SetUp has to set the cache path and the account again
// every time. Tests that need the temporary folder read tempDir back from the current account
// instead of composing it.
class ProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TivoraInfrastructure::setCacheDataPath(home.home + QStringLiteral("/cache"));
        TivoraInfrastructure::instance()->initGlobalConfig();
        Account account;
        account.userId = QStringLiteral("u-1");
        TivoraInfrastructure::instance()->setCurrentAccount(account);
    }

    QString path(const QString &name) const { return home.home + QLatin1Char('/') + name; }
    // The format argument decides the bytes and the name only decides the path, so a file can be
    // named .gif and hold a PNG. The check is an EXPECT because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    QString savePicture(const QString &name, QSize size, const char *format)
    {
        EXPECT_TRUE(twoColours(size).save(path(name), format));
        return path(name);
    }
    // Returns the full path so that the file can be created right inside a table of cases.
    QString write(const QString &name, const QByteArray &content)
    {
        EXPECT_TRUE(writeFile(path(name), content));
        return path(name);
    }

    // The image an asynchronous response hands to the engine, once finished.
    static QImage asyncImage(const QString &id)
    {
        // The provider is declared first and therefore destroyed last, after the response and its
        // texture factory.
        AsyncFileIconToImageProvider provider;
        std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, QSize()));
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        // wait() waits for a further emission, so the count is looked at first; otherwise a signal
        // already recorded would cost the full 10 seconds and then fail. wait() also runs an event
        // loop in the calling thread, which matters because one test calls this function from a
        // worker thread.
        EXPECT_TRUE(finished.count() == 1 || finished.wait(10000)) << id.toStdString();
        EXPECT_TRUE(response->errorString().isEmpty());
        std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
        // No factory means no picture, which callers see as a null image of size 0 x 0.
        return factory ? factory->image() : QImage();
    }

    HomeSandbox home;
};

TEST_F(ProviderTest, EmojiCodesAndStickersAreExactAndUnknownCodesWhite)
{
    // Stops the test here on a wrong size, because first() and last() below must not be called on
    // an empty list.
    ASSERT_EQ(EmojiImageProvider::emojiTable().size(), 100);
    ASSERT_EQ(EmojiImageProvider::stickerNames().size(), 16);
    EXPECT_EQ(EmojiImageProvider::emojiTable().first(), qMakePair(QStringLiteral("[可爱]"), QStringLiteral("keai")));
    EXPECT_EQ(EmojiImageProvider::emojiTable().last(), qMakePair(QStringLiteral("[大便]"), QStringLiteral("dabian")));
    EmojiImageProvider provider;
    // Codes match with their brackets and their case: "[OK]" is in a table but "[ok]" is not, and
    // neither is the bare word without brackets. For an unknown code each missing side of the
    // requested size becomes 32 on its own, so {20, 0} gives 20 x 32 and a default QSize gives 32
    // x 32.
    const struct
    {
        const char *id;
        QSize requested;
        QSize white; // the blank answer's size; empty for a code of a table
    } cases[] = {
        {"[ok]", {}, {32, 32}},
        {"微笑", {}, {32, 32}},
        {"[nope]", {20, 0}, {20, 32}},
        {"[nope]", {48, 48}, {48, 48}},
        {"[OK]", {}, {}},
        {"[se]", {}, {}},
        {"[色]", {}, {}},
        {"[微笑]", {48, 48}, {}},
    };
    for (const auto &c : cases) {
        QSize reported;
        const QPixmap pixmap = provider.requestPixmap(QString::fromUtf8(c.id), &reported, c.requested);
        // The reported size stays 32 x 32 whatever was requested, even when the pixmap itself is
        // 48 x 48 or 20 x 32.
        EXPECT_EQ(reported, QSize(32, 32)) << c.id;
        if (c.white.isEmpty()) {
            // A code of a table answers its table's picture, never the blank white one.
            EXPECT_FALSE(!pixmap.isNull() && pixmap.toImage().pixelColor(0, 0) == Qt::white &&
                         pixmap.size() == QSize(32, 32) && pixmap.toImage().pixelColor(16, 16) == Qt::white)
                << c.id;
            continue;
        }
        EXPECT_EQ(pixmap.size(), c.white) << c.id;
        // Looks at the last pixel, at the bottom right, to show that the white reaches the full
        // requested size.
        EXPECT_EQ(pixmap.toImage().pixelColor(c.white.width() - 1, c.white.height() - 1), QColor(Qt::white)) << c.id;
    }
    // A caller may pass no place for the reported size.
    EXPECT_EQ(provider.requestPixmap(QStringLiteral("[nope]"), nullptr, QSize()).size(), QSize(32, 32));
}

TEST_F(ProviderTest, MentionChipShowsTheNameBeforeTheFirstSeparator)
{
    AtUserNameToImageProvider provider;
    QFont font;
    // Must match the font the provider draws with, since the expected chip size below is measured
    // with it.
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    // The separator is the full "_@_@_". The name ends at its first occurrence, so "a_@_@_b_@_@_c"
    // shows "@a", and an id that starts with it shows a lone "@". In the last case the closing
    // underscore is missing, so there is no separator and the whole id is shown.
    const struct
    {
        const char *id;
        const char *text;
    } cases[] = {
        {"张三_@_@_10086", "@张三"}, {"a_@_@_b_@_@_c", "@a"}, {"张三", "@张三"}, {"_@_@_10086", "@"}, {"", "@"},
        {"张三_@_@", "@张三_@_@"}};
    for (const auto &c : cases) {
        // An odd starting value that the provider would not produce, to show that it leaves the
        // reported size untouched. The 300 x 300 request has no effect either: the chip is as
        // large as its text.
        QSize reported(-5, -5);
        const QImage chip = provider.requestPixmap(QString::fromUtf8(c.id), &reported, QSize(300, 300)).toImage();
        EXPECT_EQ(reported, QSize(-5, -5)) << c.id;
        EXPECT_EQ(chip.size(), QSize(metrics.horizontalAdvance(QString::fromUtf8(c.text)) + 7, metrics.height()))
            << c.id;
        // Blue text on a transparent ground, the 7 extra columns clear.
        bool blue = false;
        // One strongly blue, nearly opaque pixel is enough. Exact colours are not compared because
        // the edges of the letters are smoothed.
        for (int y = 0; y < chip.height(); ++y)
            for (int x = 0; x < chip.width(); ++x)
                blue = blue || (qAlpha(chip.pixel(x, y)) > 200 && chip.pixelColor(x, y).blue() > 150 &&
                                chip.pixelColor(x, y).red() < 60);
        EXPECT_TRUE(blue) << c.id;
        EXPECT_EQ(qAlpha(chip.pixel(chip.width() - 1, chip.height() / 2)), 0) << c.id;
    }
}

TEST_F(ProviderTest, AsyncFileImagesByContent)
{
    // Holds JPEG data under a .png name, so it can only load if the reader goes by the content.
    const QString jpegNamedPng = path("photo.png");
    ASSERT_TRUE(twoColours(QSize(300, 150)).save(jpegNamedPng, "JPEG"));
    QByteArray broken = readAll(savePicture("whole.png", QSize(40, 40), "PNG"));
    // Keeps the start of a real PNG but cuts off the rest, so the file is recognised as a picture
    // and then fails to decode.
    broken.truncate(broken.size() / 2);
    const QString placeholder = QStringLiteral("placeholder");
    // Only the width is limited, to 216, with the shape kept: 800 x 600 becomes 216 x 162 because
    // 600 * 216 / 800 = 162. A narrower picture is not enlarged, and 216 x 300 stays as it is
    // because its height does not count.
    const struct
    {
        QString id;
        QSize size; // empty: an empty result
    } cases[] = {
        {savePicture("wide.png", QSize(800, 600), "PNG"), {216, 162}},
        {savePicture("small.png", QSize(200, 100), "PNG"), {200, 100}},
        {savePicture("exact.png", QSize(216, 300), "PNG"), {216, 300}},
        {jpegNamedPng, {216, 108}},
        {write("notes.png", "plain text\n"), {}},
        {write("broken.png", broken), {}},
        {path("missing.png"), {}},
        // An image type without a reader: the placeholder.
        {write("layers.xcf", QByteArray("gimp xcf v011") + QByteArray(64, '\0')), {216, 70}},
        // A picture declaring too many pixels for its container: refused, the placeholder.
        {write("bomb.ico", iconAround(zeroPng(9000, 9000))), {216, 70}},
    };
    for (const auto &c : cases) {
        const QImage image = asyncImage(c.id);
        // A default QSize is -1 x -1 while a null image measures 0 x 0, so the empty expectation
        // is translated before the comparison.
        EXPECT_EQ(image.size(), c.size.isValid() ? c.size : QSize(0, 0)) << c.id.toStdString();
        // No real picture in the table comes out as 216 x 70, so this size alone marks the
        // placeholder cases.
        if (c.size == QSize(216, 70)) {
            EXPECT_EQ(image.pixelColor(0, 0), kGrey) << c.id.toStdString();
            // The icon square is centred, as (216 - 50) / 2 = 83 and (70 - 50) / 2 = 10. Column 82
            // is thus the last grey one before it, and (108, 35) is its middle.
            EXPECT_EQ(image.pixelColor(82, 34), kGrey) << "the icon lies in (83, 10, 50, 50)";
            EXPECT_NE(image.pixelColor(108, 35), kGrey) << c.id.toStdString();
        }
    }
}

TEST_F(ProviderTest, AsyncVideoThumbnailIsLookedUpUnderTheConversationsTemporaryFolder)
{
    // Content makes it a video: an MP4 file type box.
    const QString video = write("clip.mp4", QByteArray("\0\0\0\x20"
                                                       "ftypisom\0\0\x02\0isomiso2mp41",
                                                       32) +
                                                QByteArray(64, '\0'));
    // The provider gets only the file's path as its id, so the conversation has to be set in the
    // shared AppState before the image is requested.
    AppState::instance()->setCurrentConversationId(QStringLiteral("1_u-2_0"));
    EXPECT_TRUE(asyncImage(video).isNull()) << "no thumbnail yet, none is made";

    // The thumbnail is expected at tempDir/<MD5 of the conversation id>/Chat/<MD5 of the file
    // name>.jpg. The file name is hashed with its suffix but without its folder.
    const QString folder = TivoraInfrastructure::instance()->getCurrentAccount().tempDir + QLatin1Char('/') +
                           md5Hex(QStringLiteral("1_u-2_0")) + QStringLiteral("/Chat");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(twoColours(QSize(432, 100)).save(folder + QLatin1Char('/') + md5Hex("clip.mp4") + ".jpg", "JPEG"));
    // The stored thumbnail goes through the same width limit as a picture: 432 x 100 is halved to
    // 216 x 50.
    EXPECT_EQ(asyncImage(video).size(), QSize(216, 50));
}

TEST_F(ProviderTest, StickersAreBoundedStillsOrTheGifTile)
{
    FaceImgProvider provider;
    // The shape is kept within the limits: 400 x 300 is halved to 200 x 150, and 100 x 500 shrinks
    // by 360 / 500 to 72 x 360. Smaller pictures keep their size. What is missing, is no picture
    // or is refused gives the grey 40 x 40 tile, while the requested 10 x 10 and the reported size
    // are ignored.
    const struct
    {
        QString id;
        QSize size;
        bool tile;
    } cases[] = {
        {savePicture("wide.png", QSize(400, 300), "PNG"), {200, 150}, false},
        {savePicture("tall.png", QSize(100, 500), "PNG"), {72, 360}, false},
        {savePicture("small.gif", QSize(30, 20), "PNG"), {30, 20}, false},
        {path("missing.gif"), {40, 40}, true},
        {write("notes.gif", "text"), {40, 40}, true},
        {write("bomb.ico", iconAround(zeroPng(9000, 9000))), {40, 40}, true},
    };
    for (const auto &c : cases) {
        QSize reported(-1, -1);
        const QImage image = provider.requestPixmap(c.id, &reported, QSize(10, 10)).toImage();
        EXPECT_EQ(image.size(), c.size) << c.id.toStdString();
        EXPECT_EQ(reported, QSize(-1, -1));
        if (c.tile) {
            EXPECT_EQ(image.pixelColor(1, 1), kGrey) << c.id.toStdString();
        }
    }
}

TEST_F(ProviderTest, FileCardsShowIconNameAndSize)
{
    FileSendToImageProvider provider;
    // Cuts out the icon's square and gives it the same format as overWhite's result, because
    // QImages of different formats never compare equal.
    const auto square = [](const QImage &card) {
        // The icons are drawn on white: compare with the icon over white.
        return card.copy(10, 10, 50, 50).convertToFormat(QImage::Format_RGB32);
    };
    const auto overWhite = [](const QImage &icon) {
        QImage white(50, 50, QImage::Format_RGB32);
        white.fill(Qt::white);
        QPainter painter(&white);
        painter.drawImage(0, 0, icon);
        return white;
    };
    // All these files hold the same ten bytes, so the name alone decides the icon. Case matters
    // for some types: "notes.TXT" and "DOC.DOC" fall back to the "other" icon, while "song.MP3"
    // still counts as music.
    const struct
    {
        const char *name;
        const char *icon;
    } cases[] = {
        {"notes.txt", ":/images/file/ico_file_type_txt.svg"},
        {"notes.TXT", ":/images/file/ico_file_type_other.svg"},
        {"song.MP3", ":/images/file/ico_file_music.svg"},
        {"report.docx", ":/images/file/ico_file_type_word.svg"},
        {"sheet.xls", ":/images/file/ico_file_type_excel.svg"},
        {"paper.pdf", ":/images/file/ico_file_type_pdf.svg"},
        {"deck.pptx", ":/images/file/ico_file_type_ppt.svg"},
        {"code.htaccess", ":/images/file/ico_file_type_txt.svg"},
        {"bundle.tar", ":/images/file/ico_file_type_zip.svg"},
        {"DOC.DOC", ":/images/file/ico_file_type_other.svg"},
    };
    for (const auto &c : cases) {
        const QString file = write(QString::fromLatin1(c.name), "0123456789");
        const QImage card = provider.requestPixmap(file, nullptr, QSize()).toImage();
        ASSERT_EQ(card.size(), QSize(216, 70));
        EXPECT_EQ(square(card), overWhite(QIcon(QString::fromLatin1(c.icon)).pixmap(QSize(50, 50)).toImage()))
            << c.name;
        // These three points lie at the left, right and bottom edges of the card, outside the
        // icon's square.
        EXPECT_EQ(card.pixelColor(0, 35), QColor(229, 229, 229));
        EXPECT_EQ(card.pixelColor(215, 35), QColor(229, 229, 229));
        EXPECT_EQ(card.pixelColor(100, 69), QColor(229, 229, 229));
    }

    // A picture shows itself, stretched into the square; the name and size are drawn beside it.
    const QString photo = path("photo.jpg");
    ASSERT_TRUE(twoColours(QSize(400, 100)).save(photo, "JPEG"));
    const QImage card = provider.requestPixmap(photo, nullptr, QSize()).toImage();
    // The 400 x 100 photo fills the square from (10, 10) to (59, 59), so its red half covers
    // columns 10 to 34 and its blue half 35 to 59. Columns 15 and 55 lie well inside each half.
    EXPECT_TRUE(isRedish(card.pixel(15, 35)));
    EXPECT_EQ(card.pixelColor(55, 35).blue() > 200, true);
    bool text = false;
    // Searches the area right of the icon for any dark pixel. The ground has a lightness of 229,
    // so only drawn text can fall below 128.
    for (int y = 12; y < 60; ++y)
        for (int x = 72; x < 200; ++x)
            text = text || card.pixelColor(x, y).lightness() < 128;
    EXPECT_TRUE(text);
    // A picture too large for its container gets the "other" icon.
    const QString bomb = write("bomb.png", iconAround(zeroPng(9000, 9000)));
    EXPECT_EQ(
        square(provider.requestPixmap(bomb, nullptr, QSize()).toImage()),
        overWhite(QIcon(QStringLiteral(":/images/file/ico_file_type_other.svg")).pixmap(QSize(50, 50)).toImage()));
}

TEST(ElideTextTest, CjkIdeographsCountTwoUnits)
{
    // The limit is 12 units and the dots are not counted in it. Six ideographs are exactly 12 and
    // stay whole. With a leading "a" the total is 13, and the cut comes after five ideographs, at
    // 11 units, because a sixth would pass the limit.
    const struct
    {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("abcdefghijkl0123456789AB"), QStringLiteral("abcdefghijkl...")},
        {QStringLiteral("一二三四五六七八九十"), QStringLiteral("一二三四五六...")},
        {QStringLiteral("一二三四五六"), QStringLiteral("一二三四五六")},
        {QStringLiteral("a一二三四五六"), QStringLiteral("a一二三四五...")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(elideText(c.text, 12), c.shown) << c.text.toStdString();
}

TEST_F(ProviderTest, MessagePicturesAreShapedByTheirRatio)
{
    MessageImageProvider provider;
    // Ordinary shapes are scaled whole: 400 x 300 to 160 x 120, and 600 x 200 to 200 x 67, rounded
    // from 66.7. The very long 1000 x 100 is cropped to 200 x 100 instead, and the tiny 30 x 30 is
    // enlarged to 40 x 40. A requested size replaces these bounds, so 400 x 300 within 100 x 100
    // gives 100 x 75.
    const struct
    {
        QSize picture;
        QSize requested;
        QSize shown;
    } cases[] = {
        {{400, 300}, {}, {160, 120}},  {{300, 600}, {}, {60, 120}}, {{600, 200}, {}, {200, 67}},
        {{1000, 100}, {}, {200, 100}}, {{30, 30}, {}, {40, 40}},    {{400, 300}, {100, 100}, {100, 75}},
    };
    for (const auto &c : cases) {
        // The name carries the size because the check after the loop opens p1000x100.png again.
        const QString file =
            savePicture(QStringLiteral("p%1x%2.png").arg(c.picture.width()).arg(c.picture.height()), c.picture, "PNG");
        const QImage shown = provider.requestImage(file, nullptr, c.requested);
        EXPECT_EQ(shown.size(), c.shown) << c.picture.width() << "x" << c.picture.height();
    }
    // The long picture is its top-left region, unscaled: red on the left.
    const QImage region = provider.requestImage(path("p1000x100.png"), nullptr, QSize());
    // The red half of the original reaches to column 499, so a crop is still red at its right
    // edge. A picture scaled down to this width would be blue there.
    EXPECT_TRUE(isRedish(region.pixel(199, 50)));

    const QImage missing = provider.requestImage(path("gone.png"), nullptr, QSize());
    EXPECT_EQ(missing.size(), QSize(200, 120));
    EXPECT_EQ(missing.pixelColor(79, 60), kGrey);
    EXPECT_NE(missing.pixelColor(100, 60), kGrey) << "the icon lies in (80, 40, 40, 40)";

    // A file that exists but holds no picture gives a null image, unlike a missing or a refused
    // one, which both give the 200 x 120 placeholder.
    EXPECT_TRUE(provider.requestImage(write("notes.png", "text"), nullptr, QSize()).isNull());
    const QImage refused = provider.requestImage(write("bomb.ico", iconAround(zeroPng(9000, 9000))), nullptr, QSize());
    EXPECT_EQ(refused.size(), QSize(200, 120));
    EXPECT_EQ(refused.pixelColor(0, 0), kGrey);
}

TEST_F(ProviderTest, AvatarsFromPathsAndFileUrls)
{
    UserPhotoProvider provider;
    const QString photo = savePicture("head.png", QSize(64, 48), "PNG");
    const QString large = savePicture("large.jpg", QSize(3000, 2000), "JPG");
    // The id may be a plain path, a file URL or a text with a qrc address somewhere inside it. A
    // requested size is only an upper bound: 3000 x 2000 within 36 x 36 becomes 36 x 24, while 64
    // x 48 within 100 x 100 stays unchanged.
    const struct
    {
        QString id;
        QSize requested;
        QSize size; // empty: an empty image
    } cases[] = {
        {QStringLiteral("file://") + photo, {}, {64, 48}},
        {photo, {}, {64, 48}},
        {path("gone.jpg"), {}, {}},
        {QStringLiteral("x qrc:/images/ico_file_helper.png y"), {}, {64, 64}},
        {write("bomb.png", iconAround(zeroPng(9000, 9000))), {}, {}},
        // At the size the page shows it, its shape kept; never enlarged.
        {large, {36, 36}, {36, 24}},
        {photo, {32, 32}, {32, 24}},
        {photo, {100, 100}, {64, 48}},
    };
    for (const auto &c : cases) {
        QSize reported;
        const QImage image = provider.requestImage(c.id, &reported, c.requested);
        EXPECT_EQ(image.size(), c.size.isValid() ? c.size : QSize(0, 0)) << c.id.toStdString();
        // This provider reports the size of the image it returns, so a failed load has to report 0
        // x 0 and not leave the variable alone.
        EXPECT_EQ(reported, image.size()) << c.id.toStdString();
    }
    // No picture by type or suffix: the default avatar.
    const QImage fallback = provider.requestImage(path("gone"), nullptr, QSize());
    EXPECT_FALSE(fallback.isNull());
    EXPECT_EQ(fallback, QImage(QStringLiteral(":/images/ico_default_head.svg")));
}

// A FIFO named as a picture (directly or through a link) is never opened: every provider answers at once, the
// avatar with the default photo, instead of holding QML's picture thread until someone writes to it.
TEST_F(ProviderTest, AFifoNamedAsAPictureIsAnsweredAtOnce)
{
    const QString fifo = path("photo.png");
    // Opening a FIFO for reading normally blocks until some process opens it for writing, and
    // nobody does so here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = path("link.jpg");
    ASSERT_TRUE(QFile::link(fifo, link));
    const QImage defaultHead(QStringLiteral(":/images/ico_default_head.svg"));
    // If the resource were missing, a null answer would equal a null default picture and the
    // avatar checks below would pass without proving anything.
    ASSERT_FALSE(defaultHead.isNull());

    // Each entry returns true if the reader gave its own proper answer for an unusable picture, so
    // the loop checks the result as well as the time.
    const std::vector<std::pair<const char *, std::function<bool(const QString &)>>> readers = {
        {"avatar", [&](const QString &id) { return UserPhotoProvider().requestImage(id, nullptr, {}) == defaultHead; }},
        {"avatar by file URL",
         [&](const QString &id) {
             return UserPhotoProvider().requestImage(QUrl::fromLocalFile(id).toString(), nullptr, {40, 40}) ==
                    defaultHead;
         }},
        {"message picture",
         [](const QString &id) {
             const QImage image = MessageImageProvider().requestImage(id, nullptr, {});
             return !image.isNull() && image.pixelColor(0, 0) == kGrey; // the missing picture's placeholder
         }},
        {"picture viewer",
         [](const QString &id) { return PictureBowseProvider().requestPixmap(id, nullptr, {}).isNull(); }},
        {"sticker", [](const QString &id) { return !FaceImgProvider().requestPixmap(id, nullptr, {}).isNull(); }},
        {"file card",
         [](const QString &id) { return !FileSendToImageProvider().requestPixmap(id, nullptr, {}).isNull(); }},
        {"input box picture", [](const QString &id) { return asyncImage(id).isNull(); }},
        {"bounded read",
         [](const QString &id) {
             return BoundedImage::readFile(id).outcome == BoundedImage::Outcome::CannotOpen &&
                    BoundedImage::readFile(id, BoundedImage::DefaultMaxPixels, {40, 40}).outcome ==
                        BoundedImage::Outcome::CannotOpen;
         }},
        {"animation check", [](const QString &id) { return !BoundedImage::inspectAnimationFile(id).isAccepted(); }},
    };
    for (const QString &id : {fifo, link}) {
        for (const auto &reader : readers) {
            // Runs on a thread of its own so that a blocked reader cannot hang the whole test
            // program.
            auto answer = std::async(std::launch::async, reader.second, id);
            if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                // Lets the stuck reader go before failing.
                const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
                ADD_FAILURE() << reader.first << " of " << id.toStdString() << " did not return within 5 s";
                // The reader must be finished before the loop goes on, as it refers to local
                // variables of this test. The destructor of a future from std::async would wait as
                // well, so the release above has to come first.
                answer.wait();
                continue;
            }
            EXPECT_TRUE(answer.get()) << reader.first << " of " << id.toStdString();
        }
    }
}

// The QML engine's picture reader connects to a response only after the provider returned it: a response whose
// worker is done before that still tells whoever connects afterwards (a picture already on disk, or an address
// refused at once, is done that quickly; its Image stayed loading for ever).
TEST_F(ProviderTest, AResponseDoneBeforeAnyoneListensStillTellsItsListener)
{
    const QString picture = savePicture("done.png", QSize(40, 20), "PNG");
    const struct
    {
        const char *what;
        std::function<QQuickImageResponse *()> request;
    } cases[] = {
        {"file icon", [&] { return AsyncFileIconToImageProvider().requestImageResponse(picture, QSize()); }},
        {"network picture",
         [] { return NetworkPictureProvider().requestImageResponse(QStringLiteral("not an address"), QSize()); }},
    };
    for (const auto &c : cases) {
        // The provider goes once its worker is done, before the listener connects.
        std::unique_ptr<QQuickImageResponse> response(c.request());
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        // Unlike asyncImage, this does not accept a signal that is already counted: finished has
        // to arrive through the event loop after the spy was connected. The count then shows that
        // it came exactly once.
        EXPECT_TRUE(finished.wait(10000)) << c.what;
        EXPECT_EQ(finished.count(), 1) << c.what;
    }
}

// The pictures of the servers tell whom the user knows: their folder is the user's alone (also one an older client
// left wider) and each picture file is readable by the user only, whatever the session's umask.
TEST_F(ProviderTest, NetworkPicturesAreKeptOwnerOnly)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    twoColours(QSize(16, 16)).save(&buffer, "PNG");
    WebApiPeer server;
    server.setAnswer("/photo.png", WebAnswer::raw(200, png.toStdString(), "image/png"));
    ASSERT_TRUE(server.start());
    const QString folder = NetworkPictureProvider::folder();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Sets the wide mode explicitly, since what mkpath gives depends on the umask. It plays the
    // folder that already existed before the provider ran.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // The umask belongs to the whole process. Until it is restored below only EXPECT checks are
    // used, because a failing ASSERT would return early and leave it changed for later tests. With
    // 022 a file created the usual way would get 0644, so 0600 shows that the mode was chosen on
    // purpose.
    const mode_t umaskBefore = ::umask(022); // what a desktop session usually has
    const QString address = QString::fromStdString(server.baseUrl()) + QStringLiteral("/photo.png");
    {
        std::unique_ptr<QQuickImageResponse> response(NetworkPictureProvider().requestImageResponse(address, QSize()));
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        EXPECT_TRUE(finished.count() == 1 || finished.wait(10000));
        EXPECT_TRUE(response->errorString().isEmpty()) << response->errorString().toStdString();
    }
    ::umask(umaskBefore);
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // The picture is stored under the MD5 of its full address, without a suffix.
    ASSERT_EQ(::stat(QFile::encodeName(folder + QLatin1Char('/') + md5Hex(address)).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(ProviderTest, MessagePicturesAndAvatarsAreDecodedAwayFromTheGuiThread)
{
    const QString big = savePicture("big.png", QSize(3000, 2000), "PNG");
    QQmlEngine engine;
    ClientQml::addImageProviders(&engine);
    for (const char *provider : {"syncMessageImage", "userPhotoProvider"}) {
        QQmlComponent component(&engine);
        // Not asked to load asynchronously: a provider that decoded on the GUI thread would have finished (or
        // failed) before create() returns.
        component.setData(QByteArray("import QtQuick 2.12\nImage { asynchronous: false; sourceSize: Qt.size(36, 36)"
                                     "; source: \"image://") +
                              provider + "/" + big.toUtf8() + "\" }",
                          QUrl());
        std::unique_ptr<QObject> image(component.create());
        ASSERT_TRUE(image) << component.errorString().toStdString();
        // In QML's Image, status 2 is Loading and 1 is Ready. Still loading right after create()
        // means that the decoding did not happen inside that call.
        EXPECT_EQ(image->property("status").toInt(), 2) << provider << ": still loading while the GUI thread goes on";
        // qWaitFor keeps the event loop running, which the engine needs to take over the finished
        // picture.
        EXPECT_TRUE(QTest::qWaitFor([&] { return image->property("status").toInt() == 1; }, 20000)) << provider;
        const QSize decoded(image->property("implicitWidth").toInt(), image->property("implicitHeight").toInt());
        EXPECT_LE(decoded.width(), 36) << provider;
        EXPECT_LE(decoded.height(), 36) << provider;
    }
}

TEST_F(ProviderTest, PictureBrowseReducesLargePictures)
{
    // The longer side decides, whether it is the width or the height: 12000 x 100 and 100 x 8001
    // both get 0.3. A side of 2500 is not yet reduced. The factors are compared exactly, so the
    // function has to return these very values and not computed approximations.
    const struct
    {
        QSize picture;
        double factor;
    } cases[] = {{{5000, 3000}, 0.5}, {{12000, 100}, 0.3}, {{100, 8001}, 0.3},
                 {{2600, 2000}, 0.9}, {{2500, 2500}, 1.0}, {{3001, 10}, 0.6}};
    for (const auto &c : cases)
        EXPECT_EQ(PictureBowseProvider::reductionFactor(c.picture), c.factor) << c.picture.width();

    PictureBowseProvider provider;
    EXPECT_EQ(provider.requestPixmap(savePicture("big.png", QSize(5000, 3000), "PNG"), nullptr, QSize()).size(),
              QSize(2500, 1500));
    // Both sides are multiplied by 0.9: 2600 becomes 2340 and 2000 becomes 1800.
    EXPECT_EQ(provider.requestPixmap(savePicture("tall.png", QSize(2600, 2000), "PNG"), nullptr, QSize()).size(),
              QSize(2340, 1800));
    EXPECT_TRUE(provider.requestPixmap(path("gone.png"), nullptr, QSize()).isNull());
    EXPECT_TRUE(provider.requestPixmap(write("bomb.ico", iconAround(zeroPng(9000, 9000))), nullptr, QSize()).isNull());
}

TEST_F(ProviderTest, LinkCardsAreFetchedOnceAndKeptPerConversation)
{
    WebApiPeer peer;
    ASSERT_TRUE(peer.start());
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        twoColours(QSize(64, 64)).save(&buffer, "JPEG");
    }
    peer.setAnswer("/pic/a.JPG", WebAnswer::raw(200, jpeg.toStdString(), "image/jpeg"));
    peer.setAnswer("/pic/slow.jpg",
                   WebAnswer::raw(200, jpeg.toStdString(), "image/jpeg").late(std::chrono::seconds(5)));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(peer.port());
    // Far shorter than the 5 seconds the slow answer takes, so that fetch has to end by its time
    // limit.
    DesktopToolTimings::instance().linkCardFetchTimeoutMs = 300;
    const QString tempDir = TivoraInfrastructure::instance()->getCurrentAccount().tempDir;

    LinkCardImgProvider provider;
    QSize reported;
    // An id is the conversation, a slash and then the address. The four ids up to the request
    // count are turned down before anything is sent: an address ending in .png, an id without a
    // slash, ".." in place of the conversation, and a file address. Even then the size is reported
    // as 32 x 32.
    EXPECT_TRUE(provider.requestImage(QStringLiteral("c1/") + base + "/pic/a.png", &reported, QSize()).isNull());
    EXPECT_EQ(reported, QSize(32, 32));
    EXPECT_TRUE(provider.requestImage(QStringLiteral("no-slash"), nullptr, QSize()).isNull());
    EXPECT_TRUE(provider.requestImage(QStringLiteral("../") + base + "/pic/a.JPG", nullptr, QSize()).isNull());
    EXPECT_TRUE(provider.requestImage(QStringLiteral("c1/file:///etc/a.jpg"), nullptr, QSize()).isNull());
    EXPECT_EQ(peer.requestCount(), 0u);
    EXPECT_FALSE(QFileInfo::exists(tempDir)) << "nothing written for a refused id";

    const QString address = base + "/pic/a.JPG";
    const QImage fetched = provider.requestImage(QStringLiteral("c1/") + address, nullptr, QSize());
    EXPECT_EQ(fetched.size(), QSize(32, 32));
    EXPECT_EQ(peer.requestCount(), 1u);
    // The fetched picture lies in a folder named after the conversation, under the MD5 of its
    // address. That file is what the next request reads without asking the server.
    EXPECT_TRUE(QFileInfo::exists(tempDir + "/c1/" + md5Hex(address)));
    EXPECT_EQ(provider.requestImage(QStringLiteral("c1/") + address, nullptr, QSize()).size(), QSize(32, 32));
    EXPECT_EQ(peer.requestCount(), 1u) << "the second request reads the stored file";

    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(provider.requestImage(QStringLiteral("c1/") + base + "/pic/slow.jpg", nullptr, QSize()).isNull());
    EXPECT_LT(timer.elapsed(), 5000) << "the late answer was not waited for";
    peer.stop();
}

TEST(ImageItemTest, PaintsFittedToItsHeightAndCentred)
{
    ImageItem item;
    EXPECT_EQ(item.image().size(), QSize(279, 279));
    QSignalSpy changed(&item, &ImageItem::imageChanged);
    QImage square(200, 200, QImage::Format_RGB32);
    square.fill(Qt::red);
    item.setImage(square);
    item.setImage(square);
    // Setting the same image a second time must not emit the signal again.
    EXPECT_EQ(changed.count(), 1);

    const auto painted = [&item](QSizeF size) {
        item.setSize(size);
        // The canvas is at least 1 x 1, because a QPainter cannot draw on a null image.
        QImage canvas(size.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        item.paint(&painter);
        return canvas;
    };
    // The 200 x 200 square is scaled to the item's height, 100 x 100, and covers columns 101 to
    // 200. Columns 100 and 201 beside it stay clear.
    const QImage canvas = painted(QSizeF(300, 100));
    EXPECT_EQ(qAlpha(canvas.pixel(100, 50)), 0);
    EXPECT_TRUE(isRedish(canvas.pixel(101, 1)));
    EXPECT_TRUE(isRedish(canvas.pixel(200, 99)));
    EXPECT_EQ(qAlpha(canvas.pixel(201, 50)), 0);

    // Wider than the item once scaled: from x 0, cut off on the right.
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    item.setImage(wide);
    // Scaled to a height of 50, the 400 x 100 picture is 200 wide, twice the item's width, so both
    // the first and the last column are red.
    const QImage cut = painted(QSizeF(100, 50));
    EXPECT_TRUE(isRedish(cut.pixel(0, 25)));
    EXPECT_TRUE(isRedish(cut.pixel(99, 25)));

    item.setImage(QImage());
    // One signal each for the square, the wide picture and the null image, which counts as a
    // change too. After that nothing is painted.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(qAlpha(painted(QSizeF(300, 100)).pixel(150, 50)), 0);
}

} // namespace

// The picker's emoji table (QML) and the provider's table agree: every code the picker offers draws its own
// picture, none the blank white one.
TEST(EmojiTables, EveryCodeOfThePickerHasItsPicture)
{
    // The resources and the QML types have to be in place before the component below is compiled,
    // since it imports TivoraUIEvents and reads EmojiMap from it.
    ClientQml::initQmlResources();
    ClientQml::registerTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick 2.12\nimport TivoraUIEvents 1.0\nQtObject { property var names: EmojiMap.emojiNames }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    const QStringList names = object->property("names").toStringList();
    ASSERT_EQ(names.size(), 100);
    EmojiImageProvider provider;
    for (const QString &name : names) {
        // The picker's names come without brackets, while the provider's codes include them.
        const QImage image = provider.requestPixmap("[" + name + "]", nullptr, QSize(32, 32)).toImage();
        ASSERT_EQ(image.size(), QSize(32, 32)) << name.toStdString();
        bool drawn = false;
        // Both loops stop at the first pixel that is not white, which is enough to tell a picture
        // from the blank answer to an unknown code.
        for (int y = 0; y < 32 && !drawn; ++y)
            for (int x = 0; x < 32 && !drawn; ++x)
                drawn = image.pixelColor(x, y) != QColor(Qt::white);
        EXPECT_TRUE(drawn) << name.toStdString() << " draws the blank picture";
    }
}
