#pragma once

// The ground of the user, contact and system-notification suites: user 1001 signed in with the application,
// contact and message databases, the runtime cache on the test's thread, the loopback IM server (which records
// the receipts and requests) and the loopback web API, which serves the message ids and the profiles of
// GetUser. Handlers are called on the test's thread unless a test pushes its frames through the IM server.

#include "message_testsupport.h"

#include "cache/dao/frienddao.h"
#include "cache/dao/friendentity.h"
#include "client/client.h"
#include "client/tivoracontactmanager.h"
#include "client/tivorasysnotifymanager.h"
#include "client/tivorausermanager.h"
#include "webapipeer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <json/value.h>

#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace tivora::test {

constexpr int kOwn = 1001;
constexpr long long kPacketTime = 1800000000000LL;

// The time of the packets a case makes. The received time only ever moves forward, in the whole process, so
// every case takes a later time than the one before (see nextPacketTime).
inline long long &packetTimeNow()
{
    static long long time = kPacketTime;
    return time;
}

inline long long nextPacketTime()
{
    return packetTimeNow() += 1000;
}

// A decoded frame as the receive queue hands it to a handler: header values and the body under "data".
inline QJsonObject frameOf(int apiId, long long id, int from, int to, const QJsonObject &payload, int code = 0,
                           int reply = 0, const QString &error = QString(), long long time = packetTimeNow())
{
    const QJsonObject body{{QStringLiteral("api"), QStringLiteral("Test")},
                           {QStringLiteral("version"), QStringLiteral("1.0.2")},
                           {QStringLiteral("code"), code},
                           {QStringLiteral("error"), error},
                           {QStringLiteral("data"), payload}};
    return {{QStringLiteral("apiId"), apiId}, {QStringLiteral("id"), QString::number(id)},
            {QStringLiteral("appId"), 0},     {QStringLiteral("from"), from},
            {QStringLiteral("to"), to},       {QStringLiteral("time"), double(time)},
            {QStringLiteral("reply"), reply}, {QStringLiteral("chatMode"), 1},
            {QStringLiteral("chatType"), 0},  {QStringLiteral("data"), body}};
}

// The same frame as the IM server sends it.
inline std::string wireFrameOf(const QJsonObject &frame)
{
    tivora::peers::ImHeader header;
    header.apiId = frame.value(QStringLiteral("apiId")).toInt();
    header.id = frame.value(QStringLiteral("id")).toString().toLongLong();
    header.from = frame.value(QStringLiteral("from")).toInt();
    header.to = frame.value(QStringLiteral("to")).toInt();
    header.time = frame.value(QStringLiteral("time")).toDouble();
    header.reply = std::uint8_t(frame.value(QStringLiteral("reply")).toInt());
    header.chatMode = std::uint8_t(frame.value(QStringLiteral("chatMode")).toInt());
    header.chatType = std::uint8_t(frame.value(QStringLiteral("chatType")).toInt());
    return tivora::peers::encodeImFrame(
        header,
        QJsonDocument(frame.value(QStringLiteral("data")).toObject()).toJson(QJsonDocument::Compact).toStdString());
}

// The same value in the web peer's JSON.
inline Json::Value toPeerJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return Json::Value(value.toBool());
    case QJsonValue::Double:
        return Json::Value(Json::Int64(value.toDouble()));
    case QJsonValue::String:
        return Json::Value(value.toString().toStdString());
    case QJsonValue::Array: {
        Json::Value array(Json::arrayValue);
        for (const QJsonValue &item : value.toArray())
            array.append(toPeerJson(item));
        return array;
    }
    case QJsonValue::Object: {
        Json::Value object(Json::objectValue);
        const QJsonObject source = value.toObject();
        for (auto it = source.begin(); it != source.end(); ++it)
            object[it.key().toStdString()] = toPeerJson(it.value());
        return object;
    }
    default:
        return Json::Value();
    }
}

// A GetUser profile as the web API gives it.
inline QJsonObject profileOf(int userId, const QString &name, const QString &areaA = QStringLiteral("Zhejiang"),
                             const QString &areaB = QStringLiteral("Hangzhou"))
{
    return {{QStringLiteral("userId"), userId},
            {QStringLiteral("userName"), name},
            {QStringLiteral("photo"), QStringLiteral("photo/%1.png").arg(userId)},
            {QStringLiteral("mobile"), QStringLiteral("1380000%1").arg(userId)},
            {QStringLiteral("sex"), 2},
            {QStringLiteral("userSign"), QStringLiteral("sign of %1").arg(userId)},
            {QStringLiteral("areaAName"), areaA},
            {QStringLiteral("areaBName"), areaB},
            {QStringLiteral("createTime"), QStringLiteral("2024-03-05T10:00:01.250")},
            {QStringLiteral("birthday"), QStringLiteral("1990-01-02T00:00:00.000")},
            {QStringLiteral("favorite"), QStringLiteral("tea")}};
}

class UsersTest : public SdkImTest
{
protected:
    static constexpr const char *kGetUser = "/v3/v1.2/User/GetUser";

    void SetUp() override
    {
        SdkImTest::SetUp();
        nextPacketTime();
        // The web API base of the deployment points at the loopback web API.
        editServerConfig([this](QByteArray &ini) {
            ini.replace("apiHost=127.0.0.1\n", "apiHost=127.0.0.1:" + QByteArray::number(web.port()) + "\n");
        });
        ASSERT_TRUE(prepareAppDatabase());
        web.setResponder(kGetUser, [this](const tivora::peers::HttpRequestRecord &request) {
            const QJsonObject asked = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
            const int userId = asked.value(QStringLiteral("data")).toObject().value(QStringLiteral("userId")).toInt();
            QMutexLocker locker(&m_profilesMutex);
            const auto found = m_profiles.find(userId);
            Json::Value data(Json::objectValue);
            if (found != m_profiles.end())
                data["user"] = toPeerJson(found->second);
            return tivora::peers::WebAnswer::envelope(0, {}, data);
        });
    }

    void TearDown() override
    {
        // Whatever a case did, no friend is ever stored under the id of a record that was not found.
        EXPECT_EQ(countRows(TivoraContactDatabase::instance(), QStringLiteral("Friend"), QStringLiteral("UserId = -1")),
                  0);
        refuseNothing(TivoraContactDatabase::instance());
        refuseNothing(tivoraSDK::tivoraMsgDatabase::instance());
        SdkImTest::TearDown();
    }

    // GetUser answers this profile for its user from now on.
    void serveProfile(const QJsonObject &profile)
    {
        QMutexLocker locker(&m_profilesMutex);
        m_profiles[profile.value(QStringLiteral("userId")).toInt()] = profile;
    }

    std::vector<long long> receiptIds() const
    {
        std::vector<long long> ids;
        for (const auto &f : framesOf(1045))
            ids.push_back(f.header.id);
        return ids;
    }

    // Waits a little for frames that might still be on their way, then reads the receipts.
    std::vector<long long> receiptsSettled()
    {
        settle(150);
        return receiptIds();
    }

    static FriendEntity storedFriend(int userId) { return FriendDao().getFriendEntityById(userId); }
    static bool storeFriend(const FriendEntity &record) { return FriendDao().saveFriend(record); }

    static Tivora::IM::TivoraContactManager &contacts() { return Tivora::IM::Client::instance()->contactManager(); }
    static Tivora::IM::TivoraUserManager &users() { return Tivora::IM::Client::instance()->userManager(); }
    static Tivora::IM::TivoraSysNotifyManager &notices() { return Tivora::IM::Client::instance()->sysNotifyManager(); }

private:
    QMutex m_profilesMutex;
    std::map<int, QJsonObject> m_profiles;
};

} // namespace tivora::test
