/*
 * Renders the text into a pixmap on the first paint and reuses that pixmap until setText() brings
 * a different text. A paint that cannot render leaves the pixmap null, so the next one tries
 * again.
 */
#include "qrcodelogin/qrcodeview.h"

#include "accountserivce/loginweb.h"

#include "platform/qrencode/libqrencode.h"

#include <QImage>
#include <QPainter>
#include <QtDebug>

QRCodeView::QRCodeView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{}

void QRCodeView::setText(QString text)
{
    // The payload names a login identifier; the log shows only its start.
    qDebug().noquote() << "QRCodeView::setText" << LoginWeb::shortened(text);
    if (text == m_text) {
        qDebug() << "QRCodeView return";
        return;
    }
    m_text = text;
    // A null pixmap tells paint() to render again.
    m_pixmap = QPixmap();
}

void QRCodeView::paint(QPainter *painter)
{
    if (m_text.isNull())
        return;
    const QRectF bounds = boundingRect();
    if (!m_pixmap.isNull()) {
        // Drawn unscaled, at the size the item had when the picture was rendered.
        painter->drawPixmap(bounds.topLeft(), m_pixmap);
        return;
    }
    LibQREncode encoder;
    const QRcode *code = encoder.encodeString(m_text);
    if (!code) {
        qWarning() << "QRCodeView::paint: the text could not be encoded; nothing is drawn";
        return;
    }
    const int width = static_cast<int>(bounds.width());
    const int height = static_cast<int>(bounds.height());
    if (width <= 0 || height <= 0)
        return;
    const int modules = code->width < 1 ? 1 : code->width;
    // Modules may have fractional sizes so that the code fills the item exactly: 200 pixels over
    // 25 modules give 8 each, over 29 about 6.9.
    const double moduleWidth = static_cast<double>(width) / modules;
    const double moduleHeight = static_cast<double>(height) / modules;

    QImage image(width, height, QImage::Format_ARGB32);
    QPainter imagePainter(&image);
    imagePainter.setPen(Qt::NoPen);
    imagePainter.setBrush(Qt::white);
    imagePainter.drawRect(0, 0, width, height);
    imagePainter.setBrush(Qt::black);
    for (int i = 0; i < modules; ++i) {
        for (int j = 0; j < modules; ++j) {
            // The symbol is stored row by row, one byte per module, and the lowest bit marks a
            // black one; the other bits do not affect the picture.
            if (code->data[i * modules + j] & 1)
                imagePainter.drawRect(QRectF(j * moduleWidth, i * moduleHeight, moduleWidth, moduleHeight));
        }
    }
    imagePainter.end();
    m_pixmap = QPixmap::fromImage(image);
    painter->drawPixmap(bounds.topLeft(), m_pixmap);
}
