#include "qrcodelogin/qrcodeview.h"

QRCodeView::QRCodeView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{}

void QRCodeView::paint(QPainter *painter)
{
    Q_UNUSED(painter)
}
