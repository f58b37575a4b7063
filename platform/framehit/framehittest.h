#pragma once

// Where a press on a frameless window falls: on an edge or corner that resizes it, on its caption that
// moves it, or on content the window handles itself. The desktop this client first ran on asks the window
// through a hit-test message; here the window asks frameHitTest() on a press and hands edges and the
// caption to the window manager with startSystemFrameAction().

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWindow;

namespace tivora::platform {

// The codes of the desktop's hit test, kept so that log lines and tests read the same on every desktop.
enum FrameHit
{
    FrameHitCaption = 2,
    FrameHitLeft = 10,
    FrameHitRight = 11,
    FrameHitTop = 12,
    FrameHitTopLeft = 13,
    FrameHitTopRight = 14,
    FrameHitBottom = 15,
    FrameHitBottomLeft = 16,
    FrameHitBottomRight = 17,
};

// The width in pixels of the band along each edge that resizes the window.
constexpr int kFrameBorderWidth = 18;

struct FrameHitQuery
{
    QRect windowRect; // in screen coordinates
    QPoint cursor;    // in screen coordinates
    bool resizeable = false;
    bool maximized = false;
    QSize minimumSize;
    QSize maximumSize;
    bool cursorOverWindowItself = false; // no child widget lies under the cursor
};

// The area under the cursor, or nothing when the press is left to the window (not resizeable, maximized, or
// on a child that is not an edge).
std::optional<FrameHit> frameHitTest(const FrameHitQuery &query);

// Starts the window manager's interactive move (caption) or resize (edges and corners) for a press; false
// when the platform does not offer it, so the caller can move the window itself.
bool startSystemFrameAction(QWindow *window, FrameHit hit);

} // namespace tivora::platform
