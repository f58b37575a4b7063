#pragma once

// Moving a frameless window by a left-button drag on its body: the press keeps the pointer's offset from the
// window's frame, and each move with the left button held puts the window back under the pointer at that
// offset. Other buttons are left to the window's own handling.

#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

class WindowDrag
{
public:
    // True when the press starts a drag (the left button).
    bool press(QWidget *window, const QMouseEvent *event)
    {
        if (event->button() != Qt::LeftButton)
            return false;
        m_offset = event->globalPos() - window->frameGeometry().topLeft();
        return true;
    }

    // True when the move dragged the window (the left button is held).
    bool move(QWidget *window, const QMouseEvent *event) const
    {
        if (!(event->buttons() & Qt::LeftButton))
            return false;
        window->move(event->globalPos() - m_offset);
        return true;
    }

private:
    QPoint m_offset;
};
