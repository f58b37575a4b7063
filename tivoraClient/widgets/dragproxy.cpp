/*
 * Lets a widget be moved and resized with the mouse through an event filter on it. The widget's
 * area is split into eight border regions and an inner one, recomputed at each resize; hitTest
 * finds the region under the pointer, which sets the cursor on hovering and the kind of drag on a
 * press. The press records the region, the global pointer position and the geometry, and later
 * moves are worked out from these. A short timer puts the arrow cursor back when the pointer has
 * slipped onto a child.
 */
#include "widgets/dragproxy.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QWidget>

namespace {

constexpr int kBorderWidth = 8;
constexpr int kCursorTimerMs = 50;

} // namespace

// The parent is used at once and must not be null. The regions are filled by its next resize event
// or by setBorderWidth.
DragProxy::DragProxy(QWidget *parent)
    : QObject(parent)
    , m_proxyWidget(parent)
    , m_top(kBorderWidth)
    , m_right(kBorderWidth)
    , m_bottom(kBorderWidth)
    , m_left(kBorderWidth)
{
    // Hovering needs moves with no button held, which a widget gets only with tracking on.
    m_proxyWidget->setMouseTracking(true);
    m_proxyWidget->installEventFilter(this);
}

DragProxy::~DragProxy()
{
    stopCursorTimer();
}

void DragProxy::setBorderWidth(int top, int right, int bottom, int left)
{
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    m_left = left;
    updateGeometry();
}

// The corners take their own rectangles, so the regions do not overlap while the widget is larger
// than its borders. At 400 x 300 with borders of 8, Top starts at (8, 0) and is 384 x 8, Right
// starts at (392, 8) and is 8 x 284, and Inner is 384 x 284.
void DragProxy::updateGeometry()
{
    const int w = m_proxyWidget->width();
    const int h = m_proxyWidget->height();
    m_regions[Top] = QRect(m_left, 0, w - m_left - m_right, m_top);
    m_regions[TopRight] = QRect(w - m_right, 0, m_right, m_top);
    m_regions[Right] = QRect(w - m_right, m_top, m_right, h - m_top - m_bottom);
    m_regions[RightBottom] = QRect(w - m_right, h - m_bottom, m_right, m_bottom);
    m_regions[Bottom] = QRect(m_left, h - m_bottom, w - m_left - m_right, m_bottom);
    m_regions[LeftBottom] = QRect(0, h - m_bottom, m_left, m_bottom);
    m_regions[Left] = QRect(0, m_top, m_left, h - m_top - m_bottom);
    m_regions[LeftTop] = QRect(0, 0, m_left, m_top);
    m_regions[Inner] = QRect(m_left, m_top, w - m_left - m_right, h - m_top - m_bottom);
}

DragProxy::WidgetRegion DragProxy::hitTest(const QPoint &pos) const
{
    // The region values have to run from Top to Inner without a gap, as they also index m_regions.
    for (int i = Top; i <= Inner; ++i) {
        if (m_regions[i].contains(pos))
            return static_cast<WidgetRegion>(i);
    }
    return NoRegion;
}

void DragProxy::resizeWidget(int x, int y, int width, int height)
{
    const QSize minimum = m_proxyWidget->minimumSize();
    const QSize maximum = m_proxyWidget->maximumSize();
    // A size outside the limits is dropped whole, not trimmed: on the left and top, position and
    // size change together, and applying one alone would shift the opposite edge.
    if (width < minimum.width() || width > maximum.width() || height < minimum.height() || height > maximum.height())
        return;
    m_proxyWidget->setGeometry(x, y, width, height);
}

void DragProxy::startCursorTimer()
{
    // Each hover move restarts the timer, so just one runs and it fires about 50 ms after the last
    // move.
    stopCursorTimer();
    // Started on the widget, not on this object, so that its events pass through eventFilter.
    m_cursorTimerId = m_proxyWidget->startTimer(kCursorTimerMs, Qt::CoarseTimer);
}

void DragProxy::stopCursorTimer()
{
    if (m_cursorTimerId != 0) {
        m_proxyWidget->killTimer(m_cursorTimerId);
        m_cursorTimerId = 0;
    }
}

// Works from the geometry at the press, not from the last step, so refused sizes leave no offset.
// Left with x 100, width 400 and dx 30 gives x 130 and width 370; the right edge stays at 500.
void DragProxy::dragTo(const QPoint &globalPos)
{
    const int dx = globalPos.x() - m_originPosGlobal.x();
    const int dy = globalPos.y() - m_originPosGlobal.y();
    const int x = m_originGeo.x();
    const int y = m_originGeo.y();
    const int w = m_originGeo.width();
    const int h = m_originGeo.height();
    switch (m_regionPressed) {
    case Inner:
        // A move, in the widget's own geometry (a window's frame may lie around it), with no size check.
        m_proxyWidget->setGeometry(QRect(m_originGeo.topLeft() + QPoint(dx, dy), m_originGeo.size()));
        break;
    case Top:
        resizeWidget(x, y + dy, w, h - dy);
        break;
    case TopRight:
        resizeWidget(x, y + dy, w + dx, h - dy);
        break;
    case Right:
        resizeWidget(x, y, w + dx, h);
        break;
    case RightBottom:
        resizeWidget(x, y, w + dx, h + dy);
        break;
    case Bottom:
        resizeWidget(x, y, w, h + dy);
        break;
    case LeftBottom:
        resizeWidget(x + dx, y, w - dx, h + dy);
        break;
    case Left:
        resizeWidget(x + dx, y, w - dx, h);
        break;
    case LeftTop:
        resizeWidget(x + dx, y + dy, w - dx, h - dy);
        break;
    case NoRegion:
        break;
    }
}

void DragProxy::showCursorOf(WidgetRegion region)
{
    switch (region) {
    case Top:
    case Bottom:
        m_proxyWidget->setCursor(Qt::SizeVerCursor);
        break;
    case Right:
    case Left:
        m_proxyWidget->setCursor(Qt::SizeHorCursor);
        break;
    case TopRight:
    case LeftBottom:
        m_proxyWidget->setCursor(Qt::SizeBDiagCursor);
        break;
    case LeftTop:
    case RightBottom:
        m_proxyWidget->setCursor(Qt::SizeFDiagCursor);
        break;
    case Inner:
    case NoRegion:
        m_proxyWidget->setCursor(Qt::ArrowCursor);
        break;
    }
}

bool DragProxy::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_proxyWidget) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_mousePressed = true;
                // The region is fixed for the whole drag, even when the pointer leaves it.
                m_regionPressed = hitTest(mouse->pos());
                // Global, because local positions shift as the widget itself moves under the
                // pointer.
                m_originPosGlobal = mouse->globalPos();
                m_originGeo = m_proxyWidget->geometry();
                // Otherwise a pending hover timer could change the cursor in the middle of the
                // drag.
                stopCursorTimer();
            }
            break;
        }
        // The release of any button ends the drag.
        case QEvent::MouseButtonRelease:
            m_mousePressed = false;
            m_regionPressed = NoRegion;
            m_proxyWidget->setCursor(Qt::ArrowCursor);
            break;
        case QEvent::MouseMove: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (m_mousePressed) {
                dragTo(mouse->globalPos());
            } else {
                showCursorOf(hitTest(mouse->pos()));
                startCursorTimer();
            }
            break;
        }
        case QEvent::Resize:
            updateGeometry();
            break;
        case QEvent::Leave:
            m_proxyWidget->setCursor(Qt::ArrowCursor);
            stopCursorTimer();
            break;
        // The widget's other timers pass here too, hence the comparison of ids.
        case QEvent::Timer:
            // The pointer may have gone from a border onto a child widget, where the window gets no moves.
            if (static_cast<QTimerEvent *>(event)->timerId() == m_cursorTimerId &&
                hitTest(m_proxyWidget->mapFromGlobal(QCursor::pos())) == Inner) {
                m_proxyWidget->setCursor(Qt::ArrowCursor);
                stopCursorTimer();
            }
            break;
        default:
            break;
        }
    }
    // The base answers false, so the widget still handles each event itself.
    return QObject::eventFilter(watched, event);
}
