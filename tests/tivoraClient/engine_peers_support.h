#pragma once

// What the client fixtures that log the real engine in share: the web API and pipeline peers on loopback with the
// login road scripted, the engine's configuration, and the logout and stop at the end of a test.

#include "loginroadscript.h"
#include "objectstoragepeer.h"
#include "pipelineanswers.h"
#include "pipelinepeer.h"
#include "tempdir.h"
#include "webapipeer.h"

#include "accountserivce/accountserivce.h"
#include "bimsdk/bimmanager.h"
#include "qt_test_env.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tivora::test {

// The engine is initialised once per process: a later init changes nothing, as in the program, which inits once
// and then logs in and out. So the tests of one process give the engine what the first of them gave it: the peers
// it is configured with listen on the same ports in every test, and its data folder is the same folder, emptied
// before each login, so that every test starts with an empty store.
class EngineDeployment
{
public:
    static EngineDeployment &instance()
    {
        static EngineDeployment deployment;
        return deployment;
    }

    // Start the peer on this process's port for it; the first start chooses a free one. False when that port is
    // taken by something else (a peer on another port would not be the one the engine knows).
    bool start(tivora::peers::WebApiPeer &web) { return startOn(web, m_webPort); }
    bool start(tivora::peers::PipelinePeer &pipe) { return startOn(pipe, m_pipePort); }
    bool start(tivora::peers::ObjectStoragePeer &storage) { return startOn(storage, m_storagePort); }

    // The object storage the engine knows, "http://127.0.0.1:<port>"; its port is taken now when no test of the
    // process has started a storage peer yet, so that a later test's storage peer is the one the engine knows.
    QString storageEndpoint()
    {
        if (m_storagePort == 0) {
            tivora::peers::ObjectStoragePeer reservation;
            startOn(reservation, m_storagePort);
        }
        return QStringLiteral("http://127.0.0.1:%1").arg(m_storagePort);
    }

    // The folder the infrastructure's data path lies in (its "v3" is the engine's data folder).
    QString cacheFolder() const { return QString::fromStdString(folder().string()); }
    QString engineFolder() const { return cacheFolder() + QStringLiteral("/v3"); }

    // Places the data folder in a test's own folder (a small file system it fills) for the rest of the process.
    // Only before the process's first engine init, which fixes the engine's folder: false after it.
    bool placeDataIn(const std::filesystem::path &folder)
    {
        if (m_initialised)
            return false;
        m_placed = folder;
        return true;
    }

    // An engine init of the process is given the data folder.
    void noteInit() { m_initialised = true; }

    // Empties the data folder, the store of an earlier test with it (the engine is logged out between tests).
    void clearData() const
    {
        std::error_code ignored;
        for (const auto &entry : std::filesystem::directory_iterator(folder(), ignored))
            std::filesystem::remove_all(entry.path(), ignored);
    }

private:
    EngineDeployment() = default;

    // The first start takes a free port below the system's ephemeral ports (32768 and up by default): a port of
    // that range, free between two tests, can meanwhile become the local port of any process's outgoing connection,
    // and the next test's peer could not listen on it again. The port is also claimed for the whole life of the
    // process, so that no other test process running beside it takes it while its peer is stopped between two
    // tests: that process's peer would then get this engine's requests, and this process's next peer no port.
    template<typename Peer> static bool startOn(Peer &peer, int &kept)
    {
        if (kept != 0)
            return peer.start(kept) && peer.port() == kept;
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> ports(20000, 32000);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const int candidate = ports(random);
            if (claimPort(candidate) && peer.start(candidate) && peer.port() == candidate) {
                kept = candidate;
                return true;
            }
        }
        return false;
    }

    // An exclusive lock on a file named after the port, held until the process ends (the system drops it then,
    // however the process ends). False when another process holds it.
    static bool claimPort(int port)
    {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tivora-test-ports";
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        std::filesystem::permissions(folder, std::filesystem::perms::all, ignored);
        const std::string name = (folder / (std::to_string(port) + ".lock")).string();
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        return true; // the descriptor stays open, and the lock held, for the rest of the process
    }

    const std::filesystem::path &folder() const { return m_placed.empty() ? m_folder.path() : m_placed; }

    int m_webPort = 0;
    int m_pipePort = 0;
    int m_storagePort = 0;
    TempDir m_folder;
    std::filesystem::path m_placed;
    bool m_initialised = false; // an engine init was given the folder (noteInit)
};

// Starts both peers on the process's ports; the pipeline accepts logins and the web API's login road leads to it.
inline bool startLoginPeers(tivora::peers::WebApiPeer &web, tivora::peers::PipelinePeer &pipe)
{
    EngineDeployment &deployment = EngineDeployment::instance();
    if (!deployment.start(web) || !deployment.start(pipe))
        return false;
    tivora::peers::answerLogins(pipe, 0);
    tivora::peers::scriptLoginRoad(web, "127.0.0.1", pipe.port());
    return true;
}

// Initialises the engine against the web API peer with its files in the process's data folder (emptied first) and
// any further members; 0 on success. Only the process's first call configures the engine, so the object storage is
// always the process's one (bucket "tivora" unless config names another).
inline int initEngineAgainst(Brevanto::IM::BIMManager &engine, const tivora::peers::WebApiPeer &web,
                             QJsonObject config = QJsonObject())
{
    EngineDeployment &deployment = EngineDeployment::instance();
    deployment.clearData();
    deployment.noteInit();
    config.insert(QStringLiteral("sdk_config_oss_endpoint"), deployment.storageEndpoint());
    if (!config.contains(QStringLiteral("sdk_config_oss_bucket")))
        config.insert(QStringLiteral("sdk_config_oss_bucket"), QStringLiteral("tivora"));
    config.insert(QStringLiteral("sdk_config_file_dir"), deployment.engineFolder());
    config.insert(QStringLiteral("sdk_config_web_api_host"), QStringLiteral("127.0.0.1:%1").arg(web.port()));
    return engine.init("10000", QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString());
}

// For a test that starts the engine its own way, as the program's start does: initialises it first with the
// process's deployment, so that the test's own init changes nothing and the later tests' peers are still the ones the
// engine knows (an init from a test's sandbox would point the engine at no web API and a removed folder). 0 on
// success.
inline int initEngineForTheProcess()
{
    tivora::peers::WebApiPeer web;
    if (!EngineDeployment::instance().start(web))
        return -1;
    Brevanto::IM::BIMManager engine;
    const int result = initEngineAgainst(engine, web);
    web.stop();
    return result;
}

// Logs the engine out and then the client as the program does after the engine's logout (every service emptied,
// the account's guard freed), lets the pipeline see the client go, and stops both peers. The next test of the
// process then logs in as a person does after a logout.
inline void logoutAndStopPeers(Brevanto::IM::BIMManager &engine, tivora::peers::WebApiPeer &web,
                               tivora::peers::PipelinePeer &pipe)
{
    engine.logout(Brevanto::IM::BIMCommCallback());
    if (pipe.openConnectionCount() > 0)
        pipe.waitForDisconnect(static_cast<int>(pipe.connectionCount()), std::chrono::seconds(2));
    // Queued behind whatever the engine handed to the GUI thread before its logout, as in the program.
    AccountSerivce *account = AccountSerivce::instance();
    bool loggedOut = false;
    QObject receiver;
    QObject::connect(account, &AccountSerivce::logoutToUI, &receiver, [&loggedOut] { loggedOut = true; });
    emit account->signalLogoutSDK(0);
    EXPECT_TRUE(waitUntil([&] { return loggedOut; })) << "the client's logout";
    QCoreApplication::processEvents(); // what the logout queued (the log's pause), before anything of the next test
    pipe.stop();
    web.stop();
}

// The bodies of the frames of one command the pipeline peer received from the engine, parsed, in order.
inline std::vector<QJsonObject> writtenBodies(const tivora::peers::PipelinePeer &pipe, std::uint16_t command)
{
    std::vector<QJsonObject> bodies;
    for (const auto &frame : pipe.frames())
        if (frame.command == command)
            bodies.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(frame.body)).object());
    return bodies;
}

// The number of requests the web API peer received on path.
inline std::size_t requestsTo(const tivora::peers::WebApiPeer &web, const std::string &path)
{
    std::size_t count = 0;
    for (const auto &request : web.requests())
        count += request.path == path ? 1 : 0;
    return count;
}

} // namespace tivora::test
