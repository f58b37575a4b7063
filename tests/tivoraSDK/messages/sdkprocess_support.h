#pragma once

// A second SDK process for the tests that kill one: the test starts this program again, running one disabled test,
// which signs user 1001 in on the test's folder and servers (passed through the environment) and stores what the
// IM server sends until it is killed or ends itself.

#include "dao_contact_support.h"
#include "imservice_testsupport.h"

#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/tivoramessagemanager.h"
#include "sdktimings.h"
#include "task/messagereceivedqueue.h"
#include "tivoraimservice.h"
#include "tivorainfrastructure.h"

#include <QSettings>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>

extern char **environ;

namespace tivora::test {

// The received time on file for user 1001, as the next start reads it.
inline QString receivedTimeOnFile()
{
    return QSettings(TivoraInfrastructure::getDataPath() + "/" + userIdMd5("1001") + "/Config/appConfig.ini",
                     QSettings::IniFormat)
        .value("AppState/lastTime")
        .toString();
}

// Starts this program running the one (disabled) test named, on the folder and servers given; extra holds further
// "NAME=value" entries of its environment. A quiet process writes nothing: hundreds of them would bury a run's
// figures.
inline pid_t startSdkProcess(const std::string &test, const QString &folder, int imPort, const std::string &webBase,
                             const std::vector<std::string> &extra = {}, bool quiet = false)
{
    std::vector<std::string> entries{"TIVORA_SDK_PROCESS_DIR=" + folder.toStdString(),
                                     "TIVORA_SDK_PROCESS_PORT=" + std::to_string(imPort),
                                     "TIVORA_SDK_PROCESS_WEB=" + webBase};
    entries.insert(entries.end(), extra.begin(), extra.end());
    std::vector<char *> environment;
    for (char **entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    for (std::string &entry : entries)
        environment.push_back(entry.data());
    environment.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + test;
    std::string disabled = "--gtest_also_run_disabled_tests";
    char *arguments[] = {program.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t child = 0;
    EXPECT_EQ(0, posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment.data()));
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// In that process: short timings, the folder and servers of the environment, user 1001 signed in with both user
// databases, contact 20002 known and the receive queue started. False when the process was not started by a test.
inline bool signInSdkProcess()
{
    using namespace std::chrono_literals;
    const char *folder = std::getenv("TIVORA_SDK_PROCESS_DIR");
    const char *port = std::getenv("TIVORA_SDK_PROCESS_PORT");
    const char *web = std::getenv("TIVORA_SDK_PROCESS_WEB");
    if (!folder || !port || !web)
        return false;
    auto &timings = tivoraSDK::sdkTimings();
    timings.threadStartSleep = 10ms;
    timings.queuePoll = 10ms;
    timings.reconnectDelay = 100ms;
    TivoraInfrastructure::setCacheDataPath(QString::fromUtf8(folder));
    useSdkServers(QString::fromUtf8(folder), QStringLiteral("127.0.0.1"), std::atoi(port), QString::fromUtf8(web));
    signIn(QStringLiteral("1001"));
    EXPECT_TRUE(prepareUserDatabases());
    emit TivoraRuntimeCache::instance()->signal_setFriendEntityHash({friendOf(20002, "Ann")});
    MessageReceivedQueue::intance()->startReceived();
    return true;
}

// In that process: connects and, once the connection is up, sends the start's pull. False when it did not connect.
inline bool connectAndPull()
{
    TivoraIMService::intance()->startConnect();
    if (!waitUntil([] { return TivoraIMService::intance()->getConnectingState() == TivoraIMService::Connected; }))
        return false;
    return Tivora::IM::Client::instance()->messageManager().getOfflineMessageRequest(
        Tivora::IM::TivoraMessageManager::DownLoading);
}

} // namespace tivora::test
