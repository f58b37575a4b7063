/*
 * Paints a chat bubble whose pointer sits at the lower left or lower right depending on one flag,
 * and logs the mouse moves and releases that reach it.
 */
#include "utils/textballoon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QtDebug>

TextBalloon::TextBalloon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
}

void TextBalloon::paint(QPainter *painter)
{
    const int w = static_cast<int>(width());
    const int h = static_cast<int>(height());
    painter->setBrush(QBrush(QColor(QStringLiteral("#007430"))));
    painter->setPen(Qt::NoPen);
    painter->setRenderHint(QPainter::Antialiasing);
    // The body ends 10 pixels above the item's bottom to leave room for the pointer: at height 50
    // it is 40 high and the tip reaches y 50.
    painter->drawRoundedRect(QRect(0, 0, w, h - 10), 10, 10);
    if (m_isRightAligned) {
        // The base starts 10 pixels in, where the rounded corner ends; at width 200 it spans x 170
        // to 190 with the tip at 180.
        const QPoint pointer[3] = {{w - 10, h - 10}, {w - 20, h}, {w - 30, h - 10}};
        painter->drawConvexPolygon(pointer, 3);
    } else {
        const QPoint pointer[3] = {{10, h - 10}, {20, h}, {30, h - 10}};
        painter->drawConvexPolygon(pointer, 3);
    }
}

bool TextBalloon::isRightAligned() const
{
    return m_isRightAligned;
}

void TextBalloon::setRightAligned(bool isRightAligned)
{
    // An unchanged value emits nothing, so bindings that depend on the property are not evaluated
    // again for no reason.
    if (m_isRightAligned == isRightAligned)
        return;
    m_isRightAligned = isRightAligned;
    emit isRightAlignedChanged(isRightAligned);
}

void TextBalloon::mousePressEvent(QMouseEvent *event)
{
    QQuickPaintedItem::mousePressEvent(event);
}

void TextBalloon::mouseReleaseEvent(QMouseEvent *event)
{
    qDebug() << "TextBalloon::mouseReleaseEvent event->pos:" << event->pos();
}

void TextBalloon::mouseMoveEvent(QMouseEvent *event)
{
    qDebug() << "TextBalloon::mouseMoveEvent event->pos:" << event->pos();
}
