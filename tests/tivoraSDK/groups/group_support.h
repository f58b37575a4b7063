#pragma once

// The ground of the group manager's suites: user 1001 signed in with both user databases, connected to the
// loopback IM server (receipts and requests land there), the web API of the suite pointing at the loopback web
// peer (group and member lookups, the member list, message ids), and the runtime cache on the test's thread.
// Handlers are called on the test's thread, which stands in for the IM service thread.

#include "message_testsupport.h"

#include "appstate.h"
#include "cache/dao/chatmsgdao.h"
#include "cache/dao/conversationdao.h"
#include "cache/dao/groupdao.h"
#include "cache/dao/groupmemberdao.h"
#include "cache/groupmembermodel.h"
#include "cache/groupmodel.h"
#include "client/tivoragroupmanager.h"
#include "dao_contact_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <json/reader.h>

#include <memory>
#include <sstream>

namespace tivora::test {

constexpr int kSelf = 1001;
constexpr qint64 kPacketTime = 1800000000000LL;

inline QString groupKey(int groupId)
{
    return QStringLiteral("2__%1__%2").arg(kSelf).arg(groupId);
}

inline Json::Value jsonOf(const std::string &text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream stream(text);
    EXPECT_TRUE(Json::parseFromStream(builder, stream, &value, &errors)) << text;
    return value;
}

inline QJsonObject qjson(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A received frame as the dispatch hands it on: header keys and the body {"api","code","error","data"}.
inline QJsonObject frame(int apiId, const QString &id, int from, const QJsonObject &payload, const QString &api = {},
                         int code = 0, int reply = 0, qint64 time = kPacketTime, const QString &error = {})
{
    return {{QStringLiteral("apiId"), apiId},
            {QStringLiteral("id"), id},
            {QStringLiteral("from"), from},
            {QStringLiteral("to"), 0},
            {QStringLiteral("time"), double(time)},
            {QStringLiteral("reply"), reply},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("api"), api},
                                                 {QStringLiteral("version"), QStringLiteral("1.0.2")},
                                                 {QStringLiteral("code"), code},
                                                 {QStringLiteral("error"), error},
                                                 {QStringLiteral("data"), payload}}}};
}

class GroupTest : public SdkImTest
{
protected:
    void SetUp() override
    {
        SdkImTest::SetUp();
        // The web API of the suite on the web peer: "http://127.0.0.1:<port>/v3".
        const QByteArray ini = "[Server]\napiHost=127.0.0.1:" + QByteArray::number(web.port()) +
                               "\nprotocolVersion=1.0.2\nappSecret=sdk-test-secret\nimServerHost=127.0.0.1\n"
                               "imServerPort=" +
                               QByteArray::number(peer.port()) +
                               "\nmsgIdUrl=" + QByteArray::fromStdString(web.baseUrl()) +
                               "/msgid\nmsgIdMultiUrl=" + QByteArray::fromStdString(web.baseUrl()) + "/msgid/multi\n";
        useServerConfig(cacheFolder() + QStringLiteral("/deploy"), ini);
        Account account = TivoraInfrastructure::instance()->getCurrentAccount();
        account.userName = QStringLiteral("Me");
        account.userPhoto = QStringLiteral("me.png");
        TivoraInfrastructure::instance()->setCurrentAccount(account);
        cache = TivoraRuntimeCache::instance();
        clearCapturedQtMessages();
        connect();
    }

    static TivoraContactDatabase *contacts() { return TivoraContactDatabase::instance(); }
    static tivoraSDK::tivoraMsgDatabase *messageStore() { return tivoraSDK::tivoraMsgDatabase::instance(); }

    static Tivora::IM::TivoraGroupManager &groups() { return Tivora::IM::Client::instance()->groupManager(); }

    // A stored group, and with cached its model as well.
    void seedGroup(int groupId, const QString &name, bool cached = true, int userPower = 0, bool isDismiss = false)
    {
        GroupEntity group = groupOf(groupId, name, userPower);
        group.setGroupPhoto(name + QStringLiteral(".png"));
        group.setIsDismiss(isDismiss);
        ASSERT_TRUE(GroupDao().saveGroup(group));
        if (cached)
            cache->slot_setGroupModel(group);
        QCoreApplication::sendPostedEvents();
    }

    // A stored member, and with cached its model as well.
    void seedMember(int groupId, int userId, const QString &name, const QString &memo = {}, bool cached = true,
                    int userPower = 0)
    {
        GroupMemberEntity member = memberOf(groupId, userId, userPower, memo);
        member.setUserName(name);
        ASSERT_TRUE(GroupMemberDao().saveGroupMember(member));
        if (cached)
            cache->slot_setGroupMemberModel(member, true);
        QCoreApplication::sendPostedEvents();
    }

    void seedContact(int userId, const QString &name, const QString &remark = {})
    {
        FriendEntity contact = friendOf(userId, name);
        contact.setUserRemark(remark);
        contact.setUserPhoto(name + QStringLiteral(".jpg"));
        cache->slot_updateContactModel(contact);
        QCoreApplication::sendPostedEvents();
    }

    std::vector<long long> receipts() const
    {
        std::vector<long long> ids;
        for (const auto &f : framesOf(1045))
            ids.push_back(f.header.id);
        return ids;
    }
    // Waits for the receipt of id, or (expected false) lets the IM thread write what it had and checks none came.
    bool receiptFor(long long id, bool expected = true)
    {
        const auto has = [&] {
            const auto all = receipts();
            return std::find(all.begin(), all.end(), id) != all.end();
        };
        if (expected)
            return waitUntil(has);
        settle(150);
        return has();
    }

    static ChatMsgEntity event(const QString &packetId) { return ChatMsgDao().getChatMsg(packetId); }
    static GroupEntity groupRow(int groupId)
    {
        GroupDao dao;
        return dao.getGroupEntityById(groupId);
    }
    static GroupMemberEntity memberRow(int groupId, int userId)
    {
        return GroupMemberDao().getGroupMemberEntity(groupId, userId);
    }
    // A packet time after every one used before in this process (the last-received time only rises).
    static qint64 nextTime()
    {
        static qint64 time = kPacketTime;
        return time += 1000;
    }
    static qint64 lastReceived() { return AppState::instance()->receivedMsgLastTime(); }

    // Delivers what the handler queued for the cache.
    static void toCache() { QCoreApplication::sendPostedEvents(); }

    bool logged(const QString &text) const
    {
        for (const QString &message : capturedQtMessages())
            if (message.contains(text))
                return true;
        return false;
    }

    TivoraRuntimeCache *cache = nullptr;
};

} // namespace tivora::test
