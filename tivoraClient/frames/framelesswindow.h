#pragma once

// The base of the frameless widget windows that host QML content: frameless and translucent, a shadow panel
// as its whole content with a QQuickWidget laid into it, dragged by the mouse and, when resizeable, resized
// from its edges by the window manager. A press on an edge or on the window's own area (the shadow around the
// QML view) is classified by tivora::platform::frameHitTest(), which stands in for the desktop's hit-test
// message.

#include <QPoint>
#include <QWidget>

class QQmlEngine;
class QQuickWidget;
class ShadowWidget;
class FramelessWindowPrivate;

class FramelessWindow : public QWidget
{
    Q_OBJECT
public:
    FramelessWindow(QQmlEngine *engine, QWidget *parent = nullptr);
    ~FramelessWindow() override;

    // Loads url into the QML view, laid into the panel with the margin; the panel draws the navigation strip
    // when asked.
    void setQmlSource(const QString &url, int margin, bool showNavigationBar);
    // Enables resizing from the edges and moving by the window's own area (outside the QML view).
    void setResizeable(bool resizeable);
    bool isResizeable() const;

    QQuickWidget *quickWidget() const;
    int quickWidgetWidth() const;
    int quickWidgetHeight() const;
    // The QML view's top-left corner on the screen.
    QPoint quickWidgetGlobalOrigin() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    FramelessWindowPrivate *d;
};
