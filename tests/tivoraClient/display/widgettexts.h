#pragma once

// What a person sees of a Widgets window's texts: each label and button at least as large as its text asks, and
// the title bar as the QML dialogs lay theirs out.

#include "widgets/dialogtitlebar.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace tivora::test {

// Each shown label and button with a text has room for it: as wide as its size hint (a wrapped label as high as
// its lines at its width, a single line as high as its hint) and inside its window.
inline void expectTextsWhole(QWidget *window)
{
    ASSERT_NE(window, nullptr);
    // A text changed a moment ago has asked for a new layout; the window shows that one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(window))
            continue;
        QString text;
        QSize need = widget->sizeHint();
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            text = label->text();
            if (label->wordWrap())
                need = QSize(0, label->heightForWidth(label->width()));
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            text = button->text();
        }
        if (text.isEmpty())
            continue;
        const std::string name = widget->objectName().toStdString() + " \"" + text.toStdString() + "\"";
        EXPECT_LE(need.width(), widget->width()) << name << " is cut at the right";
        EXPECT_LE(need.height(), widget->height()) << name << " is cut at the bottom";
        const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(window->rect().contains(inWindow)) << name << " reaches out of its window";
    }
}

// The title stands as far from the window's left edge as the QML dialogs' titles, the last window button as far
// from the right as theirs.
inline void expectTitleBarMargins(QWidget *window, const char *title, const char *lastButton)
{
    ASSERT_NE(window, nullptr);
    auto *label = window->findChild<QLabel *>(QString::fromLatin1(title));
    auto *button = window->findChild<QWidget *>(QString::fromLatin1(lastButton));
    ASSERT_NE(label, nullptr) << title;
    ASSERT_NE(button, nullptr) << lastButton;
    EXPECT_EQ(label->mapTo(window, QPoint(0, 0)).x(), DialogTitleBar::titleMargin()) << "the title " << title;
    EXPECT_EQ(window->width() - button->mapTo(window, QPoint(button->width(), 0)).x(), DialogTitleBar::buttonMargin())
        << "the button " << lastButton;
}

} // namespace tivora::test
