#pragma once

// A small white confirmation box: a title, a wrapped text, and two buttons (cancel on the left, OK on
// the right). The box can be dragged by its body with the left button. exec() returns Accepted after OK
// and Rejected after cancel or any other close.

#include "windowdrag.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class NoticeMessageBox : public QDialog
{
    Q_OBJECT

public:
    explicit NoticeMessageBox(const QString &title, QWidget *parent = nullptr);
    ~NoticeMessageBox() override;

    void setTitleText(const QString &text);
    void setContentText(const QString &text);
    void setOkText(const QString &text);
    void setCancelText(const QString &text);

signals:
    // Emitted when the button is pressed, just before the box accepts or rejects.
    void sigOk();
    void sigCancel();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    WindowDrag m_drag;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_textLabel = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_okButton = nullptr;
};
