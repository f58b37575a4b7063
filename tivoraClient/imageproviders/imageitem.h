#pragma once

// A Qt Quick item that paints its image fitted to its height and centred. Ready for registration; no QML type is
// registered for it.

#include <QImage>
#include <QQuickPaintedItem>

class ImageItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
public:
    explicit ImageItem(QQuickItem *parent = nullptr);
    ~ImageItem() override;

    QImage image() const;
    void paint(QPainter *painter) override;

public slots:
    // An image equal to the current one changes nothing.
    void setImage(const QImage &image);

signals:
    void imageChanged(const QImage &image);

private:
    QImage m_image;
};
