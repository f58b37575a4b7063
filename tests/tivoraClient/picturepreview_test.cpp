// The picture viewer and its picture area: fitting the window to a picture on a given screen area, zooming and
// turning, stepping through the list, dragging a large picture, and saving a copy of the picture file.

#include "bigpictures.h"
#include "filedialog_answer.h"
#include "widgets/customizelabel.h"
#include "widgets/picturepreviewdialog.h"
#include "widgettest_support.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using tivora::test::acceptFileDialogWith;
using tivora::test::readAll;
using tivora::test::sendMouse;
using tivora::test::TempDir;
using tivora::test::waitUntil;
using tivora::test::whenModalShows;
using tivora::test::writeFile;

namespace {

class PicturePreviewTest : public ::testing::Test
{
protected:
    // A PNG of the given size: the left half red, the right half blue.
    QString picture(const QString &name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
        painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), Qt::blue);
        painter.end();
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // The file dialog keeps its history in the configuration folder.
    tivora::test::HomeSandbox sandbox;
    TempDir dir;
    QString folder = QString::fromStdString(dir.str());
};

TEST(PicturePreviewLayout, FitsThePictureIntoTheScreensAvailableArea)
{
    // 4000 x 3000 on 1920 x 1040 with bars of 80: 1386 wide (below 80 % of the width) and 884 high (85 % of the
    // height); the picture goes to 1386 x 1039, then to 1179 x 884.
    EXPECT_EQ(PicturePreviewDialog::preferredSize(QSize(1920, 1040), QSize(4000, 3000), 80), QSize(1386, 884));
    const auto large = PicturePreviewDialog::firstLayout(QSize(1920, 1040), QSize(4000, 3000), 80, 40);
    EXPECT_EQ(large.picture, QSize(1179, 884));
    EXPECT_EQ(large.window, QRect(960 - 693, 520 - 442 - 40, 1386, 964));
    EXPECT_EQ(large.drawPos, QPoint(693 - 589, 0));

    const struct
    {
        QSize picture;
        QSize area;
    } cases[] = {
        {{100, 100}, {330, 420}},   // small pictures get the smallest area
        {{0, 0}, {330, 420}},       // an undecodable picture has no shape
        {{3000, 200}, {1536, 420}}, // a wide strip: at most 80 % of the width
        {{800, 700}, {800, 700}},   // fits as it is
    };
    for (const auto &c : cases)
        EXPECT_EQ(PicturePreviewDialog::preferredSize(QSize(1920, 1040), c.picture, 80), c.area) << c.picture.width();

    const auto small = PicturePreviewDialog::firstLayout(QSize(1920, 1040), QSize(100, 100), 80, 40);
    EXPECT_EQ(small.picture, QSize(100, 100));
    EXPECT_EQ(small.window.size(), QSize(330, 500));
    EXPECT_EQ(small.drawPos, QPoint(115, 160));
}

TEST_F(PicturePreviewTest, ZoomStepsAndTheirLimits)
{
    CustomizeLabel label;
    label.resize(600, 500);
    label.loadPicture(picture(QStringLiteral("wide.png"), QSize(1000, 800)));
    EXPECT_EQ(label.pixmapSize(), QSize(1000, 800));
    label.enlarge();
    EXPECT_EQ(label.pixmapSize(), QSize(1200, 960));
    label.enlarge();
    EXPECT_EQ(label.pixmapSize(), QSize(1440, 1152));
    EXPECT_EQ(label.drawPos(), QPoint(300 - 720, 250 - 576));

    // Shrinking stops at a fifth of each side of the loaded size: 166 x 166 is not above 200 x 200.
    label.loadPicture(picture(QStringLiteral("square.png"), QSize(1000, 1000)));
    std::vector<int> sides;
    for (int i = 0; i < 10; ++i) {
        label.shrink();
        sides.push_back(label.pixmapSize().width());
    }
    EXPECT_EQ(sides, (std::vector<int>{800, 640, 512, 409, 327, 261, 208, 166, 166, 166}));
}

TEST_F(PicturePreviewTest, FourTurnsCounterClockwiseBringThePictureBack)
{
    CustomizeLabel label;
    label.resize(400, 400);
    label.loadPicture(picture(QStringLiteral("turn.png"), QSize(200, 100)));
    auto colourAt = [&](QPoint point) { return label.grab().toImage().pixelColor(point); };

    label.rotate();
    EXPECT_EQ(label.pixmapSize(), QSize(100, 200));
    // A counter-clockwise quarter turn puts the red left half at the bottom.
    EXPECT_EQ(colourAt(QPoint(200, 150)), QColor(Qt::blue));
    EXPECT_EQ(colourAt(QPoint(200, 250)), QColor(Qt::red));
    label.rotate();
    label.rotate();
    EXPECT_EQ(label.pixmapSize(), QSize(100, 200));
    label.rotate();
    EXPECT_EQ(label.pixmapSize(), QSize(200, 100));
    EXPECT_EQ(colourAt(QPoint(150, 200)), QColor(Qt::red));
    EXPECT_EQ(colourAt(QPoint(250, 200)), QColor(Qt::blue));

    // Zooming keeps the turn.
    label.rotate();
    label.enlarge();
    EXPECT_EQ(label.pixmapSize(), QSize(120, 240));
}

TEST_F(PicturePreviewTest, DraggingStopsWhereAnEdgeOfTheLargePictureMeetsTheLabel)
{
    CustomizeLabel label;
    label.resize(300, 300);
    label.show();
    label.loadPicture(picture(QStringLiteral("large.png"), QSize(1000, 800)));
    label.setDrawPos(QPoint(-350, -250));

    sendMouse(&label, QEvent::MouseButtonPress, QPoint(150, 150), Qt::LeftButton, Qt::LeftButton);
    sendMouse(&label, QEvent::MouseMove, QPoint(-2000, 100), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(label.drawPos(), QPoint(300 - 1000, -300));
    sendMouse(&label, QEvent::MouseMove, QPoint(2000, 2000), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(label.drawPos(), QPoint(0, 0));
    sendMouse(&label, QEvent::MouseButtonRelease, QPoint(2000, 2000), Qt::LeftButton, Qt::NoButton);
    sendMouse(&label, QEvent::MouseMove, QPoint(150, 150), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(label.drawPos(), QPoint(0, 0));
    EXPECT_EQ(label.cursor().shape(), Qt::SizeAllCursor);

    // A picture that fits cannot be dragged.
    label.loadPicture(picture(QStringLiteral("small.png"), QSize(100, 100)));
    label.setDrawPos(QPoint(100, 100));
    sendMouse(&label, QEvent::MouseButtonPress, QPoint(150, 150), Qt::LeftButton, Qt::LeftButton);
    sendMouse(&label, QEvent::MouseMove, QPoint(50, 50), Qt::NoButton, Qt::LeftButton);
    sendMouse(&label, QEvent::MouseButtonRelease, QPoint(50, 50), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(label.drawPos(), QPoint(100, 100));
}

TEST_F(PicturePreviewTest, StepsThroughTheListWithoutWrappingAround)
{
    const QStringList pictures = {picture(QStringLiteral("1.png"), QSize(100, 100)),
                                  picture(QStringLiteral("2.png"), QSize(120, 100)),
                                  picture(QStringLiteral("3.png"), QSize(140, 100))};
    PicturePreviewDialog viewer;
    auto *label = viewer.findChild<CustomizeLabel *>(QStringLiteral("operImageLabel"));
    viewer.show();
    viewer.setPictureList(pictures, pictures[1]);
    ASSERT_EQ(viewer.currentIndex(), 1);

    struct Step
    {
        std::function<void()> step;
        int index;
        bool noMore;
    };
    const Step steps[] = {
        {[&] { viewer.nextPicSlots(false); }, 2, false},
        {[&] { viewer.nextPicSlots(false); }, 2, true},
        {[&] { QTest::keyClick(label, Qt::Key_Left); }, 1, false},
        {[&] { viewer.prePicSlots(false); }, 0, false},
        {[&] { viewer.prePicSlots(false); }, 0, true},
        {[&] { QTest::keyClick(label, Qt::Key_Right); }, 1, false},
    };
    for (const Step &s : steps) {
        s.step();
        EXPECT_EQ(viewer.currentIndex(), s.index);
        EXPECT_EQ(label->filePath(), pictures[s.index]);
        EXPECT_EQ(label->noMorePictures(), s.noMore) << s.index;
    }

    // A current picture the list lacks shows the first one.
    viewer.setPictureList(pictures, folder + QStringLiteral("/gone.png"));
    EXPECT_EQ(viewer.currentIndex(), 0);
    EXPECT_EQ(label->filePath(), pictures[0]);
}

TEST_F(PicturePreviewTest, PicturesThatCannotBeShownGetTheSmallestArea)
{
    const QString notAPicture = folder + QStringLiteral("/notes.png");
    ASSERT_TRUE(writeFile(notAPicture, "plain text, not a picture"));
    // The header promises 30000 x 30000 pixels: 3.6 GB once decoded.
    const QString bomb = folder + QStringLiteral("/bomb.ppm");
    ASSERT_TRUE(writeFile(bomb, QByteArray("P6\n30000 30000\n255\n") + QByteArray(64, '\x7f')));
    const QString small = picture(QStringLiteral("small.png"), QSize(100, 100));

    PicturePreviewDialog viewer;
    auto *label = viewer.findChild<CustomizeLabel *>(QStringLiteral("operImageLabel"));
    viewer.show();
    // The 330 x 420 area, in a window no narrower than its minimum; the picture is placed in the area's middle.
    const struct
    {
        QString path;
        QPoint drawPos;
    } cases[] = {{notAPicture, {165, 210}}, {bomb, {165, 210}}, {small, {115, 160}}};
    for (const auto &c : cases) {
        viewer.setPictureList({c.path}, c.path);
        EXPECT_EQ(viewer.width(), std::max(330, viewer.minimumWidth())) << c.path.toStdString();
        EXPECT_EQ(label->drawPos(), c.drawPos) << c.path.toStdString();
    }

    viewer.setPictureList({bomb}, bomb);
    EXPECT_TRUE(label->pixmapSize().isEmpty());
    label->enlarge();
    label->rotate();
    EXPECT_TRUE(label->pixmapSize().isEmpty());
}

// Containers whose header claims 16 x 16 around a 9000 x 9000 picture (81 megapixels, 324 MB once decoded) show as
// undecodable without the memory growing; a picture of exactly the viewer's limit still opens.
TEST_F(PicturePreviewTest, PicturesHiddenInContainersAreBoundedLikeAnyOther)
{
    const QByteArray large = tivora::test::zeroPng(9000, 9000);
    const QString icon = folder + QStringLiteral("/small.ico");
    const QString drawing = folder + QStringLiteral("/small.svg");
    ASSERT_TRUE(writeFile(icon, tivora::test::iconAround(large)));
    ASSERT_TRUE(writeFile(drawing, tivora::test::svgAround(large)));

    PicturePreviewDialog viewer;
    auto *label = viewer.findChild<CustomizeLabel *>(QStringLiteral("operImageLabel"));
    viewer.show();
    const qint64 before = tivora::test::peakResidentBytes();
    for (const QString &path : {icon, drawing}) {
        viewer.setPictureList({path}, path);
        EXPECT_TRUE(label->pixmapSize().isEmpty()) << path.toStdString();
        EXPECT_EQ(label->drawPos(), QPoint(165, 210)) << path.toStdString();
    }
    EXPECT_LT(tivora::test::peakResidentBytes() - before, 64LL * 1024 * 1024);

    const QString atLimit = folder + QStringLiteral("/limit.png");
    ASSERT_TRUE(writeFile(atLimit, tivora::test::zeroPng(8192, 8192)));
    ASSERT_EQ(8192LL * 8192, CustomizeLabel::kMaxDecodedPixels);
    label->loadPicture(atLimit);
    EXPECT_EQ(label->pixmapSize(), QSize(8192, 8192));
}

TEST_F(PicturePreviewTest, SavingCopiesThePictureFileItself)
{
    const QString source = picture(QStringLiteral("photo.png"), QSize(300, 200));
    const QByteArray original = readAll(source);
    CustomizeLabel label;
    label.resize(400, 400);
    label.loadPicture(source);
    label.enlarge();
    label.rotate();

    // A new file, an existing one replaced, and the picture's own file left as it is.
    const QString target = folder + QStringLiteral("/copy.png");
    ASSERT_TRUE(writeFile(target, "older content"));
    EXPECT_TRUE(label.saveAs(folder + QStringLiteral("/new.png")));
    EXPECT_EQ(readAll(folder + QStringLiteral("/new.png")), original);
    EXPECT_TRUE(label.saveAs(target));
    EXPECT_EQ(readAll(target), original);
    EXPECT_TRUE(label.saveAs(source));
    EXPECT_TRUE(label.saveAs(folder + QStringLiteral("/./photo.png")));
    EXPECT_EQ(readAll(source), original);

    // When the copy fails, what was at the target stays.
    ASSERT_TRUE(writeFile(target, "older content"));
    ASSERT_TRUE(QFile::remove(source));
    EXPECT_FALSE(label.saveAs(target));
    EXPECT_EQ(readAll(target), QByteArray("older content"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";
}

// The save button's dialog proposes the current milliseconds with the extension of what the picture file holds
// (a received picture may be stored under another name), in the folder of the last save, else the desktop or home.
TEST_F(PicturePreviewTest, TheSaveButtonProposesTheTimeWithThePicturesExtensionInTheLastFolder)
{
    const QString png = picture(QStringLiteral("photo.png"), QSize(300, 200));
    // A JPEG stored without a name of its kind.
    const QString jpeg = folder + QStringLiteral("/received");
    ASSERT_TRUE(QImage(png).save(jpeg, "JPEG"));
    QDir().mkpath(folder + QStringLiteral("/saved"));
    const QString savedFolder = QDir(folder + QStringLiteral("/saved")).absolutePath();
    const QString desktop = QDir::home().filePath(QStringLiteral("Desktop"));
    const QString firstFolder = QFileInfo(desktop).isDir() ? desktop : QDir::homePath();

    const struct
    {
        QString source;
        QString extension;
        QString startFolder;
    } cases[] = {{png, QStringLiteral("png"), firstFolder}, {jpeg, QStringLiteral("jpg"), savedFolder}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.extension.toStdString());
        PicturePreviewDialog viewer;
        viewer.show();
        viewer.setPictureList({c.source}, c.source);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QString proposed;
        QString startFolder;
        const QString target = savedFolder + QStringLiteral("/copy.") + c.extension;
        whenModalShows([&](QWidget *modal) {
            auto *fileDialog = qobject_cast<QFileDialog *>(modal);
            if (!fileDialog)
                return false;
            proposed = QFileInfo(fileDialog->selectedFiles().value(0)).fileName();
            startFolder = fileDialog->directory().absolutePath();
            acceptFileDialogWith(fileDialog, target);
            return true;
        });
        QTest::mouseClick(viewer.findChild<QPushButton *>(QStringLiteral("downButton")), Qt::LeftButton);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        EXPECT_EQ(QFileInfo(proposed).suffix(), c.extension) << proposed.toStdString();
        bool isNumber = false;
        const qint64 stamp = QFileInfo(proposed).completeBaseName().toLongLong(&isNumber);
        EXPECT_TRUE(isNumber) << proposed.toStdString();
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
        EXPECT_EQ(startFolder, QDir(c.startFolder).absolutePath());
        EXPECT_EQ(readAll(target), readAll(c.source));
    }
}

} // namespace
