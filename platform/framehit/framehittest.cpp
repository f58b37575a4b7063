/*
 * Decides which part of a window's frame the cursor is on, and starts the matching move or resize
 * by the window system. frameHitTest() works on plain geometry from the query and touches no
 * window; startSystemFrameAction() takes its result and a QWindow.
 */
#include "platform/framehit/framehittest.h"

#include <QWindow>

namespace tivora::platform {

std::optional<FrameHit> frameHitTest(const FrameHitQuery &query)
{
    // Such a window gets no hit at all, not even the caption, so it is not moved through this path
    // either.
    if (!query.resizeable || query.maximized)
        return std::nullopt;

    // The desktop's rectangle: right and bottom lie one past the last pixel.
    const int left = query.windowRect.x();
    const int top = query.windowRect.y();
    const int right = left + query.windowRect.width();
    const int bottom = top + query.windowRect.height();
    const int x = query.cursor.x();
    const int y = query.cursor.y();
    const int border = kFrameBorderWidth;

    // An axis whose minimum and maximum are equal is fixed, and its edges give no hit.
    const bool horizontally = query.minimumSize.width() != query.maximumSize.width();
    const bool vertically = query.minimumSize.height() != query.maximumSize.height();
    // The border lies inside the window. For a window from 100 to 500 and a border of 8, say, the
    // right edge takes x from 492 to 499.
    const bool onLeft = x >= left && x < left + border;
    const bool onRight = x < right && x >= right - border;
    const bool onTop = y >= top && y < top + border;
    const bool onBottom = y < bottom && y >= bottom - border;

    // Later tests override earlier ones, corners last.
    int result = 0;
    if (horizontally) {
        if (onLeft)
            result = FrameHitLeft;
        if (onRight)
            result = FrameHitRight;
    }
    // In a window so small that opposite borders overlap, right wins over left and top over
    // bottom.
    if (vertically) {
        if (onBottom)
            result = FrameHitBottom;
        if (onTop)
            result = FrameHitTop;
    }
    // Corners need both axes free; with a fixed height, the top left corner stays a plain left
    // edge.
    if (horizontally && vertically) {
        if (onLeft && onBottom)
            result = FrameHitBottomLeft;
        if (onRight && onBottom)
            result = FrameHitBottomRight;
        if (onLeft && onTop)
            result = FrameHitTopLeft;
        if (onRight && onTop)
            result = FrameHitTopRight;
    }
    if (result != 0)
        return static_cast<FrameHit>(result);
    if (query.cursorOverWindowItself)
        return FrameHitCaption;
    return std::nullopt;
}

bool startSystemFrameAction(QWindow *window, FrameHit hit)
{
    if (!window)
        return false;
    // Qt returns false when the platform cannot start the move or resize, and the caller gets that
    // answer unchanged.
    switch (hit) {
    case FrameHitCaption:
        return window->startSystemMove();
    case FrameHitLeft:
        return window->startSystemResize(Qt::LeftEdge);
    case FrameHitRight:
        return window->startSystemResize(Qt::RightEdge);
    case FrameHitTop:
        return window->startSystemResize(Qt::TopEdge);
    case FrameHitBottom:
        return window->startSystemResize(Qt::BottomEdge);
    case FrameHitTopLeft:
        return window->startSystemResize(Qt::TopEdge | Qt::LeftEdge);
    case FrameHitTopRight:
        return window->startSystemResize(Qt::TopEdge | Qt::RightEdge);
    case FrameHitBottomLeft:
        return window->startSystemResize(Qt::BottomEdge | Qt::LeftEdge);
    case FrameHitBottomRight:
        return window->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
    }
    return false;
}

} // namespace tivora::platform
