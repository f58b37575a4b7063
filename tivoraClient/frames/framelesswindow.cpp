/*
 * Hosts a QML view inside a shadow-drawing panel that fills a translucent, frameless window. A
 * mouse press stores the cursor and window positions and then offers the press to the platform hit
 * test. If the window manager takes over the resize or move, the stored origin is cleared;
 * otherwise mouseMoveEvent() shifts the window by the cursor's travel until release.
 */
#include "frames/framelesswindow.h"

#include "frames/shadowwidget.h"

#include "platform/framehit/framehittest.h"

#include <QApplication>
#include <QGridLayout>
#include <QMouseEvent>
#include <QQuickWidget>
#include <QWindow>

class FramelessWindowPrivate
{
public:
    ShadowWidget *panel = nullptr;
    QQuickWidget *view = nullptr;
    QPoint dragOrigin; // null while no drag is in progress
    // Moves are computed from this fixed position, not from the current one, so rounding or
    // skipped events cannot add up.
    QPoint windowPosAtPress;
    bool resizeable = false;
};

FramelessWindow::FramelessWindow(QQmlEngine *engine, QWidget *parent)
    : QWidget(parent)
    , d(new FramelessWindowPrivate)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    auto *layout = new QGridLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    d->panel = new ShadowWidget(this);
    layout->addWidget(d->panel);

    d->view = new QQuickWidget(engine, d->panel);
    // A see-through QQuickWidget needs both this attribute and the transparent clear colour to let
    // the panel below show.
    d->view->setAttribute(Qt::WA_AlwaysStackOnTop);
    d->view->setClearColor(Qt::transparent);
}

FramelessWindow::~FramelessWindow()
{
    delete d;
}

void FramelessWindow::setQmlSource(const QString &url, int margin, bool showNavigationBar)
{
    d->panel->setNavigationBarVisible(showNavigationBar);
    d->view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    loadFrameQml(d->view, url);
    // A widget accepts only one layout, so the old one goes first. Deleting a layout leaves its
    // widgets alive, so the view can be laid in again.
    delete d->panel->layout();
    auto *layout = new QGridLayout(d->panel);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(d->view);
}

void FramelessWindow::setResizeable(bool resizeable)
{
    d->resizeable = resizeable;
}

bool FramelessWindow::isResizeable() const
{
    return d->resizeable;
}

QQuickWidget *FramelessWindow::quickWidget() const
{
    return d->view;
}

int FramelessWindow::quickWidgetWidth() const
{
    return d->view->width();
}

int FramelessWindow::quickWidgetHeight() const
{
    return d->view->height();
}

QPoint FramelessWindow::quickWidgetGlobalOrigin() const
{
    return d->view->mapToGlobal(QPoint(0, 0));
}

void FramelessWindow::mousePressEvent(QMouseEvent *event)
{
    d->dragOrigin = event->globalPos();
    d->windowPosAtPress = pos();

    // Edges resize and the window's own area moves the window, both through the window manager; without it
    // the window follows the mouse itself (mouseMoveEvent).
    tivora::platform::FrameHitQuery query;
    query.windowRect = frameGeometry();
    query.cursor = event->globalPos();
    query.resizeable = d->resizeable;
    query.maximized = isMaximized();
    query.minimumSize = minimumSize();
    query.maximumSize = maximumSize();
    // The panel covers the window without margins, so a press beside the view normally lands on
    // the panel; a press on the view gives false.
    query.cursorOverWindowItself =
        QApplication::widgetAt(event->globalPos()) == this || QApplication::widgetAt(event->globalPos()) == d->panel;
    const std::optional<tivora::platform::FrameHit> hit = tivora::platform::frameHitTest(query);
    if (hit && tivora::platform::startSystemFrameAction(windowHandle(), *hit))
        d->dragOrigin = QPoint();
    QWidget::mousePressEvent(event);
}

void FramelessWindow::mouseReleaseEvent(QMouseEvent *event)
{
    d->dragOrigin = QPoint();
    QWidget::mouseReleaseEvent(event);
}

void FramelessWindow::mouseMoveEvent(QMouseEvent *event)
{
    // Pressed at (500, 300) with the window at (100, 100), a cursor at (520, 310) puts the window
    // at (120, 110).
    if (!d->dragOrigin.isNull())
        move(d->windowPosAtPress + (event->globalPos() - d->dragOrigin));
    QWidget::mouseMoveEvent(event);
}
