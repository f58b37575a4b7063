#pragma once

// Finding and clicking the items of a QML window in the display tests. Views create their delegates without a
// QObject parent, so items are searched along the visual tree.

#include <QDir>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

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
    if (!shown)
        return false;
    QTest::qWait(50);
    clickItem(window, item);
    return true;
}

// Keeps what the window shows, after the given settling time, as a PNG in the artifact folder; false when it could not.
inline bool saveScreenshot(QQuickWindow *window, const QString &fileName, int settleMs = 1000)
{
    const QString folder = QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR));
    QDir().mkpath(folder);
    QTest::qWait(settleMs);
    return window->grabWindow().save(folder + QLatin1Char('/') + fileName);
}

} // namespace tivora::test
