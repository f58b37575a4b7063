// The chat a person sees, in the program's own window on the loopback world: opening conversations from the
// list, the chat panel's rows and title, the message menus and the drawers, the window's dialogs, driven by real
// mouse and key events.

#include "widgettexts.h"
#include "worldwindow.h"

#include "filedialog_answer.h"
#include "program_paths.h"
#include "tivorainfrastructure.h"

#include <QAbstractButton>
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
        static const QElapsedTimer clock = [] {
            QElapsedTimer started;
            started.start();
            return started;
        }();
        const QPoint at = centreOf(over);
        QTest::mouseMove(window, at);
        for (int i = 0; i < notches; ++i) {
            QTest::qWait(30);
            QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            wheel.setTimestamp(static_cast<ulong>(clock.elapsed()));
            QCoreApplication::sendEvent(window, &wheel);
        }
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

    // Right-clicks the middle of the body's bubble once the list has come to rest; the point clicked.
    QPoint rightClick(QQuickItem *body)
    {
        QQuickItem *bubble = findItem(body, QStringLiteral("messageBubble"));
        QPoint at = centreOf(bubble);
        waitUntil(
            [&] {
                QTest::qWait(150);
                const QPoint now = centreOf(bubble);
                const bool resting = now == at;
                at = now;
                return resting;
            },
            3000);
        click(at, Qt::RightButton);
        return at;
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
    QQuickItem *other = ownText;
    click(centreOf(findItem(received, QStringLiteral("messageSelectButton"))));
    click(centreOf(findItem(other, QStringLiteral("messageSelectButton"))));
    EXPECT_TRUE(
        waitUntil([&] { return received->property("isSelected").toBool() && other->property("isSelected").toBool(); }));
    EXPECT_TRUE(screenshot(QStringLiteral("chatview-multiselect.png")));
    ASSERT_TRUE(clickShown(QStringLiteral("selectionDelete")));
    ASSERT_TRUE(waitUntil([&] { return topLevel(QStringLiteral("deleteConfirm")) != nullptr; }));
    QWindow *confirm = topLevel(QStringLiteral("deleteConfirm"));
    QTest::qWait(300);
    EXPECT_TRUE(overMainWindow(confirm->frameGeometry())) << "the question opens away from the main window";
    const QImage question = onScreen(confirm->frameGeometry());
    question.save(
        QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR "/chatview-delete-question.png")));
    EXPECT_TRUE(hasDarkAndLight(question)) << "the question is not drawn";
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
        {kPictureType, sandbox.home + QStringLiteral("/saved-squares.png"), QByteArray::fromStdString(*squares)},
        {7, sandbox.home + QStringLiteral("/saved-minutes.txt"),
         QStringLiteral("会议纪要：周五发布，周一复盘。\n").toUtf8()}};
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
                if (dialog && dialog->isVisible())
                    tivora::test::acceptFileDialogWith(dialog, kind.saved);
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
        viewer->close();
    }

    // 撤回 of a text just sent turns its row into the notice.
    ASSERT_TRUE(clickShown(QStringLiteral("txtMsg")));
    for (const char c : std::string("take back"))
        QTest::keyClick(window, c);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *sent = bodyWith(QStringLiteral("take back"));
        return sent && sent->property("msgState").toInt() == 2;
    })) << "the text was not sent";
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
    QTimer::singleShot(800, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *cancel = widget->isVisible() && widget->inherits("NoticeMessageBox")
                               ? widget->findChild<QPushButton *>(QStringLiteral("cancelButton"))
                               : nullptr;
            if (!cancel)
                continue;
            questionFrame = widget->frameGeometry();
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
    logout->window()->close();
}
