#pragma once

// Moving and resizing for a frameless window: a drag on the window's inner area moves it, a drag on one of its
// edges or corners resizes it, and the cursor shows what a press there would do. The proxy watches the window
// through an event filter and never consumes an event, so the window handles each one as well.

#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

class DragProxy : public QObject
{
    Q_OBJECT
public:
    enum WidgetRegion
    {
        Top = 0,
        TopRight,
        Right,
        RightBottom,
        Bottom,
        LeftBottom,
        Left,
        LeftTop,
        Inner,
        NoRegion,
    };

    // Watches parent (not owned: the proxy is its child); every border starts 8 pixels wide. The regions are
    // first computed at the widget's first resize event.
    explicit DragProxy(QWidget *parent);
    ~DragProxy() override;

    void setBorderWidth(int top, int right, int bottom, int left);
    // The region of a widget-local point; NoRegion before the first resize event.
    WidgetRegion hitTest(const QPoint &pos) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateGeometry();
    // Applies the geometry only when its size lies within the widget's minimum and maximum size.
    void resizeWidget(int x, int y, int width, int height);
    void startCursorTimer();
    void stopCursorTimer();
    void dragTo(const QPoint &globalPos);
    void showCursorOf(WidgetRegion region);

    QWidget *m_proxyWidget;
    int m_top;
    int m_right;
    int m_bottom;
    int m_left;
    QRect m_regions[9];
    QPoint m_originPosGlobal;
    QRect m_originGeo;
    bool m_mousePressed = false;
    WidgetRegion m_regionPressed = NoRegion;
    int m_cursorTimerId = 0;
};
