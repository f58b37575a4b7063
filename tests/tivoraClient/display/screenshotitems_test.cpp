// The screenshot window's items in a real window under Xvfb: whiteboard strokes driven by mouse events, undo, redo
// and clear, drawing commands, storing to files and the clipboard; cutting a region out of a rendered item; and the
// screen grab provider.
#include "../clienttest_support.h"

#include "imageproviders/desktoptooltimings.h"
#include "imageproviders/fileimageproviders.h"
#include "program_paths.h"
#include "screenshot/screenshotitem.h"
#include "tivorainfrastructure.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tivora::test;

namespace {

class ScreenshotItemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TivoraInfrastructure::setCacheDataPath(home.home + QStringLiteral("/cache"));
        Account account;
        account.userId = QStringLiteral("u-1");
        TivoraInfrastructure::instance()->setCurrentAccount(account);
        screenshotDir = TivoraInfrastructure::instance()->getCurrentAccount().screenshotDir;
        DesktopToolTimings::instance().grabWaitMs = 3000;
        window.resize(1000, 500);
        board = new ScreenWhiteboard(window.contentItem());
        board->setSize(QSizeF(1000, 500));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A left-button drag in steps of at most 20 pixels.
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, from);
        const int steps = qMax(3, (to - from).manhattanLength() / 20);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(&window, from + (to - from) * i / steps);
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, to);
    }
    void horizontal(int y, const QColor &color)
    {
        board->changePenColor(color);
        drag(QPoint(100, y), QPoint(900, y));
    }

    // How many painted pixels the canvas has along a row or a column through a point.
    int paintedAcross(QPoint at, bool vertically) const
    {
        const QImage canvas = board->canvas();
        int count = 0;
        for (int d = -40; d <= 40; ++d) {
            const QPoint p = vertically ? at + QPoint(0, d) : at + QPoint(d, 0);
            if (canvas.rect().contains(p) && qAlpha(canvas.pixel(p)) > 128)
                ++count;
        }
        return count;
    }
    QColor at(int x, int y) const { return board->canvas().pixelColor(x, y); }
    bool painted(int x, int y) const { return at(x, y).alpha() > 128; }

    HomeSandbox home;
    QString screenshotDir;
    QQuickWindow window;
    ScreenWhiteboard *board = nullptr;
};

TEST_F(ScreenshotItemsTest, StrokeWidthsFollowTheItemsSize)
{
    board->setBrushSize(0.01);
    drag(QPoint(500, 100), QPoint(500, 400));
    drag(QPoint(100, 250), QPoint(400, 250));
    EXPECT_NEAR(paintedAcross(QPoint(500, 150), false), 10, 2) << "across the vertical line";
    EXPECT_NEAR(paintedAcross(QPoint(200, 250), true), 5, 2) << "across the horizontal line";

    board->setSize(QSizeF(2000, 1000));
    EXPECT_EQ(board->canvas().size(), QSize(2000, 1000));
    EXPECT_NEAR(paintedAcross(QPoint(1000, 300), false), 20, 3);
    EXPECT_NEAR(paintedAcross(QPoint(400, 500), true), 10, 3);
    QDir().mkpath(QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR)));
    board->canvas().save(
        QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR "/whiteboard-strokes.png")));
}

TEST_F(ScreenshotItemsTest, UndoRedoAndClearKeepEachStrokesPen)
{
    board->setBrushSize(0.02);
    horizontal(100, Qt::red);
    horizontal(250, Qt::green);
    horizontal(400, Qt::blue);
    board->changePenColor(Qt::black);
    board->setBrushSize(0.05);

    board->undo();
    board->undo();
    EXPECT_TRUE(painted(500, 100));
    EXPECT_FALSE(painted(500, 250));
    EXPECT_FALSE(painted(500, 400));

    // Redo brings the strokes back with their own colours, and a later undo takes only the newest away.
    board->fallback();
    board->fallback();
    board->fallback(); // every stored step is shown: nothing
    EXPECT_EQ(at(500, 250).green(), 255);
    EXPECT_EQ(at(500, 400).blue(), 255);
    EXPECT_FALSE(painted(500, 430)) << "the old width, not the current pen's";
    board->undo();
    EXPECT_EQ(at(500, 250).green(), 255);
    EXPECT_FALSE(painted(500, 400));

    // A new stroke after undo drops the undone history: redo does not bring the third stroke back.
    board->undo();
    horizontal(175, Qt::red);
    board->fallback();
    EXPECT_TRUE(painted(500, 175));
    EXPECT_FALSE(painted(500, 250));
    EXPECT_FALSE(painted(500, 400));

    board->clearScreen();
    EXPECT_FALSE(painted(500, 100));
    board->undo();
    board->fallback();
    EXPECT_FALSE(painted(500, 100));
    EXPECT_FALSE(painted(500, 175));
    // Undo with no stroke does nothing.
    board->undo();
    horizontal(300, Qt::red);
    EXPECT_TRUE(painted(500, 300));
}

TEST_F(ScreenshotItemsTest, DrawingCommands)
{
    const auto ellipse = [this](const char *angle) {
        board->clearScreen();
        board->drawLocalGraphic(QStringLiteral(R"({"domain":"draw","command":"ellipse","x":"0.25","y":"0.25",)"
                                               R"("width":"0.5","height":"0.5","angle":%1})")
                                    .arg(QLatin1String(angle)));
        return board->canvas();
    };
    const QImage turned = ellipse("\"30\"");
    const QImage unturned = ellipse("30");
    // The unturned outline passes through the leftmost point of its rectangle (250, 250).
    bool atLeft = false;
    for (int x = 248; x <= 252; ++x)
        atLeft = atLeft || qAlpha(unturned.pixel(x, 250)) > 0;
    EXPECT_TRUE(atLeft);
    bool turnedAtLeft = false;
    for (int x = 248; x <= 252; ++x)
        turnedAtLeft = turnedAtLeft || qAlpha(turned.pixel(x, 250)) > 0;
    EXPECT_FALSE(turnedAtLeft);
    EXPECT_NE(turned, unturned);

    // Not JSON, another domain: nothing drawn.
    board->clearScreen();
    board->drawLocalGraphic(QStringLiteral("{not json"));
    board->drawLocalGraphic(QStringLiteral(R"({"domain":"paint","command":"ellipse","x":"0.1","width":"0.5"})"));
    QImage blank(board->canvas().size(), board->canvas().format());
    blank.fill(QColor(255, 255, 255, 0));
    EXPECT_EQ(board->canvas(), blank);

    // A polygon erases a band along its trail; the next undo repaints the strokes from their records.
    board->clearScreen();
    board->setBrushSize(0.02);
    horizontal(250, Qt::red);
    horizontal(100, Qt::red);
    board->drawLocalGraphic(QStringLiteral(R"({"domain":"draw","command":"polygon","trail":[)"
                                           R"({"x":"0.5","y":"0"},{"x":"0.5","y":"1"}]})"));
    EXPECT_FALSE(painted(500, 250));
    EXPECT_TRUE(painted(450, 250));
    board->undo();
    EXPECT_TRUE(painted(500, 250));
    EXPECT_FALSE(painted(500, 100));
}

TEST_F(ScreenshotItemsTest, WhiteboardSavesTwoFilesInOneSecondAndPutsTheLastOnTheClipboard)
{
    horizontal(250, Qt::red);
    QSignalSpy saved(board, &ScreenWhiteboard::sigBeSavedGrapAnswer);
    board->grapItemImage(board);
    board->grapItemImage(board);
    ASSERT_EQ(saved.count(), 2);
    const QString first = saved.at(0).at(0).toString();
    const QString second = saved.at(1).at(0).toString();
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_TRUE(first.startsWith(screenshotDir + QLatin1Char('/')));
    EXPECT_EQ(saved.at(1).at(1).toInt(), 1000);
    EXPECT_EQ(saved.at(1).at(2).toInt(), 500);
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(clip && clip->hasUrls());
    EXPECT_EQ(clip->urls(), QList<QUrl>{QUrl::fromLocalFile(second)});
    // On white: the background of the stored picture is white, the stroke red.
    const QImage stored(second);
    EXPECT_GT(stored.pixelColor(500, 400).lightness(), 240);
    EXPECT_GT(stored.pixelColor(500, 250).red(), 200);
}

TEST_F(ScreenshotItemsTest, ScreenshotItemCutsARegionIntoFiles)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.0\nRectangle { width: 300; height: 200; color: \"red\" }", QUrl());
    std::unique_ptr<QQuickItem> rectangle(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(rectangle);
    rectangle->setParentItem(window.contentItem());

    ScreenshotItem item;
    QSignalSpy stored(&item, &ScreenshotItem::sigScreeImgName);
    item.grabImage(rectangle.get(), 10, 10, 100, 50);
    ASSERT_EQ(stored.count(), 1);
    const QString path = stored.at(0).at(0).toString();
    const QString name = stored.at(0).at(1).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.jpg$")).match(name).hasMatch())
        << name.toStdString();
    EXPECT_EQ(path, screenshotDir + QLatin1Char('/') + name);
    EXPECT_EQ(item.getPicturePath(), path);
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(100, 50));

    // The chosen path takes the next picture only.
    const QString chosen = home.home + QStringLiteral("/chosen.jpg");
    item.savePicture(chosen);
    item.grabImage(rectangle.get(), 0, 0, 300, 200);
    item.grabImage(rectangle.get(), 0, 0, 300, 200);
    ASSERT_EQ(stored.count(), 3);
    EXPECT_EQ(stored.at(1).at(0).toString(), chosen);
    EXPECT_EQ(QImageReader(chosen).size(), QSize(300, 200));
    EXPECT_TRUE(stored.at(2).at(0).toString().startsWith(screenshotDir + QLatin1Char('/')));

    // A chosen path that cannot be written reports an empty path.
    item.savePicture(home.home + QStringLiteral("/no/such/folder/x.jpg"));
    item.grabImage(rectangle.get(), 0, 0, 10, 10);
    ASSERT_EQ(stored.count(), 4);
    EXPECT_TRUE(stored.at(3).at(0).toString().isEmpty());

    // An item in no window never renders: nothing is stored, nothing emitted.
    QQuickItem loose;
    QElapsedTimer timer;
    timer.start();
    item.grabImage(&loose, 0, 0, 10, 10);
    item.grabImage(&item, 0, 0, 10, 10);
    EXPECT_EQ(stored.count(), 4);
    EXPECT_LT(timer.elapsed(), DesktopToolTimings::instance().grabWaitMs) << "no grab was waited for";
}

TEST(ScreenProviderTest, GrabsTheWholePrimaryScreen)
{
    ScreenshotImageProvider provider;
    const QPixmap first = provider.requestPixmap(QStringLiteral("1"), nullptr, QSize(10, 10));
    EXPECT_EQ(first.size(),
              QGuiApplication::primaryScreen()->size() * QGuiApplication::primaryScreen()->devicePixelRatio());
}

} // namespace
