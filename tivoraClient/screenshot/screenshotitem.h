#pragma once

// The painted items of the screenshot window: the captured picture and the whiteboard drawn over it. Their
// drawing joins them with the screenshot tools.

#include <QQuickPaintedItem>

class ScreenshotItem : public QQuickPaintedItem
{
    Q_OBJECT
public:
    explicit ScreenshotItem(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;
};

class ScreenWhiteboard : public QQuickPaintedItem
{
    Q_OBJECT
public:
    explicit ScreenWhiteboard(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;
};
