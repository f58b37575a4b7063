/*
 * Builds the JSON replies the loopback web API serves and provides the fixture that runs the task
 * and records what it does. A test first sets its answers, because the task asks for them while it
 * runs, then calls runTask and reads the records through the accessors. The records are not
 * cleared between runs, so a test with several runs compares by offset or by the number of runs.
 * Recording happens on the thread that emits: one mutex guards the two lists, and the counters and
 * flags are atomic.
 */
#pragma once

// The ground of the data initialisation suites: user 1001 signed in with a full account (mobile, token) and no
// database yet, the runtime cache on the test's thread, the loopback IM server (logged in; it records the
// offline request), the loopback web API serving the contact synchronisation, and short web time-outs.
// A run goes through the job dispatcher as a host starts it; what the task emits is recorded in order.

#include "dao_contact_support.h"
#include "message_testsupport.h"

#include "cache/dao/contactsyncrecorddao.h"
#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/tivorafilemanager.h"
#include "client/tivoramessagemanager.h"
#include "jobDispatchService/jobdispatchservice.h"
#include "objectstoragepeer.h"
#include "task/appdatainittask.h"
#include "task/filedownloadqueue.h"
#include "webapipeer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <gtest/gtest.h>

namespace tivora::test {

// The paths are used both to set an answer and to find the recorded requests, and the search
// compares them exactly. A new API version therefore has to be entered here.
constexpr const char *kSyncPath = "/v3/v2.0/Contacts/GetImDataListIncr";
constexpr const char *kMemberPath = "/v3/v1.4/Contacts/GetMyGroupMemberListIncr";
constexpr const char *kGetGroupPath = "/v3/v1.2/Group/GetGroup";
constexpr const char *kGetUserPath = "/v3/v1.2/User/GetUser";

// The secrets of the account and the replies, which no log line may show.
constexpr const char *kOwnMobile = "13900001001";
// The progress suite searches the stored rows for the beginning of this text, so a new value must
// keep that beginning or change the search with it.
constexpr const char *kToken = "tok-7f3a9c-secret";

inline std::string compactText(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// A reply of the synchronisation with every key present: the five times and the five arrays.
inline QJsonObject syncData(const QString &time = QStringLiteral("2025-01-01 10:00:00"))
{
    // The five times share one base and differ in the last letter: "T1" gives "T1 g", "T1 c", "T1
    // s", "T1 b" and "T1 m". A time stored under the wrong list can thus be told apart.
    return {{QStringLiteral("myGroupGetTime"), time + QStringLiteral(" g")},
            {QStringLiteral("contactGetTime"), time + QStringLiteral(" c")},
            {QStringLiteral("strangerGetTime"), time + QStringLiteral(" s")},
            {QStringLiteral("myBlackGetTime"), time + QStringLiteral(" b")},
            {QStringLiteral("msgItemSetGetTime"), time + QStringLiteral(" m")},
            {QStringLiteral("myGroupItem"), QJsonArray()},
            {QStringLiteral("contactsItem"), QJsonArray()},
            {QStringLiteral("strangersItem"), QJsonArray()},
            {QStringLiteral("myBlackItem"), QJsonArray()},
            {QStringLiteral("msgSetItem"), QJsonArray()}};
}

// The HTTP status is 200 whatever the reply says; a refusal by the server travels in the code and
// error fields of the body.
inline tivora::peers::WebAnswer replyOf(const QJsonObject &reply)
{
    return tivora::peers::WebAnswer::raw(200, compactText(reply));
}

inline tivora::peers::WebAnswer okReply(const QJsonObject &data)
{
    return replyOf({{QStringLiteral("code"), 0}, {QStringLiteral("error"), QString()}, {QStringLiteral("data"), data}});
}

// Items of the replies, with the mobile numbers and security keys no log may show.
inline QJsonObject contactItem(int id, const QString &name, const QString &remark, const QString &photo)
{
    // An empty QJsonValue is written as null, so createTime is present in the reply but has no
    // value. The mobile number is the same for every contact, so one search of the log covers them
    // all.
    return {{QStringLiteral("partnerUserId"), id},
            {QStringLiteral("userName"), name},
            {QStringLiteral("partnerRemark"), remark},
            {QStringLiteral("photo"), photo},
            {QStringLiteral("linkType"), 0},
            {QStringLiteral("linkDelType"), 0},
            {QStringLiteral("createTime"), QJsonValue()},
            {QStringLiteral("mobile"), QStringLiteral("13711112222")},
            {QStringLiteral("birthday"), QStringLiteral("1990-01-02T00:00:00.000")}};
}

inline QJsonObject groupItem(int id, const QString &photo)
{
    // The id is part of the name and of the security key. The key begins alike for each group, so
    // a log search for that beginning finds any of them.
    return {{QStringLiteral("groupId"), id},
            {QStringLiteral("groupName"), QStringLiteral("group %1").arg(id)},
            {QStringLiteral("groupPhoto"), photo},
            {QStringLiteral("groupSecurityKey"), QStringLiteral("sk-SECRET-%1").arg(id)},
            {QStringLiteral("groupCreateTime"), QJsonValue()},
            {QStringLiteral("isDismiss"), false},
            {QStringLiteral("delFlag"), 0}};
}

inline QJsonObject blackItem(int userId, int linkType)
{
    return {{QStringLiteral("userId"), userId},
            {QStringLiteral("userName"), QStringLiteral("blocked %1").arg(userId)},
            {QStringLiteral("photo"), QStringLiteral("https://cdn.example/%1.png").arg(userId)},
            {QStringLiteral("linkType"), linkType}};
}

// groupId is a QJsonValue so that a test can choose between a number, a null and no key at all.
inline QJsonObject memberItem(int userId, const QJsonValue &groupId)
{
    QJsonObject item{{QStringLiteral("userId"), userId},
                     {QStringLiteral("userName"), QStringLiteral("member %1").arg(userId)},
                     {QStringLiteral("photo"), QStringLiteral("http://cdn.example/m%1.png").arg(userId)},
                     {QStringLiteral("mobile"), QStringLiteral("13622223333")},
                     {QStringLiteral("createTime"), QJsonValue()},
                     {QStringLiteral("birthday"), QJsonValue()}};
    // Only an undefined value leaves the key out. A default-constructed QJsonValue is null, not
    // undefined, and is written as "groupId": null.
    if (!groupId.isUndefined())
        item.insert(QStringLiteral("groupId"), groupId);
    return item;
}

// data may be an object or null, so this also builds replies without data. The result is still
// plain JSON and needs replyOf to become a web answer.
inline QJsonObject memberReply(int code, const QJsonValue &data)
{
    return {{QStringLiteral("code"), code}, {QStringLiteral("error"), QString()}, {QStringLiteral("data"), data}};
}

// The time is derived from the group, so group 5 gets "member time 5" and the times of two groups
// cannot be confused.
inline QJsonObject memberData(int groupId, const QJsonArray &items)
{
    return {{QStringLiteral("groupId"), groupId},
            {QStringLiteral("myGroupMemberGetTime"), QStringLiteral("member time %1").arg(groupId)},
            {QStringLiteral("items"), items}};
}

// GoogleTest makes a new object for each test, so the records start empty, while the SDK's
// managers and runtime cache are singletons that live on. SetUp and TearDown therefore have to
// attach to them and let go of them again.
class DataInitTest : public SdkImTest
{
protected:
    using Progress = std::pair<int, QString>;

    void SetUp() override
    {
        using namespace std::chrono_literals;
        // The base's own set-up would prepare the user's databases; these suites start without them.
        ImServiceTestBase::SetUp();
        // Shorter than the 2500 ms by which the errors suite delays a reply, so that reply arrives
        // after the time-out. Both values have to keep this order.
        tivoraSDK::sdkTimings().httpWait = 1500ms;
        // Head photos come from the loopback object storage.
        ASSERT_TRUE(storage.start());
        // The same key and secret go into the settings text below, and the two places must agree.
        storage.setCredentials("sdk-key", "sdk-storage-secret");
        // The storage has been started by now, because its base URL is part of the settings
        // written here.
        useSdkServers(cacheFolder(), QStringLiteral("127.0.0.1"), peer.port(), QString::fromStdString(web.baseUrl()),
                      "ossEndpoint=" + QByteArray::fromStdString(storage.baseUrl()) +
                          "\nossKeyId=sdk-key\nossKeySecret=sdk-storage-secret\nossBucket=media\n");
        // The web API base of the deployment points at the loopback web API.
        editServerConfig([this](QByteArray &ini) {
            // The port is added to the host. The search text must match the line of the settings
            // exactly, including its line end; otherwise replace changes nothing and reports no
            // error.
            ini.replace("apiHost=127.0.0.1\n", "apiHost=127.0.0.1:" + QByteArray::number(web.port()) + "\n");
        });

        Account account;
        account.userId = QStringLiteral("1001");
        account.userIdMd5 = userIdMd5(account.userId);
        account.userName = QStringLiteral("Lin");
        account.userPhoto = QStringLiteral("head/1001.png");
        account.mobile = QString::fromLatin1(kOwnMobile);
        account.userSex = 2;
        account.selfSignature = QStringLiteral("morning person");
        account.location = QStringLiteral("Hangzhou");
        account.token = QString::fromLatin1(kToken);
        account.accountTime = QDateTime(QDate(2025, 2, 3), QTime(8, 30, 0));
        TivoraInfrastructure::instance()->setCurrentAccount(account);

        Tivora::IM::Client::instance()->fileManager().initialize();
        FileDownloadQueue::intance()->startDownload();
        // Called before recordTask, so whatever the cache emits on a log-out does not land in the
        // records of the test.
        TivoraRuntimeCache::instance()->slot_logout();
        QCoreApplication::sendPostedEvents();
        TivoraLog::instance()->logStart();
        // The default is a successful reply with empty lists; a test that needs another one sets
        // it again for the same path.
        web.setAnswer(kSyncPath, okReply(syncData()));
        recordTask();
        // This is the inherited connect of the fixture, not QObject::connect, which this class
        // calls by its full name.
        connect();
    }

    void TearDown() override
    {
        // The connected lambdas hold this, and the singletons that emit outlive it. Without the
        // disconnect, a late signal could write into a fixture that is already being torn down.
        for (const QMetaObject::Connection &c : m_connections)
            QObject::disconnect(c);
        SdkImTest::TearDown();
    }

    // Runs one task through the job dispatcher and waits until its thread has ended; then lets the runtime
    // cache apply what was queued to it.
    void runTask()
    {
        // Cleared before the task exists, so the end of an earlier run in the same test cannot
        // satisfy the wait below.
        m_ended = false;
        auto *task = new AppDataInitTask;
        // Connected before the task is handed over, so a quick end is not missed. Both signals set
        // the same flag: a task that stops early ends the wait just like one that completes.
        QObject::connect(task, &jobDispatchService::TaskBase::signal_TaskFinished, &context,
                         [this] { m_ended = true; });
        QObject::connect(task, &jobDispatchService::TaskBase::signal_TaskStopped, &context, [this] { m_ended = true; });
        // A failed ASSERT leaves only this function. The calling test carries on, and its own
        // checks then run against whatever was recorded so far.
        ASSERT_EQ(jobDispatchService::JobDispatchService::instance()->runTask(task, 0),
                  jobDispatchService::JobDispatchService::Accepted);
        ASSERT_TRUE(waitUntil([this] { return m_ended.load(); }, 20000));
        QCoreApplication::sendPostedEvents();
    }

    // Returns a copy taken under the lock, so the caller can walk through it while the task's
    // thread may still be adding entries.
    std::vector<Progress> progress() const
    {
        QMutexLocker locker(&m_mutex);
        return m_progress;
    }
    // Works on the copy from progress(), so the lock is not held during the loop.
    std::vector<int> progressValues() const
    {
        std::vector<int> values;
        for (const Progress &p : progress())
            values.push_back(p.first);
        return values;
    }
    int overCount() const { return m_over; }
    // What the task told the runtime cache, in order: "friends:<ids>", "groups:<ids>", "views:<count>",
    // "group:<id>:<delFlag>", "messages:<conversation>:<local ids, newest first>".
    QStringList cacheEvents() const
    {
        QMutexLocker locker(&m_mutex);
        return m_cacheEvents;
    }

    // Keeps the order in which the web API lists its requests and answers an empty list when the
    // path was never asked for.
    std::vector<tivora::peers::HttpRequestRecord> requestsTo(const char *path) const
    {
        std::vector<tivora::peers::HttpRequestRecord> found;
        for (const auto &r : web.requests())
            if (r.path == path)
                found.push_back(r);
        return found;
    }
    // A body that is not JSON, or has no data object, gives an empty object and not an error. A
    // test then reads 0 or an empty text from it.
    static QJsonObject dataOf(const tivora::peers::HttpRequestRecord &request)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(request.body))
            .object()
            .value(QStringLiteral("data"))
            .toObject();
    }

    // The offline requests (1101) the IM server received, after a short wait for one on its way.
    std::vector<tivora::peers::ImFrame> offlineRequests()
    {
        // The wait is always spent in full, so a surplus request has time to arrive as well. A
        // count of one therefore also says that no second one came within 150 ms.
        settle(150);
        return framesOf(1101);
    }

    // The object keys fetched from the storage, in order.
    std::vector<std::string> fetchedKeys() const
    {
        // Only GET requests count, so uploads to the storage do not appear among the keys.
        std::vector<std::string> keys;
        for (const auto &request : storage.requests())
            if (request.method == "GET")
                keys.push_back(request.path);
        return keys;
    }

    // The contact and message databases are kept per user id; the path of the application database
    // names no user.
    static QString contactDbPath() { return userDatabasePath("1001", "Contact", "tvcontact.db"); }
    static QString msgDbPath() { return userDatabasePath("1001", "Msg", "tvmsg.db"); }
    static QString appDbPath() { return TivoraInfrastructure::getDatabasePath() + "/tv.db"; }

private:
    // An empty list gives an empty text, so the event then ends right after its colon, as in
    // "friends:".
    static QString idsOf(const QList<int> &ids)
    {
        QStringList texts;
        for (int id : ids)
            texts << QString::number(id);
        return texts.join(',');
    }

    // Takes the mutex itself, so it must not be called with the mutex already held: a plain QMutex
    // is not recursive and would lock up.
    void note(const QString &event)
    {
        QMutexLocker locker(&m_mutex);
        m_cacheEvents << event;
    }

    void recordTask()
    {
        auto &messages = Tivora::IM::Client::instance()->messageManager();
        TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
        // Direct connections: recorded on the task's thread in the order of emission.
        m_connections << QObject::connect(
            &messages, &Tivora::IM::TivoraMessageManager::dataInitProgressBarValue, &context,
            [this](int value, const QString &text) {
                // The slot runs on the emitting thread while a test may be reading the list, hence
                // the lock.
                QMutexLocker locker(&m_mutex);
                m_progress.emplace_back(value, text);
            },
            Qt::DirectConnection);
        // A bare atomic counter is enough here, since only the number of completed runs is of
        // interest.
        m_connections << QObject::connect(
            &messages, &Tivora::IM::TivoraMessageManager::msgDataInitOver, &context, [this] { ++m_over; },
            Qt::DirectConnection);
        m_connections << QObject::connect(
            cache, &TivoraRuntimeCache::signal_setFriendEntityHash, &context,
            [this](const QList<FriendEntity> &list) {
                QList<int> ids;
                for (const FriendEntity &f : list)
                    ids << f.userId();
                note("friends:" + idsOf(ids));
            },
            Qt::DirectConnection);
        m_connections << QObject::connect(
            cache, &TivoraRuntimeCache::signal_setGroupEntityHash, &context,
            [this](const QList<GroupEntity> &list) {
                QList<int> ids;
                for (const GroupEntity &g : list)
                    ids << g.groupId();
                // Sorted so that the event text does not depend on the order in which the groups
                // were delivered; the friends above keep theirs.
                std::sort(ids.begin(), ids.end());
                note("groups:" + idsOf(ids));
            },
            Qt::DirectConnection);
        m_connections << QObject::connect(
            cache, &TivoraRuntimeCache::signal_initConversationViewHash, &context,
            [this](const QList<ConversationView> &list) { note(QStringLiteral("views:%1").arg(list.size())); },
            Qt::DirectConnection);
        // Group 7 with delFlag 1 is noted as "group:7:1".
        m_connections << QObject::connect(
            cache, &TivoraRuntimeCache::signal_updateGroupModel, &context,
            [this](const GroupEntity &g) { note(QStringLiteral("group:%1:%2").arg(g.groupId()).arg(g.delFlag())); },
            Qt::DirectConnection);
        // The message ids are deliberately left in the order of delivery, so the event shows how
        // the list was sorted.
        m_connections << QObject::connect(
            cache, &TivoraRuntimeCache::signal_initMessageModelList, &context,
            [this](const ConversationEntity &c, const QList<ChatMsgEntity> &list) {
                QStringList ids;
                for (const ChatMsgEntity &m : list)
                    ids << m.id();
                note("messages:" + c.id() + ":" + ids.join(','));
            },
            Qt::DirectConnection);
    }

public:
    tivora::peers::ObjectStoragePeer storage;

private:
    // Guards the two lists below. It is mutable because the const accessors have to lock it too.
    mutable QMutex m_mutex;
    std::vector<Progress> m_progress;
    QStringList m_cacheEvents;
    // Raised on the emitting thread and read by the test without the mutex, so it has to be
    // atomic.
    std::atomic<int> m_over{0};
    std::atomic<bool> m_ended{false};
    // Keeps the handle of each recorder connection, since a lambda can only be disconnected
    // through its handle.
    QList<QMetaObject::Connection> m_connections;
};

} // namespace tivora::test
