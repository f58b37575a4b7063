/*
 * Checks the client's helper classes against fixed inputs: size and duration texts, picture
 * compression, photo URLs, file types, the text balloon and the task thread. The formatting tests
 * are tables of input and expected text. The picture tests write sources into a sandbox folder,
 * call compressImg with a byte limit and a target folder, then inspect the returned name and often
 * the folder's whole listing, so a leftover file fails them. The balloon and the thread are built
 * afresh in their own tests, while the other helpers are reached through shared instances.
 */
#include "bigpictures.h"
#include "clienttest_support.h"

#include "tivorainfrastructure.h"
#include "utils/commuithread.h"
#include "utils/fileutil.h"
#include "utils/imageutil.h"
#include "utils/textballoon.h"
#include "utils/videoutil.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using namespace tivora::test;

namespace {

struct SizeCase
{
    qint64 bytes;
    const char *text;
};

// The test's name shows the case, the same in every build.
void PrintTo(const SizeCase &c, std::ostream *os)
{
    *os << c.bytes << " bytes as " << c.text;
}

class FormatFileSizeTest : public ::testing::TestWithParam<SizeCase>
{};

TEST_P(FormatFileSizeTest, UnitsOf1024WithTwoDigitsOfTheRemainder)
{
    EXPECT_EQ(FileUtil::instance()->formatFileSize(GetParam().bytes), QString::fromUtf8(GetParam().text));
}

// The digits after the point are the leading digits of the remainder in the next smaller unit, not
// a decimal fraction. 1536 is 1 KB and 512 bytes, and 512 gives "51"; 1049600 is 1 MB and 1 KB,
// which gives "1.1MB". PB is the largest unit, so 1024 to the sixth power stays "1024PB". The last
// row still fits a signed 64-bit integer.
INSTANTIATE_TEST_SUITE_P(Sizes, FormatFileSizeTest,
                         ::testing::Values(SizeCase{0, "0B"}, SizeCase{1023, "1023B"}, SizeCase{1024, "1KB"},
                                           SizeCase{1536, "1.51KB"}, SizeCase{1049600, "1.1MB"},
                                           SizeCase{1048576, "1MB"}, SizeCase{1073741824, "1GB"},
                                           SizeCase{1024LL * 1024 * 1024 * 1024 * 1024 * 1024, "1024PB"},
                                           SizeCase{5LL * 1024 * 1024 * 1024 * 1024 * 1024 * 1024, "5120PB"}));

struct DurationCase
{
    qint64 seconds;
    const char *text;
};

void PrintTo(const DurationCase &c, std::ostream *os)
{
    *os << c.seconds << " s as " << c.text;
}

class FormatVideoDurationTest : public ::testing::TestWithParam<DurationCase>
{};

TEST_P(FormatVideoDurationTest, TwoDigitsEachHoursInFull)
{
    EXPECT_EQ(VideoUtil::instance()->formatVideoDuration(GetParam().seconds), QString::fromUtf8(GetParam().text));
}

// 3725 is 1 x 3600 + 2 x 60 + 5. Hours are neither wrapped at 24 nor cut to two digits, so 360000
// gives 100 hours, and a negative duration is shown as zero.
INSTANTIATE_TEST_SUITE_P(Durations, FormatVideoDurationTest,
                         ::testing::Values(DurationCase{0, "00:00:00"}, DurationCase{59, "00:00:59"},
                                           DurationCase{3725, "01:02:05"}, DurationCase{360000, "100:00:00"},
                                           DurationCase{-5, "00:00:00"}));

// Keeps the sources and the output folder of each test below the sandbox's home, so listings hold
// only what that test made.
class ImageUtilTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return home.home + QLatin1Char('/') + name; }
    QString writeImage(const QString &name, int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        // Content that does not compress to nothing, so the size limit matters.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, qRgb((x * 7 + y) % 256, (x * y) % 256, (x + y * 3) % 256));
        image.save(path(name), "PNG");
        return path(name);
    }
    // Sorted by name, so a comparison does not depend on the order of the file system. A folder
    // that does not exist gives an empty list.
    QStringList filesIn(const QString &dir) const { return QDir(dir).entryList(QDir::Files, QDir::Name); }

    HomeSandbox home;
};

TEST_F(ImageUtilTest, CompressHalvesThePictureUnderOneContentName)
{
    const QString source = writeImage("big.png", 2000, 1000);
    const QString target = path("out");
    const QString name = ImageUtil::instance()->compressImg(1048576, source, target);
    ASSERT_TRUE(name.endsWith(".jpg")) << name.toStdString();
    QImageReader reader(target + QLatin1Char('/') + name);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(1000, 500));
    // The name is the MD5 of the JPEG that was written, not of the source picture.
    EXPECT_EQ(name, FileUtil::instance()->getFileMd5(target + QLatin1Char('/') + name) + ".jpg");

    // The same source and limit give the same bytes and so the same name: the second run ends in
    // the same single file.
    EXPECT_EQ(ImageUtil::instance()->compressImg(1048576, source, target), name);
    EXPECT_EQ(filesIn(target), QStringList{name}) << "no working file is left behind";
}

TEST_F(ImageUtilTest, QualityDropsUntilTheLimitAndStopsAtTen)
{
    const QString source = writeImage("noise.png", 600, 600);
    const QString target = path("out");
    // A limit of 1 GiB is met by the first try, so this is the size without any drop in quality.
    const QString roomy = ImageUtil::instance()->compressImg(1 << 30, source, target);
    // No JPEG fits in one byte, so the quality falls to its lowest step. The call still returns a
    // picture instead of failing.
    const QString tight = ImageUtil::instance()->compressImg(1, source, target);
    ASSERT_FALSE(tight.isEmpty());
    const qint64 roomySize = QFileInfo(target + "/" + roomy).size();
    const qint64 tightSize = QFileInfo(target + "/" + tight).size();
    EXPECT_LT(tightSize, roomySize);
    EXPECT_EQ(filesIn(target).size(), 2);
    // The last try is quality 10: the result is that encoding of the halved picture, not quality 0's.
    QImage halved(source);
    // Repeats the halving from 600 to 300 with smooth scaling. The byte count below only matches
    // while compressImg scales and encodes in the same way, so a change there has to be made here
    // too.
    halved = halved.scaled(300, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray atTen;
    QBuffer buffer(&atTen);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(halved.save(&buffer, "JPG", 10));
    EXPECT_EQ(tightSize, atTen.size());
}

// A small PNG drawing of few colours is smaller than any JPEG of it: it is kept as it is, under its content's name.
TEST_F(ImageUtilTest, APictureThatReEncodingDoesNotMakeSmallerIsKept)
{
    // One red diagonal on white: PNG stores this in very few bytes, while JPEG spends more on the
    // sharp edges.
    QImage drawing(64, 64, QImage::Format_RGB32);
    drawing.fill(Qt::white);
    for (int i = 0; i < 64; ++i)
        drawing.setPixel(i, i, qRgb(200, 0, 0));
    ASSERT_TRUE(drawing.save(path("drawing.png"), "PNG"));
    const qint64 size = QFileInfo(path("drawing.png")).size();
    const QString target = path("out");
    const QString name = ImageUtil::instance()->compressImg(int(size), path("drawing.png"), target);
    // Here the name is the MD5 of the source itself with its own suffix, since the bytes are
    // copied and not encoded again.
    EXPECT_EQ(name, FileUtil::instance()->getFileMd5(path("drawing.png")) + ".png");
    EXPECT_EQ(readAll(target + "/" + name), readAll(path("drawing.png")));
    EXPECT_EQ(filesIn(target), QStringList{name}) << "no working file is left behind";
}

TEST_F(ImageUtilTest, NonPicturesAreCopiedUnchangedAndBadSourcesRefused)
{
    const QString target = path("out");
    ASSERT_TRUE(writeFile(path("notes.txt"), "not a picture"));
    const QString copied = ImageUtil::instance()->compressImg(1048576, path("notes.txt"), target);
    // A copied file keeps the suffix of its source behind the MD5 of its content.
    EXPECT_EQ(copied, FileUtil::instance()->getFileMd5(path("notes.txt")) + ".txt");
    EXPECT_EQ(readAll(target + "/" + copied), QByteArray("not a picture"));

    EXPECT_EQ(ImageUtil::instance()->compressImg(1048576, path("missing.png"), target), QString());

    // A header that claims 20000 x 20000 pixels is refused before anything is decoded.
    ASSERT_TRUE(writeFile(path("claims.ppm"), QByteArray("P6\n20000 20000\n255\n") + QByteArray(64, '\x7f')));
    // 20000 x 20000 is 400 million pixels, four times MaxDecodedPixels, although the file carries
    // only 64 bytes after its header.
    EXPECT_EQ(ImageUtil::instance()->compressImg(1048576, path("claims.ppm"), target), QString());
    // Only the copied text file is there: neither refused source left anything in the target
    // folder.
    EXPECT_EQ(filesIn(target), QStringList{copied});
}

// An icon and a drawing that claim 16 x 16 around a picture of 110 megapixels are refused without decoding it;
// a picture of exactly 100 megapixels is still compressed.
TEST_F(ImageUtilTest, PicturesHiddenInContainersAreRefusedAtTheirRealSize)
{
    // 10500 x 10500 is 110.25 million pixels, just over the limit of 100 million.
    const QByteArray large = tivora::test::zeroPng(10500, 10500);
    ASSERT_TRUE(writeFile(path("small.ico"), tivora::test::iconAround(large)));
    ASSERT_TRUE(writeFile(path("small.svg"), tivora::test::svgAround(large)));
    const QString target = path("out");
    const qint64 before = tivora::test::peakResidentBytes();
    EXPECT_EQ(ImageUtil::instance()->compressImg(1048576, path("small.ico"), target), QString());
    EXPECT_EQ(ImageUtil::instance()->compressImg(1048576, path("small.svg"), target), QString());
    // A peak can only rise, so the difference is what the two calls added to it. Decoded at four
    // bytes a pixel, one such picture would take 441 MB, far above the 64 MiB allowed here.
    EXPECT_LT(tivora::test::peakResidentBytes() - before, 64LL * 1024 * 1024);
    EXPECT_TRUE(filesIn(target).isEmpty());

    // Ties the picture below to the constant: if the limit changes, the test stops here instead of
    // checking a size that is no longer the boundary.
    ASSERT_EQ(10000LL * 10000, ImageUtil::MaxDecodedPixels);
    // Comes after the memory check, because decoding this picture first would raise the peak and
    // hide any growth from the refused ones.
    ASSERT_TRUE(writeFile(path("limit.png"), tivora::test::zeroPng(10000, 10000)));
    const QString name = ImageUtil::instance()->compressImg(1048576, path("limit.png"), target);
    ASSERT_FALSE(name.isEmpty());
    // Decoded and halved, but the black JPEG is not smaller than the black PNG: the picture is kept as it is.
    EXPECT_EQ(QImageReader(target + QLatin1Char('/') + name).size(), QSize(10000, 10000));
    EXPECT_TRUE(name.endsWith(".png")) << name.toStdString();
}

TEST_F(ImageUtilTest, PhotoUrls)
{
    Account account;
    account.userId = QStringLiteral("u 1");
    TivoraInfrastructure::instance()->setCurrentAccount(account);
    // Read back from the infrastructure, since the test sets only the user id. A bare file name is
    // resolved against this folder, so the account has to be set first.
    const QString headDir = TivoraInfrastructure::instance()->getCurrentAccount().headDir;
    ImageUtil *util = ImageUtil::instance();
    EXPECT_EQ(util->getFullPhotoUrl(""), QStringLiteral("qrc:/images/ico_default_head.svg"));
    // The text "null" is treated like an empty name and gives the default head.
    EXPECT_EQ(util->getFullPhotoUrl("null"), QStringLiteral("qrc:/images/ico_default_head.svg"));
    for (const char *url : {"qrc:/images/a.png", "https://x/a.png", "http://x/a.png", "file:///tmp/a.png"})
        EXPECT_EQ(util->getFullPhotoUrl(url), QString(url));
    // A space and a '#' in the name test the escaping: an unescaped '#' would start a fragment,
    // and toLocalFile would lose the rest of the name.
    const QString local = util->getFullPhotoUrl("a #1.png");
    EXPECT_EQ(QUrl(local).toLocalFile(), headDir + "/a #1.png");
    EXPECT_TRUE(local.startsWith("file:///")) << local.toStdString();
    EXPECT_FALSE(local.startsWith("file:////")) << local.toStdString();
}

TEST(FileUtilTest, Md5AndTypeInformation)
{
    HomeSandbox home;
    ASSERT_TRUE(writeFile(home.home + "/abc.txt", "abc"));
    // The expected value is the well-known MD5 of the three bytes "abc".
    EXPECT_EQ(FileUtil::instance()->getFileMd5(home.home + "/abc.txt"),
              QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    // A file that cannot be read gives an empty string, not the MD5 of empty content.
    EXPECT_EQ(FileUtil::instance()->getFileMd5(home.home + "/missing"), QString());
    EXPECT_EQ(ImageUtil::instance()->getFileMd5(home.home + "/missing"), QString());

    EXPECT_TRUE(FileUtil::instance()->getFileIcon("").isNull());
    EXPECT_TRUE(FileUtil::instance()->getFileTypeName("").isEmpty());
    // The file need not exist: the type comes from the name.
    EXPECT_FALSE(FileUtil::instance()->getFileIcon("/nowhere/report.pdf").isNull());
    EXPECT_EQ(FileUtil::instance()->getFileTypeName("/nowhere/report.pdf"), QStringLiteral("PDF document"));
    EXPECT_NE(FileUtil::instance()->getFileTypeName("a.png"), FileUtil::instance()->getFileTypeName("a.pdf"));
    EXPECT_FALSE(FileUtil::instance()->getFolderIcon().isNull());
    EXPECT_EQ(FileUtil::instance()->getFolderTypeName(), QStringLiteral("folder"));
}

TEST(TextBalloonTest, PointerSideFollowsTheAlignment)
{
    TextBalloon balloon;
    balloon.setSize(QSizeF(100, 60));
    QSignalSpy changed(&balloon, &TextBalloon::isRightAlignedChanged);
    const QColor green(QStringLiteral("#007430"));
    for (bool right : {false, true}) {
        balloon.setRightAligned(right);
        // Setting the same value again must not emit the signal; the count after the loop relies
        // on it.
        balloon.setRightAligned(right);
        QImage image(100, 60, QImage::Format_ARGB32);
        // Starts fully transparent, so an alpha of 0 after painting means that the balloon drew
        // nothing at that point.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        balloon.paint(&painter);
        painter.end();
        EXPECT_EQ(image.pixelColor(50, 25), green) << "body";
        // The two probe points mirror each other, 20 pixels from either edge of the 100 wide item.
        // At y 53 of 60 they lie below the body, where only the pointer is painted.
        const int pointerX = right ? 80 : 20;
        const int otherX = right ? 20 : 80;
        EXPECT_EQ(image.pixelColor(pointerX, 53), green) << "pointer, right=" << right;
        EXPECT_EQ(image.pixelColor(otherX, 53).alpha(), 0) << "no pointer, right=" << right;
    }
    EXPECT_EQ(changed.count(), 1) << "false to true once; the default is false";
}

TEST(CommUiThreadTest, RunsTasksInOrderAndTasksMayQueueTasks)
{
    // Declared outside the block, so these outlive the thread whose tasks and finish function
    // write to them.
    std::vector<int> seen;
    std::mutex seenMutex;
    std::atomic<bool> finished{false};
    {
        CommUiThread thread;
        thread.setStartFunction([] { return 7; });
        thread.setFinishFunction([&] { finished = true; });
        // Runs on the thread while the test polls the size of seen, hence the lock on both sides.
        auto record = [&](int value) {
            std::lock_guard<std::mutex> lock(seenMutex);
            seen.push_back(value);
        };
        // Pushed before the thread starts: tasks wait in the queue until startThread.
        thread.pushTask(record, 1);
        thread.pushTask(
            [&](int value) {
                record(value);
                // From inside a task: queued behind the running batch, no deadlock.
                thread.pushTask(record, 3);
                thread.setSpareValue(thread.spareValue() + 1);
            },
            2);
        thread.startThread();
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard<std::mutex> lock(seenMutex);
            return seen.size() == 3;
        }));
        EXPECT_EQ(thread.startResult(), 7);
        // Task 3 runs only after task 2 has returned, so three entries mean that the increment at
        // the end of task 2 is done.
        EXPECT_EQ(thread.spareValue(), 1);
    } // the destructor stops and joins the thread
    EXPECT_TRUE(finished);
    // Read without the lock, as the thread has been joined by now.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

} // namespace
