// The system-notification manager: notifications stored in the message database with their texts, receipts
// only for pushed ones, and the two notices that end the login.
#include "users_testsupport.h"

#include "appstate.h"
#include "tivoraimservice.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tivora::test::countRows;
using tivora::test::frameOf;
using tivora::test::kOwn;
using tivora::test::refuse;
using tivora::test::waitUntil;

namespace {

// Hands system notifications and login notices straight to the manager, then checks the signals,
// the SysNotify rows, the receipts and the received time. notice() builds the same body for each
// kind, so differences in the stored text come from the type alone. The flag given to
// receiveOnlineSysNotify decides whether a stored notification is confirmed. Login notices instead
// reach the host through signals of the IM service, and those with an id move the received time.
// Signals and rows are read as soon as a call returns, but receipts travel to the peer and have to
// be waited for.
class SysNotifyManagerTest : public tivora::test::UsersTest
{
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        connect();
    }

    static QJsonObject notice(long long id, int type, qint64 time = 1765000000123LL)
    {
        // Both reason names are filled in for every type, so a text without them shows that its
        // kind leaves them out. The time passes through a double, which holds whole numbers
        // exactly up to 2^53, far above 1765000000123.
        const QJsonObject body{{"userId", kOwn},
                               {"groupId", 0},
                               {"disableTime", 3600},
                               {"imSysNotifyType", type},
                               {"sysTimeTimestamp", double(time)},
                               {"parentType", 4},
                               {"parentTypeName", "Spam"},
                               {"reportType", 9},
                               {"reportTypeName", "Ads"}};
        return frameOf(1100, id, 0, kOwn, {{"body", body}});
    }
};

TEST_F(SysNotifyManagerTest, NotificationsAreStoredWithTheTextOfTheirKind)
{
    QSignalSpy added(&notices(), &Tivora::IM::TivoraSysNotifyManager::addNewSysnotifyModel);
    // Kinds 101, 103, 105, 202 and 203 end in the reason, parentTypeName and reportTypeName joined
    // by a comma; 102, 104 and 106 carry none. The last two kinds get an empty text but are still
    // announced, stored and confirmed like the others.
    const std::vector<std::pair<int, QString>> cases{
        {101, QStringLiteral("您的帐户被封停,原因：Spam,Ads")},
        {102, QStringLiteral("您的帐户已解封")},
        {103, QStringLiteral("您被禁止发消息,原因：Spam,Ads")},
        {104, QStringLiteral("您已解禁发消息")},
        {105, QStringLiteral("您被禁止发动态,原因：Spam,Ads")},
        {106, QStringLiteral("您已解禁发动态")},
        {202, QStringLiteral("您被纳入异常,原因：Spam,Ads")},
        {203, QStringLiteral("您被警告,原因：Spam,Ads")},
        {207, QString()},
        {999, QString()},
    };
    long long id = 0;
    // Ids run from 1 in the order of the cases, so signal i belongs to case i. The count is
    // checked without a wait, which requires the signal to be emitted before the call returns.
    for (const auto &[type, text] : cases)
        notices().receiveOnlineSysNotify(notice(++id, type), true);
    ASSERT_EQ(added.count(), int(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SysNotifyModel model = added.at(int(i)).at(0).value<SysNotifyModel>();
        EXPECT_EQ(model.getSysNotifyType(), cases[i].first);
        EXPECT_EQ(model.getSysNotifyContent(), cases[i].second) << cases[i].first;
    }
    const SysNotifyModel first = added.at(0).at(0).value<SysNotifyModel>();
    EXPECT_EQ(first.getId(), "1");
    EXPECT_EQ(first.getMsgId(), "1");
    EXPECT_EQ(first.getUserId(), kOwn);
    EXPECT_EQ(first.getDisableTime(), 3600);
    EXPECT_EQ(first.getSysNotifyTime().toMSecsSinceEpoch(), 1765000000123LL);
    EXPECT_FALSE(first.getIsReaded());
    // The body is kept as JSON text and has to be parsed again to reach a single field.
    EXPECT_EQ(QJsonDocument::fromJson(first.getSysNotifyBody().toUtf8()).object().value("reportTypeName").toString(),
              "Ads");

    const QList<SysNotifyModel> stored = notices().getAllSysNotifyModelList();
    ASSERT_EQ(stored.size(), int(cases.size()));
    // Index 2 is the 103 case only if the list comes back in the order of arrival.
    EXPECT_EQ(stored.at(2).getSysNotifyContent(), cases[2].second);
    ASSERT_TRUE(waitUntil([&] { return receiptIds().size() == cases.size(); }));
}

TEST_F(SysNotifyManagerTest, TwiceGivesOneRowAndTwoSignalsReplayedOnesAndRefusedOnesAreNotConfirmed)
{
    QSignalSpy added(&notices(), &Tivora::IM::TivoraSysNotifyManager::addNewSysnotifyModel);
    // Taken before the first notification, because the check below is that the value does not move
    // at all.
    const qint64 before = AppState::instance()->receivedMsgLastTime();
    // Id 11 comes twice as pushed and id 12 once as replayed: three signals, but only two rows, as
    // the second 11 does not add one.
    notices().receiveOnlineSysNotify(notice(11, 103), true);
    notices().receiveOnlineSysNotify(notice(11, 103), true);
    notices().receiveOnlineSysNotify(notice(12, 104), false);
    EXPECT_EQ(added.count(), 3);
    EXPECT_EQ(countRows(tivoraSDK::tivoraMsgDatabase::instance(), QStringLiteral("SysNotify")), 2);
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), before) << "notifications keep the received time";

    // From here on the database rejects inserts into SysNotify. Notification 13 is pushed, yet
    // without a stored row it is neither announced nor confirmed.
    ASSERT_TRUE(refuse(tivoraSDK::tivoraMsgDatabase::instance(), "INSERT", "SysNotify", "1"));
    notices().receiveOnlineSysNotify(notice(13, 101), true);
    EXPECT_EQ(added.count(), 3);
    // Both deliveries of 11 are confirmed, the repeated one too. The missing 12 and 13 show that a
    // receipt needs the pushed flag as well as a successful store.
    EXPECT_EQ(receiptsSettled(), (std::vector<long long>{11, 11}));
}

TEST_F(SysNotifyManagerTest, LoginNoticesAreConfirmedFirstAndPassedOn)
{
    TivoraIMService *service = TivoraIMService::intance();
    QSignalSpy exits(service, &TivoraIMService::responseExitNotify);
    QSignalSpy repeats(service, &TivoraIMService::responseDeviceRepeatLoginNotify);
    // The notices carry this time plus 1, 2 and 3, so each change of the received time can be
    // traced to one notice.
    const long long time = tivora::test::packetTimeNow();
    QJsonObject withoutData{{"apiId", 1083}, {"id", "21"}, {"time", double(time + 1)}};
    // The same notice in three shapes: no data, null data and an object. Each is a separate copy,
    // so changing one leaves the others as they are.
    QJsonObject nullData = withoutData;
    nullData.insert("id", "22");
    nullData.insert("time", double(time + 2));
    nullData.insert("data", QJsonValue::Null);
    QJsonObject withData = withoutData;
    withData.insert("id", "23");
    withData.insert("time", double(time + 3));
    withData.insert("data", QJsonObject{{"reason", "kicked"}});

    notices().receiveExitNotify(withoutData);
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), time + 1);
    notices().receiveExitNotify(nullData);
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), time + 2);
    notices().receiveExitNotify(withData);
    ASSERT_EQ(exits.count(), 3);
    // Missing and null data both reach the host as an empty object, so a receiver of the signal
    // need not tell them apart.
    EXPECT_EQ(exits.at(0).at(0).toJsonObject(), QJsonObject());
    EXPECT_EQ(exits.at(1).at(0).toJsonObject(), QJsonObject());
    EXPECT_EQ(exits.at(2).at(0).toJsonObject(), (QJsonObject{{"reason", "kicked"}}));

    // Without an id the receipt carries an empty id (framed as 0); the received time stays.
    notices().receiveDeviceRepeatLoginNotify(QJsonObject{{"apiId", 1085}, {"time", double(time + 9)}});
    EXPECT_EQ(repeats.count(), 1);
    EXPECT_EQ(AppState::instance()->receivedMsgLastTime(), time + 3);
    // The list is compared in order: one receipt for each exit notice, then the 0 of the
    // repeat-login notice.
    EXPECT_EQ(receiptsSettled(), (std::vector<long long>{21, 22, 23, 0}));
}

} // namespace
