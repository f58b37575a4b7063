#pragma once

// Clicking a Widgets button whose confirmation box (a NoticeMessageBox) runs modally inside the click: the box's
// "okButton" is clicked with the mouse as soon as it shows.

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace tivora::test {

// False when no confirmation showed within five seconds of the click.
inline bool clickConfirmed(QWidget *button)
{
    QTimer confirmer;
    confirmer.setInterval(100);
    QObject::connect(&confirmer, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (!top->inherits("NoticeMessageBox") || !top->isVisible())
                continue;
            if (auto *ok = top->findChild<QPushButton *>(QStringLiteral("okButton"))) {
                confirmer.stop();
                QTest::mouseClick(ok, Qt::LeftButton);
            }
        }
    });
    confirmer.start();
    QTest::mouseClick(button, Qt::LeftButton);
    return QTest::qWaitFor([&] { return !confirmer.isActive(); }, 5000);
}

} // namespace tivora::test
