/*
 * Paints one picture in a Qt Quick item: setImage() schedules a repaint, and paint() scales the
 * kept original afresh each time.
 */
#include "imageproviders/imageitem.h"

#include <QPainter>
#include <QtDebug>

ImageItem::ImageItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    qDebug() << "initializing new item, parent is: " << parent;
    setImage(QImage(QStringLiteral(":/images/img_head.png")));
}

ImageItem::~ImageItem() = default;

QImage ImageItem::image() const
{
    return m_image;
}

void ImageItem::setImage(const QImage &image)
{
    if (image == m_image)
        return;
    m_image = image;
    emit imageChanged(m_image);
    update();
}

void ImageItem::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    qDebug() << "paint requested...";
    const QRectF bounds = boundingRect();
    const QImage scaled = m_image.scaledToHeight(int(bounds.height()), Qt::FastTransformation);
    // A picture wider than the item starts at its left edge: with an item 100 wide and a scaled
    // width of 140, 50 - 69 = -19 becomes 0.
    const QPointF centre = bounds.center() - QPointF((scaled.width() - 1) / 2, (scaled.height() - 1) / 2);
    painter->drawImage(QPointF(qMax(0.0, centre.x()), qMax(0.0, centre.y())), scaled);
}
