// The user manager against the loopback web API and IM server: profiles fetched in the background and
// synchronously, the own profile changed on another device (1010), and the logout in both directions.
#include "users_testsupport.h"

#include "dao_contact_support.h"

#include "accountevents.h"
#include "appstate.h"
#include "cache/dao/loginrecorddao.h"
#include "cache/tivoraruntimecache.h"
#include "pinyinutil.h"
#include "sdktimings.h"

#include <QSignalSpy>

#include <atomic>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tivora::peers::WebAnswer;
using tivora::test::countRows;
using tivora::test::frameOf;
using tivora::test::kOwn;
using tivora::test::profileOf;
using tivora::test::settle;
using tivora::test::waitUntil;

namespace {

// Runs the user manager's fetches, its reply handler and its notice handlers, then reads back
// every place a profile is kept. The own profile lives in the login record, the current account
// and the current user model, and SetUp gives all three the same old name so that a later read
// shows which of them was written. Profiles of other users go to Friend rows instead. Background
// fetches and frames have to be waited for, while results of handlers called directly are read at
// once. The logout tests follow the request to the server and the server's notice back.
class UserManagerTest : public tivora::test::UsersTest
{
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        tivoraSDK::LoginRecordEntity record;
        record.setUserId(kOwn);
        record.setUserName(QStringLiteral("Old Name"));
        record.setUserMobile(QStringLiteral("111"));
        record.setUserSex(0);
        ASSERT_TRUE(tivoraSDK::LoginRecordDao().saveLoginRecord(record));
        // The account and the model belong to process-wide singletons and would carry values from
        // one test to the next, so the fields the tests compare are reset here by hand.
        Account account = TivoraInfrastructure::instance()->getCurrentAccount();
        account.userName = QStringLiteral("Old Name");
        account.userSex = 0;
        TivoraInfrastructure::instance()->setCurrentAccount(account);
        tivoraSDK::UserModel *model = TivoraRuntimeCache::instance()->getCurrentUserModel();
        model->setUserName(QStringLiteral("Old Name"));
        model->setSex(0);
        model->setUserSign(QString());
        model->setUserPhoto(QString());
    }

    // This and account() read anew on each call and return a copy. A value taken before a change
    // does not follow it and has to be fetched again.
    static tivoraSDK::LoginRecordEntity ownRecord() { return tivoraSDK::LoginRecordDao().getLoginRecordById(kOwn); }
    static Account account() { return TivoraInfrastructure::instance()->getCurrentAccount(); }

    // Wraps a user in the web API's reply shape, so a test can hand it to slot_getUserInfoDone
    // without going through the server.
    static QByteArray replyOf(const QJsonObject &user)
    {
        const QJsonObject reply{{QStringLiteral("code"), 0},
                                {QStringLiteral("data"), QJsonObject{{QStringLiteral("user"), user}}}};
        return QJsonDocument(reply).toJson(QJsonDocument::Compact);
    }

    // The user id travels as text inside the payload, and an error text is added only when the
    // code is not 0.
    static UpdateUserPacket updateOf(int userId, int updateType, const QString &content, long long id, int code = 0)
    {
        const QJsonObject payload{{QStringLiteral("userId"), QString::number(userId)},
                                  {QStringLiteral("updateType"), updateType},
                                  {QStringLiteral("content"), content}};
        return UpdateUserPacket(frameOf(1010, id, 0, kOwn, payload, code, 0, code ? QStringLiteral("denied") : ""));
    }
};

TEST_F(UserManagerTest, OwnProfileGoesToTheLoginRecordTheAccountAndTheUserModel)
{
    serveProfile(profileOf(kOwn, QStringLiteral("New Name"), QStringLiteral("X"), QStringLiteral("Y")));
    users().getUserInfo(kOwn);
    tivoraSDK::UserModel *model = TivoraRuntimeCache::instance()->getCurrentUserModel();
    // Only the model's name is waited for. The record and the account are read right after it, so
    // the test relies on both being written no later than the model.
    ASSERT_TRUE(waitUntil([&] { return model->getUserName() == "New Name"; }));
    const tivoraSDK::LoginRecordEntity record = ownRecord();
    EXPECT_EQ(record.userName(), "New Name");
    // Province and city are joined with a dot here, "X" and "Y" giving "X.Y", whereas a Friend row
    // keeps them in two fields.
    EXPECT_EQ(record.userArea(), "X.Y");
    EXPECT_EQ(record.userMobile(), "13800001001");
    EXPECT_EQ(record.userSex(), 2);
    EXPECT_EQ(account().userName, "New Name");
    EXPECT_EQ(account().location, "X.Y");
    EXPECT_EQ(account().selfSignature, "sign of 1001");
    EXPECT_EQ(model->getSex(), 2);
    // The body asks for the user by id.
    const auto requests = web.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().body, R"({"data":{"userId":1001}})");
    // A user id of -1 is what a lookup without a matching row returns, so the own user gets no
    // Friend row.
    EXPECT_EQ(storedFriend(kOwn).userId(), -1);
}

TEST_F(UserManagerTest, AnotherUsersProfileWritesOnlyTheFriendRow)
{
    serveProfile(profileOf(2002, QStringLiteral("Bob"), QStringLiteral("X"), QStringLiteral("Y")));
    users().getUserInfo(2002);
    ASSERT_TRUE(waitUntil([&] { return storedFriend(2002).userId() == 2002; }));
    const FriendEntity row = storedFriend(2002);
    EXPECT_EQ(row.userName(), "Bob");
    EXPECT_EQ(row.userPinyinCode(), PinyinUtil::toPinyin(QStringLiteral("Bob")));
    EXPECT_EQ(row.province(), "X");
    EXPECT_EQ(row.city(), "Y");
    // A user who was not in the table before gets relation type 0 and deletion type 3. A known
    // friend keeps the stored values instead, as the next test shows.
    EXPECT_EQ(row.relationType(), 0);
    EXPECT_EQ(row.relationDelType(), 3);
    // The text names no time zone, so Qt reads it as local time. Parsing the expected value the
    // same way keeps the check independent of the machine's zone.
    EXPECT_EQ(row.createTime().toMSecsSinceEpoch(),
              QDateTime::fromString(QStringLiteral("2024-03-05T10:00:01.250"), Qt::ISODateWithMs).toMSecsSinceEpoch());
    // The runtime cache gets a wait of its own, since finding the row does not yet prove that the
    // contact model is there.
    EXPECT_TRUE(waitUntil([] { return TivoraRuntimeCache::instance()->getContactModel(2002) != nullptr; }));
    EXPECT_EQ(ownRecord().userName(), "Old Name");
    EXPECT_EQ(account().userName, "Old Name");
}

TEST_F(UserManagerTest, KnownFriendsKeepTheirPinyinAndCreateTimeUnlessTheNameChanged)
{
    struct Case
    {
        const char *what;
        QString storedName;
        QString remark;
        QString answeredName;
        QString expectedPinyin;
    };
    const QDateTime created(QDate(2020, 1, 1), QTime(8, 0));
    // "KEEP" is not the pinyin of any name used here, so it survives only if the code is not
    // computed again. In the third case the name changes from Bob to Zed, but the remark Mate
    // takes precedence and supplies the new pinyin. Names are compared with case, so Bob to bob
    // counts as a change.
    const std::vector<Case> cases{
        {"unchanged name", "Bob", "", "Bob", "KEEP"},
        {"renamed without remark", "Bob", "", "Zed", PinyinUtil::toPinyin("Zed")},
        {"renamed with remark", "Bob", "Mate", "Zed", PinyinUtil::toPinyin("Mate")},
        {"case counts", "Bob", "", "bob", PinyinUtil::toPinyin("bob")},
    };
    int userId = 3000;
    for (const Case &c : cases) {
        // The id is raised before use, giving each case its own row, 3001 to 3004, untouched by
        // the others.
        FriendEntity known = tivora::test::friendOf(++userId, c.storedName, QStringLiteral("KEEP"));
        known.setUserRemark(c.remark);
        known.setCreateTime(created);
        // Set to 0 because a new row would get 3; finding 0 afterwards proves that the stored
        // value was kept.
        known.setRelationDelType(0);
        ASSERT_TRUE(storeFriend(known));
        users().slot_getUserInfoDone(replyOf(profileOf(userId, c.answeredName)));
        const FriendEntity row = storedFriend(userId);
        EXPECT_EQ(row.userName(), c.answeredName) << c.what;
        EXPECT_EQ(row.userPinyinCode(), c.expectedPinyin) << c.what;
        EXPECT_EQ(row.userRemark(), c.remark) << c.what;
        EXPECT_EQ(row.createTime(), created) << c.what;
        EXPECT_EQ(row.relationDelType(), 0) << c.what;
        // The photo comes from the answer even when the name is unchanged, so a known row is still
        // refreshed.
        EXPECT_EQ(row.userPhoto(), QStringLiteral("photo/%1.png").arg(userId)) << c.what;
    }
    // Answers without a usable user change nothing.
    QJsonObject nobody = profileOf(0, QStringLiteral("Nobody"));
    // This leaves a user with a name but no id, unlike the other replies, which hold no user at
    // all.
    nobody.remove(QStringLiteral("userId"));
    for (const QByteArray &reply : {QByteArray("{}"), QByteArray(R"({"data":null})"), QByteArray(R"({"data":{}})"),
                                    QByteArray("not json"), replyOf(nobody)})
        users().slot_getUserInfoDone(reply);
    // Still the four rows of the cases above: a row stored under a default id would make it five.
    EXPECT_EQ(countRows(TivoraContactDatabase::instance(), QStringLiteral("Friend")), int(cases.size()));
}

TEST_F(UserManagerTest, SyncFetchFillsANewRecordOrLeavesItUntouchedWhenTooLate)
{
    // The wait is shortened so that the answer delayed by 1500 ms below surely misses it, while
    // the first, immediate answer still has 300 ms to arrive.
    tivoraSDK::sdkTimings().httpWait = 300ms;
    serveProfile(profileOf(4004, QStringLiteral("Dan")));
    FriendEntity record;
    users().getUserInfoSync(4004, record);
    EXPECT_EQ(record.userId(), 4004);
    EXPECT_EQ(record.userName(), "Dan");
    EXPECT_EQ(record.relationDelType(), 3);
    EXPECT_EQ(record.city(), "Hangzhou");
    EXPECT_EQ(storedFriend(4004).userId(), -1) << "the sync fetch stores nothing";

    Json::Value data(Json::objectValue);
    data["user"] = tivora::test::toPeerJson(profileOf(4005, QStringLiteral("Late")));
    web.setAnswer(kGetUser, WebAnswer::envelope(0, {}, data).late(1500ms));
    FriendEntity untouched;
    users().getUserInfoSync(4005, untouched);
    // -1 and an empty name are the state of a new entity, so a timeout leaves the caller's record
    // as it was passed in. Callers can recognise a failed fetch by that id.
    EXPECT_EQ(untouched.userId(), -1);
    EXPECT_TRUE(untouched.userName().isEmpty());
    // The timings are shared by the whole process, so the longer wait is put back for later tests.
    // The checks above are EXPECTs, which let the test run on to this line even when one of them
    // fails.
    tivoraSDK::sdkTimings().httpWait = 30000ms;
}

TEST_F(UserManagerTest, UpdateNoticeChangesTheRowAndForTheOwnUserTheAccountAndModel)
{
    connect();
    tivoraSDK::UserModel *model = TivoraRuntimeCache::instance()->getCurrentUserModel();
    struct Case
    {
        int updateType;
        QString content;
    };
    // The types select the field: 0 name, 1 mobile, 6 sex, 7 signature, 11 photo. Type 42 matches
    // none of them and changes nothing checked here, but its notice is confirmed like the rest.
    const std::vector<Case> cases{{0, "Named"}, {1, "139"}, {6, "1"}, {7, "signed"}, {11, "me.png"}, {42, "x"}};
    long long id = 100;
    for (const Case &c : cases)
        users().receivedUpdateUser(updateOf(kOwn, c.updateType, c.content, ++id));
    const tivoraSDK::LoginRecordEntity row = ownRecord();
    EXPECT_EQ(row.userName(), "Named");
    EXPECT_EQ(row.userMobile(), "139");
    EXPECT_EQ(row.userSex(), 1);
    EXPECT_EQ(row.userSign(), "signed");
    EXPECT_EQ(row.userPhoto(), "me.png");
    const Account now = account();
    EXPECT_EQ(now.userName, "Named");
    EXPECT_TRUE(now.mobile.isEmpty()) << "the mobile changes only the row";
    EXPECT_EQ(now.userSex, 1);
    EXPECT_EQ(now.selfSignature, "signed");
    EXPECT_EQ(now.userPhoto, "me.png");
    EXPECT_EQ(model->getUserName(), "Named");
    EXPECT_EQ(model->getSex(), 1);
    EXPECT_EQ(model->getUserSign(), "signed");
    EXPECT_EQ(model->getUserPhoto(), "me.png");
    // Receipts arrive at the peer later than the local changes. Six of them, ids 101 to 106, are
    // awaited before their order is compared.
    ASSERT_TRUE(waitUntil([&] { return receiptIds().size() == cases.size(); }));
    EXPECT_EQ(receiptIds(), (std::vector<long long>{101, 102, 103, 104, 105, 106}));

    // An error code is logged and not confirmed; another user's notice keeps to that user's row.
    users().receivedUpdateUser(updateOf(kOwn, 0, "Denied", 201, 700));
    // Three notices, one receipt: 201 carries error code 700, 203 names user 0, and only 202 is
    // applied and confirmed.
    users().receivedUpdateUser(updateOf(5005, 0, "Someone", 202));
    users().receivedUpdateUser(updateOf(0, 0, "Nobody", 203));
    EXPECT_TRUE(log.waitForRecord("apid_1010"));
    EXPECT_EQ(tivoraSDK::LoginRecordDao().getLoginRecordById(5005).userName(), "Someone");
    EXPECT_TRUE(log.waitForRecord("msgId:203: no user id"));
    EXPECT_TRUE(tivoraSDK::LoginRecordDao().getLoginRecordById(0).userName().isEmpty());
    // User 5005 was renamed in the login records, but the account and the model describe only the
    // logged-in user and must not follow.
    EXPECT_EQ(account().userName, "Named");
    EXPECT_EQ(model->getUserName(), "Named");
    EXPECT_EQ(receiptsSettled(), (std::vector<long long>{101, 102, 103, 104, 105, 106, 202}));
}

TEST_F(UserManagerTest, ForcedExitSendsOneLogoutAndOnlyTheNoticeEndsTheLogin)
{
    connect();
    QSignalSpy logouts(AccountEvents::instance(), &AccountEvents::logout);
    // The state as the logout is announced (the closed connection sets its own state afterwards).
    std::atomic<int> stateAtLogout{-1};
    // The direct connection runs the lambda inside the emit, on the emitting thread, so it sees
    // the state at that very moment. A queued call could see a later one. The value is atomic
    // because that thread need not be the test's, and -1 means that no logout was announced.
    QObject::connect(
        AccountEvents::instance(), &AccountEvents::logout, &context,
        [&] { stateAtLogout = TivoraIMService::intance()->getConnectingState(); }, Qt::DirectConnection);
    // The offset makes this time differ from the current one, so the later check proves that the
    // received time came from the notice.
    const long long exitTime = tivora::test::packetTimeNow() + 777;
    users().receivedForceExit(frameOf(1082, 501, 0, kOwn, {}, 0, 0, {}, exitTime));
    ASSERT_TRUE(waitUntil([&] { return !framesOf(1074).empty(); }));
    // The wait above ends with the first request. These 200 ms give a second one the chance to
    // show up before the count is checked.
    settle(200);
    const auto requests = framesOf(1074);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header.id, 900000000000LL + web.lastMessageId());
    EXPECT_EQ(qint64(requests[0].header.time), 1700000000000LL + web.lastMessageId());
    EXPECT_EQ(requests[0].header.from, kOwn);
    // The body is compared byte for byte in the indented form, so a change to compact output would
    // fail here although the content is the same.
    const QByteArray expectedBody = QJsonDocument(QJsonObject{{"api", "Logout"},
                                                              {"version", "1.0.2"},
                                                              {"data", QJsonObject{{"status", 1}, {"unreadNum", 0}}}})
                                        .toJson(QJsonDocument::Indented);
    EXPECT_EQ(QByteArray::fromStdString(requests[0].body), expectedBody);
    EXPECT_EQ(receiptIds(), (std::vector<long long>{501}));
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), exitTime);
    // At this point the forced exit is confirmed and the request is out, yet no logout is
    // announced and the state is not LoggedOut. Both come only with the server's 1074 notice.
    EXPECT_EQ(logouts.count(), 0);
    EXPECT_NE(TivoraIMService::intance()->getConnectingState(), TivoraIMService::LoggedOut);

    // The server's notice completes the logout through the real dispatch.
    ASSERT_TRUE(peer.sendRaw(tivora::test::wireFrameOf(frameOf(1074, 502, 0, kOwn, {}))));
    // The notice was sent over the wire, so receiving, dispatch and closing are all covered. The
    // disconnect is awaited first, with a longer limit of its own.
    ASSERT_TRUE(peer.waitForDisconnect(1, 15s));
    EXPECT_TRUE(waitUntil([&] { return logouts.count() == 1; }));
    EXPECT_EQ(stateAtLogout, int(TivoraIMService::LoggedOut));
    // Leaves time for a reconnection attempt, which would otherwise go unnoticed because the count
    // is 0 right after closing.
    settle(500);
    EXPECT_EQ(peer.openConnectionCount(), 0u) << "no reconnection after the logout";
    // The receipt for 502 has to leave before the connection is closed, as no later connection
    // could carry it.
    EXPECT_EQ(receiptIds(), (std::vector<long long>{501, 502}));
}

TEST_F(UserManagerTest, LogoutWithoutAMessageIdSendsNothing)
{
    // Connected on purpose: the request then fails for want of an id and not for want of a
    // connection.
    connect();
    web.setAnswer("/msgid", WebAnswer::drop());
    // The failure is reported to the caller through the return value as well as in the log, so a
    // host can react without waiting for a signal.
    EXPECT_FALSE(users().requestLogout());
    EXPECT_TRUE(log.waitForRecord("the logout request was not sent"));
    settle(150);
    EXPECT_TRUE(framesOf(1074).empty());
}

} // namespace
