/*
 * Runs getVideoThumb on real files and checks the thumbnail it writes and the duration it returns
 * or, for files it refuses, that no thumbnail appears and the duration is untouched. The videos
 * are generated on the spot with ffmpeg, and each test stops if that step reports a failure. For
 * the case of huge frames, patchSize rewrites the size fields of a tiny encoded video, so no large
 * picture ever has to be encoded.
 */
#include "bigpictures.h"
#include "clienttest_support.h"

#include "utils/videoutil.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace tivora::test;

namespace {

TEST(VideoUtilTest, ThumbnailAndDurationOfAVideo)
{
    HomeSandbox home;
    const QString video = home.home + "/clip.mp4";
    const QString failure = makeTestVideo(QStringLiteral(TIVORA_FFMPEG), video);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    const QString thumb = home.home + "/thumbs/new/clip.jpg"; // the folder is made on the way
    // Starts at a value no video has, so the 4 below must come from the call.
    qint64 duration = -1;
    ASSERT_TRUE(VideoUtil::instance()->getVideoThumb(video, thumb, duration));
    EXPECT_EQ(duration, 4);
    const QImage still(thumb);
    ASSERT_FALSE(still.isNull());
    EXPECT_EQ(still.size(), QSize(160, 120));
}

// Encodes the generated source into the file; the encoder's complaint when it fails.
QString encode(const char *source, const char *codec, const char *pixelFormat, const QString &path)
{
    QProcess process;
    process.start(QStringLiteral(TIVORA_FFMPEG),
                  {"-v", "error", "-y", "-f", "lavfi", "-i", source, "-c:v", codec, "-pix_fmt", pixelFormat, path});
    // When ffmpeg cannot be started there is no error output, so errorString is added to keep the
    // result from being empty, which would mean success.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString::fromUtf8(process.readAllStandardError()) + process.errorString();
    return QString();
}

// Sets the 16-bit (big-endian) or 32-bit (little-endian) size fields after each marker found in the bytes.
void patchSize(QByteArray &bytes, const QByteArray &marker, int widthAt, int heightAt, int side, bool bigEndian16)
{
    // Offsets count from the first byte of the marker. Fields are overwritten in place, so the
    // length of the data and the positions of later markers stay the same, and the search goes on
    // one byte further until no marker is left.
    for (int at = bytes.indexOf(marker); at >= 0; at = bytes.indexOf(marker, at + 1)) {
        if (bigEndian16) {
            qToBigEndian<quint16>(quint16(side), bytes.data() + at + widthAt);
            qToBigEndian<quint16>(quint16(side), bytes.data() + at + heightAt);
        } else {
            qToLittleEndian<quint32>(quint32(side), bytes.data() + at + widthAt);
            qToLittleEndian<quint32>(quint32(side), bytes.data() + at + heightAt);
        }
    }
}

TEST(VideoUtilTest, AVideoOfHugeFramesIsRefusedBeforeAnyFrameIsDecoded)
{
    HomeSandbox home;
    // A motion-JPEG video of 16 x 16 frames whose headers (the file's, the stream's and each frame's) all say
    // 16000 x 16000: one decoded frame would take 384 MB.
    const QString small = home.home + "/small.avi";
    const QString failure = encode("color=c=gray:size=16x16:duration=1:rate=5", "mjpeg", "yuvj420p", small);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    QFile file(small);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    // The 8 skips the chunk's four-letter name and its 32-bit length; width and height lie 32 and
    // 36 bytes into the AVI main header.
    patchSize(bytes, "avih", 8 + 32, 8 + 36, 16000, false);
    // The stream format is a bitmap header, with the width after its 4-byte size field and the
    // height behind that.
    patchSize(bytes, "strf", 8 + 4, 8 + 8, 16000, false);
    // In a JPEG frame header the marker, a 2-byte length and a 1-byte precision come first, so the
    // height is at 5 and the width at 7, both big-endian.
    patchSize(bytes, QByteArray("\xFF\xC0", 2), 7, 5, 16000, true);
    const QString video = home.home + "/huge.avi";
    ASSERT_TRUE(writeFile(video, bytes));

    const qint64 before = peakResidentBytes();
    // An arbitrary value that must survive the call: a refusal leaves the duration as it was.
    qint64 duration = 77;
    EXPECT_FALSE(VideoUtil::instance()->getVideoThumb(video, home.home + "/huge.jpg", duration));
    EXPECT_FALSE(QFileInfo::exists(home.home + "/huge.jpg"));
    EXPECT_EQ(duration, 77);
    EXPECT_LT(peakResidentBytes() - before, 100LL * 1024 * 1024);
}

TEST(VideoUtilTest, LargeFramesGiveAThumbnailReducedWhileConverting)
{
    HomeSandbox home;
    const QString video = home.home + "/wide.mp4";
    const QString failure = encode("testsrc=duration=1:size=3200x1800:rate=5", "mpeg4", "yuv420p", video);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    qint64 duration = -1;
    ASSERT_TRUE(VideoUtil::instance()->getVideoThumb(video, home.home + "/wide.jpg", duration));
    // Scaled by 0.4 to a width of 1280, which keeps the shape: 1800 x 0.4 is 720.
    EXPECT_EQ(QImage(home.home + "/wide.jpg").size(), QSize(1280, 720));
}

TEST(VideoUtilTest, FilesWithoutVideoFail)
{
    HomeSandbox home;
    ASSERT_TRUE(writeFile(home.home + "/fake.mp4", "this is no video"));
    qint64 duration = 77;
    // The name ends in .mp4 but the content is plain text, so the suffix alone does not make it a
    // video.
    EXPECT_FALSE(VideoUtil::instance()->getVideoThumb(home.home + "/fake.mp4", home.home + "/t.jpg", duration));
    EXPECT_FALSE(VideoUtil::instance()->getVideoThumb(home.home + "/missing.mp4", home.home + "/t.jpg", duration));
    EXPECT_EQ(duration, 77);
    // Both calls were given this same path, so one check covers the two failures.
    EXPECT_FALSE(QFileInfo::exists(home.home + "/t.jpg"));
}

} // namespace
