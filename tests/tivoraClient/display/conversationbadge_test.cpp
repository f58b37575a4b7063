// The real main window with the engine behind it: the navigation's message badge shows the unread total of the
// stored conversations, rises with a message pushed into a listed conversation and falls when another device
// mutes it. A screenshot is kept in the test artifacts.

#include "engineqmlfixture.h"
#include "models/conversationlistmodel.h"
#include "models/objectlistmodel.h"
#include "program_paths.h"
#include "pushbodies.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>

#include <memory>

using tivora::peers::ConversationSettings;
using tivora::peers::PushedMessage;
using tivora::test::waitUntil;

namespace {

// Reads the badge as a user would see it, from the item in the window, while the tests feed
// messages in through the pushes of the base fixture. One test starts with stored conversations,
// the other with none.
class ConversationBadgeTest : public tivora::test::EngineQmlFixture
{
protected:
    QString badge() const
    {
        // A missing badge and a hidden one both give an empty text, so an empty result means that
        // no number is on display.
        QObject *point = window->findChild<QObject *>(QStringLiteral("navMessageRedPoint"));
        if (!point || !point->property("visible").toBool())
            return QString();
        return point->property("text").toString();
    }
};

} // namespace

TEST_F(ConversationBadgeTest, TheMessageBadgeShowsTheUnreadTotalOfTheStoredConversations)
{
    // Two messages each: the engine lists a conversation's first message without its sender.
    pushMessage("m1", "u2", QDateTime::currentMSecsSinceEpoch());
    // Pushed before the window exists, so the first number the badge shows must come from what is
    // already stored: two for u2 and two for u3, 4 in total.
    pushMessage("m2", "u2", QDateTime::currentMSecsSinceEpoch());
    pushMessage("m3", "u3", QDateTime::currentMSecsSinceEpoch());
    pushMessage("m4", "u3", QDateTime::currentMSecsSinceEpoch());

    QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/WinWindow.qml")));
    // A root object that is no window makes the cast null, which the assertion below reports with
    // the component's error.
    window.reset(qobject_cast<QQuickWindow *>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    window->show();
    runQml("MainWindowEvents.loginWinToMainWin()");
    ASSERT_TRUE(waitUntil([&] { return window->findChild<QObject *>(QStringLiteral("navMessageRedPoint")); }));
    // The received messages listed their conversations already.
    EXPECT_TRUE(waitUntil([&] { return badge() == QStringLiteral("4"); })) << badge().toStdString();

    // The spy is connected before the call, as a signal emitted during the call would otherwise be
    // missed.
    QSignalSpy loaded(service(), &ConversationService::sigGetConversationSuccess);
    service()->getConversationListModel();
    ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; }));
    // Loading the list again must replace the counts, not add to them: still 4, not 8.
    EXPECT_TRUE(waitUntil([&] { return badge() == QStringLiteral("4"); })) << badge().toStdString();

    // u2 now has three unread messages and u3 two, which makes 5.
    pushMessage("m5", "u2", QDateTime::currentMSecsSinceEpoch());
    EXPECT_TRUE(waitUntil([&] { return badge() == QStringLiteral("5"); })) << badge().toStdString();

    ConversationSettings mute;
    mute.msgId = "s1";
    // The conversation with u3; its two unread messages leave the total, so 5 - 2 = 3 remains for
    // u2.
    mute.conversationId = "0_u1_u3";
    mute.doNotDisturb = true;
    push(5010, tivora::peers::conversationSettingsPush(mute));
    EXPECT_TRUE(waitUntil([&] { return badge() == QStringLiteral("3"); })) << badge().toStdString();

    // QImage::save creates no directories, so the folder has to be there first.
    QDir().mkpath(QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR)));
    const QImage shot = window->grabWindow();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(
        shot.save(QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR "/conversation-badge.png"))));
}

TEST_F(ConversationBadgeTest, AMessageFromANewPeerCreatesItsRowAndRaisesTheBadge)
{
    // Nothing was pushed before the window opens here, so the badge starts without a number.
    QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/WinWindow.qml")));
    window.reset(qobject_cast<QQuickWindow *>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    window->show();
    runQml("MainWindowEvents.loginWinToMainWin()");
    ASSERT_TRUE(waitUntil([&] { return window->findChild<QObject *>(QStringLiteral("navMessageRedPoint")); }));
    QSignalSpy loaded(service(), &ConversationService::sigGetConversationSuccess);
    service()->getConversationListModel();
    // The result is left unused on purpose: the test goes on after a second at most, whether or
    // not the signal came for the empty list.
    waitUntil([&] { return loaded.count() > 0; }, 1000);
    EXPECT_EQ(badge(), QString());

    // Connected before the push, so that its count of 0 at the end covers the whole arrival of the
    // message.
    QSignalSpy shown(service(), &ConversationService::signalUIAddMessage);
    pushMessage("n1", "u7", QDateTime::currentMSecsSinceEpoch());
    // Waiting for the row first also makes the pointer fetched next fit to be dereferenced.
    ASSERT_TRUE(waitUntil([&] { return rowOf(QStringLiteral("0_u1_u7")) != nullptr; }));
    const ConversationItem *row = rowOf(QStringLiteral("0_u1_u7"));
    EXPECT_EQ(row->itemId, QStringLiteral("u7"));
    EXPECT_EQ(row->conversationModel->getLastMessage(), QStringLiteral("hi"));
    ASSERT_NE(service()->messageList(QStringLiteral("0_u1_u7")), nullptr);
    EXPECT_EQ(service()->messageList(QStringLiteral("0_u1_u7"))->cnt(), 1);
    // The new conversation's single message is the whole total.
    EXPECT_TRUE(waitUntil([&] { return badge() == QStringLiteral("1"); })) << badge().toStdString();
    EXPECT_EQ(shown.count(), 0) << "no conversation is open";

    QDir().mkpath(QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR)));
    const QImage shot = window->grabWindow();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(
        QString::fromStdString(tivora::test::besideProgram(TIVORA_ARTIFACTS_DIR "/conversation-new-peer.png"))));
}
