// Contact and group changes reaching the conversation service from a worker thread: conversation rows, group
// models and the senders of loaded messages change on the GUI thread.

#include "client_engine_fixture.h"
#include "clienttest_support.h"
#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "model/groupmodel.h"
#include "model/messagemodel.h"
#include "models/contactlistmodel.h"

#include <QSortFilterProxyModel>
#include <QThread>

#include <functional>

using tivora::test::ClientEngineFixture;

namespace {

// Adds to the fixture a way to load messages, a way to call from another thread and a group
// lookup. The checks compare the service's own rows and models, fetched again by key, with the
// expected values.
class ConversationChangesTest : public ClientEngineFixture
{
protected:
    // The message is filled in before it is handed to the service, so its sender and conversation
    // id are already set when the service receives it. The returned pointer stays in use: later
    // checks read the sender name and photo through it, and "old name" and "old.png" show whether
    // a change touched the message.
    MessageModel *loadMessage(const QString &from, const QString &conversationId)
    {
        auto *message = new MessageModel;
        message->setFrom(from);
        message->setConversationId(conversationId);
        message->setSenderName(QStringLiteral("old name"));
        message->setSenderPhoto(QStringLiteral("old.png"));
        service()->slot_appendMessage(message);
        return message;
    }

    // Runs call on a thread of its own, joins it, then lets the GUI thread deliver what it posted.
    static void onWorker(const std::function<void()> &call)
    {
        // The calling thread blocks in wait() while call runs, so call must not itself wait for
        // that thread, for example through a blocking queued connection, or both would hang.
        std::unique_ptr<QThread> worker(QThread::create(call));
        worker->start();
        worker->wait();
        // Work queued by the worker runs only when this thread processes events. Further passes
        // give events that were posted while handling earlier ones a chance to run too.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Group models are found by conversation key, not by the bare group id: "g1" becomes
    // "1_u1_g1". The result is null when the service has no model for the group, which the g7 case
    // relies on.
    GroupModel *group(const QString &groupId) const
    {
        return service()->getConversationGroupInfo(QStringLiteral("1_u1_") + groupId);
    }
};

} // namespace

// One table of cases runs against a single service. State carries over from case to case, so their
// order is part of the test: a new, moved or removed case can change what later ones find.
TEST_F(ConversationChangesTest, SlotsCalledFromAWorkerChangeRowsGroupsAndMessagesOnTheGuiThread)
{
    // Only u4 is a contact with a remark. That makes its row differ from u2's when a member's name
    // arrives: u2's row takes the new name, while u4's keeps "Danny".
    Contact withRemark;
    withRemark.userId = QStringLiteral("u4");
    withRemark.userName = QStringLiteral("Dan");
    withRemark.remark = QStringLiteral("Danny");
    qobject_cast<ContactListModel *>(ContactService::instance()->getContactModel()->sourceModel())
        ->setContactList({withRemark});
    // Rows are looked up later by type, user and target: type 0 with "u2" is "0_u1_u2", type 1
    // with "g1" is "1_u1_g1".
    addRow(0, QStringLiteral("u2"), QStringLiteral("Bob"), QStringLiteral("Bob"));
    addRow(0, QStringLiteral("u4"), QStringLiteral("Dan"), QStringLiteral("Dan"));
    addRow(1, QStringLiteral("g1"), QStringLiteral("Team"), QStringLiteral("Team"));
    addRow(1, QStringLiteral("g2"), QStringLiteral("Club"), QStringLiteral("Club"));
    // Only g1 gets a model here. g2 has a row but no model, so a later case can show the model
    // being created, and g7 has neither.
    addGroupModel(QStringLiteral("g1"), QStringLiteral("Team"), QStringLiteral("Team"));
    // u2 has messages in a group and in a single conversation, so a rename has to reach both. The
    // message from u4 shows that other senders are left alone.
    MessageModel *fromBob = loadMessage(QStringLiteral("u2"), QStringLiteral("1_u1_g1"));
    MessageModel *fromBobAlone = loadMessage(QStringLiteral("u2"), QStringLiteral("0_u1_u2"));
    MessageModel *fromDan = loadMessage(QStringLiteral("u4"), QStringLiteral("1_u1_g1"));

    // Every signal of these changes, with the thread it was emitted on (direct connections).
    QStringList emitted;
    // Filled in step with emitted, one entry per signal. No lock is needed even if a signal came
    // from the worker, because the GUI thread is then blocked in wait().
    QList<QThread *> threads;
    const auto record = [&](const QString &text) {
        emitted << text;
        threads << QThread::currentThread();
    };
    // Declared after the lists and the recorder, so it is destroyed first and its connections end
    // before the variables that the lambdas refer to go away.
    QObject receiver;
    // A direct connection runs the lambda on the emitting thread. The default kind would queue a
    // signal from the worker to the receiver's thread, and the recorded thread would then be the
    // GUI thread in either case.
    QObject::connect(
        service(), &ConversationService::sigUIUpdatedGroupName, &receiver,
        [&](QString key, QString name) { record(QStringLiteral("name %1 %2").arg(key, name)); }, Qt::DirectConnection);
    QObject::connect(
        service(), &ConversationService::sigUpdateFriendName, &receiver,
        [&](QString id, QString name) { record(QStringLiteral("friend %1 %2").arg(id, name)); }, Qt::DirectConnection);
    QObject::connect(
        service(), &ConversationService::sigUpdateMemeberInfo, &receiver,
        [&](QString key, QString id, QString name, QString photo) {
            record(QStringLiteral("member %1 %2 %3 %4").arg(key, id, name, photo));
        },
        Qt::DirectConnection);
    QObject::connect(
        service(), &ConversationService::signalUpdateGroupIsRemover, &receiver,
        [&](QString key, bool removed) { record(QStringLiteral("removed %1 %2").arg(key).arg(removed)); },
        Qt::DirectConnection);
    QObject::connect(
        service(), &ConversationService::signalUpdateGroupMember, &receiver,
        [&](QString id, int count) { record(QStringLiteral("count %1 %2").arg(id).arg(count)); }, Qt::DirectConnection);

    // Looks the row up again on each use, so a check sees the current row rather than one fetched
    // before the change.
    const auto row = [](const char *key) { return rowOf(QString::fromLatin1(key)); };
    // Both records are locals that outlive the loop, so the pointers passed to the service stay
    // valid on the worker and while queued work is delivered.
    GroupModel source;
    source.setGroupId(QStringLiteral("g2"));
    source.setGroupName(QStringLiteral("Club 2"));
    source.setGroupPhoto(QStringLiteral("club.png"));
    source.setGroupNumMember(9);
    source.setUserPower(2);
    // No remark is set, which is what empties the shown name. The power of 1 is there to be
    // ignored: g1 must still have 3 after the refresh.
    GroupModel renamed;
    renamed.setGroupName(QStringLiteral("Team B"));
    renamed.setUserPower(1);
    renamed.setGroupNumMember(4);

    struct Case
    {
        const char *name;
        std::function<void()> call;
        std::function<void()> check;
        // The exact texts expected, in order. An empty list means that none of the five connected
        // signals may be emitted.
        QStringList signalsEmitted;
    };
    ConversationService *s = service();
    const QList<Case> cases = {
        {"a friend's remark and name both empty: the shown name empties, senders stay",
         [s] { s->slot_updateFrindName(QStringLiteral("u2"), QString(), QString()); },
         [&] {
             EXPECT_EQ(row("0_u1_u2")->itemName, QString());
             EXPECT_EQ(fromBob->getSenderName(), QStringLiteral("old name"));
         },
         {QStringLiteral("name 0_u1_u2 ")}},
        {"a friend's name without remark names the senders",
         [s] { s->slot_updateFrindName(QStringLiteral("u2"), QString(), QStringLiteral("Bobby")); },
         [&] {
             // The senders take the name, but the signal carries the empty remark, so the expected
             // text ends in a space after the key.
             EXPECT_EQ(fromBob->getSenderName(), QStringLiteral("Bobby"));
             EXPECT_EQ(fromBobAlone->getSenderName(), QStringLiteral("Bobby"));
             EXPECT_EQ(fromDan->getSenderName(), QStringLiteral("old name"));
         },
         {QStringLiteral("name 0_u1_u2 ")}},
        {"a contact's new name",
         [s] { s->slot_contactNameChanged(QStringLiteral("u2"), QStringLiteral("Rob"), QStringLiteral("rob"), true); },
         [&] {
             EXPECT_EQ(row("0_u1_u2")->itemName, QStringLiteral("Rob"));
             EXPECT_EQ(fromBob->getSenderName(), QStringLiteral("Rob"));
         },
         {QStringLiteral("friend u2 Rob")}},
        {"a member's name without a photo changes no photo",
         [s] { s->slot_updateGroupContactName(QStringLiteral("u2"), QStringLiteral("Robert"), QString()); },
         [&] {
             // The empty photo still travels in the signal, leaving a trailing space in its text,
             // while the message keeps "old.png".
             EXPECT_EQ(fromBob->getSenderName(), QStringLiteral("Robert"));
             EXPECT_EQ(fromBob->getSenderPhoto(), QStringLiteral("old.png"));
             EXPECT_EQ(row("0_u1_u2")->itemTrueName, QStringLiteral("Robert"));
         },
         {QStringLiteral("member 0_u1_u2 u2 Robert ")}},
        {"a member listed with a remark keeps the remark on the row; a photo changes both",
         [s] {
             s->slot_updateGroupContactName(QStringLiteral("u4"), QStringLiteral("Daniel"), QStringLiteral("d.png"));
         },
         [&] {
             // The remark protects only the row's name: the message and the signal both carry
             // "Daniel", and the photo goes to the row and the message alike.
             EXPECT_EQ(fromDan->getSenderName(), QStringLiteral("Daniel"));
             EXPECT_EQ(fromDan->getSenderPhoto(), QStringLiteral("d.png"));
             EXPECT_EQ(row("0_u1_u4")->itemTrueName, QStringLiteral("Danny"));
             EXPECT_EQ(row("0_u1_u4")->itemPhoto, QStringLiteral("d.png"));
         },
         {QStringLiteral("member 0_u1_u4 u4 Daniel d.png")}},
        {"a friend list names many users at once: those with messages or a row are shown, the others only looked up",
         [s] {
             // The contact service calls it on the GUI thread.
             QMetaObject::invokeMethod(
                 s,
                 [s] {
                     // The callback answers for one user id at a time: it fills in the name and
                     // returns true, or returns false for a user it does not know. It also knows
                     // u9, yet no signal is expected for that id, which has no row and no message.
                     s->updateUserNames([](const QString &userId, ShownName &name) {
                         if (userId != QLatin1String("u2") && userId != QLatin1String("u4") &&
                             userId != QLatin1String("u9"))
                             return false;
                         name = {userId, QStringLiteral("%1 listed").arg(userId), QStringLiteral("%1.png").arg(userId)};
                         return true;
                     });
                 },
                 Qt::QueuedConnection);
         },
         [&] {
             EXPECT_EQ(fromBob->getSenderName(), QStringLiteral("u2 listed"));
             EXPECT_EQ(fromBobAlone->getSenderPhoto(), QStringLiteral("u2.png"));
             EXPECT_EQ(fromDan->getSenderName(), QStringLiteral("u4 listed"));
             EXPECT_EQ(row("0_u1_u2")->itemTrueName, QStringLiteral("u2 listed"));
             EXPECT_EQ(row("0_u1_u4")->itemTrueName, QStringLiteral("Danny")) << "the remark stays on the row";
             EXPECT_EQ(row("0_u1_u4")->itemPhoto, QStringLiteral("u4.png"));
         },
         {QStringLiteral("member 0_u1_u2 u2 u2 listed u2.png"), QStringLiteral("member 0_u1_u4 u4 u4 listed u4.png")}},
        {"a group's new name",
         [s] { s->slot_updatedGroupName(QStringLiteral("g1"), QStringLiteral("Team A")); },
         [&] {
             EXPECT_EQ(row("1_u1_g1")->itemTrueName, QStringLiteral("Team A"));
             EXPECT_EQ(group(QStringLiteral("g1"))->getGroupName(), QStringLiteral("Team A"));
         },
         {QStringLiteral("name 1_u1_g1 Team A")}},
        {"a group without row or model still tells the pages",
         [s] { s->slot_updatedGroupName(QStringLiteral("g7"), QStringLiteral("Nobody")); },
         [&] { EXPECT_EQ(group(QStringLiteral("g7")), nullptr); },
         {QStringLiteral("name 1_u1_g7 Nobody")}},
        {"a group's photo",
         [s] { s->slot_updatedGroupPhoto(QStringLiteral("g1"), QStringLiteral("t.png")); },
         [&] { EXPECT_EQ(row("1_u1_g1")->itemPhoto, QStringLiteral("t.png")); },
         {}},
        {"a new owner makes the user's power 3",
         [s] { s->slotUpdateGroupOwner(QStringLiteral("g1"), QStringLiteral("u9")); },
         [&] {
             // The 3 set here is the value that the refresh in the next case must leave in place.
             EXPECT_EQ(group(QStringLiteral("g1"))->getUserPower(), 3);
             EXPECT_EQ(group(QStringLiteral("g1"))->getGroupOwnerId(), QStringLiteral("u9"));
         },
         {}},
        {"a refreshed record with an empty remark empties the shown name but not the user's power",
         [s, &renamed] { s->slotUpdateGroupInfo(QStringLiteral("g1"), &renamed); },
         [&] {
             EXPECT_EQ(row("1_u1_g1")->itemName, QString());
             EXPECT_EQ(row("1_u1_g1")->itemTrueName, QStringLiteral("Team B"));
             EXPECT_EQ(group(QStringLiteral("g1"))->getGroupNumMember(), 4);
             EXPECT_EQ(group(QStringLiteral("g1"))->getUserPower(), 3);
         },
         {}},
        {"a refreshed record of a group without model creates it",
         [s, &source] { s->slotUpdateGroupInfo(QStringLiteral("g2"), &source); },
         [&] {
             // A failed ASSERT leaves only this lambda, which keeps the lines below from using a
             // null model; the loop goes on to compare the signals. On creation the power is taken
             // from the record, here 2, unlike in a refresh of an existing model.
             ASSERT_NE(group(QStringLiteral("g2")), nullptr);
             EXPECT_EQ(group(QStringLiteral("g2"))->getGroupName(), QStringLiteral("Club 2"));
             EXPECT_EQ(group(QStringLiteral("g2"))->getGroupNumMember(), 9);
             EXPECT_EQ(group(QStringLiteral("g2"))->getUserPower(), 2);
             EXPECT_EQ(row("1_u1_g2")->itemTrueName, QStringLiteral("Club 2"));
         },
         {}},
        {"the join authorisation",
         [s] { s->slot_updateJoinAuth(QStringLiteral("g1"), 2); },
         [&] { EXPECT_EQ(group(QStringLiteral("g1"))->getJoinAuthType(), 2); },
         {}},
        {"no members left marks the group removed",
         [s] { s->slotUpdateGroupMemberNumber(QStringLiteral("g1"), 0); },
         [&] {
             // The count falls from 4 to 0 and sets the removed mark, but only the count signal is
             // expected, not the removed one. The next case therefore uses g2, whose model exists
             // only since the refresh case above.
             EXPECT_TRUE(group(QStringLiteral("g1"))->getIsRemoved());
             EXPECT_EQ(group(QStringLiteral("g1"))->getGroupNumMember(), 0);
         },
         {QStringLiteral("count g1 0")}},
        {"a removal of a group conversation",
         [s] { s->slotUpdateGroupStatus(QStringLiteral("1_u1_g2"), true); },
         [&] { EXPECT_TRUE(group(QStringLiteral("g2"))->getIsRemoved()); },
         {QStringLiteral("removed 1_u1_g2 1")}},
        {"a removal of a key that is no group's does nothing",
         [s] { s->slotUpdateGroupStatus(QStringLiteral("0_u1_u2"), true); },
         [] {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the recordings are reset for each case; rows, models and messages keep what earlier
        // cases did.
        emitted.clear();
        threads.clear();
        onWorker(c.call);
        c.check();
        // Compares the whole list, so a missing, extra or reordered signal fails. For the last
        // case, whose check is empty, this is the only assertion on the outcome.
        EXPECT_EQ(emitted, c.signalsEmitted);
        for (QThread *thread : threads)
            EXPECT_EQ(thread, qApp->thread());
    }
}
