// The frameless windows' drag proxy: its nine regions, moving, resizing within the size bounds, and which
// buttons start and end a drag.

#include "widgets/dragproxy.h"
#include "widgettest_support.h"

#include <QWidget>

#include <gtest/gtest.h>

using tivora::test::drag;
using tivora::test::sendMouse;
using tivora::test::waitUntil;

namespace {

// Drives a DragProxy on a real window with synthetic mouse events and checks the resulting region,
// cursor shape and window geometry. The fixture gives its tests one start, a shown 300x200 window
// at (100, 100), so an expected rectangle is that start plus the pointer's travel. Geometry that
// should change is polled through geometryBecomes; geometry that should stay is compared at once.
// One test builds its own window, because it needs one that was never shown.
class DragProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setMinimumSize(200, 150);
        window.setGeometry(100, 100, 300, 200);
        proxy = new DragProxy(&window);
        window.show();
        // The regions exist only once the proxy has seen a resize; a test that started earlier
        // would get NoRegion everywhere. The centre turning Inner shows that they are laid out.
        ASSERT_TRUE(waitUntil([&] { return proxy->hitTest(QPoint(150, 100)) == DragProxy::Inner; }));
    }

    bool geometryBecomes(const QRect &expected)
    {
        const bool reached = waitUntil([&] { return window.geometry() == expected; }, 5000);
        if (!reached)
            ADD_FAILURE() << "geometry " << window.geometry().x() << "," << window.geometry().y() << " "
                          << window.geometry().width() << "x" << window.geometry().height();
        return reached;
    }

    QWidget window;
    DragProxy *proxy = nullptr;
};

TEST(DragProxyRegions, EveryPointIsNoRegionBeforeTheFirstResize)
{
    QWidget window;
    // A hidden widget gets its resize event only when it is shown, so this call gives the proxy no
    // regions yet.
    window.resize(300, 200);
    DragProxy proxy(&window);
    EXPECT_EQ(proxy.hitTest(QPoint(0, 0)), DragProxy::NoRegion);
    EXPECT_EQ(proxy.hitTest(QPoint(150, 100)), DragProxy::NoRegion);
    // Without mouse tracking Qt delivers moves only while a button is held, and no resize cursor
    // could appear on hover.
    EXPECT_TRUE(window.hasMouseTracking());
}

TEST_F(DragProxyTest, NineRegionsDoNotOverlapAndShowTheirCursors)
{
    struct Case
    {
        QPoint point;
        DragProxy::WidgetRegion region;
        Qt::CursorShape cursor;
    };
    const Case cases[] = {
        {{0, 0}, DragProxy::LeftTop, Qt::SizeFDiagCursor},  {{8, 0}, DragProxy::Top, Qt::SizeVerCursor},
        {{8, 8}, DragProxy::Inner, Qt::ArrowCursor},        {{295, 0}, DragProxy::TopRight, Qt::SizeBDiagCursor},
        {{295, 100}, DragProxy::Right, Qt::SizeHorCursor},  {{299, 199}, DragProxy::RightBottom, Qt::SizeFDiagCursor},
        {{150, 195}, DragProxy::Bottom, Qt::SizeVerCursor}, {{0, 199}, DragProxy::LeftBottom, Qt::SizeBDiagCursor},
        {{3, 100}, DragProxy::Left, Qt::SizeHorCursor},     {{291, 191}, DragProxy::Inner, Qt::ArrowCursor},
        {{301, 100}, DragProxy::NoRegion, Qt::ArrowCursor},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
        EXPECT_EQ(proxy->hitTest(c.point), c.region);
        sendMouse(&window, QEvent::MouseMove, c.point, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(window.cursor().shape(), c.cursor);
    }

    // The results below show the order top 2, right 4, bottom 6, left 10. On 300x200 the right
    // band starts at 300 - 4 = 296 and the bottom band at 200 - 6 = 194, so (296, 194) is the
    // corner and (296, 193), one row higher, is Right.
    proxy->setBorderWidth(2, 4, 6, 10);
    EXPECT_EQ(proxy->hitTest(QPoint(9, 2)), DragProxy::Left);
    EXPECT_EQ(proxy->hitTest(QPoint(10, 1)), DragProxy::Top);
    EXPECT_EQ(proxy->hitTest(QPoint(10, 2)), DragProxy::Inner);
    EXPECT_EQ(proxy->hitTest(QPoint(296, 194)), DragProxy::RightBottom);
    EXPECT_EQ(proxy->hitTest(QPoint(296, 193)), DragProxy::Right);
}

TEST_F(DragProxyTest, EdgesResizeWithinTheSizeBoundsFromTheGeometryAtThePress)
{
    // Bottom-right corner: both sides follow the pointer.
    drag(&window, QPoint(299, 199), QPoint(339, 229));
    EXPECT_TRUE(geometryBecomes(QRect(100, 100, 340, 230)));

    // Left edge: 150 px to the right would leave 190 px, below the minimum of 200: nothing changes for that move;
    // the next move within bounds applies from the geometry at the press.
    sendMouse(&window, QEvent::MouseButtonPress, QPoint(2, 100), Qt::LeftButton, Qt::LeftButton);
    sendMouse(&window, QEvent::MouseMove, QPoint(152, 100), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window.geometry(), QRect(100, 100, 340, 230));
    sendMouse(&window, QEvent::MouseMove, QPoint(42, 100), Qt::NoButton, Qt::LeftButton);
    sendMouse(&window, QEvent::MouseButtonRelease, QPoint(42, 100), Qt::LeftButton, Qt::NoButton);
    // The pointer went from 2 to 42, so x is 100 + 40 = 140 and the width 340 - 40 = 300; the
    // right side stays at 440.
    EXPECT_TRUE(geometryBecomes(QRect(140, 100, 300, 230)));

    // Top edge: the bottom stays where it was.
    drag(&window, QPoint(150, 1), QPoint(150, 31));
    EXPECT_TRUE(geometryBecomes(QRect(140, 130, 300, 200)));
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(DragProxyTest, InnerDragMovesEvenAFixedSizeWindow)
{
    // Equal minimum and maximum sizes rule out any resize, but a move keeps the size, so 40 right
    // and 30 up still gives (140, 70).
    window.setFixedSize(300, 200);
    drag(&window, QPoint(150, 100), QPoint(190, 70));
    EXPECT_TRUE(geometryBecomes(QRect(140, 70, 300, 200)));

    // An edge of a fixed-size window resizes nothing.
    drag(&window, QPoint(299, 100), QPoint(350, 100));
    EXPECT_EQ(window.size(), QSize(300, 200));
}

TEST_F(DragProxyTest, RightButtonStartsNoDragButItsReleaseEndsALeftDrag)
{
    sendMouse(&window, QEvent::MouseButtonPress, QPoint(150, 100), Qt::RightButton, Qt::RightButton);
    sendMouse(&window, QEvent::MouseMove, QPoint(200, 150), Qt::NoButton, Qt::RightButton);
    sendMouse(&window, QEvent::MouseButtonRelease, QPoint(200, 150), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(window.geometry(), QRect(100, 100, 300, 200));

    sendMouse(&window, QEvent::MouseButtonPress, QPoint(150, 100), Qt::LeftButton, Qt::LeftButton);
    // The left button is still down here. If the drag went on, the next move would carry the
    // window 50 px each way to (150, 150).
    sendMouse(&window, QEvent::MouseButtonRelease, QPoint(150, 100), Qt::RightButton, Qt::LeftButton);
    sendMouse(&window, QEvent::MouseMove, QPoint(200, 150), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window.geometry(), QRect(100, 100, 300, 200));
}

TEST_F(DragProxyTest, LeavingTheWindowRestoresTheArrow)
{
    sendMouse(&window, QEvent::MouseMove, QPoint(0, 100), Qt::NoButton, Qt::NoButton);
    // Asserted first, since the arrow expected at the end would prove nothing if the resize cursor
    // had never been set.
    ASSERT_EQ(window.cursor().shape(), Qt::SizeHorCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&window, &leave);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}

} // namespace
