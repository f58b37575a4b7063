// Sending in the program's own window on the loopback world, by real mouse and key events: refused sends stay in
// the chat as failed with their reason and go out again from their menu; a slow upload holds nothing sent to
// anyone else; mentions, forwards, shared cards, link cards, copying from the input, pausing a video upload and
// a do-not-disturb switch the server never confirmed.

#include "guiresponse.h"
#include "worldwindow.h"

#include "../clienttest_support.h"
#include "../engine_peers_support.h"

#include "conversationservice/conversationservice.h"
#include "conversationservice/inputboxhtml.h"

#include "model/messagemodel.h"
#include "pipelineanswers.h"
#include "pushbodies.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>

using tivora::test::waitUntil;

namespace {

class ChatSendWorld : public tivora::test::WorldWindowFixture
{
protected:
    // The message records the engine wrote with one command, in order.
    std::vector<QJsonObject> written(std::uint16_t command) const { return tivora::test::writtenBodies(pipe, command); }

    static QJsonObject contentOf(const QJsonObject &record)
    {
        return record.value("msgBody").toArray().first().toObject().value("msgContent").toObject();
    }

    static int typeOf(const QJsonObject &record)
    {
        return record.value("msgBody").toArray().first().toObject().value("msgType").toInt();
    }

    // The records sent to a friend with that text.
    int textsTo(const QString &friendId, const QString &text) const
    {
        int count = 0;
        for (const QJsonObject &record : written(1103))
            count += record.value("toId").toString() == friendId && contentOf(record).value("text").toString() == text;
        return count;
    }

    // Key by key, as typed (Latin-1 text).
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }

    // What a file manager's copy puts on the clipboard, pasted into the input with Ctrl+V.
    void pasteFiles(const QStringList &paths)
    {
        auto *data = new QMimeData;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        QGuiApplication::clipboard()->setMimeData(data);
        key(Qt::Key_V, Qt::ControlModifier);
    }

    void pasteText(const QString &text)
    {
        QGuiApplication::clipboard()->setText(text);
        key(Qt::Key_V, Qt::ControlModifier);
    }

    // The message frames (bodies) shown in the open chat.
    QList<QQuickItem *> messageFrames() const
    {
        QList<QQuickItem *> frames;
        for (QQuickItem *bubble : all(QStringLiteral("messageBubble")))
            frames << bubble->parentItem();
        return frames;
    }

    // The shown message whose content is the text (the last of them); null when none is.
    QQuickItem *message(const QString &content) const
    {
        QQuickItem *found = nullptr;
        for (QQuickItem *frame : messageFrames())
            if (frame->property("msgContent").toString() == content)
                found = frame;
        return found;
    }

    static int stateOf(QQuickItem *frame) { return frame ? frame->property("msgState").toInt() : -1; }

    // Whether the message shows the failure mark.
    bool markedFailed(QQuickItem *frame) const
    {
        QQuickItem *mark = frame ? tivora::test::findItem(frame, QStringLiteral("messageFailed")) : nullptr;
        return mark && mark->isVisible();
    }

    QString tip() const
    {
        QQuickItem *tipItem = item(QStringLiteral("chatTip"));
        return tipItem && tipItem->isVisible() ? tipItem->property("text").toString() : QString();
    }

    // The texts of the shown menu entries.
    QStringList menuTexts() const
    {
        QStringList texts;
        for (QQuickItem *entry : all(QString()))
            if (entry->inherits("QQuickMenuItem"))
                texts << entry->property("text").toString();
        return texts;
    }

    // Turns the mouse wheel over the chat's messages until the middle of the message's bubble is in view, as a
    // person scrolls to a message; false when it never comes into view.
    bool scrollTo(const QString &content)
    {
        return scrollIntoView([&]() -> QQuickItem * {
            QQuickItem *frame = message(content);
            return frame ? tivora::test::findItem(frame, QStringLiteral("messageBubble")) : nullptr;
        });
    }

    // The same for the item find gives (found again after each turn: rows are made anew as the list moves): the
    // whole item, or its top for one taller than the view. Each turn of the wheel is as large as the way left asks,
    // as a person spins the wheel fast towards a far message and slowly near it: the list glides a way that grows
    // with the square of the turn, up to the way its greatest speed gives. The first turn that moves the list is a
    // notch, and what it moved the item teaches the list's gain; a turn that moved as much as foreseen refines it
    // (one held back by the greatest speed does not), so that no turn carries the item past the view.
    bool scrollIntoView(const std::function<QQuickItem *()> &find)
    {
        QQuickItem *list = item(QStringLiteral("messageList"));
        if (!list)
            return false;
        const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        qreal gain = 0; // pixels of glide per turn size squared
        qreal lastCentre = 0;
        int lastSize = 0;
        for (int turn = 0; turn < 100; ++turn) {
            QQuickItem *target = find();
            if (!target)
                return false;
            const qreal height = target->height() < view.height() - 10 ? target->height() : 40;
            const QRectF rect = target->mapRectToScene(QRectF(0, 0, target->width(), height));
            if (view.contains(rect)) {
                QTest::qWait(100); // the list settles
                return true;
            }
            if (lastSize > 0) {
                const qreal moved = std::abs(rect.center().y() - lastCentre);
                const qreal foreseen = gain * lastSize * lastSize;
                if (moved > 1 && (gain == 0 || moved > 0.8 * foreseen))
                    gain = moved / (qreal(lastSize) * lastSize);
            }
            const qreal way = std::abs(rect.center().y() - view.center().y());
            const int size = gain > 0 ? std::clamp(int(std::sqrt(way / gain)), 15, 120 * 40) : 120;
            const int delta = rect.center().y() < view.center().y() ? size : -size;
            lastCentre = rect.center().y();
            lastSize = size;
            const QPoint at = view.center().toPoint();
            QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(window, &wheel);
            // The list glides after each turn (a press while it moves only stops it): the next look is taken
            // once it rests.
            QTest::qWait(30);
            if (!waitUntil([&] { return !list->property("moving").toBool(); }))
                return false;
        }
        return false;
    }

    // Whether the newest shown message of that body kind stands whole inside the chat's view, as the chat shows a
    // message just sent once its height is known.
    bool newestWhollyInView(const QString &bodyName) const
    {
        const QList<QQuickItem *> bodies = all(bodyName);
        QQuickItem *list = item(QStringLiteral("messageList"));
        if (bodies.isEmpty() || !list)
            return false;
        QQuickItem *newest = bodies.first();
        for (QQuickItem *body : bodies)
            if (body->property("rowIndex").toInt() > newest->property("rowIndex").toInt())
                newest = body;
        QQuickItem *bubble = tivora::test::findItem(newest, QStringLiteral("messageBubble"));
        const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        return bubble && bubble->height() > 0 &&
               view.contains(bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height())));
    }

    // The shown entries of the open menus, whatever their object names.
    QList<QQuickItem *> menuEntries() const
    {
        QList<QQuickItem *> entries;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
            if (!at->isVisible())
                return;
            if (at->inherits("QQuickMenuItem"))
                entries << at;
            for (QQuickItem *child : at->childItems())
                walk(child);
        };
        walk(window->contentItem());
        return entries;
    }

    // Opens the message's menu with a right click on its bubble (brought into view unless a good part of it is
    // in view already, as a person right-clicks the part of a long message they see) and picks the entry.
    bool chooseFromMenu(const QString &content, const QString &entry)
    {
        QQuickItem *list = item(QStringLiteral("messageList"));
        const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        auto shownPart = [&] {
            QQuickItem *frame = message(content);
            QQuickItem *bubble = frame ? tivora::test::findItem(frame, QStringLiteral("messageBubble")) : nullptr;
            return bubble ? bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height())).intersected(view)
                          : QRectF();
        };
        if (shownPart().height() < 60 && !scrollTo(content)) {
            ADD_FAILURE() << "the message to open the menu of is not in sight";
            return false;
        }
        const QRectF shown = shownPart();
        // Near the bubble's edge, beside its text.
        click(QPoint(int(shown.left() + 6), int(shown.center().y())), Qt::RightButton);
        QQuickItem *chosen = nullptr;
        const bool shownEntry = waitUntil([&] {
            for (QQuickItem *candidate : menuEntries())
                if (candidate->property("text").toString() == entry)
                    chosen = candidate;
            return chosen != nullptr;
        });
        if (!shownEntry) {
            QStringList shownEntries;
            for (QQuickItem *candidate : menuEntries())
                shownEntries << candidate->property("text").toString();
            ADD_FAILURE() << "no menu entry " << entry.toStdString() << " among "
                          << shownEntries.join(QLatin1Char(',')).toStdString();
            return false;
        }
        QTest::qWait(100);
        click(centreOf(chosen));
        return true;
    }

    // The shown window with that object name (the forward dialog is a window of its own); null when none is.
    static QQuickWindow *shownWindow(const QString &name)
    {
        for (QWindow *candidate : QGuiApplication::topLevelWindows())
            if (candidate->isVisible() && candidate->objectName() == name)
                if (auto *quick = qobject_cast<QQuickWindow *>(candidate))
                    return quick;
        return nullptr;
    }

    static QQuickItem *inWindow(QQuickWindow *dialog, const QString &name)
    {
        return dialog ? tivora::test::findItem(dialog->contentItem(), name) : nullptr;
    }

    // The shown row of the forward dialog's list (or search hits) naming the target.
    static QQuickItem *forwardTarget(QQuickWindow *dialog, const QString &name)
    {
        QList<QQuickItem *> rows;
        tivora::test::findAll(dialog->contentItem(), QStringLiteral("forwardTarget"), rows);
        for (QQuickItem *row : rows)
            if (row->property("name").toString() == name)
                return row;
        return nullptr;
    }

    // The point is taken before the pointer rests: a list the wait lets rebuild (a search's later answer) may delete
    // the item.
    static void clickIn(QQuickWindow *dialog, QQuickItem *target)
    {
        const QPoint at = centreOf(target);
        QTest::mouseMove(dialog, at);
        QTest::qWait(30);
        QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, at);
    }

    static bool forwardTargetChecked(QQuickWindow *dialog, const QString &name)
    {
        QQuickItem *row = forwardTarget(dialog, name);
        return row && row->property("checked").toBool();
    }

    // In the open forward dialog: ticks the conversation of that name and confirms; true once the dialog says
    // "发送成功" (which it says only when the engine took every send).
    bool forwardTo(const QString &name)
    {
        QQuickWindow *dialog = nullptr;
        if (!waitUntil([&] { return (dialog = shownWindow(QStringLiteral("forwardSelectDialog"))) != nullptr; }))
            return false;
        if (!QTest::qWaitForWindowExposed(dialog))
            return false;
        QQuickItem *row = nullptr;
        if (!waitUntil([&] { return (row = forwardTarget(dialog, name)) != nullptr; }))
            return false;
        clickIn(dialog, row);
        if (!waitUntil([&] { return inWindow(dialog, QStringLiteral("forwardOk"))->isEnabled(); }))
            return false;
        clickIn(dialog, inWindow(dialog, QStringLiteral("forwardOk")));
        const bool sent = waitUntil([&] {
            QQuickItem *tipItem = inWindow(dialog, QStringLiteral("forwardTip"));
            return tipItem && tipItem->isVisible() &&
                   tipItem->property("text").toString() == QStringLiteral("发送成功");
        });
        // The dialog closes once its tip has faded.
        return sent && waitUntil([&] { return shownWindow(QStringLiteral("forwardSelectDialog")) == nullptr; });
    }

    // The user cards the engine wrote to a friend, by the card's subject.
    QStringList cardsTo(const QString &friendId) const
    {
        QStringList subjects;
        for (const QJsonObject &record : written(1103)) {
            if (record.value("toId").toString() != friendId || typeOf(record) != 255)
                continue;
            const QJsonObject content = contentOf(record);
            QJsonObject data = content.value("data").toObject();
            if (data.isEmpty())
                data = QJsonDocument::fromJson(content.value("data").toString().toUtf8()).object();
            subjects << data.value("userId").toString();
        }
        return subjects;
    }

    // The avatar beside a message of that sender in the open chat.
    QQuickItem *avatarOf(const QString &userId) const
    {
        QQuickItem *found = nullptr;
        for (QQuickItem *avatar : all(QStringLiteral("msgUserHeaderItem")))
            if (avatar->property("userId").toString() == userId && !avatar->property("selfMsg").toBool())
                found = avatar;
        return found;
    }

    // Clicks the sender's avatar (brought into view) until its card shows the named button; false after three
    // tries (a list still moving takes no click).
    bool openCardOf(const QString &userId, const QString &button)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!waitUntil([&] { return avatarOf(userId) != nullptr; }) ||
                !scrollIntoView([&] { return avatarOf(userId); }))
                return false;
            click(centreOf(avatarOf(userId)));
            if (waitUntil([&] { return shown(button); }, 2000))
                return true;
        }
        return false;
    }

    QString writeSourceFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = sandbox.home + QStringLiteral("/files/") + name;
        EXPECT_TRUE(tivora::test::writeFile(path, bytes));
        return path;
    }

    static std::string md5Hex(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
    }
};

} // namespace

// Three sends the engine refuses: a file deleted before it leaves, a text the pipeline refuses and a text too
// long for a frame. Each stays in the chat, marked failed, its reason shown in the tip; "重新发送" from its menu
// sends it once it can be taken (the file is back, the pipeline agrees); the text too long is refused again and
// stays, once.
TEST_F(ChatSendWorld, RefusedSendsStayFailedWithTheirReasonAndGoOutAgainFromTheirMenu)
{
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));

    // A file copied in, deleted before the send.
    const QString path = writeSourceFile(QStringLiteral("minutes.txt"), QByteArray(200, 'm'));
    ASSERT_TRUE(focusInput());
    pasteFiles({path});
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("txtMsg"))->property("length").toInt() > 0; }));
    QFile::remove(path);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return markedFailed(message(QStringLiteral("[文件]minutes.txt"))); }));
    EXPECT_EQ(tip(), QStringLiteral("文件不存在!"));

    // A text the pipeline refuses (the first one only).
    tivora::peers::refuseThenAcknowledgeMessages(pipe, 1103, 1046, 1);
    ASSERT_TRUE(focusInput());
    type(QStringLiteral("please refuse me"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return markedFailed(message(QStringLiteral("please refuse me"))); }));
    EXPECT_EQ(tip(), QStringLiteral("refused by server"));
    ASSERT_TRUE(scrollTo(QStringLiteral("please refuse me")));
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-refused.png"), 300));

    // Sent again from their menus: the file once it is back, the refused text once the pipeline agrees.
    writeSourceFile(QStringLiteral("minutes.txt"), QByteArray(200, 'm'));
    ASSERT_TRUE(chooseFromMenu(QStringLiteral("[文件]minutes.txt"), QStringLiteral("重新发送")));
    ASSERT_TRUE(waitUntil(
        [&] { return stateOf(message(QStringLiteral("[文件]minutes.txt"))) == MsgStateClass::SUCCESS; }, 20000));
    ASSERT_TRUE(chooseFromMenu(QStringLiteral("please refuse me"), QStringLiteral("重新发送")));
    ASSERT_TRUE(
        waitUntil([&] { return stateOf(message(QStringLiteral("please refuse me"))) == MsgStateClass::SUCCESS; }));
    EXPECT_EQ(textsTo(QStringLiteral("20010"), QStringLiteral("please refuse me")), 2) << "refused once, then taken";
    EXPECT_FALSE(markedFailed(message(QStringLiteral("[文件]minutes.txt"))));
    ASSERT_TRUE(scrollTo(QStringLiteral("please refuse me")));
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-resent.png"), 300));

    // Four pastes of 2999 characters: the engine writes each as six bytes, more than a frame holds. Refused
    // when sent; it stays, once.
    ASSERT_TRUE(focusInput());
    const QString chunk(2999, QChar(0x58EB));
    for (int i = 0; i < 4; ++i)
        pasteText(chunk);
    key(Qt::Key_Return);
    const QString longText = chunk.repeated(4);
    ASSERT_TRUE(waitUntil([&] { return markedFailed(message(longText)); })) << "the long text stays, failed";
    EXPECT_EQ(tip(), QStringLiteral("message too long"));
    ASSERT_TRUE(waitUntil([&] { return tip().isEmpty(); }));
    int longOnes = 0;
    for (QQuickItem *frame : messageFrames())
        longOnes += frame->property("msgContent").toString() == longText;
    EXPECT_EQ(longOnes, 1);

    // Its menu, from a right click on it, offers what a failed text has: "复制" copies it, "重新发送" is refused
    // again (it stays, once), "删除" takes it out of the chat.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(chooseFromMenu(longText, QStringLiteral("复制")));
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == longText; }));
    ASSERT_TRUE(chooseFromMenu(longText, QStringLiteral("重新发送")));
    ASSERT_TRUE(waitUntil([&] { return tip() == QStringLiteral("message too long"); }));
    EXPECT_TRUE(markedFailed(message(longText)));
    ASSERT_TRUE(scrollTo(longText));
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-too-long-resent.png"), 300));
    ASSERT_TRUE(chooseFromMenu(longText, QStringLiteral("删除")));
    EXPECT_TRUE(waitUntil([&] { return message(longText) == nullptr; })) << "deleted from its menu";
    EXPECT_EQ(written(1103).size(), 3u) << "the file and the refused text (twice); the long text never";
}

// A large file to one friend whose upload the object storage answers slowly holds back nothing sent to another
// friend: the text to 李娜 leaves at once, the file's message to 张伟 once its upload is done.
TEST_F(ChatSendWorld, ASlowUploadToOneFriendDoesNotHoldATextToAnother)
{
    QByteArray content(3 * 1024 * 1024, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 7919) % 251);
    const QString path = writeSourceFile(QStringLiteral("archive.zip"), content);
    storage.setFault("tivora", "Chat/" + md5Hex(content) + ".zip",
                     tivora::peers::StorageFault::slow(std::chrono::milliseconds(4000)));

    ASSERT_TRUE(openConversation(QStringLiteral("张伟")));
    ASSERT_TRUE(focusInput());
    pasteFiles({path});
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("txtMsg"))->property("length").toInt() > 0; }));
    key(Qt::Key_Return);
    ASSERT_TRUE(
        waitUntil([&] { return stateOf(message(QStringLiteral("[文件]archive.zip"))) == MsgStateClass::SENDING; }));

    ASSERT_TRUE(openConversation(QStringLiteral("李娜")));
    ASSERT_TRUE(focusInput());
    type(QStringLiteral("not held back"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return textsTo(QStringLiteral("20015"), QStringLiteral("not held back")) == 1; }))
        << "the text to another friend leaves while the file uploads";
    EXPECT_TRUE(written(1103).size() == 1u) << "the file's message is not written yet";
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-not-held.png"), 300));

    ASSERT_TRUE(waitUntil(
        [&] {
            const std::vector<QJsonObject> sent = written(1103);
            return sent.size() == 2u && sent.back().value("toId").toString() == QStringLiteral("20011");
        },
        20000))
        << "the file's message follows once its upload is done";
    EXPECT_EQ(typeOf(written(1103).back()), 7);
}

// "@" typed in the group the account owns lists everybody first, then its four other members; the chosen member
// is mentioned in the sent record.
TEST_F(ChatSendWorld, AnAtInTheOwnGroupListsEverybodyAndItsMembersAndTheSentRecordNamesTheChosenOne)
{
    // The group's members load as its chat opens; "@" lists them once they are known.
    QSignalSpy memberNumbers(ConversationService::instance(), &ConversationService::signalUpdateGroupMemberNumber);
    ASSERT_TRUE(openConversation(QStringLiteral("回环技术群")));
    ASSERT_TRUE(waitUntil([&] {
        for (const QList<QVariant> &call : memberNumbers)
            if (call.at(0).toString() == QStringLiteral("30001") && call.at(1).toInt() == 5)
                return true;
        return false;
    })) << "the group's five members loaded";
    ASSERT_TRUE(focusInput());
    QTest::keyClick(window, Qt::Key_At, Qt::ShiftModifier);
    QQuickItem *list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("groupMemberPopup")) || shown(QStringLiteral("atList")); }))
        << "the member list opens";
    list = item(QStringLiteral("atList"));
    ASSERT_NE(list, nullptr);
    // The names the list shows, in order.
    auto names = [&] {
        QStringList shownNames;
        auto *model = qobject_cast<QAbstractItemModel *>(list->property("model").value<QObject *>());
        const int role = model ? model->roleNames().key("userName", -1) : -1;
        for (int i = 0; model && i < model->rowCount(); ++i)
            shownNames << model->data(model->index(i, 0), role).toString();
        return shownNames;
    };
    ASSERT_TRUE(waitUntil([&] { return names().size() == 5; })) << names().join(", ").toStdString();
    const QStringList members = names().mid(1);
    EXPECT_EQ(
        QSet<QString>(members.begin(), members.end()),
        QSet<QString>({QStringLiteral("张伟"), QStringLiteral("阿强"), QStringLiteral("高远"), QStringLiteral("林夕")}))
        << names().join(", ").toStdString();
    EXPECT_FALSE(members.contains(names().first())) << "everybody comes first";
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-mention-list.png"), 300));

    // The third entry (the second member) with the keys, then a word and Enter.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !shown(QStringLiteral("groupMemberPopup")); }));
    type(QStringLiteral(" please check"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return written(1104).size() == 1u; }));
    const QJsonObject sent = written(1104).front();
    EXPECT_EQ(sent.value("groupId").toString(), QStringLiteral("30001"));
    EXPECT_EQ(sent.value("atMemberList").toArray().size(), 1);
    EXPECT_TRUE(QStringList({"20011", "20012", "20040", "20041"})
                    .contains(sent.value("atMemberList").toArray().first().toString()))
        << QJsonDocument(sent).toJson().toStdString();
    EXPECT_TRUE(contentOf(sent).value("text").toString().endsWith(QStringLiteral(" please check")));
}

// Ticking and unticking a search hit in the forward dialog leaves the open chat as it was: a message pushed to it
// afterwards is shown there.
TEST_F(ChatSendWorld, ASearchHitTickedInTheForwardDialogLeavesTheOpenChatAlone)
{
    ASSERT_TRUE(openConversation(QStringLiteral("李娜")));
    const QString openKey = conversationRow(QStringLiteral("李娜"))->property("conversationKey").toString();
    ASSERT_TRUE(waitUntil([&] { return !messageFrames().isEmpty(); }));
    QTest::qWait(300);
    QQuickItem *last = messageFrames().last();
    ASSERT_TRUE(chooseFromMenu(last->property("msgContent").toString(), QStringLiteral("转发")));
    QQuickWindow *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownWindow(QStringLiteral("forwardSelectDialog"))) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    clickIn(dialog, inWindow(dialog, QStringLiteral("forwardSearch")));
    for (const char c : std::string("zhang"))
        QTest::keyClick(dialog, c);
    QQuickItem *hit = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (hit = forwardTarget(dialog, QStringLiteral("张伟"))) != nullptr; }));
    clickIn(dialog, hit);
    ASSERT_TRUE(waitUntil([&] { return forwardTargetChecked(dialog, QStringLiteral("张伟")); }));
    EXPECT_TRUE(tivora::test::saveScreenshot(dialog, QStringLiteral("chatsend-forward-hit.png"), 300));
    hit = forwardTarget(dialog, QStringLiteral("张伟"));
    ASSERT_TRUE(hit);
    clickIn(dialog, hit);
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *row = forwardTarget(dialog, QStringLiteral("张伟"));
        return row && !row->property("checked").toBool();
    }));
    // A friend with a remark is listed by the remark: 白雪, whom the account calls 老同学.
    clickIn(dialog, inWindow(dialog, QStringLiteral("forwardSearch")));
    QTest::keyClick(dialog, Qt::Key_A, Qt::ControlModifier);
    for (const char c : std::string("baixue"))
        QTest::keyClick(dialog, c);
    EXPECT_TRUE(waitUntil([&] { return forwardTarget(dialog, QStringLiteral("老同学")) != nullptr; }))
        << "白雪 is not listed by the remark";
    EXPECT_EQ(forwardTarget(dialog, QStringLiteral("白雪")), nullptr);
    clickIn(dialog, inWindow(dialog, QStringLiteral("forwardCancel")));
    ASSERT_TRUE(waitUntil([&] { return shownWindow(QStringLiteral("forwardSelectDialog")) == nullptr; }));

    auto *chat = item(QStringLiteral("chatOutputPanel"));
    EXPECT_EQ(chat->property("itemKey").toString(), openKey);
    tivora::peers::PushedMessage pushed;
    pushed.msgId = "pushed-after-forward";
    pushed.fromId = "20015";
    pushed.toId = "20001";
    pushed.sequence = 100;
    pushed.msgTime = QDateTime::currentMSecsSinceEpoch();
    pushed.text = "still here";
    ASSERT_TRUE(pipe.sendFrame(1103, tivora::peers::newMessagePush(pushed)));
    EXPECT_TRUE(waitUntil([&] { return message(QStringLiteral("still here")) != nullptr; }))
        << "a message pushed to the open chat is shown";
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-forward-chat-unchanged.png"), 300));
}

// "分享名片" from a friend's card, a group member's card and the contacts page, and "转发名片" from a card message:
// each delivers exactly one card of its subject to the chosen conversation, and "发送成功" only once it went.
TEST_F(ChatSendWorld, EveryCardSharingDeliversOneCardToTheChosenConversation)
{
    // A friend's card, from 李娜's avatar in her chat.
    ASSERT_TRUE(openConversation(QStringLiteral("李娜")));
    ASSERT_TRUE(openCardOf(QStringLiteral("20015"), QStringLiteral("friendCard_share")));
    ASSERT_TRUE(clickShown(QStringLiteral("friendCard_share")));
    ASSERT_TRUE(forwardTo(QStringLiteral("回声")));
    EXPECT_EQ(cardsTo(QStringLiteral("20010")), QStringList({"20015"}));

    // A group member's card, from 高远's avatar in the group's chat.
    ASSERT_TRUE(openConversation(QStringLiteral("回环技术群")));
    ASSERT_TRUE(openCardOf(QStringLiteral("20040"), QStringLiteral("groupCard_share")));
    ASSERT_TRUE(clickShown(QStringLiteral("groupCard_share")));
    ASSERT_TRUE(forwardTo(QStringLiteral("回声")));
    EXPECT_EQ(cardsTo(QStringLiteral("20010")), QStringList({"20015", "20040"}));

    // The contacts page's menu of 阿强.
    ASSERT_TRUE(clickShown(QStringLiteral("navContacts")));
    QQuickItem *contact = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QQuickItem *row : all(QStringLiteral("contactItem")))
            if (row->property("itemId").toString() == QStringLiteral("20012"))
                contact = row;
        return contact != nullptr;
    }));
    QTest::qWait(300);
    click(centreOf(contact), Qt::RightButton);
    ASSERT_TRUE(clickShown(QStringLiteral("contactMenuShare")));
    ASSERT_TRUE(forwardTo(QStringLiteral("回声")));
    EXPECT_EQ(cardsTo(QStringLiteral("20010")), QStringList({"20015", "20040", "20012"}));

    // "转发名片" from the card message in 回声's chat, to 李娜.
    ASSERT_TRUE(clickShown(QStringLiteral("navMessage")));
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    QQuickItem *card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return !all(QStringLiteral("userCardBody")).isEmpty(); }));
    card = all(QStringLiteral("userCardBody")).last();
    ASSERT_TRUE(chooseFromMenu(card->property("msgContent").toString(), QStringLiteral("转发")));
    ASSERT_TRUE(forwardTo(QStringLiteral("李娜")));
    EXPECT_EQ(cardsTo(QStringLiteral("20015")).size(), 1);
    EXPECT_EQ(cardsTo(QStringLiteral("20010")).size(), 3) << "nothing more to 回声";
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-cards.png"), 300));

    // The chat's own card dialog ("名片"): nothing is ticked until a contact is chosen, then only that one.
    ASSERT_TRUE(clickShown(QStringLiteral("toolCard")));
    QQuickWindow *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownWindow(QStringLiteral("selectCardDialog"))) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto rows = [&] {
        QList<QQuickItem *> found;
        tivora::test::findAll(dialog->contentItem(), QStringLiteral("cardRow"), found);
        return found;
    };
    auto ticked = [&] {
        QStringList chosen;
        for (QQuickItem *row : rows()) {
            QQuickItem *tick = tivora::test::findItem(row, QStringLiteral("cardTick"));
            if (tick->property("source").toUrl() == QUrl(QStringLiteral("qrc:/images/ico_list_select_nor.svg")))
                chosen << row->property("userId").toString();
        }
        return chosen;
    };
    ASSERT_TRUE(waitUntil([&] { return rows().size() >= 5; }));
    EXPECT_TRUE(ticked().isEmpty()) << ticked().join(", ").toStdString();
    QQuickItem *qiang = nullptr;
    for (QQuickItem *row : rows())
        if (row->property("userId").toString() == QStringLiteral("20012"))
            qiang = row;
    ASSERT_NE(qiang, nullptr);
    clickIn(dialog, qiang);
    ASSERT_TRUE(waitUntil([&] { return ticked() == QStringList({"20012"}); })) << ticked().join(", ").toStdString();
    EXPECT_TRUE(tivora::test::saveScreenshot(dialog, QStringLiteral("chatsend-card-dialog.png"), 300));
    clickIn(dialog, inWindow(dialog, QStringLiteral("cardOk")));
    ASSERT_TRUE(waitUntil([&] { return cardsTo(QStringLiteral("20010")).size() == 4; }));
    EXPECT_EQ(cardsTo(QStringLiteral("20010")).last(), QStringLiteral("20012"));
    EXPECT_TRUE(waitUntil([&] { return newestWhollyInView(QStringLiteral("userCardBody")); }))
        << "the chat shows the whole card just sent";
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-card-sent.png"), 300));
}

// A message that is exactly one web address is shown as typed while its page is fetched ("链接识别中..."), then
// goes out as a link card of the page a loopback peer serves; an address whose page gives no card goes out as the
// text, shown once.
TEST_F(ChatSendWorld, ATypedAddressBecomesALinkCardOfItsPageOrStaysText)
{
    web.setAnswer("/news/today.html",
                  tivora::peers::WebAnswer::raw(200,
                                                "<html><head><title>Loopback news</title>"
                                                "<meta name=\"description\" content=\"What happened today\"/>"
                                                "</head><body>text</body></html>",
                                                "text/html")
                      .late(std::chrono::milliseconds(1500)));
    web.setAnswer("/plain.txt", tivora::peers::WebAnswer::raw(200, "nothing to show", "text/plain"));
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    ASSERT_TRUE(focusInput());
    const QString address = QStringLiteral("http://127.0.0.1:%1/news/today.html").arg(web.port());
    type(address);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !all(QStringLiteral("linkAnalysing")).isEmpty(); }))
        << "the text, while analysed";
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-link-analysing.png"), 100));
    ASSERT_TRUE(waitUntil([&] { return !written(1103).empty(); }));
    const QJsonObject sent = written(1103).front();
    EXPECT_EQ(typeOf(sent), 255);
    const QJsonObject content = contentOf(sent);
    QJsonObject data = content.value("data").toObject();
    if (data.isEmpty())
        data = QJsonDocument::fromJson(content.value("data").toString().toUtf8()).object();
    EXPECT_EQ(data.value("url").toString(), address);
    EXPECT_EQ(data.value("title").toString(), QStringLiteral("Loopback news"));
    EXPECT_EQ(data.value("content").toString(), QStringLiteral("What happened today"));
    EXPECT_TRUE(waitUntil([&] { return !all(QStringLiteral("linkCardBody")).isEmpty(); })) << "shown as a card";
    EXPECT_EQ(message(address), nullptr) << "the card took the text's place";
    EXPECT_TRUE(waitUntil([&] { return newestWhollyInView(QStringLiteral("linkCardBody")); }))
        << "the chat shows the whole card";
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-link-card.png"), 500));

    const QString plain = QStringLiteral("http://127.0.0.1:%1/plain.txt").arg(web.port());
    ASSERT_TRUE(focusInput());
    type(plain);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return textsTo(QStringLiteral("20010"), plain) == 1; })) << "sent as the text";
    ASSERT_TRUE(waitUntil([&] { return message(plain) != nullptr && all(QStringLiteral("linkAnalysing")).isEmpty(); }));
    int shownTimes = 0;
    for (QQuickItem *frame : messageFrames())
        shownTimes += frame->property("msgContent").toString() == plain;
    EXPECT_EQ(shownTimes, 1);
}

// A link card's row shows "sending" until the server takes it, then leaves it, and stands sent when the chat is
// opened again.
TEST_F(ChatSendWorld, ALinkCardsRowLeavesSendingWhenItsSendCompletes)
{
    web.setAnswer("/card.html", tivora::peers::WebAnswer::raw(200,
                                                              "<html><head><title>Card page</title></head>"
                                                              "<body>text</body></html>",
                                                              "text/html"));
    ASSERT_TRUE(openConversation(QStringLiteral("张伟")));
    ASSERT_TRUE(focusInput());
    type(QStringLiteral("http://127.0.0.1:%1/card.html").arg(web.port()));
    key(Qt::Key_Return);
    QQuickItem *card = nullptr;
    const auto sentCard = [&] {
        const QList<QQuickItem *> cards = all(QStringLiteral("linkCardBody"));
        card = cards.isEmpty() ? nullptr : cards.last();
        QQuickItem *spinner = card ? tivora::test::findItem(card, QStringLiteral("messageSending")) : nullptr;
        return card && stateOf(card) == 2 && spinner && !spinner->property("active").toBool();
    };
    ASSERT_TRUE(waitUntil([&] { return written(1103).size() == 1; })) << "the card is sent";
    EXPECT_TRUE(waitUntil(sentCard)) << "the card's row leaves sending; state " << stateOf(card);
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-link-card-sent.png"), 300));
    const QString msgId = written(1103).front().value("msgId").toString();
    EXPECT_EQ(card ? card->property("msgId").toString() : QString(), msgId);
    ASSERT_TRUE(openConversation(QStringLiteral("李娜")));
    ASSERT_TRUE(openConversation(QStringLiteral("张伟")));
    EXPECT_TRUE(waitUntil(sentCard)) << "sent when the chat opens again; state " << stateOf(card);
}

// A link to a hostile page at the cap: a mebibyte of "<img " without a picture name, which a backtracking search
// reads for half an hour. The window answers within 100 ms all along, and the address goes out as the text it is.
TEST_F(ChatSendWorld, ALinkToAHostilePageOfAMebibyteLeavesTheWindowAnsweringAndGoesOutAsText)
{
    std::string page;
    page.reserve(std::size_t(ConversationService::kLinkPageCap));
    while (page.size() + 5 <= std::size_t(ConversationService::kLinkPageCap))
        page += "<img ";
    web.setAnswer("/hostile.html", tivora::peers::WebAnswer::raw(200, page, "text/html"));
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    ASSERT_TRUE(focusInput());
    const QString address = QStringLiteral("http://127.0.0.1:%1/hostile.html").arg(web.port());
    type(address);
    tivora::test::GuiResponse response;
    response.start();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return textsTo(QStringLiteral("20010"), address) == 1; }, 60000)) << "sent as the text";
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *sent = message(address);
        return sent && stateOf(sent) == 2 && all(QStringLiteral("linkAnalysing")).isEmpty();
    })) << "shown as sent";
    response.stop();
    std::cout << "over " << response.elapsedMs() << " ms the longest gap of the GUI thread was "
              << response.longestGapMs() << " ms, its longest work " << response.longestBusyMs() << " ms ("
              << response.gaps().toStdString() << ")" << std::endl;
    EXPECT_LT(response.longestBusyMs(), 100) << response.gaps().toStdString();
    EXPECT_EQ(tivora::test::requestsTo(web, "/hostile.html"), 1u);
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-link-hostile-page.png"), 300));
}

// A text holding U+FFFE and U+FFFF, pasted into the input and sent with Enter: it leaves with U+FFFD in their
// places, which the chat shows, and the input is emptied; the log names the codes, not the text.
TEST_F(ChatSendWorld, ATextWithCharactersXmlDoesNotTakeIsSentWithTheReplacementCharacterShown)
{
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    ASSERT_TRUE(focusInput());
    pasteText(QStringLiteral("odd") + QChar(0xFFFE) + QStringLiteral("text") + QChar(0xFFFF) + QStringLiteral("end"));
    QQuickItem *input = item(QStringLiteral("txtMsg"));
    ASSERT_TRUE(waitUntil([&] { return input->property("length").toInt() > 0; }));
    key(Qt::Key_Return);
    const QString sent = QStringLiteral("odd\uFFFDtext\uFFFDend");
    ASSERT_TRUE(waitUntil([&] { return textsTo(QStringLiteral("20010"), sent) == 1; })) << "sent as shown";
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *shown = message(sent);
        return shown && stateOf(shown) == 2;
    })) << "shown in the chat as sent";
    EXPECT_EQ(input->property("length").toInt(), 0) << "the input is emptied once it is sent";
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-replacement-characters.png"), 300));
}

// A pasted text of many lines and ampersands, longer than the input takes: the tip names how many of its characters
// were kept, and the text sent with Enter is that many characters of it.
TEST_F(ChatSendWorld, ThePasteTipNamesTheCharactersKeptAndTheyAreWhatIsSent)
{
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    ASSERT_TRUE(focusInput());
    const QString pasted = QStringLiteral("word & more\n").repeated(300);
    pasteText(pasted);
    int kept = -1;
    const QRegularExpression number(QStringLiteral("^粘贴的内容过长，只保留了前(\\d+)个字符$"));
    ASSERT_TRUE(waitUntil([&] {
        const QRegularExpressionMatch match = number.match(tip());
        kept = match.hasMatch() ? match.captured(1).toInt() : -1;
        return kept >= 0;
    })) << "the tip: "
        << tip().toStdString();
    EXPECT_EQ(kept, 142 * 12 + 11) << "142 lines and the next one's words: each break takes six places of 2999";
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-paste-cut.png"), 100));
    key(Qt::Key_Return);
    const QString sent = pasted.left(kept);
    ASSERT_TRUE(waitUntil([&] { return textsTo(QStringLiteral("20010"), sent) == 1; }))
        << "the text sent is the characters kept";
}

// A picture copied with Ctrl+C inside the input comes back as the picture on Ctrl+V, and leaves as a picture.
// 王芳's picture, copied with 复制 of its menu (a file reference on the clipboard, as text/uri-list), pasted with
// Ctrl+V: the picture stands in the input box, drawn, as one chosen with the picture button does.
TEST_F(ChatSendWorld, APictureCopiedFromItsMenuIsDrawnInTheInputWhenPasted)
{
    ASSERT_TRUE(openConversation(QStringLiteral("王芳")));
    QQuickItem *picture = nullptr;
    QQuickItem *thumbnail = nullptr;
    // The thumbnails load one after another and each grows its row: the click waits until this one is drawn and
    // stands still.
    QPoint at;
    ASSERT_TRUE(waitUntil([&] {
        picture = nullptr;
        for (QQuickItem *frame : messageFrames())
            if (frame->property("msgType").toInt() == 4)
                picture = frame;
        QQuickItem *now = picture && !picture->property("undelivered").toBool()
                              ? tivora::test::findItem(picture, QStringLiteral("imageThumbnail"))
                              : nullptr;
        if (!now || now->property("status").toInt() != 1) // Image.Ready
            return false;
        // On the drawn picture (the item is square, the picture drawn at its top in its own proportions).
        const QPoint point = now->mapToScene(QPointF(20, 20)).toPoint();
        const bool still = now == thumbnail && point == at;
        thumbnail = now;
        at = point;
        QTest::qWait(100);
        return still;
    })) << "王芳's picture was not fetched and drawn";
    QGuiApplication::clipboard()->clear();
    click(at, Qt::RightButton);
    QQuickItem *copy = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QQuickItem *entry : menuEntries())
            if (entry->property("text").toString() == QStringLiteral("复制"))
                copy = entry;
        return copy != nullptr;
    })) << "the picture's menu has no 复制";
    QTest::qWait(100);
    click(centreOf(copy));
    ASSERT_TRUE(waitUntil([&] {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasUrls();
    })) << "复制 put nothing on the clipboard";
    ASSERT_TRUE(focusInput());
    key(Qt::Key_V, Qt::ControlModifier);
    QQuickItem *input = item(QStringLiteral("txtMsg"));
    ASSERT_TRUE(waitUntil([&] {
        return input->property("text").toString().contains(QStringLiteral("image://asyncFileIconToImage/"));
    })) << "nothing pasted: "
        << input->property("text").toString().toStdString();
    // The squares' yellow and blue fill the top of the input box.
    const auto squaresDrawn = [&] {
        const QImage drawn = window->grabWindow();
        const qreal scale = drawn.width() / qreal(window->width());
        const QRectF box = input->mapRectToScene(QRectF(0, 0, input->width(), 80));
        int coloured = 0;
        for (int y = int(box.top()); y < int(box.bottom()); y += 2)
            for (int x = int(box.left()); x < int(box.right()); x += 2) {
                const QColor colour(drawn.pixel(int(x * scale), int(y * scale)));
                coloured += colour.saturation() > 120 && colour.value() > 120;
            }
        return coloured;
    };
    EXPECT_TRUE(waitUntil([&] { return squaresDrawn() > 200; })) << squaresDrawn() << " coloured points";
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-menu-copied-picture.png"), 300));
}

TEST_F(ChatSendWorld, APictureCopiedInTheInputPastesBackAsThePicture)
{
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = sandbox.home + QStringLiteral("/files/cyan.png");
    QDir().mkpath(sandbox.home + QStringLiteral("/files"));
    ASSERT_TRUE(image.save(path));
    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    ASSERT_TRUE(focusInput());
    pasteFiles({path});
    QQuickItem *input = item(QStringLiteral("txtMsg"));
    // Whether the input holds the picture (under the token the program gave it).
    const auto holdsPicture = [&] {
        QString error;
        for (const InputBoxHtml::Piece &piece : InputBoxHtml::walk(input->property("text").toString(), &error))
            if (piece.kind == InputBoxHtml::Piece::Picture && piece.path == path)
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(holdsPicture));

    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    key(Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return !holdsPicture(); }));
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil(holdsPicture)) << "the picture came back: "
                                         << input->property("text").toString().toStdString();
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-copied-picture.png"), 300));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !written(1103).empty(); }, 20000));
    EXPECT_EQ(typeOf(written(1103).front()), 4) << "sent as a picture";
    EXPECT_EQ(written(1103).size(), 1u) << "no text beside it";
}

// A do-not-disturb switch whose reply the web API garbles goes back to what it was.
TEST_F(ChatSendWorld, ADoNotDisturbSwitchTheServerNeverConfirmedGoesBack)
{
    web.setAnswer("/v3/msgService/setConversationList", tivora::peers::WebAnswer::notJson());
    QQuickItem *row = conversationRow(QStringLiteral("李娜"));
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(row->property("isShowDoNotDisturb").toBool());
    const std::size_t before = web.requests().size();
    click(centreOf(row), Qt::RightButton);
    ASSERT_TRUE(clickShown(QStringLiteral("muteAction")));
    ASSERT_TRUE(waitUntil([&] {
        for (std::size_t i = before; i < web.requests().size(); ++i)
            if (web.requests()[i].path == "/v3/msgService/setConversationList")
                return true;
        return false;
    }));
    const QString key = row->property("conversationKey").toString();
    EXPECT_TRUE(waitUntil([&] {
        QQuickItem *now = conversationRow(QStringLiteral("李娜"));
        const QJsonObject status = ConversationService::instance()->getMsgSettingStatus(key);
        return now && !now->property("isShowDoNotDisturb").toBool() &&
               status.value(QStringLiteral("isDoNotDisturb")).toBool() == false;
    })) << "the switch went back";
    click(centreOf(conversationRow(QStringLiteral("李娜"))), Qt::RightButton);
    QQuickItem *mute = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (mute = item(QStringLiteral("muteAction"))) && mute->isVisible(); }));
    EXPECT_EQ(mute->property("text").toString(), QStringLiteral("消息免打扰")) << "the menu offers muting again";
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-mute-undone.png"), 300));
    this->key(Qt::Key_Escape);
}

#ifdef TIVORA_FFMPEG
// A click on a video's bubble while it uploads pauses the upload: nothing more of it reaches the object storage
// and it stays sending; a second click resumes it, and the video goes out.
TEST_F(ChatSendWorld, AClickOnAnUploadingVideoPausesItsUploadAndASecondResumesIt)
{
    QDir().mkpath(sandbox.home + QStringLiteral("/files"));
    const QString video = sandbox.home + QStringLiteral("/files/clip.mp4");
    ASSERT_EQ(tivora::test::makeTestVideo(QStringLiteral(TIVORA_FFMPEG), video), QString());
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string videoKey = "Chat/" + md5Hex(file.readAll()) + ".mp4";
    const std::string thumbnailKey = "HeadPortrait/" + md5Hex(QByteArray("clip.mp4")) + ".png";
    // The thumbnail goes first; while the storage holds its answer the upload is paused.
    storage.setFault("tivora", thumbnailKey, tivora::peers::StorageFault::slow(std::chrono::milliseconds(3000)));
    auto videoRequests = [&] {
        int count = 0;
        for (const auto &request : storage.requests())
            count += request.path.find(videoKey) != std::string::npos && request.method != "HEAD";
        return count;
    };

    ASSERT_TRUE(openConversation(QStringLiteral("回声")));
    ASSERT_TRUE(focusInput());
    pasteFiles({video});
    ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("txtMsg"))->property("length").toInt() > 0; }));
    key(Qt::Key_Return);
    const QString content = QStringLiteral("[视频]clip.mp4");
    ASSERT_TRUE(waitUntil([&] { return stateOf(message(content)) == MsgStateClass::SENDING; }));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto &request : storage.requests())
            if (request.path.find(thumbnailKey) != std::string::npos && request.method == "PUT")
                return true;
        return false;
    })) << "the thumbnail's upload began";
    auto preview = [&] {
        QQuickItem *frame = message(content);
        return frame ? tivora::test::findItem(frame, QStringLiteral("videoPreview")) : nullptr;
    };
    ASSERT_TRUE(scrollIntoView(preview));
    click(centreOf(preview()));
    ASSERT_TRUE(waitUntil([&] { return message(content)->property("uploadPaused").toBool(); }));

    storage.clearFault("tivora", thumbnailKey);
    waitUntil([] { return false; }, 4000); // past the thumbnail's answer: a running upload would send the video now
    EXPECT_EQ(videoRequests(), 0) << "no byte of the paused video reached the storage";
    EXPECT_EQ(stateOf(message(content)), MsgStateClass::SENDING) << "paused, not failed";
    EXPECT_TRUE(written(1103).empty());
    EXPECT_TRUE(screenshot(QStringLiteral("chatsend-video-paused.png"), 300));

    ASSERT_TRUE(scrollIntoView(preview));
    click(centreOf(preview()));
    ASSERT_TRUE(waitUntil([&] { return stateOf(message(content)) == MsgStateClass::SUCCESS; }, 20000));
    EXPECT_TRUE(storage.object("tivora", videoKey).has_value());
    ASSERT_EQ(written(1103).size(), 1u);
    EXPECT_EQ(typeOf(written(1103).front()), 6);
}
#endif
