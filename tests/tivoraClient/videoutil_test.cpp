#include "clienttest_support.h"

#include "utils/videoutil.h"

#include <QImage>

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
