#pragma once

// A Qt Quick item that draws its text as a QR code: black modules on white, filling the item. The picture is
// drawn once per text and kept; a new text is shown by a new view (setText does not repaint).

#include <QPixmap>
#include <QQuickPaintedItem>
#include <QString>

class QRCodeView : public QQuickPaintedItem
{
    Q_OBJECT
public:
    explicit QRCodeView(QQuickItem *parent = nullptr);

    Q_INVOKABLE void setText(QString text);
    void paint(QPainter *painter) override;

    // The picture of the current text, null until it has been painted.
    const QPixmap &pixmap() const { return m_pixmap; }

private:
    QString m_text;
    QPixmap m_pixmap;
};
