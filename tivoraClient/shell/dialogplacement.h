#pragma once

// Places the program's dialogs over the window they belong to. A dialog window shown at the screen's origin
// (a QML window whose place nobody set, as the pages' message boxes are) is centred over its transient parent,
// else over the main window, inside that window's screen.

#include <QObject>
#include <QPointer>

class QWindow;

class DialogPlacement : public QObject
{
    Q_OBJECT
public:
    explicit DialogPlacement(QWindow *mainWindow, QObject *parent = nullptr);

    // Where a window of the size goes to stand centred over the owner's frame, kept inside the available area.
    static QPoint centredOver(const QRect &owner, const QSize &size, const QRect &available);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_mainWindow;
};
