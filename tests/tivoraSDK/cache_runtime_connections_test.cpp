// Every signal-to-slot connection the cache makes: emitted on the cache's thread, a queued one runs only once
// the posted call is delivered while a direct or auto one has run when emit returns; emitted by a producer on
// a second thread, every one reaches its slot.
#include "cache_runtime_support.h"

#include "cache/dao/groupmemberdao.h"

#include <QMetaMethod>
#include <QThread>

#include <cctype>

#include <functional>
#include <memory>

#include <ostream>

using namespace tivora::test;

namespace {

// The table below calls this only inside its lambdas, so building the rows does not touch the
// cache; each call happens while a test is running.
TivoraRuntimeCache *cache()
{
    return TivoraRuntimeCache::instance();
}

// The kind decides what the same-thread test expects right after the emission: only a queued
// connection may still be without effect at that point.
enum class Kind
{
    Queued,
    Direct, // runs on the emitter's thread
    Auto,   // at once on the cache's thread, queued from another
};

// One row of the table. The check has to be false after the set-up and turn true only through the
// slot, otherwise the test stops before it emits anything. The signal text also becomes the test
// name, so overloads carry their parameter list to stay distinct.
struct Connection
{
    const char *signal;
    Kind kind;
    std::function<void()> setUp;     // on the cache's thread, before the emission
    std::function<void()> emitIt;    // on the emitting thread
    std::function<bool()> delivered; // the slot's effect, looked at on the cache's thread
};

// GoogleTest finds this overload by argument type and uses it to print a row in its messages;
// without it the struct would be shown as raw bytes.
void PrintTo(const Connection &c, std::ostream *os)
{
    *os << c.signal;
}

// Runs the calls already posted to objects of the calling thread and returns without entering an
// event loop. Set-ups use it after emitting a queued signal, so that the effect is there before
// the tested emission.
void deliver()
{
    QCoreApplication::sendPostedEvents();
}

// The return type must be void because ASSERT_TRUE leaves the function with a plain return. The
// row is needed by the member signals: the first notice for a group loads its members from the
// database, and with no stored row the member would stay absent.
void storedMember(int groupId, int userId)
{
    ASSERT_TRUE(GroupMemberDao().saveGroupMember(memberOf(groupId, userId)));
}

// Calls the slot directly instead of emitting the signal, so the member is cached on return and
// nothing is left in the event queue.
void cachedMember(int groupId, int userId)
{
    storedMember(groupId, userId);
    cache()->slot_setGroupMemberModel(memberOf(groupId, userId));
}

// Kept at namespace scope so that the lambdas of several rows can use it without capturing it.
const ConversationEntity kRow = conversationOf(oneToOne(20002), 1, 0, 20002);

std::vector<Connection> connections()
{
    return {
        {"signal_setFriendEntityHash", Kind::Queued, [] {},
         [] { emit cache()->signal_setFriendEntityHash({friendOf(20002)}); },
         [] { return cache()->isExistContact(20002); }},
        {"signal_setGroupEntityHash", Kind::Queued, [] {},
         [] { emit cache()->signal_setGroupEntityHash({groupOf(300)}); }, [] { return cache()->isExistGroup(300); }},
        {"signal_setGroupMemberModel", Kind::Queued, [] { storedMember(300, 40004); },
         [] { emit cache()->signal_setGroupMemberModel(memberOf(300, 40004)); },
         [] { return cache()->getGroupMemberModel(300, 40004) != nullptr; }},
        {"signal_setGroupMemberHash", Kind::Queued, [] { storedMember(300, 40004); },
         [] { emit cache()->signal_setGroupMemberHash({memberOf(300, 40004)}); },
         [] { return cache()->getGroupMemberModel(300, 40004) != nullptr; }},
        {"signal_updateContactModel", Kind::Queued, [] {},
         [] { emit cache()->signal_updateContactModel(friendOf(20002)); },
         [] { return cache()->isExistContact(20002); }},
        {"signal_updateContactName", Kind::Queued,
         [] {
             // A rename is checked in the friend copies, so the friend must be there first. This
             // signal is queued too, hence the delivery before the set-up ends.
             emit cache()->signal_setFriendEntityHash({friendOf(20002)});
             deliver();
         },
         [] { emit cache()->signal_updateContactName(20002, "renamed"); },
         [] { return cache()->friendEntityHashCopy().value(20002).userRemark() == "renamed"; }},
        {"signal_updateGroupModel", Kind::Queued, [] {}, [] { emit cache()->signal_updateGroupModel(groupOf(300)); },
         [] { return cache()->isExistGroup(300); }},
        {"signal_setCurrentUserModel", Kind::Direct, [] {},
         [] {
             // With a direct connection the slot runs inside the emit, on the producer's thread in
             // the second test, while the effect is still read on the cache's thread.
             tivoraSDK::UserModel user;
             user.setUserName("direct");
             emit cache()->signal_setCurrentUserModel(user);
         },
         [] { return cache()->getCurrentUserModel()->getUserName() == "direct"; }},
        {"signal_setCurrentUserModelForLoginRecordEntity", Kind::Auto, [] {},
         [] {
             tivoraSDK::LoginRecordEntity record;
             record.setUserName("record");
             emit cache()->signal_setCurrentUserModelForLoginRecordEntity(record);
         },
         [] { return cache()->getCurrentUserModel()->getUserName() == "record"; }},
        {"signal_clearGroupModel", Kind::Auto, [] { cache()->slot_setGroupModel(groupOf(300)); },
         [] { emit cache()->signal_clearGroupModel(300); }, [] { return !cache()->isExistGroup(300); }},
        {"signal_clearConversation", Kind::Auto,
         [] {
             // The message has to exist before it can be cleared. Without the delivery it would
             // still be absent, the check for a null model would already hold, and the test would
             // stop at its first assertion.
             emit cache()->signal_addMessageModel(1, 0, chatMsg("L1", oneToOne(20002), 20002));
             deliver();
         },
         [] { emit cache()->signal_clearConversation(oneToOne(20002)); },
         [] { return cache()->getMessageModel(oneToOne(20002), "L1") == nullptr; }},
        {"signal_removeGroupMemberModel", Kind::Queued, [] { cachedMember(300, 40004); },
         [] { emit cache()->signal_removeGroupMemberModel(300, 40004); },
         [] { return cache()->getGroupMemberModel(300, 40004) == nullptr; }},
        {"signal_initConversationViewHash", Kind::Queued, [] {},
         [] {
             // The id is the key the view is looked up under afterwards, so it is the one field
             // this row fills in.
             ConversationView view;
             view.setId(oneToOne(20002));
             emit cache()->signal_initConversationViewHash({view});
         },
         [] { return cache()->getConversationModel(oneToOne(20002)) != nullptr; }},
        {"signal_initMessageModelList", Kind::Queued, [] {},
         [] { emit cache()->signal_initMessageModelList(kRow, {chatMsg("L1", oneToOne(20002), 20002)}); },
         [] { return cache()->getMessageModel(oneToOne(20002), "L1") != nullptr; }},
        {"signal_addMessageModel(ConversationEntity,ChatMsgEntity)", Kind::Queued, [] {},
         [] { emit cache()->signal_addMessageModel(kRow, chatMsg("L1", oneToOne(20002), 20002)); },
         [] { return cache()->getMessageModel(oneToOne(20002), "L1") != nullptr; }},
        {"signal_addMessageModel(int,int,ChatMsgEntity)", Kind::Queued, [] {},
         [] { emit cache()->signal_addMessageModel(1, 0, chatMsg("L1", oneToOne(20002), 20002)); },
         [] { return cache()->getMessageModel(oneToOne(20002), "L1") != nullptr; }},
        {"signal_addMessageModel(MessageModel*)", Kind::Queued, [] {},
         [] {
             // Made on the emitting thread and moved to the cache's thread before it is handed over.
             auto *model = new tivoraSDK::MessageModel;
             // The model has no parent, which moveToThread requires, and the move must be made by
             // the thread the object currently lives in. On the cache's own thread the move
             // changes nothing, so the same lambda serves both tests.
             model->setConversationId(oneToOne(20002));
             model->setLocalMsgId("L1");
             model->moveToThread(cache()->thread());
             emit cache()->signal_addMessageModel(model);
         },
         [] { return cache()->getMessageModel(oneToOne(20002), "L1") != nullptr; }},
        {"signal_downloadMessageModel", Kind::Queued, [] {},
         [] { emit cache()->signal_downloadMessageModel(kRow, chatMsg("L1", oneToOne(20002), 20002, "file")); },
         [] { return cache()->getMessageModel(oneToOne(20002), "L1") != nullptr; }},
        {"signal_retractMessage", Kind::Queued, [] {},
         [] { emit cache()->signal_retractMessage("L1", 1, 0, chatMsg("L1", oneToOne(20002), 20002, "retract")); },
         [] {
             // The check is also made before the emission, when there is no model yet, so the
             // pointer is tested before the type is read.
             tivoraSDK::MessageModel *m = cache()->getMessageModel(oneToOne(20002), "L1");
             return m && int(m->getMsgType()) == 8;
         }},
        {"signal_updateGroupModelList", Kind::Queued, [] {},
         [] {
             // One signal carries the group, an empty member list, the conversation and its first
             // message. The row counts as delivered only when both the group and the message have
             // arrived.
             emit cache()->signal_updateGroupModelList(groupOf(300), {}, conversationOf(groupChat(300), 2, 0, 300),
                                                       chatMsg("L1", groupChat(300), kMe, "cmd"));
         },
         [] { return cache()->isExistGroup(300) && cache()->getMessageModel(groupChat(300), "L1"); }},
        {"signal_updateBlackList", Kind::Auto,
         [] {
             // The contact must be cached with relation type 3, because the check dereferences its
             // model without a null test and the release is seen as the change from 3 to 0.
             FriendEntity blocked = friendOf(20002);
             blocked.setRelationType(3);
             cache()->slot_updateContactModel(blocked);
         },
         [] { emit cache()->signal_updateBlackList(20002, 0); },
         [] { return cache()->getContactModel(20002)->getRelationType() == 0; }},
        {"signal_updateGroupNumber", Kind::Auto, [] { cache()->slot_setGroupModel(groupOf(300)); },
         [] { emit cache()->signal_updateGroupNumber(300, 9); },
         [] { return cache()->getGroupModel(300)->getGroupNumMember() == 9; }},
    };
}

class SdkCacheConnections : public CacheTest, public ::testing::WithParamInterface<Connection>
{};

// The first assertion proves that the set-up alone does not produce the effect. After the emission
// a queued row must still read false and a direct or auto row true; once the queue has been
// settled every row must read true.
TEST_P(SdkCacheConnections, EmittedOnTheCachesThread)
{
    GetParam().setUp();
    ASSERT_FALSE(GetParam().delivered());
    GetParam().emitIt();
    EXPECT_EQ(GetParam().delivered(), GetParam().kind != Kind::Queued);
    settle();
    EXPECT_TRUE(GetParam().delivered());
}

// Here the kind makes no difference to the expectation: queued and auto calls are posted to the
// cache's thread, a direct one runs on the producer, and the test waits for the effect instead of
// checking at once.
TEST_P(SdkCacheConnections, EmittedByAProducerOnAnotherThread)
{
    GetParam().setUp();
    ASSERT_FALSE(GetParam().delivered());
    // QThread::create copies the function and runs it on the new thread once started. The caller
    // owns the thread object, hence the unique_ptr.
    std::unique_ptr<QThread> producer(QThread::create(GetParam().emitIt));
    producer->start();
    EXPECT_TRUE(waitUntil([&] { return GetParam().delivered(); }));
    // A QThread must not be destroyed while it runs, so the test waits for its end before the
    // unique_ptr deletes it. The wait of 0 only asks whether it has finished and does not block.
    EXPECT_TRUE(waitUntil([&] { return producer->wait(0); }));
}

INSTANTIATE_TEST_SUITE_P(Table, SdkCacheConnections, ::testing::ValuesIn(connections()),
                         [](const ::testing::TestParamInfo<Connection> &info) {
                             // Test names may hold only letters, digits and underscores, so every
                             // other character becomes an underscore:
                             // "signal_addMessageModel(int,int,ChatMsgEntity)" turns into
                             // "signal_addMessageModel_int_int_ChatMsgEntity_".
                             std::string name;
                             // std::isalnum is undefined for negative values, which a plain char
                             // can have, hence the cast.
                             for (const char *c = info.param.signal; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(SdkCacheConnectionTable, TheCacheDeclaresItsSignalsAndSlots)
{
    const QMetaObject &meta = TivoraRuntimeCache::staticMetaObject;
    int signalCount = 0;
    int slotCount = 0;
    // Starting at methodOffset leaves out the signals and slots inherited from the base class. A
    // method with default arguments has one entry for each way of calling it, so adding a default
    // changes these totals as well.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        signalCount += meta.method(i).methodType() == QMetaMethod::Signal ? 1 : 0;
        slotCount += meta.method(i).methodType() == QMetaMethod::Slot ? 1 : 0;
    }
    EXPECT_EQ(signalCount, 28);
    EXPECT_EQ(slotCount, 24);
    // The lookup compares normalized signature text and gives -1 when nothing matches, so a
    // changed parameter type fails here even if the name and the totals stay the same.
    EXPECT_GE(meta.indexOfSignal("signal_updateGroupContactName(int,QString,int)"), 0);
    EXPECT_GE(meta.indexOfSignal("addNewGroupMemember(tivoraSDK::GroupMemberModel*)"), 0);
    EXPECT_GE(meta.indexOfSlot("slot_logout()"), 0);
}

} // namespace
