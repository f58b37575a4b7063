#pragma once

// The painted chat bubble behind a message: a rounded body with a pointer at its bottom, on the right for
// the user's own messages.

#include <QQuickPaintedItem>

class TextBalloon : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(bool isRightAligned READ isRightAligned WRITE setRightAligned NOTIFY isRightAlignedChanged)
public:
    explicit TextBalloon(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;
    bool isRightAligned() const;

public slots:
    void setRightAligned(bool isRightAligned);

signals:
    void isRightAlignedChanged(bool isRightAligned);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool m_isRightAligned = false;
};
