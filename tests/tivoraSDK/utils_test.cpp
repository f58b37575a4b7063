// The library's picture and video utilities: durations as clock text, photo URLs, the shrinking of pictures,
// and the video thumbnail through the video library.
#include "qt_test_env.h"
#include "sdk_db_fixture.h"

#include "utils/imageutil.h"
#include "utils/videoutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

using tivoraSDK::ImageUtil;
using tivoraSDK::VideoUtil;

namespace {

// Checks the picture and video helpers by their results on disk: returned names and URLs, the
// files left in the target folder, and the size of what was written. Work on files stays in a
// sandbox home, and the SdkImageUtil cases also need the database fixture, because photo lookup
// depends on the current account's head folder. The failure cases check both the empty or false
// result and that no output file was left behind.
TEST(SdkVideoUtil, FormatsDurationsAsClockText)
{
    // 3661 is 3600 + 60 + 1, one of each unit. 359999 is the last value with two-digit hours; one
    // second more gives 100:00:00, so hours neither wrap into days nor get cut to two digits.
    const QList<QPair<qint64, QString>> cases{
        {0, "00:00:00"}, {59, "00:00:59"}, {3661, "01:01:01"}, {359999, "99:59:59"}, {360000, "100:00:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(VideoUtil::instance()->formatVideoDuration(c.first), c.second) << c.first;
}

TEST(SdkVideoUtil, AThumbnailOfNoVideoFailsWithItsFolderMade)
{
    tivora::test::HomeSandbox sandbox;
    const QString thumb = sandbox.home + "/thumbs/a/t.jpg";
    qint64 duration = -1;
    EXPECT_FALSE(VideoUtil::instance()->getVideoThumb(sandbox.home + "/missing.mp4", thumb, duration));
    EXPECT_TRUE(QDir(sandbox.home + "/thumbs/a").exists());
    EXPECT_FALSE(QFile::exists(thumb));
}

class SdkImageUtil : public tivora::test::SdkDatabaseTest
{
protected:
    void SetUp() override
    {
        // The cache path is set before the base SetUp so that the account's folders come to lie
        // under the sandbox.
        TivoraInfrastructure::setCacheDataPath(sandbox.home + "/data");
        SdkDatabaseTest::SetUp();
        // A failed ASSERT leaves SetUp here, before mkpath could create a folder outside the
        // sandbox.
        ASSERT_TRUE(TivoraInfrastructure::instance()->getCurrentAccount().headDir.startsWith(sandbox.home));
        headDir = TivoraInfrastructure::instance()->getCurrentAccount().headDir;
        QDir().mkpath(headDir);
    }
    QString headDir;
};

TEST_F(SdkImageUtil, PhotoUrlsByTable)
{
    // One byte is enough for both files: the URL comes from the name and the file's presence, not
    // from a readable picture.
    tivora::test::writeFile(headDir + "/k", "x");
    tivora::test::writeFile(headDir + "/me.png", "x");
    const QString head = "qrc:/images/ico_default_head.svg";
    const QString local = QUrl::fromLocalFile(headDir + "/me.png").toString();
    // Ready-made URLs pass unchanged, and "qrc:/" counts even in the middle of the text. Other
    // values resolve by their last path segment inside headDir, so "HeadPortrait/me.png" finds
    // me.png and "../k" finds headDir/k instead of climbing out. What yields no file there falls
    // back to the default head.
    const QList<QPair<QString, QString>> cases{
        {"", head},
        {"null", head},
        {"NULL", head}, // an object key that is not there and cannot be fetched
        {"x qrc:/y", "x qrc:/y"},
        {"http://h/p.png", "http://h/p.png"},
        {"https://h/p.png", "https://h/p.png"},
        {"file:///tmp/p.png", "file:///tmp/p.png"},
        {"me.png", local},
        {"HeadPortrait/me.png", local},
        {"../k", QUrl::fromLocalFile(headDir + "/k").toString()},
        {"..", head},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ImageUtil::instance()->getFullPhotoUrl(c.first), c.second) << c.first.toStdString();
    EXPECT_TRUE(local.startsWith("file:///"));
    EXPECT_FALSE(local.startsWith("file:////"));
}

TEST_F(SdkImageUtil, ShrinksPicturesAndNamesThemByContent)
{
    const QString source = sandbox.home + "/big.png";
    // Just over twice 500 × 400 on both sides, so the picture has to shrink and the result has to
    // be rounded. The uneven pixel pattern keeps the JPEG large enough for a lower quality to make
    // a clear difference.
    QImage picture(1001, 801, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, (x * y) % 256));
    ASSERT_TRUE(picture.save(source));
    const QString target = sandbox.home + "/out/a";

    // Under a large limit: one file at quality 100.
    const QString name = ImageUtil::instance()->compressImg(50 * 1000 * 1000, source, target);
    ASSERT_TRUE(name.endsWith(".jpg"));
    // 32 digest characters plus the four of ".jpg".
    EXPECT_EQ(name.size(), 36);
    const QImage written(target + "/" + name);
    EXPECT_LE(written.width(), 500);
    EXPECT_LE(written.height(), 400);
    // The tolerance covers rounding to whole pixels: 1001 / 801 is about 1.2497, while 500 × 400
    // gives 1.25 and 499 × 400 gives 1.2475.
    EXPECT_NEAR(double(written.width()) / written.height(), 1001.0 / 801, 0.01);
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{name});

    // A small limit brings the quality down; the name stays that of the picture.
    const qint64 large = QFileInfo(target + "/" + name).size();
    // With the first result gone, the file measured below can only come from the second call.
    ASSERT_TRUE(QFile::remove(target + "/" + name));
    // The bytes written differ this time but the name does not, so it cannot be a digest of the
    // compressed output.
    EXPECT_EQ(ImageUtil::instance()->compressImg(int(large / 4), source, target), name);
    EXPECT_LT(QFileInfo(target + "/" + name).size(), large);
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{name});
}

TEST_F(SdkImageUtil, CopiesWhatIsNoPictureUnderItsDigest)
{
    const QString source = sandbox.home + "/notes.txt";
    ASSERT_TRUE(tivora::test::writeFile(source, "not a picture"));
    const QString md5 = ImageUtil::instance()->getFileMd5(source);
    EXPECT_EQ(md5.size(), 32);
    const QString target = sandbox.home + "/out";
    // The copy keeps the source's own extension instead of getting ".jpg".
    EXPECT_EQ(ImageUtil::instance()->compressImg(1000, source, target), md5 + ".txt");
    EXPECT_EQ(tivora::test::readAll(target + "/" + md5 + ".txt"), QByteArray("not a picture"));
    EXPECT_TRUE(ImageUtil::instance()->getFileMd5(sandbox.home + "/missing").isEmpty());
}

TEST_F(SdkImageUtil, RefusesPicturesBeyondThePixelLimit)
{
    // A JPEG whose frame header announces 20000 × 20000 pixels: refused from its size alone.
    const QString source = sandbox.home + "/huge.jpg";
    QImage small(1, 1, QImage::Format_RGB32);
    small.fill(Qt::white);
    ASSERT_TRUE(small.save(source));
    QByteArray bytes = tivora::test::readAll(source);
    // FF C0 marks the baseline frame header. After the two marker bytes come two of length and one
    // of precision, so height and width start at offset 5; 0x4e20 is 20000.
    const int frameHeader = bytes.indexOf("\xFF\xC0");
    ASSERT_GT(frameHeader, 0);
    const char size[] = {0x4e, 0x20, 0x4e, 0x20}; // height and width, big-endian
    bytes.replace(frameHeader + 5, 4, QByteArray(size, 4));
    ASSERT_TRUE(tivora::test::writeFile(source, bytes));
    // Proves that the patch hit the size fields, so the refusal below is not down to a broken
    // header. Decoded at 4 bytes a pixel, the picture would take 1.6 GB.
    ASSERT_EQ(QImageReader(source).size(), QSize(20000, 20000));
    EXPECT_TRUE(ImageUtil::instance()->compressImg(1000, source, sandbox.home + "/out").isEmpty());
    EXPECT_TRUE(QDir(sandbox.home + "/out").entryList(QDir::Files).isEmpty());
}

// A source that cannot be read (missing, or a folder) gives no name and writes nothing.
TEST_F(SdkImageUtil, ASourceThatCannotBeReadGivesNoName)
{
    const QString target = sandbox.home + "/out";
    // A folder with a picture's name exists as a path but cannot be read as a file, which a mere
    // existence check would miss.
    QDir().mkpath(sandbox.home + "/a-folder.jpg");
    for (const QString &source : {sandbox.home + "/missing.jpg", sandbox.home + "/a-folder.jpg"}) {
        EXPECT_TRUE(ImageUtil::instance()->compressImg(1000, source, target).isEmpty()) << source.toStdString();
    }
    // Holds whether or not the target folder was made, since a missing folder lists no files
    // either.
    EXPECT_TRUE(QDir(target).entryList(QDir::Files).isEmpty());
}

// A real video, made here by the ffmpeg tool: its thumbnail is a picture and its duration is in seconds.
TEST(SdkVideoUtil, AThumbnailOfARealVideo)
{
    tivora::test::HomeSandbox sandbox;
    const QString video = sandbox.home + "/tiny.mp4";
    QProcess ffmpeg;
    // testsrc generates the frames itself, so no input file is needed: 2 seconds at 10 frames a
    // second make 20 frames of 64 × 48.
    ffmpeg.start("ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=2:size=64x48:rate=10", "-c:v",
                            "mpeg4", "-y", video});
    if (!ffmpeg.waitForStarted(10000))
        GTEST_SKIP() << "no ffmpeg tool here to make a video";
    // A missing tool skips the case, but one that starts and then fails or hangs is an error,
    // reported with its own output.
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().data();

    const QString thumb = sandbox.home + "/thumbs/t.jpg";
    qint64 duration = -1;
    ASSERT_TRUE(VideoUtil::instance()->getVideoThumb(video, thumb, duration));
    EXPECT_EQ(duration, 2);
    EXPECT_EQ(QImage(thumb).size(), QSize(64, 48));
}

} // namespace
