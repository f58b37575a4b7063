// Frames of the user, contact and system-notification managers pushed by the loopback IM server or served in
// its offline pages, through the library's own dispatch on the IM thread.
#include "users_testsupport.h"

#include "appstate.h"
#include "cache/dao/chatmsgdao.h"
#include "cache/dao/loginrecorddao.h"
#include "client/tivoramessagemanager.h"
#include "dao_contact_support.h"
#include "task/messagereceivedqueue.h"

#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Tivora::IM::TivoraContactManager;
using Tivora::IM::TivoraMessageManager;
using tivora::peers::OfflineRecord;
using tivora::test::countRows;
using tivora::test::frameOf;
using tivora::test::kOwn;
using tivora::test::packetTimeNow;
using tivora::test::waitUntil;
using tivora::test::wireFrameOf;

namespace {

// Sends frames through the library's receive path, live in the first case and as an offline page
// in the second, and checks what they leave behind in signals, stored rows and receipts. SetUp
// starts the receive queue and stores friend 2002, whom both cases use. A case first stores its
// records and attaches its observers, then calls connect(), and only after that lets frames
// arrive, so that no signal goes unobserved. Because the frames are handled on another thread,
// results are polled with waitUntil before they are compared.
class UsersDispatchTest : public tivora::test::UsersTest
{
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        MessageReceivedQueue::intance()->startReceived();
        FriendEntity known = tivora::test::friendOf(2002, QStringLiteral("Ann"));
        ASSERT_TRUE(storeFriend(known));
    }
};

TEST_F(UsersDispatchTest, PushedFramesReachTheirHandlers)
{
    tivoraSDK::LoginRecordEntity own;
    own.setUserId(kOwn);
    ASSERT_TRUE(tivoraSDK::LoginRecordDao().saveLoginRecord(own));
    // The model is changed on the cache's thread, not on the IM thread that handles the frame.
    tivoraSDK::UserModel *model = TivoraRuntimeCache::instance()->getCurrentUserModel();
    // Atomic because the direct connection below writes it on whichever thread emits the signal,
    // while the test's thread reads it.
    std::atomic<bool> onCacheThread{false};
    // A direct connection runs the lambda on the emitting thread, which is the thing being
    // measured. The default type would run it on the thread of context and say nothing about where
    // the model changed.
    QObject::connect(
        model, &tivoraSDK::UserModel::userNameChanged, &context,
        [&] { onCacheThread = QThread::currentThread() == TivoraRuntimeCache::instance()->thread(); },
        Qt::DirectConnection);
    QString renamedTo;
    QObject::connect(&contacts(), &TivoraContactManager::contactNameChanged, &context,
                     [&](int, const QString &name) { renamedTo = name; });
    int notified = 0;
    QObject::connect(&notices(), &Tivora::IM::TivoraSysNotifyManager::addNewSysnotifyModel, &context,
                     [&] { ++notified; });

    connect();
    // userId is a string here, while the contact frame below sends it as a number. With updateType
    // 0 the content becomes the user's name, in the model as well as in the current account.
    ASSERT_TRUE(peer.sendRaw(
        wireFrameOf(frameOf(1010, 601, 0, kOwn, {{"userId", "1001"}, {"updateType", 0}, {"content", "Pushed"}}))));
    // With setType 3 the content becomes the remark of friendId, so 2002 goes from an empty remark
    // to "Pal".
    ASSERT_TRUE(peer.sendRaw(wireFrameOf(
        frameOf(1011, 602, kOwn, 2002, {{"userId", kOwn}, {"friendId", 2002}, {"setType", 3}, {"content", "Pal"}}))));
    ASSERT_TRUE(
        peer.sendRaw(wireFrameOf(frameOf(1100, 603, 0, kOwn, {{"body", QJsonObject{{"imSysNotifyType", 102}}}}))));
    // Three receipts (apiId 1045) show that the frames were confirmed, not that the model and the
    // signals have caught up, so those get waits of their own.
    ASSERT_TRUE(waitUntil([&] { return receiptIds().size() == 3; }));
    EXPECT_EQ(receiptIds(), (std::vector<long long>{601, 602, 603}));
    EXPECT_TRUE(waitUntil([&] { return model->getUserName() == "Pushed"; }));
    EXPECT_TRUE(onCacheThread);
    EXPECT_EQ(TivoraInfrastructure::instance()->getCurrentAccount().userName, "Pushed");
    EXPECT_TRUE(waitUntil([&] { return renamedTo == "Pal" && notified == 1; }));
    EXPECT_EQ(storedFriend(2002).userRemark(), "Pal");
}

TEST_F(UsersDispatchTest, AnOfflinePageIsReplayedAsTheTableSays)
{
    // Application 7 has to exist beforehand, or its absence after 1048 would prove nothing.
    ASSERT_TRUE(FriendDao().saveNewFriendApply(tivora::test::applyOf(7)));
    // Relation 1 is the opposite of the 0 that frame 1020 carries, so applying that frame would
    // show.
    FriendEntity blocked = tivora::test::friendOf(2060, QStringLiteral("Eve"));
    blocked.setRelationType(1);
    ASSERT_TRUE(storeFriend(blocked));
    // SetUp moves the time on by 1000 per case, which leaves room for the offsets: with t =
    // 1800000001000 the last frame is at 1800000001007, and the next case starts at 1800000002000.
    const long long t = packetTimeNow();
    const QJsonObject application{
        {"applicantId", 2050}, {"applicantName", "New"}, {"approverId", kOwn}, {"isAccepted", false}};
    const QJsonObject answer{{"applicantId", 2002}, {"approverId", kOwn}, {"auditStatus", 1}};
    const QJsonObject removal = frameOf(1019, 704, 2003, kOwn, {{"userId", 2003}, {"friendId", kOwn}}, 0, 0, {}, t + 4);
    // A record repeats the apiId and time of the frame encoded in it, so change both places
    // together.
    std::vector<OfflineRecord> records{
        {1015, t + 1, wireFrameOf(frameOf(1015, 701, 2050, kOwn, application, 0, 0, {}, t + 1)), false},
        {1016, t + 2, wireFrameOf(frameOf(1016, 702, kOwn, 2002, answer, 0, 0, {}, t + 2)), false},
        {1048, t + 3,
         wireFrameOf(frameOf(1048, 703, kOwn, 7, {{"userId", kOwn}, {"friendIds", QJsonArray{7}}}, 0, 0, {}, t + 3)),
         false},
        {1019, t + 4, wireFrameOf(removal), false},
        {1011, t + 5,
         wireFrameOf(frameOf(1011, 705, kOwn, 2002,
                             {{"userId", kOwn}, {"friendId", 2002}, {"setType", 3}, {"content", "X"}}, 0, 0, {},
                             t + 5)),
         false},
        {1020, t + 6,
         wireFrameOf(
             frameOf(1020, 706, kOwn, 0, {{"relationType", 0}, {"userId", kOwn}, {"friendId", 2060}}, 0, 0, {}, t + 6)),
         false},
        {1100, t + 7,
         wireFrameOf(frameOf(1100, 707, 0, kOwn, {{"body", QJsonObject{{"imSysNotifyType", 101}}}}, 0, 0, {}, t + 7)),
         false},
    };
    tivora::peers::serveOfflinePages(peer, records);
    QList<QJsonObject> removals;
    QObject::connect(&contacts(), &TivoraContactManager::deleteFriendResponse, &context,
                     [&](const QJsonObject &frame) { removals << frame; });
    QList<QList<int>> deletedApplications;
    QObject::connect(&contacts(), &TivoraContactManager::deleteFriendApplyResponse, &context,
                     [&](const QList<int> &ids) { deletedApplications << ids; });

    connect();
    ASSERT_TRUE(messages().getOfflineMessageRequest(TivoraMessageManager::DownLoading));
    // 1100 is the last record of the page, so its row is the sign that the replay has got to the
    // end.
    ASSERT_TRUE(waitUntil([&] { return countRows(tivoraSDK::tivoraMsgDatabase::instance(), "SysNotify") == 1; }));
    EXPECT_TRUE(log.waitForRecord("未处理的离线消息 apiId: 1011"));
    // 1015 is stored and confirmed like a pushed one.
    EXPECT_EQ(FriendDao().getNewFriendApplyById(2050).applyUserId(), 2050);
    // 1016 adds the event message of the known friend, unconfirmed.
    EXPECT_FALSE(ChatMsgDao().getChatMsg(QStringLiteral("702")).id().isEmpty());
    // 1048 removes the application, unconfirmed.
    EXPECT_EQ(FriendDao().getNewFriendApplyById(7).applyUserId(), 0);
    ASSERT_TRUE(waitUntil([&] { return deletedApplications.size() == 1 && removals.size() == 1; }));
    EXPECT_EQ(deletedApplications.front(), QList<int>{7});
    // 1019 only tells the host, with the whole frame.
    EXPECT_EQ(removals.front().value("apiId").toInt(), 1019);
    EXPECT_EQ(removals.front().value("id").toString(), "704");
    // Nobody stored 2003 in this case; -1 is the id of a record that was not found, so the replay
    // created no friend either.
    EXPECT_EQ(storedFriend(2003).userId(), -1);
    // 1011 and 1020 change nothing.
    EXPECT_TRUE(storedFriend(2002).userRemark().isEmpty());
    EXPECT_EQ(storedFriend(2060).relationType(), 1);
    // The pause before reading gives an unwanted receipt time to show up. Only 701 is confirmed,
    // although 1011 and 1100 are confirmed too when they are pushed live.
    EXPECT_EQ(receiptsSettled(), (std::vector<long long>{701}));
}

} // namespace
