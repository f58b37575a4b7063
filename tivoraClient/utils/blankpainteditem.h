#pragma once

// A painted QML item that draws nothing yet: the base of the items whose drawing joins them later.

#include <QQuickPaintedItem>

class BlankPaintedItem : public QQuickPaintedItem
{
    Q_OBJECT
public:
    explicit BlankPaintedItem(QQuickItem *parent = nullptr)
        : QQuickPaintedItem(parent)
    {}

    void paint(QPainter *painter) override { Q_UNUSED(painter) }
};
