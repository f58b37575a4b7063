#pragma once

// For the window tests of names that hold markup: the text elements of the program's shown windows whose text
// holds a marker, each checked to show it as written.

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <gtest/gtest.h>

namespace tivora::test {

inline int textsHoldingMarker(QQuickItem *item, const QString &marker, const char *where)
{
    if (!item || !item->isVisible())
        return 0;
    int found = 0;
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
        const QString text = item->property("text").toString();
        if (text.contains(marker)) {
            // Text.PlainText is 0 for both kinds of element; markup the program makes escapes what it shows.
            EXPECT_TRUE(item->property("textFormat").toInt() == 0 || !text.contains(QLatin1String("<img")))
                << where << ": " << item->metaObject()->className() << " " << item->objectName().toStdString()
                << " takes a given text for markup: " << text.toStdString();
            ++found;
        }
    }
    for (QQuickItem *child : item->childItems())
        found += textsHoldingMarker(child, marker, where);
    return found;
}

// How many shown text elements of the program's windows hold the marker; a failure for each that would take the
// text for markup.
inline int textsHoldingMarker(const QString &marker, const char *where)
{
    int found = 0;
    for (QWindow *top : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(top);
        if (quick && quick->isVisible())
            found += textsHoldingMarker(quick->contentItem(), marker, where);
    }
    return found;
}

} // namespace tivora::test
