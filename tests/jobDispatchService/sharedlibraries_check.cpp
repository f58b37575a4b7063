// Links the shared libraries themselves (not their object libraries) and checks that each class
// comes from its own library.

#include "jobDispatchService/httpgetrequesttask.h"
#include "jobDispatchService/jobdispatchservice.h"
#include "network/tivoranetwork.h"
#include "task/jobdispatchservice.h"
#include "tivoraNetwork/tivoranetwork.h"

#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// Asks the dynamic linker which loaded object holds the address and returns its file name without
// the folder. An address it cannot place gives an empty string, which fails the prefix checks
// below.
std::string libraryOf(const void *symbol)
{
    Dl_info info{};
    if (dladdr(symbol, &info) == 0 || !info.dli_fname)
        return {};
    const std::string path = info.dli_fname;
    // Without a slash, find_last_of returns npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    return path.substr(path.find_last_of('/') + 1);
}

TEST(SharedLibraries, EachCopyComesFromItsOwnLibrary)
{
    // rfind(prefix, 0) gives 0 only for a name that starts with the prefix, so
    // "libtivoraNetwork.so.1" passes as well.
    EXPECT_EQ(libraryOf(&tivoraNetwork::TivoraNetwork::staticMetaObject).rfind("libtivoraNetwork.so", 0), 0u);
    EXPECT_EQ(libraryOf(&TivoraNetwork::staticMetaObject).rfind("libtivoraInfrastructure.so", 0), 0u);
    EXPECT_EQ(libraryOf(&jobDispatchService::JobDispatchService::staticMetaObject).rfind("libjobDispatchService.so", 0),
              0u);
    EXPECT_EQ(libraryOf(&JobDispatchService::staticMetaObject).rfind("libtivoraInfrastructure.so", 0), 0u);
}

TEST(SharedLibraries, TaskLibraryRunsItsTasksOnItsOwnDispatcher)
{
    // This task is never handed to runTask, so the count stays 0 and the test deletes it itself.
    auto *task =
        new jobDispatchService::HttpGetRequestTask(QStringLiteral("http://127.0.0.1:1/none"), QStringLiteral("linked"));
    jobDispatchService::JobDispatchService *dispatcher = jobDispatchService::JobDispatchService::instance();
    EXPECT_EQ(dispatcher->getTaskCount(QString()), 0);
    EXPECT_EQ(dispatcher->runTask(nullptr, 64), jobDispatchService::JobDispatchService::NullTask);
    delete task;
    tivoraNetwork::TivoraNetwork network;
    EXPECT_FALSE(network.tcp_request("x"));
}

} // namespace
