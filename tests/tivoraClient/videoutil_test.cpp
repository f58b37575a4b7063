#include "clienttest_support.h"

#include "utils/videoutil.h"

#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tivora::test;

namespace {

// A 4-second, 160 x 120 test-pattern video made with the ffmpeg program.
QString makeVideo(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral(TIVORA_FFMPEG),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=4:size=160x120:rate=10", "-c:v", "mpeg4",
                  "-pix_fmt", "yuv420p", path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return QString::fromUtf8(ffmpeg.readAllStandardError());
    return QString();
}

TEST(VideoUtilTest, ThumbnailAndDurationOfAVideo)
{
    HomeSandbox home;
    const QString video = home.home + "/clip.mp4";
    const QString failure = makeVideo(video);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    const QString thumb = home.home + "/thumbs/new/clip.jpg"; // the folder is made on the way
    qint64 duration = -1;
    ASSERT_TRUE(VideoUtil::instance()->getVideoThumb(video, thumb, duration));
    EXPECT_EQ(duration, 4);
    const QImage still(thumb);
    ASSERT_FALSE(still.isNull());
    EXPECT_EQ(still.size(), QSize(160, 120));
}

TEST(VideoUtilTest, FilesWithoutVideoFail)
{
    HomeSandbox home;
    ASSERT_TRUE(writeFile(home.home + "/fake.mp4", "this is no video"));
    qint64 duration = 77;
    EXPECT_FALSE(VideoUtil::instance()->getVideoThumb(home.home + "/fake.mp4", home.home + "/t.jpg", duration));
    EXPECT_FALSE(VideoUtil::instance()->getVideoThumb(home.home + "/missing.mp4", home.home + "/t.jpg", duration));
    EXPECT_EQ(duration, 77);
    EXPECT_FALSE(QFileInfo::exists(home.home + "/t.jpg"));
}

} // namespace
