#pragma once

// The panels of the frameless widget windows: a drop shadow of ten fading outlines around a white rounded
// body, and on request a blue navigation strip along the body's left side.

#include <QWidget>

#include <QVariant>

class QPainter;
class QQmlEngine;
class QQuickWidget;

// Paints the shadow and the white body into a widget of the given size (shared by every frame).
void paintFrameShadow(QPainter &painter, int width, int height);

// A transparent QML view on the engine that sizes its root item to itself, laid into host with the margin.
QQuickWidget *createFrameQuickWidget(QQmlEngine *engine, QWidget *host, int margin);
// Loads url into the view; what does not load is logged.
void loadFrameQml(QQuickWidget *view, const QString &url);
// Sets the view's context property "args", then loads url.
void loadFrameQml(QQuickWidget *view, const QString &url, const QVariant &args);

class ShadowWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ShadowWidget(QWidget *parent = nullptr);

    void setNavigationBarVisible(bool visible);
    bool isNavigationBarVisible() const { return m_navigationBarVisible; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_navigationBarVisible = false;
};
