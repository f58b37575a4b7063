// Long runs of the received-message roads against a loopback IM server that keeps every numbered message it was
// given and serves offline pages from the time the client names, as a real server does: SDK processes killed at
// random moments, and one SDK whose connection is dropped again and again. They are disabled tests, run by
// scripts/sdk-harness (which sets their figures); CI runs none of them. Each checks the store after every kill or
// every hundred drops, and once more after a last pull has fetched what the server holds:
//   lost           a message the server holds that the store does not, after the last pull
//   duplicated     a message stored in more than one row
//   confirmed-lost a message whose receipt the server got and that the store does not hold
//   passed         a message not stored although the received time on file is at or after its time
//   ahead          the received time on file is newer than the newest stored message
#include "message_testsupport.h"

#include "appstate.h"
#include "cache/dao/chatmsgdao.h"
#include "cache/tivoramsgdatabase.h"
#include "dao_contact_support.h"
#include "sdkprocess_support.h"
#include "task/messagereceivedqueue.h"

#include <QSet>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

using namespace std::chrono_literals;
using Tivora::IM::TivoraMessageManager;
using tivora::peers::ImFrame;
using tivora::peers::OfflineRecord;
using tivora::test::waitUntil;

namespace {

constexpr long long kMadeFrom = 1800000000000LL;

long long setting(const char *name, long long fallback)
{
    const char *value = std::getenv(name);
    return value && std::atoll(value) > 0 ? std::atoll(value) : fallback;
}

// The IM server: numbered text messages from user 20002, made at a steady rate, each kept for the offline pages and
// pushed to the connection that logged in last while it is open.
class MessageServer
{
public:
    explicit MessageServer(tivora::peers::ImPeer &peer)
        : m_peer(peer)
    {
        peer.onFrame(1002, [this](const ImFrame &request) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_loggedIn = request.connection;
            }
            return std::vector<std::string>{tivora::peers::authAnswerFrame(request)};
        });
        peer.onFrame(1101, [this](const ImFrame &request) {
            std::lock_guard<std::mutex> lock(m_mutex);
            return std::vector<std::string>{tivora::peers::offlinePageFrame(request, m_records)};
        });
    }

    ~MessageServer() { stop(); }

    // Makes count messages, perSecond a second, on a thread of its own.
    void start(long long count, long long perSecond)
    {
        m_maker = std::thread([this, count, perSecond] {
            const auto begin = std::chrono::steady_clock::now();
            for (long long made = 0; made < count && !m_stopping; ++made) {
                std::this_thread::sleep_until(begin + std::chrono::microseconds(made * 1000000 / perSecond));
                const long long id = made + 1;
                OfflineRecord record{1003, kMadeFrom + id,
                                     tivora::test::chatFrame(tivora::test::chatHeader(id, 20002, 1001, kMadeFrom + id),
                                                             "txt", R"({"text":"m)" + std::to_string(id) + R"("})"),
                                     false};
                int connection = 0;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_records.push_back(record);
                    connection = m_loggedIn;
                }
                if (connection > 0)
                    m_peer.sendRaw(record.frame, connection);
                m_made = id;
            }
            m_done = true;
        });
    }

    void stop()
    {
        m_stopping = true;
        if (m_maker.joinable())
            m_maker.join();
    }

    long long made() const { return m_made; }
    bool done() const { return m_done; }
    int loggedIn() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_loggedIn;
    }

private:
    tivora::peers::ImPeer &m_peer;
    mutable std::mutex m_mutex;
    std::vector<OfflineRecord> m_records;
    int m_loggedIn = 0;
    std::thread m_maker;
    std::atomic<long long> m_made{0};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_stopping{false};
};

struct Figures
{
    long long lost = 0;
    long long duplicated = 0;
    long long confirmedLost = 0;
    long long passed = 0;
    long long ahead = 0;
    long long unopened = 0;
};

class SdkHarness : public tivora::test::SdkImTest
{
protected:
    void SetUp() override
    {
        // Hundreds of thousands of statement traces would only slow the run down.
        QLoggingCategory::setFilterRules("default.debug=false");
        SdkImTest::SetUp();
        emit TivoraRuntimeCache::instance()->signal_setFriendEntityHash({tivora::test::friendOf(20002, "Ann")});
        QCoreApplication::sendPostedEvents();
        MessageReceivedQueue::intance()->startReceived();
    }

    void TearDown() override
    {
        SdkImTest::TearDown();
        QLoggingCategory::setFilterRules(QString());
    }

    static QString timeOnFile() { return tivora::test::receivedTimeOnFile(); }

    // Checks the store against what the server made and what it got receipts for; made is how many messages the
    // server had made before the check began.
    void check(long long made, bool last, Figures &figures)
    {
        // Receipts first, then the time on file, then the store: a running SDK only adds to what is stored.
        const std::vector<ImFrame> frames = peer.frames();
        for (; m_framesSeen < frames.size(); ++m_framesSeen) {
            const ImFrame &frame = frames[m_framesSeen];
            if (!frame.ping && frame.header.apiId == 1045)
                m_confirmed.insert(frame.header.id);
        }
        const long long onFile = timeOnFile().toLongLong();
        tivoraSDK::tivoraMsgDatabase *database = tivoraSDK::tivoraMsgDatabase::instance();
        const QStringList integrity = tivora::test::rowsOf(database, "PRAGMA quick_check");
        if (integrity != QStringList{"ok"})
            ++figures.unopened;
        QSet<long long> stored;
        long long rows = 0;
        long long newest = 0;
        for (const QString &id : tivora::test::rowsOf(database, "SELECT MsgId FROM ChatMsg")) {
            ++rows;
            stored.insert(id.toLongLong());
            newest = qMax(newest, kMadeFrom + id.toLongLong());
        }
        figures.duplicated = qMax(figures.duplicated, rows - stored.size());
        long long confirmedLost = 0;
        for (long long id : m_confirmed)
            confirmedLost += !stored.contains(id);
        figures.confirmedLost = qMax(figures.confirmedLost, confirmedLost);
        if (onFile > 0 && onFile > newest)
            ++figures.ahead;
        long long passed = 0;
        for (long long id = 1; kMadeFrom + id <= onFile && id <= made; ++id)
            passed += !stored.contains(id);
        figures.passed = qMax(figures.passed, passed);
        if (last) {
            for (long long id = 1; id <= made; ++id)
                figures.lost += !stored.contains(id);
        }
    }

    void report(const char *run, const Figures &figures, long long made, long long rounds) const
    {
        static const auto begin = std::chrono::steady_clock::now();
        std::cout << "["
                  << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begin).count()
                  << " s] " << run << ": " << made << " messages over " << rounds << " rounds: lost " << figures.lost
                  << ", duplicated " << figures.duplicated << ", confirmed then lost " << figures.confirmedLost
                  << ", passed by the time on file " << figures.passed << ", time on file ahead of the store "
                  << figures.ahead << " times, store not opening " << figures.unopened << " times; "
                  << m_confirmed.size() << " confirmed by the SDKs" << std::endl;
    }

    pid_t startSdkProcess(long long pullDelayMs) const
    {
        return tivora::test::startSdkProcess("SdkHarnessProcess.DISABLED_SignedInSdk", cacheFolder(), peer.port(),
                                             web.baseUrl(),
                                             {"TIVORA_HARNESS_PULL_DELAY_MS=" + std::to_string(pullDelayMs)}, true);
    }

    static void expectNothingLost(const Figures &figures)
    {
        EXPECT_EQ(figures.lost, 0);
        EXPECT_EQ(figures.duplicated, 0);
        EXPECT_EQ(figures.confirmedLost, 0);
        EXPECT_EQ(figures.passed, 0);
        EXPECT_EQ(figures.ahead, 0);
        EXPECT_EQ(figures.unopened, 0);
    }

    std::size_t m_framesSeen = 0;
    QSet<long long> m_confirmed;
};

// A signed-in SDK as a host starts it: it connects, logs in, and sends the start's pull a moment after the login
// is answered (the start synchronises contacts over the web first), then stores what comes until it is killed.
TEST(SdkHarnessProcess, DISABLED_SignedInSdk)
{
    QLoggingCategory::setFilterRules("default.debug=false");
    if (!tivora::test::signInSdkProcess())
        GTEST_SKIP() << "started only by the SdkHarness runs";
    // The host logs in on the first connection (the service does on the next ones) and pulls once, after the
    // first login.
    QObject firstConnection;
    QObject firstLogin;
    TivoraIMService *service = TivoraIMService::intance();
    QObject::connect(service, &TivoraIMService::startConnectedResult, &firstConnection, [&firstConnection, service] {
        QObject::disconnect(service, nullptr, &firstConnection, nullptr);
        service->loginImServer();
    });
    const int delay = int(setting("TIVORA_HARNESS_PULL_DELAY_MS", 0));
    QObject::connect(service, &TivoraIMService::responseImLogin, &firstLogin, [&firstLogin, service, delay] {
        QObject::disconnect(service, nullptr, &firstLogin, nullptr);
        QTimer::singleShot(delay, [] {
            Tivora::IM::Client::instance()->messageManager().getOfflineMessageRequest(
                TivoraMessageManager::DownLoading);
        });
    });
    service->startConnect();
    waitUntil([] { return false; }, 3600000);
}

// SDK processes are started and killed at random moments while the server makes messages; a last process fetches
// what the server holds. TIVORA_HARNESS_KILLS (200), TIVORA_HARNESS_MESSAGES (20000), TIVORA_HARNESS_RATE (messages
// a second, 60), TIVORA_HARNESS_LIFE_MS (the longest a process lives, 2500).
TEST_F(SdkHarness, DISABLED_ProcessesKilledWhileMessagesArePushedAndPagedLoseNothing)
{
    const long long kills = setting("TIVORA_HARNESS_KILLS", 200);
    const long long messages = setting("TIVORA_HARNESS_MESSAGES", 20000);
    const long long rate = setting("TIVORA_HARNESS_RATE", 60);
    const long long life = setting("TIVORA_HARNESS_LIFE_MS", 2500);
    std::mt19937 random(std::random_device{}());
    MessageServer server(peer);
    server.start(messages, rate);
    Figures figures;
    long long killed = 0;
    for (; killed < kills || !server.done(); ++killed) {
        const pid_t child = startSdkProcess(std::uniform_int_distribution<long long>(0, 1500)(random));
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<long long>(50, life)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        check(server.made(), false, figures);
        if (killed % 20 == 0)
            report("so far", figures, server.made(), killed + 1);
    }
    server.stop();

    // The last process runs until it holds everything, or for four minutes.
    const long long made = server.made();
    const pid_t child = startSdkProcess(0);
    waitUntil([&] { return tivora::test::countRows(tivoraSDK::tivoraMsgDatabase::instance(), "ChatMsg") >= made; },
              240000);
    std::this_thread::sleep_for(2s);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    check(made, true, figures);
    report("SIGKILLed SDK processes", figures, made, killed);
    EXPECT_GE(killed, kills);
    expectNothingLost(figures);
}

// One SDK whose connection the server drops again and again while it makes messages; the SDK reconnects and logs
// in by itself. Then the next start's pull fetches what the server holds. TIVORA_HARNESS_DROPS (1000),
// TIVORA_HARNESS_RATE (messages a second, 200), TIVORA_HARNESS_UP_MS (the longest a connection stays up, 150).
TEST_F(SdkHarness, DISABLED_DroppedConnectionsLoseNothing)
{
    const long long drops = setting("TIVORA_HARNESS_DROPS", 1000);
    const long long rate = setting("TIVORA_HARNESS_RATE", 200);
    const long long up = setting("TIVORA_HARNESS_UP_MS", 150);
    auto &timings = tivoraSDK::sdkTimings();
    timings.reconnectDelay = 20ms;
    std::mt19937 random(std::random_device{}());
    MessageServer server(peer);
    QObject firstConnection;
    QObject::connect(TivoraIMService::intance(), &TivoraIMService::startConnectedResult, &firstConnection,
                     [&firstConnection] {
                         QObject::disconnect(TivoraIMService::intance(), nullptr, &firstConnection, nullptr);
                         TivoraIMService::intance()->loginImServer();
                     });
    connect();
    ASSERT_TRUE(waitUntil([&] { return server.loggedIn() > 0; }));
    ASSERT_TRUE(messages().getOfflineMessageRequest(TivoraMessageManager::DownLoading));
    ASSERT_TRUE(waitUntil([&] { return tivoraSDK::ReceivedTime::instance().inStep(); }));
    server.start(1000000000, rate);

    Figures figures;
    long long dropped = 0;
    for (; dropped < drops; ++dropped) {
        const int connection = server.loggedIn();
        waitUntil([] { return false; }, int(std::uniform_int_distribution<long long>(1, up)(random)));
        peer.closeConnection(connection);
        // The next connection logs in by itself.
        if (!waitUntil([&] { return server.loggedIn() != connection; }, 30000)) {
            ADD_FAILURE() << "no login after drop " << dropped;
            break;
        }
        if (dropped % 100 == 0) {
            check(server.made(), false, figures);
            report("so far", figures, server.made(), dropped + 1);
        }
    }
    server.stop();
    const long long made = server.made();

    // The next start.
    const std::size_t before = peer.frames().size();
    ASSERT_TRUE(messages().getOfflineMessageRequest(TivoraMessageManager::DownLoading));
    waitUntil(
        [&] {
            const std::vector<ImFrame> frames = peer.frames();
            for (std::size_t i = before; i < frames.size(); ++i) {
                if (!frames[i].ping && frames[i].header.apiId == 1101 &&
                    bodyOf(frames[i]).value("data").toObject().value("clientState").toInt() == 2)
                    return true;
            }
            return false;
        },
        240000);
    waitUntil([] { return MessageReceivedQueue::intance()->waitingCount() == 0; }, 60000);
    tivora::test::settle(500);
    check(made, true, figures);
    report("dropped connections", figures, made, dropped);
    EXPECT_GE(dropped, drops);
    expectNothingLost(figures);
}

} // namespace
