// The chat a person sees, in the program's own window on the loopback world: opening conversations from the
// list, the chat panel's rows and title, the message menus and the drawers, the window's dialogs, driven by real
// mouse and key events.

#include "widgettexts.h"
#include "worldwindow.h"

#include "filedialog_answer.h"
#include "program_paths.h"
#include "tivorainfrastructure.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QQmlComponent>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <functional>
#include <iostream>

using tivora::test::findItem;
using tivora::test::waitUntil;

namespace {

constexpr int kTextType = 1;
constexpr int kPictureType = 4;

// The first shown item below root (root included) for which the test holds.
QQuickItem *findShown(QQuickItem *root, const std::function<bool(QQuickItem *)> &test)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (test(root))
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findShown(child, test))
            return found;
    return nullptr;
}

QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Whether an image has dark and light pixels both (a picture of something, not a black or empty box).
bool hasDarkAndLight(const QImage &image)
{
    bool dark = false, light = false;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const int grey = qGray(image.pixel(x, y));
            dark = dark || grey < 60;
            light = light || grey > 200;
        }
    }
    return dark && light;
}

class ChatViewWorld : public tivora::test::WorldWindowFixture
{
protected:
    QQuickItem *messageList() const { return item(QStringLiteral("messageList")); }

    int rowCount() const { return messageList() ? messageList()->property("count").toInt() : 0; }

    // The row of the list at the index (null while the view has not made it).
    QQuickItem *row(int index) const
    {
        QQuickItem *found = nullptr;
        QMetaObject::invokeMethod(messageList(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, found), Q_ARG(int, index));
        return found;
    }

    static QQuickItem *bodyOf(QQuickItem *row) { return row ? row->property("body").value<QQuickItem *>() : nullptr; }

    // The body of the newest row showing the text, or of the newest row of the message type; null when none.
    QQuickItem *bodyWith(const QString &text, int msgType = kTextType) const
    {
        for (int i = rowCount() - 1; i >= 0; --i) {
            QQuickItem *body = bodyOf(row(i));
            if (body && body->property("msgType").toInt() == msgType &&
                (text.isEmpty() || body->property("msgContent").toString() == text))
                return body;
        }
        return nullptr;
    }

    // The panel's list element at the index: the message of the row, whether the view has made the row or not.
    QVariantMap element(int index) const
    {
        QQuickItem *panel = item(QStringLiteral("chatOutputPanel"));
        auto *model =
            panel ? qobject_cast<QAbstractItemModel *>(panel->property("msgConversationModel").value<QObject *>())
                  : nullptr;
        QVariantMap values;
        if (!model || index < 0 || index >= model->rowCount())
            return values;
        const QHash<int, QByteArray> roles = model->roleNames();
        for (auto role = roles.cbegin(); role != roles.cend(); ++role)
            values.insert(QString::fromLatin1(role.value()), model->index(index, 0).data(role.key()));
        return values;
    }

    // The index of the newest listed message with the text (-1 when there is none), made into a row or not.
    int listedAt(const QString &text) const
    {
        for (int i = rowCount() - 1; i >= 0; --i)
            if (element(i).value(QStringLiteral("msgContent")).toString() == text)
                return i;
        return -1;
    }

    // Whether the chat lists a message with the text that the server took (sent or received).
    bool listedSent(const QString &text) const
    {
        const int at = listedAt(text);
        return at >= 0 && element(at).value(QStringLiteral("msgState")).toInt() == 2;
    }

    // The rows the view has made follow each other without overlapping, each one's drawn content inside it, and
    // the newest one's bottom edge lies inside the list, above the tool bar and the input.
    ::testing::AssertionResult newestInSightAndNoOverlap() const
    {
        QQuickItem *list = messageList();
        if (!list || rowCount() == 0)
            return ::testing::AssertionFailure() << "no message list with rows";
        const QRectF view = sceneRect(list);
        QQuickItem *newest = row(rowCount() - 1);
        if (!newest)
            return ::testing::AssertionFailure() << "the newest row is not made";
        const QRectF last = sceneRect(newest);
        if (last.bottom() > view.bottom() + 1 || last.bottom() < view.top() + 1)
            return ::testing::AssertionFailure() << "the newest row ends at " << last.bottom() << ", the list shows "
                                                 << view.top() << " to " << view.bottom();
        qreal previousBottom = -1e9;
        for (int i = 0; i < rowCount(); ++i) {
            QQuickItem *made = row(i);
            if (!made)
                continue;
            const QRectF rect = sceneRect(made);
            if (rect.top() < previousBottom - 0.5)
                return ::testing::AssertionFailure() << "row " << i << " starts at " << rect.top()
                                                     << " above the end of the row before, " << previousBottom;
            previousBottom = rect.bottom();
            QQuickItem *body = bodyOf(made);
            QQuickItem *bubble = body ? findItem(body, QStringLiteral("messageBubble")) : nullptr;
            if (bubble && sceneRect(bubble).bottom() > rect.bottom() + 0.5)
                return ::testing::AssertionFailure() << "row " << i << "'s content ends below the row";
            QQuickItem *picture = body ? findItem(body, QStringLiteral("imageThumbnail")) : nullptr;
            if (picture && picture->isVisible()) {
                const qreal drawnBottom =
                    picture->mapToScene(QPointF(0, picture->property("paintedHeight").toReal())).y();
                if (drawnBottom > rect.bottom() + 0.5)
                    return ::testing::AssertionFailure() << "row " << i << "'s picture is drawn down to " << drawnBottom
                                                         << ", below the row's end " << rect.bottom();
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Turns the mouse wheel over the item by notches, away from the user (towards older messages), each notch a
    // wheel event at the item's middle as the window receives it from a mouse, wherever the window stands. Like a
    // mouse's, each event carries its time: a view takes its speed from the time between them.
    void wheelUp(QQuickItem *over, int notches)
    {
        const QPoint at = centreOf(over);
        QTest::mouseMove(window, at);
        for (int i = 0; i < notches; ++i) {
            QTest::qWait(30);
            turnWheel(at, 120);
        }
    }

    // One notch of the wheel at the point (delta 120 away from the user, -120 towards), with its time.
    void turnWheel(QPoint at, int delta)
    {
        static const QElapsedTimer clock = [] {
            QElapsedTimer started;
            started.start();
            return started;
        }();
        QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        wheel.setTimestamp(static_cast<ulong>(clock.elapsed()));
        QCoreApplication::sendEvent(window, &wheel);
    }

    // A message of the world's wire form pushed by the pipeline, from the friend to the account.
    void push(const QString &msgId, const QString &fromId, int wireType, const QJsonObject &content)
    {
        static qint64 sequence = 90000;
        const QJsonObject body{{"msgId", msgId},
                               {"fromId", fromId},
                               {"toId", QString::fromStdString(login.account().userId)},
                               {"msgTime", QDateTime::currentMSecsSinceEpoch()},
                               {"msgRandom", 4711},
                               {"msgSequence", ++sequence},
                               {"msgBody", QJsonArray{QJsonObject{{"msgContent", content}, {"msgType", wireType}}}}};
        ASSERT_TRUE(pipe.sendFrame(1103, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString()));
    }

    // The middle of the part of the body's bubble that the list shows (of the whole bubble when it is in view).
    QPoint shownMiddle(QQuickItem *body) const
    {
        QQuickItem *bubble = findItem(body, QStringLiteral("messageBubble"));
        const QRectF shown = sceneRect(bubble).intersected(sceneRect(messageList()));
        return shown.isEmpty() ? centreOf(bubble) : shown.center().toPoint();
    }

    // Right-clicks the middle of the shown part of the body's bubble once the list has come to rest; the point
    // clicked.
    QPoint rightClick(QQuickItem *body)
    {
        QPoint at = shownMiddle(body);
        waitUntil(
            [&] {
                QTest::qWait(150);
                const QPoint now = shownMiddle(body);
                const bool resting = now == at;
                at = now;
                return resting;
            },
            3000);
        click(at, Qt::RightButton);
        return at;
    }

    // Turns the wheel a notch at a time towards the body find gives until 60 px of its bubble are in view; while
    // the list has not made the body's row, towards older messages.
    bool scrollIntoSight(const std::function<QQuickItem *()> &find)
    {
        QQuickItem *list = messageList();
        const QRectF view = sceneRect(list);
        for (int turn = 0; turn < 200; ++turn) {
            QQuickItem *body = find();
            QQuickItem *bubble = body ? findItem(body, QStringLiteral("messageBubble")) : nullptr;
            const QRectF rect = bubble ? sceneRect(bubble) : QRectF(view.left(), view.top() - 100, 10, 10);
            if (bubble && rect.intersected(view).height() >= std::min<qreal>(60, rect.height()))
                return waitUntil([&] { return !list->property("moving").toBool(); }, 3000);
            const QPoint at = centreOf(list);
            turnWheel(at, rect.center().y() < view.center().y() ? 120 : -120);
            QTest::qWait(40);
            waitUntil([&] { return !list->property("moving").toBool(); }, 3000);
        }
        return false;
    }

    // The shown entry of a message menu with the text; null when there is none.
    QQuickItem *menuEntry(const QString &text) const
    {
        return findShown(window->contentItem(), [&](QQuickItem *candidate) {
            return candidate->property("actionText").toString() == text && candidate->height() > 0;
        });
    }

    // Right-clicks the body and chooses the entry of its menu; false when the entry is not shown.
    bool choose(QQuickItem *body, const QString &entry)
    {
        rightClick(body);
        if (!waitUntil([&] { return menuEntry(entry) != nullptr; }, 3000))
            return false;
        QTest::qWait(100);
        click(centreOf(menuEntry(entry)));
        return true;
    }

    // The shown top-level window with the object name; null when there is none.
    static QWindow *topLevel(const QString &name)
    {
        for (QWindow *candidate : QGuiApplication::topLevelWindows())
            if (candidate->isVisible() && candidate->objectName() == name)
                return candidate;
        return nullptr;
    }

    // The window's pixels on the screen as the X server shows them.
    static QImage onScreen(const QRect &rect)
    {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
            .toImage();
    }

    // Whether the rectangle's middle lies inside the main window's frame.
    bool overMainWindow(const QRect &rect) const { return window->frameGeometry().contains(rect.center()); }

    // Dark points (text) of the window as drawn now, on a grid of 3 px, in a band of the message list between top
    // and bottom, given as distances from the list's top.
    int inkInList(qreal top, qreal bottom) const
    {
        const QRectF list = sceneRect(messageList());
        const QImage drawn = window->grabWindow();
        const qreal scale = drawn.width() / qreal(window->width());
        int ink = 0;
        for (int y = int(list.top() + top); y < int(list.top() + bottom); y += 3)
            for (int x = int(list.left()) + 2; x < int(list.right()) - 14; x += 3)
                ink += qGray(drawn.pixel(int(x * scale), int(y * scale))) < 110;
        return ink;
    }

    // Whether the message list, as drawn now, shows text over its whole height: each of its quarters holds dark
    // points (a list area left blank has none).
    ::testing::AssertionResult noBlankArea() const
    {
        const qreal height = messageList()->height();
        for (int quarter = 0; quarter < 4; ++quarter) {
            const int ink = inkInList(height * quarter / 4, height * (quarter + 1) / 4);
            if (ink < 3)
                return ::testing::AssertionFailure()
                       << "quarter " << quarter << " of the list is blank (" << ink << " dark points), contentY "
                       << messageList()->property("contentY").toReal();
        }
        return ::testing::AssertionSuccess();
    }

    // Turns the wheel over the list a notch at a time (up: towards older messages) until it rests at that end,
    // checking after each turn that no part of the list is left blank; false when the end is never reached.
    bool wheelToEnd(bool up)
    {
        QQuickItem *list = messageList();
        const QPoint at = centreOf(list);
        QTest::mouseMove(window, at);
        for (int turn = 0; turn < 400; ++turn) {
            turnWheel(at, up ? 120 : -120);
            QTest::qWait(40);
            waitUntil([&] { return !list->property("moving").toBool(); }, 3000);
            QTest::qWait(30);
            const bool blankless = noBlankArea();
            EXPECT_TRUE(blankless) << "after " << turn + 1 << " turns " << (up ? "up" : "down") << ": "
                                   << noBlankArea().message();
            if (!blankless)
                return false;
            QQuickItem *panel = item(QStringLiteral("chatOutputPanel"));
            const bool olderToCome = panel->property("hasOlderPages").toBool();
            if (list->property(up ? "atYBeginning" : "atYEnd").toBool() && (!up || !olderToCome))
                return true;
        }
        QQuickItem *panel = item(QStringLiteral("chatOutputPanel"));
        ADD_FAILURE() << "the list rests at contentY " << list->property("contentY").toReal() << " of "
                      << list->property("contentHeight").toReal() << " (origin " << list->property("originY").toReal()
                      << "), " << rowCount() << " rows, older pages to come "
                      << panel->property("hasOlderPages").toBool() << ", pages asked "
                      << panel->property("pagesRequested").toInt() << " of " << panel->property("pageTotal").toInt();
        return false;
    }

    // Types a Latin text into the input and sends it with Enter; true once its row shows it sent.
    bool sendTyped(const QString &text)
    {
        if (!clickShown(QStringLiteral("txtMsg")))
            return false;
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
        return waitUntil([&] {
            QQuickItem *sent = bodyWith(text);
            return sent && sent->property("msgState").toInt() == 2;
        });
    }

    // A text of 3,000 characters: words of eight letters and a space.
    static QString tallText()
    {
        QString text;
        for (int i = 0; text.size() < 3000; ++i)
            text += QStringLiteral("word%1 ").arg(i % 10000, 4, 10, QLatin1Char('0'));
        text.truncate(3000);
        return text;
    }

    // Pastes the tall text into the input of the open chat with 回声 and sends it; true once it is sent and
    // answered. The paste is cut at 2999 characters, with a word to the person; the last one is typed.
    bool sendTall(const QString &text)
    {
        if (!clickShown(QStringLiteral("txtMsg")))
            return false;
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(waitUntil([&] {
            QQuickItem *tip = item(QStringLiteral("chatTip"));
            return tip && tip->isVisible() &&
                   tip->property("text").toString() == QStringLiteral("粘贴的内容过长，只保留了前2999个字符");
        })) << "no word that the paste was cut";
        QTest::keyClick(window, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(window, text.at(2999).toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
        const QString answer = QStringLiteral("你说：「%1」").arg(text);
        return waitUntil([&] { return listedSent(text) && listedAt(answer) >= 0; }, 30000);
    }

    // Opens the menu of the body with a right click and closes it again with Escape; false when the menu did not
    // come (its entry "删除" stands in every message's menu).
    bool menuOpensOn(QQuickItem *body)
    {
        if (!body)
            return false;
        rightClick(body);
        const bool opened = waitUntil([&] { return menuEntry(QStringLiteral("删除")) != nullptr; }, 3000);
        QTest::keyClick(window, Qt::Key_Escape);
        waitUntil([&] { return menuEntry(QStringLiteral("删除")) == nullptr; }, 2000);
        return opened;
    }
};

// 李娜's conversation holds 2,000 messages: older ones before the world's twelve.
class LongChatWorld : public ChatViewWorld
{
protected:
    static constexpr int kLongChat = 2000;

    tivora::peers::LoopbackWorld worldToServe() const override
    {
        tivora::peers::LoopbackWorld served = ChatViewWorld::worldToServe();
        for (tivora::peers::WorldConversation &conversation : served.conversations) {
            if (conversation.toId != "20015")
                continue;
            std::vector<tivora::peers::WorldMessage> older(kLongChat - conversation.messages.size());
            for (std::size_t i = 0; i < older.size(); ++i) {
                older[i].fromId = i % 2 ? std::string("20015") : login.account().userId;
                older[i].text = "较早的消息（" + std::to_string(i + 1) + "）";
            }
            conversation.messages.insert(conversation.messages.begin(), older.begin(), older.end());
        }
        return served;
    }

    // The rows the view has made lie around what it shows: from a little more than a screen above the view to a
    // little more than a screen below it (a row reaching over either edge).
    ::testing::AssertionResult rowsMadeNearTheView(int &made) const
    {
        QQuickItem *list = messageList();
        const qreal top = list->property("contentY").toReal();
        const qreal screen = list->height();
        made = 0;
        qreal first = 1e18, last = -1e18;
        for (int i = 0; i < rowCount(); ++i) {
            if (QQuickItem *made_row = row(i)) {
                ++made;
                first = std::min(first, made_row->y());
                last = std::max(last, made_row->y() + made_row->height());
            }
        }
        if (made == 0)
            return ::testing::AssertionFailure() << "no row made";
        if (first < top - 2 * screen || last > top + 3 * screen)
            return ::testing::AssertionFailure() << made << " rows made from " << first << " to " << last
                                                 << " around the view at " << top << " of height " << screen;
        return ::testing::AssertionSuccess();
    }

    // Clicks the scroll bar of the chat at its top or bottom end.
    void clickScrollBar(bool top)
    {
        const QRectF bar = sceneRect(item(QStringLiteral("messageScrollBar")));
        click(QPoint(int(bar.center().x()), int(top ? bar.top() + 2 : bar.bottom() - 2)));
    }
};

} // namespace

TEST_F(ChatViewWorld, GroupChatShowsItsMembersNamesTheCountInItsTitleAndTheMentionBanner)
{
    // 高远 and 林夕 wrote the group's two newest messages; neither is the account's friend. 林夕's mentions the
    // account.
    ASSERT_TRUE(openConversation(QStringLiteral("回环技术群")));
    EXPECT_TRUE(waitUntil([&] {
        QSet<QString> names;
        for (QQuickItem *name : all(QStringLiteral("messageSenderName")))
            names.insert(name->property("text").toString());
        return names.contains(QStringLiteral("高远")) && names.contains(QStringLiteral("林夕"));
    })) << "the members who are not friends are not named";
    QQuickItem *title = item(QStringLiteral("winWindowRemark"));
    ASSERT_TRUE(title);
    EXPECT_TRUE(waitUntil([&] { return title->property("text").toString() == QStringLiteral("回环技术群(5)"); }))
        << title->property("text").toString().toStdString();
    EXPECT_TRUE(title->isVisible());
    // The title stands once: the chat's own header holds only its settings.
    EXPECT_FALSE(findShown(item(QStringLiteral("chatOutputPanel")), [](QQuickItem *candidate) {
        return candidate->property("text").toString().startsWith(QStringLiteral("回环技术群"));
    }));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("atMeBanner")); })) << "no 有人@我 banner";
    // It stands over no message.
    EXPECT_FALSE(sceneRect(item(QStringLiteral("atMeBanner"))).intersects(sceneRect(messageList())));
    EXPECT_TRUE(waitUntil([&] { return newestInSightAndNoOverlap(); })) << newestInSightAndNoOverlap().message();
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-group.png")));
    ASSERT_TRUE(clickShown(QStringLiteral("atMeBanner")));
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("atMeBanner")); }));

    // The contacts page has no chat's title above it.
    ASSERT_TRUE(clickShown(QStringLiteral("navContacts")));
    EXPECT_TRUE(waitUntil([&] { return !title->isVisible(); }));
}

TEST_F(ChatViewWorld, AConversationOpensWithItsNewestMessageInSightAboveTheInputAndNoRowOverAnother)
{
    // The world's squares as a received picture's forms.
    const std::optional<std::string> squares = storage.object("tivora", "Chat/world/squares.png");
    ASSERT_TRUE(squares);
    QJsonArray forms;
    for (int type = 1; type <= 3; ++type)
        forms.append(QJsonObject{{"type", type},
                                 {"url", "Chat/world/squares.png"},
                                 {"width", 96},
                                 {"height", 64},
                                 {"size", qint64(squares->size())}});
    const QJsonObject picture{{"fileName", "squares.png"}, {"imageArray", forms}};

    // 李娜's newest message is a text, 王芳's a file below a picture; 张伟's becomes a picture, received while
    // another chat is open.
    const struct
    {
        QString name;
        int newestType;
    } chats[] = {
        {QStringLiteral("李娜"), kTextType}, {QStringLiteral("王芳"), 7}, {QStringLiteral("张伟"), kPictureType}};
    for (const auto &chat : chats) {
        if (chat.newestType == kPictureType) {
            push(QStringLiteral("view-picture-0"), QStringLiteral("20011"), kPictureType, picture);
            ASSERT_TRUE(waitUntil([&] {
                QQuickItem *row = conversationRow(chat.name);
                return row && row->property("itemUnreadCount").toInt() == 4;
            })) << "the picture did not reach 张伟's conversation";
        }
        ASSERT_TRUE(openConversation(chat.name));
        EXPECT_TRUE(waitUntil([&] {
            QQuickItem *thumbnail = item(QStringLiteral("imageThumbnail"));
            return newestInSightAndNoOverlap() && (!thumbnail || thumbnail->property("status").toInt() == 1);
        })) << chat.name.toStdString()
            << ": " << newestInSightAndNoOverlap().message();
        QQuickItem *newest = bodyOf(row(rowCount() - 1));
        ASSERT_TRUE(newest) << chat.name.toStdString();
        EXPECT_EQ(newest->property("msgType").toInt(), chat.newestType) << chat.name.toStdString();
        EXPECT_TRUE(screenshot(QStringLiteral("chatview-open-%1.png").arg(chat.name)));
    }

    // A picture arriving in the open chat, then a reply of three lines: each newest in sight once drawn.
    push(QStringLiteral("view-picture-1"), QStringLiteral("20011"), kPictureType, picture);
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *body = bodyWith(QString(), kPictureType);
        return body && body->property("msgId").toString() == QStringLiteral("view-picture-1");
    }));
    EXPECT_TRUE(waitUntil([&] {
        QQuickItem *thumbnail = findItem(bodyWith(QString(), kPictureType), QStringLiteral("imageThumbnail"));
        return thumbnail && thumbnail->property("status").toInt() == 1 && newestInSightAndNoOverlap();
    })) << newestInSightAndNoOverlap().message();
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-newest-picture.png")));
    const QString reply = QStringLiteral("第一行\n第二行\n第三行");
    push(QStringLiteral("view-text-1"), QStringLiteral("20011"), kTextType, {{"text", reply}});
    ASSERT_TRUE(waitUntil([&] { return bodyWith(reply) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return newestInSightAndNoOverlap(); })) << newestInSightAndNoOverlap().message();
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-newest-reply.png")));
}

// A text of 3,000 characters to 回声, who answers it in full: the chat reopens at its newest row, the wheel takes it
// to the first message and back with no blank area, and deleting or recalling rows changes those rows alone: the
// reading position stays and every other message still opens its menu.
TEST_F(ChatViewWorld, ATallTextReopensAtItsEndScrollsWithoutBlankAreasAndRowsLeaveInPlace)
{
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    ASSERT_TRUE(waitUntil([&] { return rowCount() == 10 && newestInSightAndNoOverlap(); }));
    const QString text = tallText();
    ASSERT_TRUE(sendTall(text)) << "the text was not sent and answered";
    const QString answer = QStringLiteral("你说：「%1」").arg(text);

    // Reopened, the chat stands at its end: the answer's last line just above the input.
    ASSERT_TRUE(openConversation(QStringLiteral("李娜")));
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    EXPECT_TRUE(waitUntil([&] {
        QQuickItem *newest = bodyWith(answer);
        return newest && newest == bodyOf(row(rowCount() - 1)) && newestInSightAndNoOverlap();
    })) << newestInSightAndNoOverlap().message();
    const qreal listHeight = messageList()->height();
    EXPECT_TRUE(waitUntil([&] { return inkInList(listHeight - 60, listHeight - 4) > 20; }))
        << "no text drawn just above the input";
    EXPECT_TRUE(noBlankArea()) << noBlankArea().message();
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-tall-reopened.png")));

    // The wheel goes to the first message (the older pages come in on the way) and back. The last page may still
    // be on its way when the view reaches the top: once it is in, the wheel goes on to its first message.
    ASSERT_TRUE(wheelToEnd(true)) << "the wheel did not reach the top";
    ASSERT_TRUE(waitUntil([&] { return rowCount() == 32; })) << rowCount() << " rows";
    ASSERT_TRUE(wheelToEnd(true)) << "the wheel did not reach the first message";
    EXPECT_EQ(element(0).value(QStringLiteral("msgId")).toString(), QStringLiteral("world-20010-1"));
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-tall-top.png")));
    ASSERT_TRUE(wheelToEnd(false)) << "the wheel did not come back to the newest message";
    EXPECT_TRUE(newestInSightAndNoOverlap()) << newestInSightAndNoOverlap().message();

    // 删除 of the long text (in view above the answer): its row goes, the answer stays where it is; then the
    // answer, and a third message: each time the view stays filled and another message opens its menu.
    const auto deleteRow = [&](QQuickItem *body) {
        const QString id = body->property("msgId").toString();
        const int before = rowCount();
        if (!choose(body, QStringLiteral("删除")))
            return false;
        return waitUntil([&] { return rowCount() == before - 1; }) && !bodyWith(id);
    };
    ASSERT_TRUE(scrollIntoSight([&] { return bodyWith(text); }));
    // The row below the long text (the answer, its top in view) keeps its place on the screen.
    QQuickItem *below = bodyWith(answer);
    ASSERT_TRUE(below);
    const qreal belowAt = sceneRect(below).top();
    ASSERT_TRUE(deleteRow(bodyWith(text))) << "the long text was not deleted";
    // It moves up into the gap, no higher than the top of the list: its start stays in view.
    const qreal listTop = sceneRect(messageList()).top();
    const auto answerTop = [&] { return bodyWith(answer) ? sceneRect(bodyWith(answer)).top() : -1e9; };
    EXPECT_TRUE(waitUntil([&] { return answerTop() >= listTop - 1 && answerTop() <= belowAt + 1; }))
        << "the view jumped: the answer stood at " << belowAt << ", now at " << answerTop() << " (the list's top "
        << listTop << ")";
    EXPECT_TRUE(noBlankArea()) << noBlankArea().message();
    ASSERT_TRUE(scrollIntoSight([&] { return bodyWith(answer); }));
    EXPECT_TRUE(menuOpensOn(bodyWith(answer))) << "no menu after the first deletion";
    ASSERT_TRUE(wheelToEnd(false));
    ASSERT_TRUE(deleteRow(bodyWith(answer))) << "the answer was not deleted";
    EXPECT_TRUE(waitUntil([&] { return newestInSightAndNoOverlap(); })) << newestInSightAndNoOverlap().message();
    EXPECT_TRUE(noBlankArea()) << noBlankArea().message();
    QQuickItem *newest = bodyOf(row(rowCount() - 1));
    ASSERT_TRUE(newest);
    EXPECT_TRUE(menuOpensOn(newest)) << "no menu after the second deletion";
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-tall-deleted.png")));
    const qreal settled = messageList()->property("contentY").toReal();
    wheelUp(messageList(), 2);
    EXPECT_TRUE(waitUntil([&] { return messageList()->property("contentY").toReal() < settled - 10; }))
        << "the wheel does not move the list after the deletions";
    ASSERT_TRUE(wheelToEnd(false));

    // 撤回 of a text just sent turns its row into the notice in place: the view stays at its end.
    ASSERT_TRUE(sendTyped(QStringLiteral("take this back"))) << "the short text was not sent";
    EXPECT_TRUE(waitUntil([&] { return newestInSightAndNoOverlap(); })) << newestInSightAndNoOverlap().message();
    // 回声's answer comes after it; the recall is of the text, above the answer.
    ASSERT_TRUE(waitUntil([&] { return bodyWith(QStringLiteral("你说：「take this back」")); }));
    ASSERT_TRUE(wheelToEnd(false));
    const int rows = rowCount();
    ASSERT_TRUE(choose(bodyWith(QStringLiteral("take this back")), QStringLiteral("撤回")));
    EXPECT_TRUE(waitUntil([&] { return !bodyWith(QStringLiteral("take this back")); })) << "not recalled";
    EXPECT_EQ(rowCount(), rows);
    EXPECT_TRUE(waitUntil([&] { return newestInSightAndNoOverlap(); })) << newestInSightAndNoOverlap().message();
    EXPECT_TRUE(noBlankArea()) << noBlankArea().message();
    EXPECT_TRUE(menuOpensOn(bodyWith(QStringLiteral("你说：「take this back」")))) << "no menu after the recall";
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-tall-recalled.png")));
}

// A tall text and its answer, then two short texts and their answers: the chat reopens at its newest row; older
// pages come in above the row at the top of the view, which stays where it was.
TEST_F(ChatViewWorld, AChatWithTallRowsBeforeItsNewestReopensAtTheNewestAndOlderPagesComeInPlace)
{
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    ASSERT_TRUE(waitUntil([&] { return rowCount() == 10 && newestInSightAndNoOverlap(); }));
    ASSERT_TRUE(sendTall(tallText())) << "the tall text was not sent and answered";
    for (const QString &shortText : {QStringLiteral("short one"), QStringLiteral("short two")}) {
        ASSERT_TRUE(sendTyped(shortText)) << shortText.toStdString() << " was not sent";
        ASSERT_TRUE(waitUntil([&] { return bodyWith(QStringLiteral("你说：「%1」").arg(shortText)); }))
            << shortText.toStdString() << " was not answered";
    }

    ASSERT_TRUE(openConversation(QStringLiteral("李娜")));
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    const QString newestText = QStringLiteral("你说：「short two」");
    const auto atNewest = [&] {
        QQuickItem *newest = bodyWith(newestText);
        return newest && newest == bodyOf(row(rowCount() - 1)) && newestInSightAndNoOverlap();
    };
    EXPECT_TRUE(waitUntil(atNewest)) << newestInSightAndNoOverlap().message();
    // It stays there once the rows above have been made and reached their heights.
    QTest::qWait(1000);
    EXPECT_TRUE(atNewest()) << newestInSightAndNoOverlap().message();
    const qreal listHeight = messageList()->height();
    EXPECT_TRUE(waitUntil([&] { return inkInList(listHeight - 60, listHeight - 4) > 20; }))
        << "no text drawn just above the input";
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-tall-before-newest.png")));

    // The wheel takes the view to its top, which asks for the next older page: it comes in above, and the row at
    // the top of the view (the oldest one before, just below 查看更多消息) keeps its place on the screen.
    QQuickItem *panel = item(QStringLiteral("chatOutputPanel"));
    QQuickItem *list = messageList();
    const auto requested = [&] { return panel->property("pagesRequested").toInt(); };
    const auto topOfRow = [&](const QString &id) {
        for (int i = 0; i < rowCount(); ++i) {
            QQuickItem *body = bodyOf(row(i));
            if (body && body->property("msgId").toString() == id)
                return sceneRect(row(i)).top();
        }
        return qreal(-1e9);
    };
    const QPoint over = centreOf(list);
    QTest::mouseMove(window, over);
    for (int page = 1; page <= 2; ++page) {
        const int rowsBefore = rowCount();
        const QString oldest = element(0).value(QStringLiteral("msgId")).toString();
        // A notch at a time, each once the view rests, none once the page is asked for.
        for (int turn = 0; turn < 200 && requested() < page; ++turn) {
            turnWheel(over, 120);
            QTest::qWait(40);
            waitUntil([&] { return !list->property("moving").toBool(); }, 3000);
        }
        ASSERT_EQ(requested(), page) << "the view at its top did not ask for page " << page;
        ASSERT_TRUE(waitUntil([&] { return rowCount() == rowsBefore + 10; })) << rowCount() << " rows";
        QQuickItem *header = list->property("headerItem").value<QQuickItem *>();
        ASSERT_TRUE(header);
        const qreal expected = sceneRect(list).top() + header->height();
        EXPECT_TRUE(waitUntil([&] { return !list->property("moving").toBool(); }));
        QTest::qWait(300);
        EXPECT_NEAR(topOfRow(oldest), expected, 1.5) << "page " << page << " moved the row read";
        EXPECT_FALSE(list->property("atYBeginning").toBool()) << "page " << page << " left the view at its top";
        EXPECT_TRUE(noBlankArea()) << noBlankArea().message();
        EXPECT_TRUE(screenshot(QStringLiteral("chatview-tall-page-%1.png").arg(page)));
    }
}

// 清屏 empties the chat and leaves its history: 查看更多消息 brings back the newest page, and over a chat that
// rests at its top after a text sent since, a turn of the wheel asks for the page before it.
TEST_F(ChatViewWorld, AfterClearingTheScreenMoreMessagesLoadsTheHistoryAgain)
{
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    ASSERT_TRUE(waitUntil([&] { return rowCount() == 10 && newestInSightAndNoOverlap(); }));
    QQuickItem *panel = item(QStringLiteral("chatOutputPanel"));
    const qreal listHeight = messageList()->height();

    ASSERT_TRUE(clickShown(QStringLiteral("toolClear")));
    ASSERT_TRUE(waitUntil([&] { return rowCount() == 0; })) << "清屏 left " << rowCount() << " rows";
    EXPECT_TRUE(waitUntil([&] { return inkInList(0, listHeight) == 0; })) << "text left on the cleared screen";
    ASSERT_TRUE(clickShown(QStringLiteral("moreMessages"))) << "no 查看更多消息 after 清屏";
    const QString newest = QStringLiteral("试试看（30）");
    EXPECT_TRUE(waitUntil([&] {
        return rowCount() == 10 && bodyWith(newest) == bodyOf(row(9)) && newestInSightAndNoOverlap();
    })) << rowCount()
        << " rows; " << newestInSightAndNoOverlap().message();
    EXPECT_TRUE(waitUntil([&] { return inkInList(listHeight - 60, listHeight - 4) > 20; }))
        << "the newest messages are not drawn";
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-cleared-more.png")));

    // Cleared again, a text sent and its answer: two short rows, the view at its top and its end at once.
    ASSERT_TRUE(clickShown(QStringLiteral("toolClear")));
    ASSERT_TRUE(waitUntil([&] { return rowCount() == 0; }));
    ASSERT_TRUE(sendTyped(QStringLiteral("after clearing")));
    ASSERT_TRUE(waitUntil([&] { return rowCount() == 2; }));
    QQuickItem *list = messageList();
    ASSERT_TRUE(waitUntil([&] { return list->property("atYBeginning").toBool(); }));
    const int asked = panel->property("pagesRequested").toInt();
    wheelUp(list, 1);
    EXPECT_TRUE(waitUntil([&] { return panel->property("pagesRequested").toInt() == asked + 1; }))
        << "the wheel over the view resting at its top asked for nothing";
    // The page ends with the newest message before the text.
    EXPECT_TRUE(waitUntil([&] { return rowCount() > 2 && bodyWith(newest) == bodyOf(row(rowCount() - 3)); }))
        << rowCount() << " rows";
    EXPECT_TRUE(waitUntil([&] { return newestInSightAndNoOverlap(); })) << newestInSightAndNoOverlap().message();
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-cleared-wheel.png")));
}

// After 清屏, 查看更多消息 brings the rows back whole: the file with its name and size, the card with its person,
// the notice with its name as a link, as they were before.
TEST_F(ChatViewWorld, AfterClearingTheScreenMoreMessagesBringsFilesCardsAndNoticesBackWhole)
{
    ASSERT_TRUE(openConversation(QStringLiteral("王芳")));
    ASSERT_TRUE(waitUntil([&] { return rowCount() == 10 && newestInSightAndNoOverlap(); }));
    push(QStringLiteral("view-card-1"), QStringLiteral("20016"), 255,
         {{"data", QJsonObject{{"userId", "20013"}, {"name", QStringLiteral("白雪")}, {"photo", "head/20013.png"}}},
          {"ext", QJsonObject{{"command", "userCard"}}},
          {"text", QStringLiteral("[名片]")}});
    push(QStringLiteral("view-notice-1"), QStringLiteral("20016"), 8,
         {{"ext", QJsonObject{{"command", "addedFriendTip"},
                              {"userList",
                               QJsonArray{QJsonObject{{"userId", "20016"}, {"userName", QStringLiteral("王芳")}}}}}},
          {"text", QStringLiteral("你已添加了王芳，现在可以开始聊天了")}});
    ASSERT_TRUE(waitUntil([&] { return rowCount() == 12; })) << rowCount() << " rows";

    // What the rows show: the file's name and size, the card's person, the notice's links.
    const auto shownTexts = [&] {
        QStringList texts;
        for (const char *name : {"fileName", "fileSize", "cardTitle", "cmdLink"}) {
            QStringList found;
            for (QQuickItem *candidate : all(QString::fromLatin1(name)))
                if (candidate->isVisible() && candidate->property("text").toString() != QString())
                    found << candidate->property("text").toString();
            texts << QStringLiteral("%1: %2").arg(QLatin1String(name), found.join(QLatin1Char('|')));
        }
        return texts;
    };
    const QStringList whole{QStringLiteral("fileName: 会议纪要.txt"), QStringLiteral("fileSize: 46B"),
                            QStringLiteral("cardTitle: 白雪"), QStringLiteral("cmdLink: 王芳")};
    ASSERT_TRUE(waitUntil([&] { return newestInSightAndNoOverlap() && shownTexts() == whole; }))
        << shownTexts().join(QStringLiteral("; ")).toStdString();

    ASSERT_TRUE(clickShown(QStringLiteral("toolClear")));
    ASSERT_TRUE(waitUntil([&] { return rowCount() == 0; })) << "清屏 left " << rowCount() << " rows";
    ASSERT_TRUE(clickShown(QStringLiteral("moreMessages"))) << "no 查看更多消息 after 清屏";
    ASSERT_TRUE(waitUntil([&] { return rowCount() == 10; })) << rowCount() << " rows";
    EXPECT_TRUE(waitUntil([&] { return newestInSightAndNoOverlap() && shownTexts() == whole; }))
        << shownTexts().join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-cleared-kinds.png")));

    // The card's 查看 shows its person.
    QQuickItem *card = bodyWith(QString(), 256);
    ASSERT_TRUE(card);
    click(centreOf(findItem(card, QStringLiteral("cardDetail"))));
    const auto cardName = [&] {
        QQuickItem *name = findShown(window->contentItem(), [](QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String("friendCardName");
        });
        return name ? name->property("text").toString() : QString();
    };
    EXPECT_TRUE(waitUntil([&] { return cardName() == QStringLiteral("白雪"); }))
        << "the card's 查看 shows " << cardName().toStdString();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return cardName().isEmpty(); })) << "the card stays open";
}

// "搜索聊天记录" under the search results opens the history search with the typed keyword: it finds a text sent a
// moment ago in its conversation, says when nothing is found, and "进入聊天" opens the chat of the hit.
TEST_F(ChatViewWorld, TheHistorySearchOfTheSearchResultsFindsASentTextAndOpensItsChat)
{
    ASSERT_TRUE(openConversation(QStringLiteral("王芳")));
    const QString key = item(QStringLiteral("chatOutputPanel"))->property("itemKey").toString();
    ASSERT_TRUE(sendTyped(QStringLiteral("findme 42"))) << "the text was not sent";
    ASSERT_TRUE(openConversation(QStringLiteral("李娜")));

    ASSERT_TRUE(clickShown(QStringLiteral("txtSearch")));
    for (const char c : std::string("findme"))
        QTest::keyClick(window, c);
    ASSERT_TRUE(clickShown(QStringLiteral("searchHistoryRow")));
    QWidget *search = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->inherits("SearchHistory"))
                search = widget;
        return search != nullptr;
    })) << "搜索聊天记录 opened no window";
    EXPECT_EQ(search->windowTitle(), QStringLiteral("查找聊天记录"));
    auto *field = search->findChild<QLineEdit *>(QStringLiteral("searchLine"));
    auto *conversations = search->findChild<QListView *>(QStringLiteral("leftView"));
    auto *hits = search->findChild<QListView *>(QStringLiteral("rightView"));
    auto *result = search->findChild<QLabel *>(QStringLiteral("resultLbl"));
    ASSERT_TRUE(field && conversations && hits && result);
    EXPECT_EQ(field->text(), QStringLiteral("findme"));
    ASSERT_TRUE(waitUntil([&] { return conversations->model()->rowCount() == 1 && hits->model()->rowCount() == 1; }))
        << conversations->model()->rowCount() << " conversations with hits";
    EXPECT_EQ(conversations->model()->index(0, 0).data().toString(), QStringLiteral("王芳（1条相关聊天记录）"));
    EXPECT_TRUE(hits->model()->index(0, 0).data().toString().endsWith(QStringLiteral("：findme 42")));
    tivora::test::expectTextsWhole(search);
    // The hit is drawn on the screen (once the window has been painted there).
    const QRect hitsArea = hits->geometry().translated(hits->parentWidget()->mapTo(search, QPoint()));
    QImage shown;
    EXPECT_TRUE(waitUntil([&] {
        shown = onScreen(search->frameGeometry());
        return hasDarkAndLight(shown.copy(hitsArea));
    })) << "the hit is not drawn";
    shown.save(
        QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR "/chatview-history-search.png")));

    // A word no message holds.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("nowhere7"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] {
        return result->isVisible() && result->text() == QStringLiteral("没有找到“nowhere7”的相关聊天记录");
    })) << result->text().toStdString();
    EXPECT_EQ(conversations->model()->rowCount(), 0);
    auto *enter = search->findChild<QPushButton *>(QStringLiteral("pushButton"));
    ASSERT_TRUE(enter);
    EXPECT_FALSE(enter->isVisible()) << "进入聊天 is offered with nothing found";

    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("findme"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return hits->model()->rowCount() == 1; }));
    ASSERT_TRUE(enter->isVisible() && enter->isEnabled());
    QTest::mouseClick(enter, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !search->isVisible(); }));
    // (The page it replaces waits for its deletion, which runs once the test's loop lets it.)
    EXPECT_TRUE(waitUntil([&] {
        for (QQuickItem *panel : all(QStringLiteral("chatOutputPanel")))
            if (panel->property("itemKey").toString() == key && findShown(panel, [](QQuickItem *candidate) {
                    return candidate->property("msgContent").toString() == QStringLiteral("findme 42");
                }))
                return true;
        return false;
    })) << "进入聊天 did not open 王芳's chat showing the hit";
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-history-search-opened.png")));
}

TEST_F(ChatViewWorld, EachEntryOfTheMessageMenusActsAndTheMenuOpensAtThePointer)
{
    // With automatic downloads off, the world's media received while the program was closed wait for the person.
    TivoraInfrastructure::instance()->setCurrentAccountIsAutoDown(false);
    ASSERT_TRUE(openConversation(QStringLiteral("王芳")));
    ASSERT_TRUE(waitUntil([&] { return newestInSightAndNoOverlap(); }));

    // 复制 of the account's own text puts it on the clipboard; the menu stands where the pointer clicked.
    const QString own = QStringLiteral("周末有空一起吃饭吗？（10）");
    QQuickItem *ownText = bodyWith(own);
    ASSERT_TRUE(ownText);
    QGuiApplication::clipboard()->clear();
    const QPoint at = rightClick(ownText);
    ASSERT_TRUE(waitUntil([&] { return menuEntry(QStringLiteral("复制")) != nullptr; }));
    QRectF menu;
    for (const QString &entry :
         {QStringLiteral("复制"), QStringLiteral("转发"), QStringLiteral("删除"), QStringLiteral("多选")}) {
        ASSERT_TRUE(menuEntry(entry)) << entry.toStdString() << " is not in the menu";
        menu = menu.united(sceneRect(menuEntry(entry)));
    }
    EXPECT_FALSE(menuEntry(QStringLiteral("撤回"))) << "a text sent days ago is not recalled";
    EXPECT_LE(std::abs(menu.left() - at.x()), 24)
        << "the menu stands at x " << menu.left() << ", clicked at " << at.x();
    EXPECT_TRUE(std::abs(menu.top() - at.y()) <= 24 || std::abs(menu.bottom() - at.y()) <= 24)
        << "the menu spans " << menu.top() << " to " << menu.bottom() << ", clicked at " << at.y();
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-menu.png")));
    click(centreOf(menuEntry(QStringLiteral("复制"))));
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == own; }))
        << QGuiApplication::clipboard()->text().toStdString();

    // 转发 opens the forward dialog with that message.
    QQuickItem *received = bodyWith(QStringLiteral("收到，谢谢（9）"));
    ASSERT_TRUE(received);
    ASSERT_TRUE(choose(received, QStringLiteral("转发")));
    ASSERT_TRUE(waitUntil([&] { return topLevel(QStringLiteral("forwardSelectDialog")) != nullptr; }));
    QWindow *forward = topLevel(QStringLiteral("forwardSelectDialog"));
    EXPECT_EQ(forward->property("localMsgId").toString(), received->property("msgId").toString());
    EXPECT_TRUE(overMainWindow(forward->frameGeometry())) << "the forward dialog opens away from the main window";
    forward->close();

    // 多选 ticks rows; 删除 of the choice asks first, in a dialog over the main window that is drawn.
    ASSERT_TRUE(choose(received, QStringLiteral("多选")));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("selectionBar")); }));
    // The message 多选 was chosen on is ticked already.
    EXPECT_TRUE(waitUntil([&] { return received->property("isSelected").toBool(); }));
    QQuickItem *other = ownText;
    click(centreOf(findItem(other, QStringLiteral("messageSelectButton"))));
    EXPECT_TRUE(
        waitUntil([&] { return received->property("isSelected").toBool() && other->property("isSelected").toBool(); }));
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-multiselect.png")));
    ASSERT_TRUE(clickShown(QStringLiteral("selectionDelete")));
    ASSERT_TRUE(waitUntil([&] { return topLevel(QStringLiteral("deleteConfirm")) != nullptr; }));
    QWindow *confirm = topLevel(QStringLiteral("deleteConfirm"));
    // A window just shown reaches the screen once its first frame is rendered (on a busy machine, long after).
    QImage question;
    EXPECT_TRUE(waitUntil([&] {
        question = onScreen(confirm->frameGeometry());
        return hasDarkAndLight(question);
    })) << "the question is not drawn";
    EXPECT_TRUE(overMainWindow(confirm->frameGeometry())) << "the question opens away from the main window";
    question.save(
        QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR "/chatview-delete-question.png")));
    confirm->close();
    ASSERT_TRUE(clickShown(QStringLiteral("selectionExit")));
    EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("selectionBar")); }));

    // 删除 takes the message out of the chat.
    const QString meeting = QStringLiteral("今天的会议改到下午三点（8）");
    ASSERT_TRUE(bodyWith(meeting));
    ASSERT_TRUE(choose(bodyWith(meeting), QStringLiteral("删除")));
    EXPECT_TRUE(waitUntil([&] { return bodyWith(meeting) == nullptr; }));

    // Received media not fetched yet offer 重新下载 and 重新接收, not 另存为; once fetched, 另存为 writes the file
    // where the person chose, and 查看 opens it.
    const std::optional<std::string> squares = storage.object("tivora", "Chat/world/squares.png");
    ASSERT_TRUE(squares);
    const struct
    {
        int msgType;
        QString saved;
        QByteArray content;
    } media[] = {
        {kPictureType, sandbox.home + QStringLiteral("/saved/saved-squares.png"), QByteArray::fromStdString(*squares)},
        {7, sandbox.home + QStringLiteral("/saved-minutes.txt"),
         QStringLiteral("会议纪要：周五发布，周一复盘。\n").toUtf8()}};
    // 另存为 opens where 打开 does, in the home folder (there is no desktop folder here), then where the last save
    // went.
    QDir().mkpath(sandbox.home + QStringLiteral("/saved"));
    QStringList startFolders;
    for (const auto &kind : media) {
        QQuickItem *body = bodyWith(QString(), kind.msgType);
        ASSERT_TRUE(body) << kind.msgType;
        rightClick(body);
        ASSERT_TRUE(waitUntil([&] { return menuEntry(QStringLiteral("重新接收")) != nullptr; }, 3000));
        EXPECT_FALSE(menuEntry(QStringLiteral("另存为"))) << "另存为 of media not fetched yet";
        click(centreOf(menuEntry(QStringLiteral("重新下载"))));
        ASSERT_TRUE(waitUntil(
            [&] {
                QQuickItem *fetched = bodyWith(QString(), kind.msgType);
                return fetched && !fetched->property("undelivered").toBool();
            },
            15000))
            << "media of type " << kind.msgType << " was not fetched";
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(widget);
                if (dialog && dialog->isVisible()) {
                    startFolders << dialog->directory().absolutePath();
                    tivora::test::acceptFileDialogWith(dialog, kind.saved);
                }
            }
        });
        answer.start(100);
        // 另存为 is chosen once the download has brought the file (the list is refilled meanwhile: the row is
        // looked for again at each try).
        EXPECT_TRUE(waitUntil(
            [&] {
                QTest::keyClick(window, Qt::Key_Escape);
                if (choose(bodyWith(QString(), kind.msgType), QStringLiteral("另存为")))
                    waitUntil([&] { return QFileInfo::exists(kind.saved); }, 1000);
                return QFileInfo::exists(kind.saved);
            },
            20000))
            << "nothing saved as " << kind.saved.toStdString();
        EXPECT_EQ(tivora::test::readAll(kind.saved), kind.content);
    }
    ASSERT_GE(startFolders.size(), 2);
    EXPECT_EQ(startFolders.first(), QDir(sandbox.home).absolutePath());
    EXPECT_EQ(startFolders.last(), QDir(sandbox.home + QStringLiteral("/saved")).absolutePath());

    // 查看 opens the picture in the picture viewer.
    ASSERT_TRUE(choose(bodyWith(QString(), kPictureType), QStringLiteral("查看")));
    QWidget *viewer = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->inherits("PicturePreviewDialog"))
                viewer = widget;
        return viewer != nullptr;
    })) << "the picture did not open";
    if (viewer) {
        // Its title stands off the left edge as the other dialogs' titles do.
        tivora::test::expectTitleBarMargins(viewer, "label", "closeButton");
        tivora::test::expectTextsWhole(viewer);
        // The tool row's buttons stand whole inside the window, clear of its bottom edge.
        for (const char *name : {"enlargeButton", "ShrinkButton", "spinButton", "suitableButton", "downButton"}) {
            auto *button = viewer->findChild<QWidget *>(QString::fromLatin1(name));
            ASSERT_TRUE(button) << name;
            const QRect inViewer(button->mapTo(viewer, QPoint(0, 0)), button->size());
            EXPECT_TRUE(viewer->rect().adjusted(0, 0, 0, -4).contains(inViewer))
                << name << " at " << inViewer.y() << ".." << inViewer.bottom() << " of " << viewer->height();
        }
        viewer->close();
    }

    // 撤回 of a text just sent turns its row into the notice.
    ASSERT_TRUE(sendTyped(QStringLiteral("take back"))) << "the text was not sent";
    ASSERT_TRUE(choose(bodyWith(QStringLiteral("take back")), QStringLiteral("撤回")));
    EXPECT_TRUE(waitUntil([&] {
        return !bodyWith(QStringLiteral("take back")) && findShown(messageList(), [](QQuickItem *candidate) {
            return candidate->property("text").toString() == QStringLiteral("您撤回了一条消息");
        });
    })) << "the recalled text did not turn into the notice";
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-recalled.png")));
}

TEST_F(ChatViewWorld, TheHistoryDrawerOpensFromItsButtonAndOlderPagesAreOfferedWhileThereAreAny)
{
    ASSERT_TRUE(openConversation(QStringLiteral("王芳")));
    ASSERT_TRUE(clickShown(QStringLiteral("toolHistory")));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("chatHistoryPage")); })) << "消息记录 opened no drawer";
    QQuickItem *file = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (file = shownItem(QStringLiteral("historyFile"))) != nullptr; }));
    EXPECT_EQ(findItem(file, QStringLiteral("historyFileIcon"))->property("source").toUrl(),
              QUrl(QStringLiteral("qrc:/images/file/ico_file_type_txt.svg")));
    EXPECT_EQ(findItem(file, QStringLiteral("historyFileSize"))->property("text").toString(), QStringLiteral("46B"));
    // The drawer's own menu stands beside the window's close button, not under it.
    QQuickItem *menu = shownItem(QStringLiteral("historyMenuButton"));
    ASSERT_TRUE(menu);
    EXPECT_FALSE(sceneRect(menu).intersects(sceneRect(findShown(window->contentItem(), [](QQuickItem *candidate) {
        return candidate->property("source").toUrl() == QUrl(QStringLiteral("qrc:/images/ico_win_close.svg")) &&
               candidate->parentItem() && candidate->parentItem()->objectName().isEmpty() &&
               candidate->mapToScene(QPointF()).x() > 900;
    }))));
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-history.png")));

    // 小助手's six messages fit one page: no 查看更多消息. 回声's thirty come in three pages, then it goes.
    ASSERT_TRUE(openConversation(QStringLiteral("小助手")));
    ASSERT_TRUE(waitUntil([&] { return rowCount() == 6; }));
    EXPECT_FALSE(shown(QStringLiteral("moreMessages")));
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    ASSERT_TRUE(waitUntil([&] { return rowCount() == 10; }));
    // The wheel turns a notch at a time until the list asks for the next older page, then rests until the page
    // has come (a turn while it is on its way would ask again).
    QQuickItem *panel = item(QStringLiteral("chatOutputPanel"));
    ASSERT_TRUE(panel);
    const auto requested = [&] { return panel->property("pagesRequested").toInt(); };
    for (int pages = 2; pages <= 3; ++pages) {
        EXPECT_TRUE(shown(QStringLiteral("moreMessages"))) << "no 查看更多消息 above the list before page " << pages;
        ASSERT_TRUE(waitUntil([&] {
            if (requested() < pages - 1)
                wheelUp(messageList(), 1);
            return requested() == pages - 1;
        })) << requested()
            << " pages requested";
        ASSERT_TRUE(waitUntil([&] { return rowCount() == 10 * pages; })) << rowCount() << " rows";
    }
    wheelUp(messageList(), 20);
    EXPECT_EQ(requested(), 2) << "a page asked for beyond the first messages";
    EXPECT_EQ(rowCount(), 30);
    EXPECT_FALSE(shown(QStringLiteral("moreMessages"))) << "查看更多消息 with no older page";
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-first-messages.png")));
}

TEST_F(ChatViewWorld, ThePagesShowTheirMarksTextsAndTheFileHelper)
{
    // The pinned row (李娜's) and the robot's row carry their marks.
    QQuickItem *pinned = conversationRow(QStringLiteral("李娜"));
    ASSERT_TRUE(pinned);
    EXPECT_TRUE(findItem(pinned, QStringLiteral("topTipsMark"))->isVisible());
    EXPECT_FALSE(findItem(conversationRow(QStringLiteral("王芳")), QStringLiteral("topTipsMark"))->isVisible());
    EXPECT_TRUE(findItem(conversationRow(QStringLiteral("小助手")), QStringLiteral("officialMark"))->isVisible());
    EXPECT_FALSE(findItem(conversationRow(QStringLiteral("王芳")), QStringLiteral("officialMark"))->isVisible());

    // A search finds the friend under 联系人, the group under 群聊, below 搜索结果.
    ASSERT_TRUE(clickShown(QStringLiteral("txtSearch")));
    const auto texts = [&] {
        QSet<QString> found;
        findShown(window->contentItem(), [&](QQuickItem *candidate) {
            found.insert(candidate->property("text").toString());
            return false;
        });
        return found;
    };
    // Typed as a person types Chinese: the input method's text arrives whole.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("回"));
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &typed);
    EXPECT_TRUE(waitUntil([&] {
        const QSet<QString> shownTexts = texts();
        return shownTexts.contains(QStringLiteral("搜索结果")) && shownTexts.contains(QStringLiteral("联系人")) &&
               shownTexts.contains(QStringLiteral("群聊"));
    })) << "the search results are not titled";
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-search.png")));

    // The stand-alone search page, reached by "查找" of the add menu, is WorldContacts' to walk.

    // The notifications column titles the private-message conversations.
    ASSERT_TRUE(clickShown(QStringLiteral("navNotify")));
    EXPECT_TRUE(waitUntil([&] { return texts().contains(QStringLiteral("私信通知")); }));

    // The contacts page leads to the file helper, whose 发消息 opens its conversation.
    ASSERT_TRUE(clickShown(QStringLiteral("navContacts")));
    ASSERT_TRUE(clickShown(QStringLiteral("contactFileHelper")));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("fileHelperPage")); }));
    EXPECT_TRUE(texts().contains(QStringLiteral("可以在手机和电脑之间互传文件")));
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-file-helper.png")));
    ASSERT_TRUE(clickShown(QStringLiteral("fileHelperSend")));
    EXPECT_TRUE(waitUntil([&] {
        QQuickItem *title = item(QStringLiteral("winWindowRemark"));
        return title && title->isVisible() && title->property("text").toString() == QStringLiteral("文件小助手");
    }));
}

// A file chosen with 文件 stands in the input, which has the keys again: Enter sends it. One that is gone from its
// folder before it goes out fails, and its row shows no size it never had.
TEST_F(ChatViewWorld, AfterAFileIsChosenEnterSendsIt)
{
    ASSERT_TRUE(openConversation(QStringLiteral("王芳")));
    QQuickItem *input = item(QStringLiteral("txtMsg"));
    ASSERT_TRUE(input);
    const auto choose = [&](const QString &path) {
        if (!clickShown(QStringLiteral("toolFile")))
            return false;
        QFileDialog *dialog = nullptr;
        if (!waitUntil([&] {
                for (QWidget *widget : QApplication::topLevelWidgets())
                    if (auto *candidate = qobject_cast<QFileDialog *>(widget); candidate && candidate->isVisible())
                        dialog = candidate;
                return dialog != nullptr;
            }))
            return false;
        QTest::qWait(300);
        tivora::test::acceptFileDialogWith(dialog, path);
        return waitUntil([&] { return !dialog->isVisible(); });
    };
    const auto fileRow = [&](const QString &name) -> QQuickItem * {
        QQuickItem *file = bodyWith(QString(), 7);
        return file && file->property("fileName").toString() == name ? file : nullptr;
    };

    const QString plan = sandbox.home + QStringLiteral("/plan.txt");
    ASSERT_TRUE(tivora::test::writeFile(plan, "the plan for the week\n"));
    ASSERT_TRUE(choose(plan)) << "文件 offered no dialog to choose in";
    EXPECT_TRUE(waitUntil([&] { return window->isActive(); })) << "the main window is not active again";
    EXPECT_TRUE(waitUntil([&] { return input->hasActiveFocus(); })) << "the input does not have the keys";
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(waitUntil(
        [&] {
            QQuickItem *file = fileRow(QStringLiteral("plan.txt"));
            return file && file->property("msgState").toInt() == 2;
        },
        15000))
        << "Enter did not send the chosen file";
    QQuickItem *sentSize = findItem(fileRow(QStringLiteral("plan.txt")), QStringLiteral("fileSize"));
    ASSERT_TRUE(sentSize);
    EXPECT_EQ(sentSize->property("text").toString(), QStringLiteral("22B"));

    const QString gone = sandbox.home + QStringLiteral("/gone.txt");
    ASSERT_TRUE(tivora::test::writeFile(gone, "soon gone\n"));
    ASSERT_TRUE(choose(gone));
    ASSERT_TRUE(QFile::remove(gone));
    EXPECT_TRUE(waitUntil([&] { return input->hasActiveFocus(); }));
    QTest::keyClick(window, Qt::Key_Return);
    QQuickItem *failed = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        failed = fileRow(QStringLiteral("gone.txt"));
        return failed && failed->property("failed").toBool();
    })) << "the vanished file did not fail";
    QQuickItem *size = findItem(failed, QStringLiteral("fileSize"));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->property("text").toString(), QString());
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-file-sent.png")));
}

TEST_F(ChatViewWorld, TheWindowsDialogsSpeakChineseStartInTheUsersFolderAndTheScreenshotHidesAndMagnifies)
{
    ASSERT_TRUE(openConversation(QStringLiteral("王芳")));

    // Qt's own file dialog of 图片: Chinese labels, the user's pictures or home folder.
    ASSERT_TRUE(clickShown(QStringLiteral("toolImage")));
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *candidate = qobject_cast<QFileDialog *>(widget); candidate && candidate->isVisible())
                dialog = candidate;
        return dialog != nullptr;
    }));
    QTest::qWait(300);
    QStringList labels;
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        labels << button->text();
    EXPECT_TRUE(labels.join(QLatin1Char(' ')).contains(QStringLiteral("取消"))) << labels.join(", ").toStdString();
    const QString folder = dialog->directory().absolutePath();
    EXPECT_TRUE(folder == QDir(sandbox.home).absolutePath() || folder.startsWith(sandbox.home)) << folder.toStdString();
    onScreen(dialog->frameGeometry())
        .save(QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR "/chatview-file-dialog.png")));
    dialog->reject();

    // 截图 opens the screenshot window over a grab of the screen; returns it once shown full screen.
    const auto openScreenshot = [&]() -> QQuickWindow * {
        if (!clickShown(QStringLiteral("toolClip")))
            return nullptr;
        QWindow *clip = nullptr;
        waitUntil([&] {
            for (QWindow *candidate : QGuiApplication::topLevelWindows())
                if (candidate != window && candidate->isVisible() && candidate->visibility() == QWindow::FullScreen)
                    clip = candidate;
            return clip != nullptr;
        });
        // Keys reach it once it is the active window with its selection area focused, as a person meets it.
        auto *quick = qobject_cast<QQuickWindow *>(clip);
        if (!quick || !waitUntil([&] { return quick->isActive() && quick->activeFocusItem() != nullptr; }))
            return nullptr;
        return quick;
    };

    // The magnifier shows the screen under the pointer: over the main window's left edge, light and dark.
    QQuickWindow *clipWindow = openScreenshot();
    ASSERT_TRUE(clipWindow);
    QTest::qWait(500);
    QQuickItem *zoom = findItem(clipWindow->contentItem(), QStringLiteral("zoomView"));
    ASSERT_TRUE(zoom);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTest::mouseMove(clipWindow, QPoint(screen.width() / 2, screen.height() / 2));
    const QRect frame = window->frameGeometry();
    QTest::mouseMove(clipWindow, QPoint(frame.left(), frame.top() + 300));
    ASSERT_TRUE(waitUntil([&] { return zoom->isVisible(); }));
    QTest::qWait(300);
    const QImage grabbed = clipWindow->grabWindow();
    grabbed.save(QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR "/chatview-magnifier.png")));
    // Outside the window the screen is black; the window's edge and its navigation bar are not.
    const QImage magnified = grabbed.copy(sceneRect(zoom).toRect().adjusted(2, 2, -2, -2));
    int dark = 0, coloured = 0;
    for (int y = 0; y < magnified.height(); ++y) {
        for (int x = 0; x < magnified.width(); ++x) {
            const int grey = qGray(magnified.pixel(x, y));
            dark += grey < 40 ? 1 : 0;
            coloured += grey > 90 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, magnified.width() * magnified.height() / 10) << "the magnifier shows no screen outside the window";
    EXPECT_GT(coloured, magnified.width() * magnified.height() / 10) << "the magnifier shows no window";
    // The screenshot window goes on the key's press: no release follows into it.
    QTest::keyPress(clipWindow, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] {
        for (QWindow *candidate : QGuiApplication::topLevelWindows())
            if (candidate != window && candidate->isVisible() && candidate->visibility() == QWindow::FullScreen)
                return false;
        return true;
    })) << "the screenshot window stayed";
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // With 截图时隐藏当前窗口 on, 截图 puts the main window away and brings it back when the screenshot ends.
    ASSERT_TRUE(clickShown(QStringLiteral("toolClipOption")));
    QQuickItem *hide = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        hide = findShown(window->contentItem(), [](QQuickItem *candidate) {
            return candidate->property("text").toString() == QStringLiteral("截图时隐藏当前窗口") &&
                   candidate->property("checkable").toBool();
        });
        return hide != nullptr;
    }));
    // The entry is clicked once its menu has opened where it stays; the tick is awaited before the screenshot.
    QObject *clipMenu = hide->property("menu").value<QObject *>();
    ASSERT_TRUE(clipMenu);
    ASSERT_TRUE(waitUntil([&] { return clipMenu->property("opened").toBool(); }));
    click(centreOf(hide));
    ASSERT_TRUE(waitUntil([&] {
        return hide->property("checked").toBool() && !clipMenu->property("visible").toBool();
    })) << "the entry was not ticked";
    clipWindow = openScreenshot();
    ASSERT_TRUE(clipWindow);
    EXPECT_TRUE(waitUntil([&] { return window->visibility() == QWindow::Minimized || !window->isVisible(); }))
        << "the main window stayed in the screenshot";
    QTest::qWait(300);
    QTest::keyPress(clipWindow, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return window->isVisible() && window->visibility() != QWindow::Minimized; }))
        << "the main window did not come back";
}

TEST_F(ChatViewWorld, TheEmojiPicturesShowDifferentThingsAndTheLogoutQuestionIsDrawnOverTheWindow)
{
    // Turned to grey, no two of the 100 emoji pictures the program draws are alike.
    auto *provider = static_cast<QQuickImageProvider *>(qml->imageProvider(QStringLiteral("syncEmojiImage")));
    ASSERT_TRUE(provider);
    QQmlComponent names(qml.get());
    names.setData(
        "import QtQuick 2.12\nimport \"qrc:/panels/message\"\nQtObject { property var list: EmojiMap.emojiNames }",
        QUrl(QStringLiteral("qrc:/test/Names.qml")));
    std::unique_ptr<QObject> map(names.create());
    ASSERT_TRUE(map) << names.errorString().toStdString();
    const QStringList emoji = map->property("list").toStringList();
    ASSERT_EQ(emoji.size(), 100);
    QVector<QImage> greys;
    for (const QString &name : emoji) {
        QSize size;
        const QImage picture =
            provider->requestPixmap(QLatin1Char('[') + name + QLatin1Char(']'), &size, QSize()).toImage();
        ASSERT_FALSE(picture.isNull()) << name.toStdString();
        greys.append(picture.convertToFormat(QImage::Format_Grayscale8));
    }
    for (int a = 0; a < greys.size(); ++a) {
        for (int b = a + 1; b < greys.size(); ++b) {
            double difference = 0;
            for (int y = 0; y < greys[a].height(); ++y)
                for (int x = 0; x < greys[a].width(); ++x)
                    difference += std::abs(qGray(greys[a].pixel(x, y)) - qGray(greys[b].pixel(x, y)));
            difference /= greys[a].width() * greys[a].height();
            EXPECT_GT(difference, 4.0) << emoji[a].toStdString() << " and " << emoji[b].toStdString() << " look alike";
        }
    }
    ASSERT_TRUE(openConversation(QStringLiteral("王芳")));
    ASSERT_TRUE(clickShown(QStringLiteral("toolEmoji")));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("emojiBar")); }));
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-emoji.png")));
    QTest::keyClick(window, Qt::Key_Escape);

    // 退出登录 in the settings asks first, in a box over the main window that is drawn.
    ASSERT_TRUE(clickShown(QStringLiteral("navSetting")));
    QPushButton *logout = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                if (auto *button = widget->findChild<QPushButton *>(QStringLiteral("logOutButton")))
                    logout = button;
        return logout != nullptr;
    }));
    QImage question;
    QRect questionFrame;
    QString questionTitle;
    QTimer::singleShot(800, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *cancel = widget->isVisible() && widget->inherits("NoticeMessageBox")
                               ? widget->findChild<QPushButton *>(QStringLiteral("cancelButton"))
                               : nullptr;
            if (!cancel)
                continue;
            questionFrame = widget->frameGeometry();
            questionTitle = widget->windowTitle();
            question = onScreen(questionFrame);
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    QTest::mouseClick(logout, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !question.isNull(); }));
    question.save(
        QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR "/chatview-logout-question.png")));
    EXPECT_TRUE(hasDarkAndLight(question)) << "the logout question is not drawn";
    EXPECT_TRUE(window->frameGeometry().intersects(questionFrame));
    EXPECT_EQ(questionTitle, QStringLiteral("退出登录")) << "the question's window is named by the question";
    logout->window()->close();
}

// The scroll bar takes a chat of 2,000 messages to its top again and again, each time asking for the page before:
// every message comes in, the first one ends at the top, and at any time the rows made lie within a few screens of
// the view. Back at the end, the newest message stands above the input.
TEST_F(LongChatWorld, TheScrollBarReadsThroughTwoThousandMessagesWithRowsMadeOnlyAroundTheView)
{
    ASSERT_TRUE(openConversation(QStringLiteral("李娜")));
    ASSERT_TRUE(waitUntil([&] { return rowCount() == 10 && newestInSightAndNoOverlap(); }));
    QQuickItem *list = messageList();
    int mostMade = 0;
    for (int click = 0; rowCount() < kLongChat && click < kLongChat; ++click) {
        const int before = rowCount();
        clickScrollBar(true);
        ASSERT_TRUE(waitUntil([&] { return rowCount() > before; })) << "no older page after " << before << " rows";
        ASSERT_TRUE(waitUntil([&] { return !list->property("atYBeginning").toBool(); }))
            << "the page came in below the view's top";
        int made = 0;
        ASSERT_TRUE(rowsMadeNearTheView(made))
            << rowsMadeNearTheView(made).message() << " with " << rowCount() << " rows listed";
        mostMade = std::max(mostMade, made);
    }
    ASSERT_EQ(rowCount(), kLongChat);
    std::cout << "rows made at most: " << mostMade << " of " << kLongChat << std::endl;

    // The first message, at the top.
    clickScrollBar(true);
    EXPECT_TRUE(waitUntil([&] { return list->property("atYBeginning").toBool(); }));
    EXPECT_EQ(element(0).value(QStringLiteral("msgContent")).toString(), QStringLiteral("较早的消息（1）"));
    ASSERT_TRUE(row(0));
    EXPECT_LE(sceneRect(row(0)).top(), sceneRect(list).top() + 40);
    EXPECT_TRUE(noBlankArea()) << noBlankArea().message();
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-long-first.png")));

    // Back at the end.
    clickScrollBar(false);
    EXPECT_TRUE(waitUntil([&] { return newestInSightAndNoOverlap(); })) << newestInSightAndNoOverlap().message();
    int made = 0;
    EXPECT_TRUE(rowsMadeNearTheView(made)) << rowsMadeNearTheView(made).message();
    EXPECT_TRUE(noBlankArea()) << noBlankArea().message();
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-long-newest.png")));
}
