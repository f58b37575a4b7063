#pragma once

// Shared pieces of the Widgets dialog suites: answering the modal windows a dialog opens, recording the toasts
// it shows, sending mouse events at widget-local points, and a global key that records instead of registering.

#include "promptdlg.h"
#include "qhotkey.h"
#include "qt_test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <vector>

namespace tivora::test {

// Hands each modal window that shows to answer until answer returns true.
inline void whenModalShows(const std::function<bool(QWidget *)> &answer)
{
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (answer(modal)) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Presses a named button of the next modal window of type T (the press answers a NoticeMessageBox).
template<typename T> void pressInNextModal(const char *buttonName)
{
    whenModalShows([buttonName](QWidget *modal) {
        if (!qobject_cast<T *>(modal))
            return false;
        auto *button = modal->findChild<QPushButton *>(QString::fromLatin1(buttonName));
        if (!button)
            return false;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &press);
        return true;
    });
}

// Closes every toast at once, keeping its text and when it showed.
class ToastRecorder
{
public:
    struct Toast
    {
        QString text;
        qint64 shownAfterMs;
    };

    ToastRecorder()
    {
        m_clock.start();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *toast = qobject_cast<PromptDlg *>(QApplication::activeModalWidget());
            if (!toast || !toast->isVisible())
                return;
            m_toasts.push_back({toast->findChild<QLabel *>(QStringLiteral("promptLabel"))->text(), m_clock.elapsed()});
            toast->close();
        });
        m_timer.start();
    }

    void restartClock() { m_clock.restart(); }
    const std::vector<Toast> &toasts() const { return m_toasts; }
    bool waitFor(size_t count, int timeoutMs = 20000)
    {
        return waitUntil([&] { return m_toasts.size() >= count; }, timeoutMs);
    }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    std::vector<Toast> m_toasts;
};

inline void sendMouse(QWidget *widget, QEvent::Type type, QPoint local, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A left-button drag from one widget-local point to another, through one move.
inline void drag(QWidget *widget, QPoint from, QPoint to)
{
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Records registrations instead of grabbing keys; press() fires the key.
class FakeHotkey : public QHotkey
{
public:
    using QHotkey::QHotkey;

    void press() { emit activated(); }
    std::vector<QString> registered; // portable texts, in order
    bool refuse = false;

protected:
    bool registerShortcut(const QKeySequence &combination) override
    {
        registered.push_back(combination.toString(QKeySequence::PortableText));
        return !refuse;
    }
    void unregisterShortcut(const QKeySequence &) override {}
};

} // namespace tivora::test
