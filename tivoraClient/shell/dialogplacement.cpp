/*
 * Works as an event filter: on a window's Show event it decides whether the window is a dialog
 * still without a place, and moves it while the event is on its way. The event itself is passed on
 * in all cases.
 */
#include "shell/dialogplacement.h"

#include <QEvent>
#include <QRect>
#include <QScreen>
#include <QWindow>

DialogPlacement::DialogPlacement(QWindow *mainWindow, QObject *parent)
    : QObject(parent)
    , m_mainWindow(mainWindow)
{}

QPoint DialogPlacement::centredOver(const QRect &owner, const QSize &size, const QRect &available)
{
    // An owner at (100, 100) of 800x600 puts a 400x300 dialog at (300, 250).
    QPoint place(owner.x() + (owner.width() - size.width()) / 2, owner.y() + (owner.height() - size.height()) / 2);
    if (!available.isEmpty()) {
        // The qMax keeps the upper bound from falling below the lower one: a dialog wider than the
        // area starts at its left edge.
        place.setX(qBound(available.left(), place.x(), qMax(available.left(), available.right() - size.width())));
        place.setY(qBound(available.top(), place.y(), qMax(available.top(), available.bottom() - size.height())));
    }
    return place;
}

bool DialogPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || !watched->isWindowType())
        return false;
    auto *window = static_cast<QWindow *>(watched);
    if (window == m_mainWindow || window->parent() || window->type() != Qt::Dialog || window->position() != QPoint())
        return false;
    QWindow *owner = window->transientParent() ? window->transientParent() : m_mainWindow.data();
    if (!owner || !owner->isVisible())
        return false;
    const QRect available = owner->screen() ? owner->screen()->availableGeometry() : QRect();
    window->setPosition(centredOver(owner->frameGeometry(), window->size(), available));
    return false;
}
