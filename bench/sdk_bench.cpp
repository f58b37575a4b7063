// The IM service library's receive path, against the loopback IM server, with user 1001's databases in the
// benchmark folder (on disk, or on the RAM disk when TIVORA_BENCH_ON_RAMDISK is set):
// - "SDK ingest": a burst of one-to-one texts pushed at once, through the IM thread, the receive queue and the
//   message manager's online save, counted when their receipts (each sent after its row is stored) have reached
//   the server;
// - "SDK offline page": one page of 1200 texts replayed through the offline save, until the closing offline
//   request arrives;
// each against the same rows written into the same message database by a bare INSERT OR REPLACE, one row per
// transaction, in the same run.

#include "benchfigures.h"
#include "benchfolders.h"
#include "qtbench.h"

#include "wire_testsupport.h"

#include "appstate.h"
#include "cache/cachedatabase.h"
#include "cache/dao/chatmsgdao.h"
#include "cache/dao/daoutil.h"
#include "cache/dao/rowcodec.h"
#include "cache/tivoracontactdatabase.h"
#include "cache/tivoramsgdatabase.h"
#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/tivoramessagemanager.h"
#include "impeer.h"
#include "log/tivoralog.h"
#include "task/messagereceivedqueue.h"
#include "tivoraimservice.h"
#include "tivorainfrastructure.h"
#include "tvdatabase.h"
#include "webapipeer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

namespace tivora::bench {

namespace {

using Clock = std::chrono::steady_clock;
using tivora::peers::ImHeader;

constexpr int kBurstMessages = 2000;
constexpr int kPageRecords = 1200;
constexpr int kOwnId = 1001;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string textFrame(long long id, int from, long long time)
{
    ImHeader header;
    header.apiId = 1003;
    header.id = id;
    header.from = from;
    header.to = kOwnId;
    header.time = double(time);
    header.chatMode = 1;
    return tivora::peers::encodeImFrame(
        header, R"({"api":"Message","version":"1.0.2","data":{"subType":"txt","body":{"text":"bench message )" +
                    std::to_string(id) + R"("}}})");
}

// The signed-in user, both databases, the loopback servers and a connected IM service: made once per process.
class SdkWorld
{
public:
    static SdkWorld &instance()
    {
        static SdkWorld world;
        return world;
    }

    bool ok() const { return m_error.empty(); }
    const std::string &error() const { return m_error; }
    std::string medium() const { return m_ram ? "RAM disk" : "disk"; }
    tivora::peers::ImPeer &peer() { return m_peer; }

    // A fresh sender (and so a fresh conversation) for each round, known as a friend.
    int nextSender() { return ++m_sender; }
    // Times only grow: the library never moves its received time back within a run.
    long long nextTime() { return m_time += 1; }
    long long nextId() { return ++m_id; }

    void stop()
    {
        TivoraIMService::intance()->stop();
        m_peer.stop();
        m_web.stop();
    }

private:
    SdkWorld()
    {
        m_ram = std::getenv("TIVORA_BENCH_ON_RAMDISK") != nullptr;
        const std::string root = m_ram ? ramFolder("sdk") : workFolder("sdk");
        if (root.empty()) {
            m_error = "no RAM disk";
            return;
        }
        const std::filesystem::path home = std::filesystem::path(root) / ("run-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home / "cache");
        m_home = home.string();
        qputenv("HOME", m_home.c_str());
        qputenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str());
        qunsetenv("XDG_DOCUMENTS_DIR");

        if (!m_peer.start() || !m_web.start()) {
            m_error = "the loopback servers did not start";
            return;
        }
        m_web.serveMessageIds("/msgid", "/msgid/multi");
        const QString cacheFolder = QString::fromStdString((home / "cache").string());
        tivora::test::useSdkServers(cacheFolder, QStringLiteral("127.0.0.1"), m_peer.port(),
                                    QString::fromStdString(m_web.baseUrl()));
        TivoraInfrastructure::setCacheDataPath(cacheFolder);

        Account account;
        account.userId = QString::number(kOwnId);
        account.userName = QStringLiteral("bench");
        account.userIdMd5 =
            QString::fromLatin1(QCryptographicHash::hash(account.userId.toUtf8(), QCryptographicHash::Md5).toHex());
        TivoraInfrastructure::instance()->setCurrentAccount(account);
        TivoraLog::instance()->logStart();
        TivoraContactDatabase *contacts = TivoraContactDatabase::instance();
        contacts->init();
        tivoraSDK::tivoraMsgDatabase *messages = tivoraSDK::tivoraMsgDatabase::instance();
        messages->init();
        if ((!contacts->checkDbIsValid() && !contacts->createCacheDb()) ||
            (!messages->checkDbIsValid() && !messages->createCacheDb())) {
            m_error = "the user databases could not be made";
            return;
        }
        TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
        QList<FriendEntity> friends;
        for (int i = 1; i <= 100; ++i) {
            FriendEntity f;
            f.setUserId(20000 + i);
            f.setUserName(QStringLiteral("friend %1").arg(20000 + i));
            friends << f;
        }
        emit cache->signal_setFriendEntityHash(friends);
        QCoreApplication::processEvents();

        bool connected = false;
        QObject::connect(TivoraIMService::intance(), &TivoraIMService::startConnectedResult, &m_context,
                         [&connected](bool success, const QString &) { connected = success; });
        TivoraIMService::intance()->startConnect();
        if (!waitFor([&] { return connected; })) {
            m_error = "the IM service did not connect";
            return;
        }
        QObject::disconnect(TivoraIMService::intance(), nullptr, &m_context, nullptr);
        MessageReceivedQueue::intance()->startReceived();
    }

    bool m_ram = false;
    std::string m_home;
    std::string m_error;
    tivora::peers::ImPeer m_peer;
    tivora::peers::WebApiPeer m_web;
    QObject m_context;
    int m_sender = 20000;
    long long m_time = 1800000000000LL;
    long long m_id = 5000000;
};

// Looks for the count-th receipt where the peer keeps its frames, without copying them.
bool receiptsAtPeer(tivora::peers::ImPeer &peer, int count)
{
    return peer.waitForFrame(1045, std::chrono::milliseconds(0), std::size_t(count - 1)).has_value();
}

bool closingRequestArrived(tivora::peers::ImPeer &peer)
{
    for (const tivora::peers::ImFrame &frame : peer.frames()) {
        if (frame.ping || frame.header.apiId != 1101)
            continue;
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(frame.body)).object();
        if (body.value(QStringLiteral("data")).toObject().value(QStringLiteral("clientState")).toInt() == 2)
            return true;
    }
    return false;
}

// Writes the conversation's stored rows again with a bare INSERT OR REPLACE, one row per transaction, after
// deleting them (untimed); rows per second, or 0 with the cause in error.
double rawInsertRate(const QString &conversationId, int expected, std::string &error)
{
    const QList<ChatMsgEntity> rows = ChatMsgDao().getChatMsgList(conversationId, -1);
    if (rows.size() != expected) {
        error = "the round's rows were not all stored";
        return 0;
    }
    tivoraSDK::tivoraMsgDatabase *owner = tivoraSDK::tivoraMsgDatabase::instance();
    QMutexLocker locker(owner->mutex());
    if (!tivoraSDK::cachedb::openOwnerOnly(owner->database())) {
        error = "the message database did not open";
        return 0;
    }
    QSqlDatabase handle = owner->database()->getHandle();
    QSqlQuery query(handle);
    query.prepare(QStringLiteral("DELETE FROM ChatMsg WHERE ConversationId = ?"));
    query.addBindValue(conversationId);
    if (!query.exec()) {
        error = "the round's rows could not be deleted";
        return 0;
    }
    QSqlQuery insert(handle);
    insert.prepare(QStringLiteral("INSERT OR REPLACE INTO ChatMsg (%1) VALUES (%2)")
                       .arg(tivoraSDK::rowcodec::chatMsgColumns(), tivoraSDK::daoutil::placeholders(17)));
    const auto start = Clock::now();
    for (const ChatMsgEntity &row : rows) {
        handle.transaction();
        for (const QVariant &value : tivoraSDK::rowcodec::chatMsgValues(row))
            insert.addBindValue(value);
        if (!insert.exec() || !handle.commit()) {
            error = "the bare insert failed";
            return 0;
        }
    }
    return rows.size() / secondsSince(start);
}

// Each figure is the median of nine repetitions' ratios: the bare insert is measured beside the library in each
// repetition and varies more than the library does (by half on the RAM disk within one run), so the ratio is taken
// within each repetition, as the client's figures are.
constexpr int kRepetitions = 9;

// "SDK ingest" at least 0.8 of the bare insert on disk and 0.5 on the RAM disk (where the store's own work is not
// hidden behind the disk's syncs); "SDK offline page" at least 0.6 on both.
const FigureSpec &figure(const std::string &name)
{
    static std::map<std::string, FigureSpec> specs;
    auto found = specs.find(name);
    if (found == specs.end()) {
        const bool offline = name.find("offline") != std::string::npos;
        const bool ram = name.find("RAM") != std::string::npos;
        const double share = offline ? 0.6 : (ram ? 0.5 : 0.8);
        char target[32];
        std::snprintf(target, sizeof target, ">= %.1f x ref", share);
        found =
            specs
                .emplace(name, FigureSpec{name, offline ? "records/s" : "msg/s", "bare insert", target,
                                          [share](const Sample &s) { return s.value >= share * s.reference; }, true})
                .first;
    }
    return found->second;
}

bool prepare(benchmark::State &state)
{
    SdkWorld &world = SdkWorld::instance();
    if (!world.ok()) {
        state.SkipWithError(world.error().c_str());
        return false;
    }
    world.peer().clearFrames();
    return true;
}

void BM_SdkIngest(benchmark::State &state)
{
    if (!prepare(state))
        return;
    SdkWorld &world = SdkWorld::instance();
    const std::string name = "SDK ingest (" + world.medium() + ")";
    for (auto _ : state) {
        world.peer().clearFrames();
        const int sender = world.nextSender();
        std::string burst;
        for (int i = 0; i < kBurstMessages; ++i)
            burst += textFrame(world.nextId(), sender, world.nextTime());
        const auto start = Clock::now();
        if (!world.peer().sendRaw(burst) || !waitFor([&] { return receiptsAtPeer(world.peer(), kBurstMessages); })) {
            state.SkipWithError("not every pushed message was confirmed");
            return;
        }
        const double seconds = secondsSince(start);
        std::string error;
        const double raw = rawInsertRate(QStringLiteral("1__%1__%2").arg(kOwnId).arg(sender), kBurstMessages, error);
        if (raw <= 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        addSample(figure(name), {kBurstMessages / seconds, raw});
        addNote(name, "messages: " + withThousands(kBurstMessages) +
                          " one-to-one texts pushed at once, until their receipts reached the server");
    }
    addNote(name, "cause when missed: each message is checked against the store on arrival, converted, stored with "
                  "its conversation row (the messages waiting, up to 100, in one commit), logged, confirmed after "
                  "the commit and handed to the cache; the received time reaches the settings file at most once a "
                  "second");
}
BENCHMARK(BM_SdkIngest)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SdkOfflinePage(benchmark::State &state)
{
    if (!prepare(state))
        return;
    SdkWorld &world = SdkWorld::instance();
    const std::string name = "SDK offline page (" + world.medium() + ")";
    for (auto _ : state) {
        world.peer().clearFrames();
        const int sender = world.nextSender();
        std::vector<tivora::peers::OfflineRecord> records;
        for (int i = 0; i < kPageRecords; ++i) {
            const long long time = world.nextTime();
            records.push_back({1003, time, textFrame(world.nextId(), sender, time), false});
        }
        tivora::peers::serveOfflinePages(world.peer(), records);
        const auto start = Clock::now();
        if (!Tivora::IM::Client::instance()->messageManager().getOfflineMessageRequest(
                Tivora::IM::TivoraMessageManager::DownLoading) ||
            !waitFor([&] { return closingRequestArrived(world.peer()); })) {
            state.SkipWithError("the offline page was not replayed to its end");
            return;
        }
        const double seconds = secondsSince(start);
        std::string error;
        const double raw = rawInsertRate(QStringLiteral("1__%1__%2").arg(kOwnId).arg(sender), kPageRecords, error);
        if (raw <= 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        addSample(figure(name), {kPageRecords / seconds, raw});
        addNote(name, "records: " + withThousands(kPageRecords) +
                          " texts in one page, from the request until the closing request (clientState 2)");
    }
    addNote(name, "cause when missed: each record is decrypted, converted and stored with its conversation row "
                  "(the page's records in one commit), logged and handed to the cache");
}
BENCHMARK(BM_SdkOfflinePage)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

} // namespace tivora::bench

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(tivora::bench::quietDebug);
    return tivora::bench::runBenchmarks(argc, argv, [] {
        // The IM service and the servers end before the table is printed.
        tivora::bench::SdkWorld::instance().stop();
    });
}
