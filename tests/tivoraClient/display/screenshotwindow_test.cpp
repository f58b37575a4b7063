// The client's screenshot window through real mouse events under Xvfb: over a screen showing a known picture, a drag
// shows the colour under the pointer, selects a region and "finish" clips it into a JPEG file of that region's size and
// pixels.
#include "qmlfixture.h"
#include "quickitems.h"

#include "imageproviders/desktoptooltimings.h"
#include "program_paths.h"
#include "tivorainfrastructure.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using tivora::test::findItem;

namespace {

// A full-screen window: red on the left half, blue on the right.
class KnownPicture : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(0, 0, width() / 2, height(), Qt::red);
        painter.fillRect(width() / 2, 0, width() - width() / 2, height(), Qt::blue);
    }
};

class ScreenshotWindowTest : public tivora::test::ClientQmlFixture
{};

TEST_F(ScreenshotWindowTest, FinishClipsTheSelectedRegion)
{
    Account account;
    account.userId = QStringLiteral("u-1");
    TivoraInfrastructure::instance()->setCurrentAccount(account);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    KnownPicture picture;
    picture.setGeometry(screen);
    picture.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picture));
    QTest::qWait(200);

    QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/screenshot/ScreenshotWindow.qml")));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    ASSERT_TRUE(window);
    QSignalSpy clipped(window, SIGNAL(sigClipImg(QString, QString)));
    window->showFullScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(300);

    // A region across the middle of the screen: its left half red, its right half blue.
    const QPoint from(screen.width() / 2 - 100, 100);
    const QPoint to(screen.width() / 2 + 100, 250);

    // The magnifier reads the grabbed screen under the pointer: red on the left, blue on the right.
    QQuickItem *colorText = findItem(window->contentItem(), QStringLiteral("zoomColorText"));
    ASSERT_TRUE(colorText);
    QTest::mouseMove(window, QPoint(screen.width() / 4, 300));
    QTRY_COMPARE(colorText->property("text").toString(), QStringLiteral("当前RGB：(255,0,0)"));
    QTest::mouseMove(window, QPoint(screen.width() * 3 / 4, 300));
    QTRY_COMPARE(colorText->property("text").toString(), QStringLiteral("当前RGB：(0,0,255)"));
    QDir().mkpath(QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR)));
    window->grabWindow().save(
        QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR "/screenshot-magnifier.png")));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(window, from + (to - from) * i / 10);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
    QTest::qWait(200);
    QDir().mkpath(QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR)));
    window->grabWindow().save(
        QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR "/screenshot-window.png")));

    QQuickItem *finish = findItem(window->contentItem(), QStringLiteral("toolFinish"));
    ASSERT_TRUE(finish);
    const QPoint centre = finish->mapToScene(QPointF(finish->width() / 2, finish->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(clipped.count() > 0 || clipped.wait(5000));

    const QString path = clipped.at(0).at(0).toString();
    EXPECT_TRUE(path.endsWith(clipped.at(0).at(1).toString()));
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage region = reader.read();
    EXPECT_EQ(region.size(), QSize(200, 150));
    const QColor left = region.pixelColor(50, 75);
    const QColor right = region.pixelColor(150, 75);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 60);
    EXPECT_FALSE(window->isVisible()) << "the window closes once it has clipped";
}

} // namespace
