#pragma once

// Finding and clicking the items of a QML window in the display tests. Views create their delegates without a
// QObject parent, so items are searched along the visual tree.

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

#include <cstdlib>
#include <utility>

#include "program_paths.h"

namespace tivora::test {

// The first visual descendant of root (root included) with the object name.
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// Every shown item with the object name; a view's released delegates wait hidden for their deletion.
inline void findAll(QQuickItem *root, const QString &name, QList<QQuickItem *> &out)
{
    if (!root || !root->isVisible())
        return;
    if (root->objectName() == name)
        out.append(root);
    for (QQuickItem *child : root->childItems())
        findAll(child, name, out);
}

// A real left click in the middle of the item.
inline void clickItem(QQuickWindow *window, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Waits until the item with the object name is shown, then clicks it for real; false when it never shows.
inline bool clickWhenShown(QQuickWindow *window, const QString &name, int timeoutMs = 5000)
{
    QQuickItem *item = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            item = findItem(window->contentItem(), name);
            return item && item->isVisible();
        },
        timeoutMs);
    // A window just shown takes its clicks once it is on the screen.
    if (!shown || !QTest::qWaitForWindowExposed(window, timeoutMs))
        return false;
    QTest::qWait(50);
    clickItem(window, item);
    return true;
}

// Waits until the popup (a menu) that holds the item is fully open: shown and its opening transition over, so that
// a click lands where the entry stays. False when the item is in no popup or the popup never opens.
inline bool waitPopupOpened(QQuickItem *item, int timeoutMs = 5000)
{
    QObject *popup = item ? item->property("menu").value<QObject *>() : nullptr;
    for (QObject *at = item; !popup && at; at = at->parent())
        if (at->inherits("QQuickPopup"))
            popup = at;
    return popup && QTest::qWaitFor([popup] { return popup->property("opened").toBool(); }, timeoutMs);
}

// Keeps what the window shows, once it has stopped changing (a page sliding in, a list gliding, a picture drawn), as
// a PNG in the artifact folder; false when it could not. The window is looked at every 100 ms; settleMs bounds the
// wait for a window that never rests (a busy indicator), 0 takes it as it is now.
inline bool saveScreenshot(QQuickWindow *window, const QString &fileName, int settleMs = 1000)
{
    const QString folder = QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR));
    QDir().mkpath(folder);
    // The software renderer grabs through the renderer of the window's first frame: a window shown but not yet
    // exposed by the X server has none, and grabbing it crashes. Once exposed, the expose event is delivered (the
    // first frame is drawn as it is handled) before the first grab.
    const QPointer<QQuickWindow> guard(window);
    if (!QTest::qWaitFor([&] { return !guard || guard->isExposed(); }, 15000) || !guard)
        return false;
    QCoreApplication::processEvents();
    if (!guard || !guard->isExposed())
        return false;
    QElapsedTimer resting;
    resting.start();
    QImage shot = window->grabWindow();
    while (resting.elapsed() < settleMs) {
        QTest::qWait(100);
        if (!guard || !guard->isExposed())
            return false;
        QImage next = window->grabWindow();
        const bool same = next == shot;
        shot = std::move(next);
        if (same)
            break;
    }
    return shot.save(folder + QLatin1Char('/') + fileName);
}

// The share of the area's pixels whose channels each lie within 48 of the colour's.
inline double colourShare(const QImage &image, const QRect &area, const QColor &colour)
{
    const QRect within = area.intersected(image.rect());
    if (within.isEmpty())
        return 0;
    int near = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QColor seen = image.pixelColor(x, y);
            near += std::abs(seen.red() - colour.red()) <= 48 && std::abs(seen.green() - colour.green()) <= 48 &&
                    std::abs(seen.blue() - colour.blue()) <= 48;
        }
    return double(near) / (within.width() * within.height());
}

// The item's share of pixels near the colour, as its window draws it now.
inline double drawnShare(QQuickItem *item, const QColor &colour)
{
    if (!item || !item->window())
        return 0;
    const QImage shot = item->window()->grabWindow();
    const qreal ratio = shot.width() / qreal(item->window()->width());
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return colourShare(shot, QRectF(scene.topLeft() * ratio, scene.size() * ratio).toRect(), colour);
}

} // namespace tivora::test
