/*
 * Tests two small windows: PromptDlg, a toast that closes by itself, and NoticeMessageBox, a modal
 * question with two buttons. Both showPrompt() and exec() hold their caller until the window is
 * gone, so whatever has to happen meanwhile is put on a timer beforehand and runs inside that
 * call. The appearance and dragging tests use show() instead and carry on directly. Child widgets
 * are found by their object names, which the tests therefore depend on.
 */
#include "noticemessagebox.h"
#include "promptdlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs action on the box once its exec() has shown it.
void whenShown(NoticeMessageBox &box, const std::function<void()> &action)
{
    // The timer is a child of the box, so it goes away with it even if the box never becomes the
    // active modal widget.
    auto *timer = new QTimer(&box);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, &box, [&box, timer, action] {
        // Being visible is not enough: a box opened with show() is visible as well. Only when it
        // is also the active modal widget is exec() holding the caller, and an answer given then
        // ends that exec(). Otherwise the next tick, 10 ms later, looks again.
        if (!box.isVisible() || QApplication::activeModalWidget() != &box)
            return;
        // Stopped before the action, so that a further tick cannot answer a second time if the
        // action itself runs the event loop.
        timer->stop();
        action();
    });
    timer->start();
}

QPushButton *button(NoticeMessageBox &box, const char *name)
{
    return box.findChild<QPushButton *>(QString::fromLatin1(name));
}

// The label must exist under this name, because the result of the search is used at once.
QString labelText(QWidget &widget, const char *name)
{
    return widget.findChild<QLabel *>(QString::fromLatin1(name))->text();
}

// Delivers the event directly and synchronously, without the window system. The global position is
// worked out from where the widget is at the time of the call, so the same local point means
// another global one after the widget has moved.
void sendMouse(QWidget *widget, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(PromptDlg, IsThirtyPixelsPerCharacterAndBlocksItsCallerFor2100Ms)
{
    // Three characters give 3 * 30 = 90 pixels, twenty give 20 * 30 = 600.
    const std::pair<QString, int> cases[] = {{QStringLiteral("已复制"), 90},
                                             {QStringLiteral("12345678901234567890"), 600}};
    for (const auto &[text, width] : cases) {
        PromptDlg toast;
        // The mask removes the bits that hold the window type and leaves the hints, which must be
        // exactly these two.
        EXPECT_EQ(toast.windowFlags() & ~Qt::WindowType_Mask, Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
        int shownWidth = -1;
        QString shownText;
        // Fires 100 ms into the 2100 ms for which showPrompt() blocks, which works only because
        // the toast keeps the event loop running. A width of -1 means that the timer never fired
        // or that the toast was not visible.
        QTimer::singleShot(100, &toast, [&] {
            shownWidth = toast.isVisible() ? toast.width() : -1;
            shownText = labelText(toast, "promptLabel");
        });
        QElapsedTimer elapsed;
        elapsed.start();
        toast.showPrompt(text);
        EXPECT_GE(elapsed.elapsed(), 2100);
        EXPECT_LT(elapsed.elapsed(), 10000);
        EXPECT_FALSE(toast.isVisible());
        EXPECT_EQ(shownWidth, width) << text.toStdString();
        EXPECT_EQ(shownText, text);
    }
}

// One way to end the box, with the result expected from exec() and how often sigOk and sigCancel
// must be sent. Escape and closing the window reject as the cancel button does, but send neither
// signal, so a caller that listens only to sigCancel does not hear of them.
struct Answer
{
    const char *name;
    std::function<void(NoticeMessageBox &)> answer;
    int result;
    int oks;
    int cancels;
};

TEST(NoticeMessageBox, AnswersAcceptOrRejectAndSignalFirst)
{
    const Answer answers[] = {
        {"ok", [](NoticeMessageBox &box) { QTest::mouseClick(button(box, "okButton"), Qt::LeftButton); },
         QDialog::Accepted, 1, 0},
        {"cancel", [](NoticeMessageBox &box) { QTest::mouseClick(button(box, "cancelButton"), Qt::LeftButton); },
         QDialog::Rejected, 0, 1},
        {"escape", [](NoticeMessageBox &box) { QTest::keyClick(&box, Qt::Key_Escape); }, QDialog::Rejected, 0, 0},
        {"closed", [](NoticeMessageBox &box) { box.close(); }, QDialog::Rejected, 0, 0},
        // The press answers: sliding off the button before the release still accepts.
        {"press and slide off",
         [](NoticeMessageBox &box) {
             QPushButton *ok = button(box, "okButton");
             QTest::mousePress(ok, Qt::LeftButton);
             QTest::mouseRelease(&box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
         },
         QDialog::Accepted, 1, 0},
    };
    for (const Answer &answer : answers) {
        NoticeMessageBox box(QStringLiteral("确定放弃安装"));
        QSignalSpy oks(&box, &NoticeMessageBox::sigOk);
        QSignalSpy cancels(&box, &NoticeMessageBox::sigCancel);
        // Holds whether the box is still visible when sigOk arrives, not its result code. It stays
        // true in the cases that send no sigOk.
        bool resultSetWhenSignalled = true;
        QObject::connect(&box, &NoticeMessageBox::sigOk, [&] { resultSetWhenSignalled = box.isVisible(); });
        // Has to be set up before exec(), which does not return until the box has been answered.
        whenShown(box, [&] { answer.answer(box); });

        EXPECT_EQ(box.exec(), answer.result) << answer.name;
        EXPECT_EQ(oks.size(), answer.oks) << answer.name;
        EXPECT_EQ(cancels.size(), answer.cancels) << answer.name;
        EXPECT_TRUE(resultSetWhenSignalled) << answer.name << ": sigOk comes before the box closes";
    }
}

TEST(NoticeMessageBox, ShowsItsTitleAndDefaultButtonTextsUntilTheCallerSetsOthers)
{
    NoticeMessageBox box(QStringLiteral("确定退出"));
    EXPECT_EQ(box.windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint), Qt::Dialog | Qt::FramelessWindowHint);
    EXPECT_EQ(box.minimumSize(), QSize(260, 148));
    EXPECT_EQ(labelText(box, "titleLabel"), QStringLiteral("确定退出"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("确定退出"));
    EXPECT_EQ(labelText(box, "contentLabel"), QString());
    EXPECT_EQ(button(box, "cancelButton")->text(), QStringLiteral("取消"));
    EXPECT_EQ(button(box, "okButton")->text(), QStringLiteral("确认"));
    // Cancel on the left, OK on the right.
    box.show();
    EXPECT_LT(button(box, "cancelButton")->x(), button(box, "okButton")->x());

    box.setTitleText(QStringLiteral("标题"));
    box.setContentText(QStringLiteral("正在安装中..."));
    box.setCancelText(QStringLiteral("关闭程序"));
    box.setOkText(QStringLiteral("继续"));
    EXPECT_EQ(labelText(box, "titleLabel"), QStringLiteral("标题"));
    // The title text goes to two places, the label inside the frameless box and the window title.
    EXPECT_EQ(box.windowTitle(), QStringLiteral("标题"));
    EXPECT_EQ(labelText(box, "contentLabel"), QStringLiteral("正在安装中..."));
    EXPECT_EQ(button(box, "cancelButton")->text(), QStringLiteral("关闭程序"));
    EXPECT_EQ(button(box, "okButton")->text(), QStringLiteral("继续"));
}

// Over a parent whose style paints every child (as the settings window's does) and a picture, the box draws a white
// panel with an outline of its own.
TEST(NoticeMessageBox, DrawsAPanelWithAnOutlineOfItsOwn)
{
    QWidget settings;
    settings.setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    settings.resize(600, 480);
    // As a child of the settings window, the box comes under that window's style sheet, whose rule
    // has no selector.
    NoticeMessageBox box(QStringLiteral("退出登录"), &settings);
    box.setContentText(QStringLiteral("退出登录后,此电脑将不会再收到新消息"));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QImage drawn = box.grab().toImage();
    const QColor outline(QStringLiteral("#C8CDD6"));
    // The middle of the left, right, top and bottom edge in turn; the last column and row are at
    // width - 1 and height - 1. The corners are not looked at.
    for (const QPoint &edge : {QPoint(0, drawn.height() / 2), QPoint(drawn.width() - 1, drawn.height() / 2),
                               QPoint(drawn.width() / 2, 0), QPoint(drawn.width() / 2, drawn.height() - 1)})
        EXPECT_EQ(drawn.pixelColor(edge), outline) << edge.x() << "," << edge.y();
    EXPECT_EQ(drawn.pixelColor(4, drawn.height() / 2), QColor(Qt::white)) << "the panel is white inside";
}

TEST(NoticeMessageBox, DragsWithTheLeftButtonOnly)
{
    NoticeMessageBox box(QStringLiteral("标题"));
    box.move(100, 100);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // Read back after the window is exposed, since a window manager may place it elsewhere than at
    // 100, 100.
    const QPoint start = box.pos();
    const QPoint grip(20, 60);

    sendMouse(&box, QEvent::MouseButtonPress, grip, Qt::RightButton, Qt::RightButton);
    // A move event names no button of its own; the one being held shows only in the last argument.
    // The box has to look there to tell a right drag from a left one.
    sendMouse(&box, QEvent::MouseMove, grip + QPoint(40, 30), Qt::NoButton, Qt::RightButton);
    sendMouse(&box, QEvent::MouseButtonRelease, grip + QPoint(40, 30), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(box.pos(), start);

    sendMouse(&box, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    sendMouse(&box, QEvent::MouseMove, grip + QPoint(40, 30), Qt::NoButton, Qt::LeftButton);
    // The box has already moved by (40, 30), so this local point is now (40, 30) further on
    // globally than it was for the move. The release must not shift the box again.
    sendMouse(&box, QEvent::MouseButtonRelease, grip + QPoint(40, 30), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(box.pos(), start + QPoint(40, 30));
}

} // namespace
