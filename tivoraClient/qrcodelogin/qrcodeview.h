#pragma once

// The painted item of the login QR code; drawing the code joins this item with the QR-code login.

#include <QQuickPaintedItem>

class QRCodeView : public QQuickPaintedItem
{
    Q_OBJECT
public:
    explicit QRCodeView(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;
};
