/*
 * Checks that BoundedImage judges a picture by its real pixel count before decoding it, so that a
 * small file cannot cost hundreds of megabytes of memory. The test pictures are built in memory,
 * by Qt's writers or byte by byte, and go through readData, readFile, inspectAnimation and
 * realSize. Tables of cases pair the bytes with the expected outcome. Limits are probed at the
 * exact pixel count and at one below it, and the calls that take a device must leave its position
 * as they found it.
 */
#include "bigpictures.h"
#include "qt_test_env.h"

#include "image/boundedimage.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

using namespace tivora::test;

namespace {

// 10500 x 10500 pixels: past both the default limit and the 100-megapixel one; 441 MB once decoded.
constexpr int kLargeSide = 10500;

// The format is named explicitly because a memory buffer has no file suffix from which the writer
// could choose one.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// Builds a one-frame GIF whose logical screen and frame sizes are set independently, which an
// image writer would not allow. Sizes take two bytes, so a side can be at most 65535.
QByteArray gif(int screenWidth, int screenHeight, int frameWidth, int frameHeight)
{
    QByteArray bytes("GIF89a");
    appendLittleEndian(bytes, quint32(screenWidth), 2);
    appendLittleEndian(bytes, quint32(screenHeight), 2);
    // The length is passed because the data holds zero bytes: without it, append would stop at the
    // first one.
    bytes.append("\x80\x00\x00", 3);   // a global table of two colours
    bytes.append(QByteArray(6, '\0')); // black, black
    bytes.append(char(0x2C));          // the first frame
    appendLittleEndian(bytes, 0, 4);   // at (0, 0)
    appendLittleEndian(bytes, quint32(frameWidth), 2);
    appendLittleEndian(bytes, quint32(frameHeight), 2);
    bytes.append("\x00\x02\x01\x2C\x00\x3B", 6); // no local table; LZW: clear, end; trailer
    return bytes;
}

// The bytes are small while the picture inside is not, so a check of the file size or of the
// container's own header would let these through.
TEST(BoundedImageTest, ContainersAreRefusedByTheSizeOfThePictureTheyHold)
{
    const QByteArray large = zeroPng(kLargeSide, kLargeSide);
    const struct
    {
        const char *name;
        QByteArray data;
        const char *format;
    } cases[] = {
        {"icon around a large PNG", iconAround(large), "ico"},
        {"drawing embedding a large PNG", svgAround(large), "svg"},
        {"bare large PNG", large, "png"},
        {"GIF whose first frame outgrows an empty screen", gif(0, 0, kLargeSide, kLargeSide), "gif"},
    };
    // The baseline is taken after the inputs are built, so the difference covers only what the
    // reads in the loop use.
    const qint64 before = peakResidentBytes();
    for (const auto &c : cases) {
        const BoundedImage::Result result = BoundedImage::readData(c.data);
        EXPECT_EQ(result.outcome, BoundedImage::Outcome::Refused) << c.name;
        EXPECT_TRUE(result.image.isNull()) << c.name;
        // The format reported is the container's: an icon that holds a PNG reads as ico, not png.
        EXPECT_EQ(result.format, c.format) << c.name;
        EXPECT_FALSE(result.errorString.isEmpty()) << c.name;
    }
    // Nothing was decoded: one of them would have taken 441 MB.
    EXPECT_LT(peakResidentBytes() - before, 64LL * 1024 * 1024);

    // The icon's directory claims 16 x 16; the refusal names the real size.
    EXPECT_EQ(BoundedImage::readData(iconAround(large)).size, QSize(kLargeSide, kLargeSide));
}

// The limit is inclusive: 100 x 50 is 5000 pixels, which a limit of 5000 accepts and one of 4999
// refuses. The GIF's frame is only 10 x 10, so its row shows that the screen size counts when the
// frame fits inside it.
TEST(BoundedImageTest, PicturesWithinTheLimitAreDecoded)
{
    QImage picture(100, 50, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const struct
    {
        const char *name;
        QByteArray data;
        QSize size;
    } cases[] = {
        {"png", encoded(picture, "png"), {100, 50}},
        {"jpeg", encoded(picture, "jpeg"), {100, 50}},
        {"bmp", encoded(picture, "bmp"), {100, 50}},
        {"ico", encoded(picture, "ico"), {100, 50}},
        {"gif", gif(100, 50, 10, 10), {100, 50}},
        {"svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\"><rect width=\"100\" "
         "height=\"50\" fill=\"red\"/></svg>",
         {100, 50}},
    };
    for (const auto &c : cases) {
        const BoundedImage::Result atLimit = BoundedImage::readData(c.data, 5000);
        EXPECT_EQ(atLimit.outcome, BoundedImage::Outcome::Decoded)
            << c.name << " " << atLimit.errorString.toStdString();
        EXPECT_EQ(atLimit.image.size(), c.size) << c.name;
        // The row's name doubles as the expected format, so a new row must be named after its
        // format.
        EXPECT_EQ(atLimit.format, QByteArray(c.name)) << c.name;
        // One pixel fewer allowed: refused, with the size it would have had.
        const BoundedImage::Result pastLimit = BoundedImage::readData(c.data, 4999);
        EXPECT_EQ(pastLimit.outcome, BoundedImage::Outcome::Refused) << c.name;
        EXPECT_EQ(pastLimit.size, c.size) << c.name;
    }
}

// Two bounds apply, one to the canvas of a single frame and one to the canvas times the number of
// frames. A still picture counts as one frame.
TEST(BoundedImageTest, AnimationsArePlayedOnlyWhenCanvasTimesFramesIsWithinTheBound)
{
    QImage still(100, 50, QImage::Format_ARGB32);
    still.fill(Qt::red);
    // The canvas is the screen grown to hold the frames, so a 10 x 10 screen with a larger frame
    // reports the frame's size. The GIF that is cut keeps 13 + 6 + 19 + 2 * 22 + 3 = 85 bytes, and
    // its two whole frames are still accepted. An empty canvas entry is QSize(), which is -1 x -1,
    // not 0 x 0.
    const struct
    {
        const char *name;
        QByteArray data;
        BoundedImage::Outcome outcome;
        QSize canvas;
        int frames;
    } cases[] = {
        // Each frame alone is within the still pictures' bound; all of them together are 200 times past it.
        {"200 frames of 8000 x 8000", animatedGif(8000, 8000, 200), BoundedImage::Outcome::Refused, {8000, 8000}, 200},
        {"a frame reaching past a small screen",
         animatedGif(10, 10, 2, kLargeSide, kLargeSide),
         BoundedImage::Outcome::Refused,
         {kLargeSide, kLargeSide},
         2},
        {"30 frames of 300 x 200", animatedGif(300, 200, 30), BoundedImage::Outcome::Decoded, {300, 200}, 30},
        {"a still GIF", animatedGif(64, 32, 1), BoundedImage::Outcome::Decoded, {64, 32}, 1},
        {"a still PNG", encoded(still, "png"), BoundedImage::Outcome::Decoded, {100, 50}, 1},
        {"a GIF cut after its second frame",
         animatedGif(40, 40, 5).left(13 + 6 + 19 + 2 * 22 + 3),
         BoundedImage::Outcome::Decoded,
         {40, 40},
         2},
        {"a GIF with no frame", animatedGif(40, 40, 0), BoundedImage::Outcome::DecodeFailed, {}, 0},
        {"an icon around a large PNG",
         iconAround(zeroPng(kLargeSide, kLargeSide)),
         BoundedImage::Outcome::Refused,
         {kLargeSide, kLargeSide},
         1},
        {"text", "just some text\n", BoundedImage::Outcome::NoReader, {}, 0},
    };
    for (const auto &c : cases) {
        // QBuffer needs a byte array it may modify, and the table is const, hence the copy.
        QByteArray data = c.data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        const BoundedImage::Animation animation = BoundedImage::inspectAnimation(&buffer);
        EXPECT_EQ(animation.outcome, c.outcome) << c.name << " " << animation.errorString.toStdString();
        EXPECT_EQ(animation.isAccepted(), c.outcome == BoundedImage::Outcome::Decoded) << c.name;
        // Where no reader was found, the canvas and the frame count are not part of what is
        // checked.
        if (c.outcome != BoundedImage::Outcome::NoReader) {
            EXPECT_EQ(animation.canvas, c.canvas) << c.name;
            EXPECT_EQ(animation.frames, c.frames) << c.name;
        }
        EXPECT_EQ(animation.isAccepted(), animation.errorString.isEmpty()) << c.name;
        // The caller can hand the same device on to a player without rewinding it.
        EXPECT_EQ(buffer.pos(), 0) << c.name;
    }
    // The bound is the canvas times the frames: 30 frames of 300 x 200 need 1,800,000 pixels.
    QByteArray small = animatedGif(300, 200, 30);
    QBuffer buffer(&small);
    buffer.open(QIODevice::ReadOnly);
    // One canvas is 300 x 200 = 60000 pixels, and both bounds are inclusive. The next two lines
    // lower one bound at a time by a single pixel, and either alone refuses. The buffer can be
    // inspected three times in a row because its position is restored after each call.
    EXPECT_TRUE(BoundedImage::inspectAnimation(&buffer, 60000, 1800000).isAccepted());
    EXPECT_FALSE(BoundedImage::inspectAnimation(&buffer, 60000, 1799999).isAccepted());
    EXPECT_FALSE(BoundedImage::inspectAnimation(&buffer, 59999, 1800000).isAccepted());
}

TEST(BoundedImageTest, FailuresKeepTheirCause)
{
    TempDir dir;
    const QString folder = QString::fromStdString(dir.str());
    QByteArray broken = encoded(QImage(40, 40, QImage::Format_RGB32), "png");
    // A PNG's signature and header chunk take 8 + 25 = 33 bytes, so 60 bytes still identify the
    // format and the size, and the failure comes only in decoding.
    broken.truncate(60);
    ASSERT_TRUE(writeFile(folder + "/broken.png", broken));
    // The suffix says PNG but the content does not, so this must end as NoReader and not as a
    // damaged PNG.
    ASSERT_TRUE(writeFile(folder + "/text.png", "just some text\n"));

    const BoundedImage::Result missing = BoundedImage::readFile(folder + "/missing.png");
    EXPECT_EQ(missing.outcome, BoundedImage::Outcome::CannotOpen);
    EXPECT_FALSE(missing.errorString.isEmpty());

    const BoundedImage::Result text = BoundedImage::readFile(folder + "/text.png");
    EXPECT_EQ(text.outcome, BoundedImage::Outcome::NoReader);
    EXPECT_EQ(text.readerError, 3); // QImageReader::UnsupportedFormatError

    const BoundedImage::Result damaged = BoundedImage::readFile(folder + "/broken.png");
    EXPECT_EQ(damaged.outcome, BoundedImage::Outcome::DecodeFailed);
    EXPECT_TRUE(damaged.image.isNull());

    // A device keeps its position for the caller.
    QByteArray bytes = "xx" + encoded(QImage(3, 2, QImage::Format_RGB32), "png");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Two foreign bytes precede the picture, so the size can be read only from the current
    // position, and restoring the position means going back to 2 and not to 0.
    buffer.seek(2);
    EXPECT_EQ(BoundedImage::realSize(&buffer, "png"), QSize(3, 2));
    EXPECT_EQ(buffer.pos(), 2);
}

} // namespace
