// The widget window frames: the drawer beside the main window and the login window's own end.
#include "qmlfixture.h"

#include "frames/loginwindow.h"
#include "frames/mainwindow.h"
#include "frames/shadowdrawerwidget.h"

#include "accountevents.h"

#include <QMouseEvent>
#include <QPointer>
#include <QQuickWidget>

#include <gtest/gtest.h>

using tivora::test::waitUntil;

namespace {

using FramesTest = tivora::test::ClientQmlFixture;

TEST_F(FramesTest, DrawerToggleAndAnyResizeClosesIt)
{
    MainWindow window(engine.get());
    window.show();
    // The drawer's expected place is worked out from the quick widget's width, so that width must
    // be non-zero before anything is opened.
    ASSERT_TRUE(waitUntil([&] { return window.isVisible() && window.quickWidgetWidth() > 0; }));
    const QString page = QStringLiteral("qrc:/pages/MainDrawerPage.qml");

    window.slot_openDrawer(page, QVariant());
    ASSERT_TRUE(window.drawer()->isVisible());
    EXPECT_EQ(window.drawer()->quickWidget()->source(), QUrl(page));
    // The drawer overlaps the quick widget's right edge by two pixels: with an origin at x 100 and
    // a width of 800 it starts at 898.
    EXPECT_EQ(window.drawer()->x(), window.quickWidgetGlobalOrigin().x() + window.quickWidgetWidth() - 2);

    // The same call with the same page, made while the drawer is open, closes it.
    window.slot_openDrawer(page, QVariant());
    EXPECT_FALSE(window.drawer()->isVisible());

    window.slot_openDrawer(page, QVariant());
    ASSERT_TRUE(window.drawer()->isVisible());
    window.resize(window.width() + 20, window.height());
    EXPECT_TRUE(waitUntil([&] { return !window.drawer()->isVisible(); }));

    // A drag: the mouse moves over the window with the button held.
    window.slot_openDrawer(page, QVariant());
    ASSERT_TRUE(window.drawer()->isVisible());
    // A move event names no button that caused it; the held one goes in the buttons argument.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
    EXPECT_FALSE(window.drawer()->isVisible());
}

TEST_F(FramesTest, LoginWindowClosesAndGoesAwayAfterLogin)
{
    // The QPointer turns null once the window is destroyed, which the last wait relies on.
    QPointer<LoginWindow> window = new LoginWindow(engine.get());
    window->show();
    EXPECT_EQ(window->quickWidget()->source(), QUrl(QStringLiteral("qrc:/pages/LoginPage.qml")));
    EXPECT_FALSE(window->isResizeable());
    emit AccountEvents::instance()->login();
    EXPECT_TRUE(waitUntil([&] {
        // Deletions posted with deleteLater() may stay queued outside a running event loop, so
        // each poll delivers them explicitly, for every receiver.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }));
}

} // namespace
