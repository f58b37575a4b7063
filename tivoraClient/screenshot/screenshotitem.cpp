#include "screenshot/screenshotitem.h"

ScreenshotItem::ScreenshotItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{}

void ScreenshotItem::paint(QPainter *painter)
{
    Q_UNUSED(painter)
}

ScreenWhiteboard::ScreenWhiteboard(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{}

void ScreenWhiteboard::paint(QPainter *painter)
{
    Q_UNUSED(painter)
}
