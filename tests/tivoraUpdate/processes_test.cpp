#include "setup_test_env.h"

#include "platform/setupsystem/processes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

using namespace std::chrono_literals;
using tivora::platform::endProcesses;
using tivora::platform::findProcessesByExecutable;
using tivora::platform::isProcessRunning;
using tivora::test::SetupSandbox;
using tivora::test::standInClientName;
using tivora::test::StandInProcess;
using tivora::test::waitUntil;

namespace {

bool contains(const std::vector<pid_t> &pids, qint64 pid)
{
    return std::find(pids.begin(), pids.end(), static_cast<pid_t>(pid)) != pids.end();
}

TEST(Processes, AreFoundByTheWholeExecutableNameEvenAfterTheFileWasReplaced)
{
    SetupSandbox sandbox;
    // Longer than the 15 characters the kernel keeps as the short name.
    const QString name = QStringLiteral("tivoraClientWithALongName");
    // The 25-character name and the 21-character one below share their first 15 characters,
    // "tivoraClientWit", so a search by the kernel's short name would mix them up.
    StandInProcess process(sandbox.path(QStringLiteral("bin/") + name));
    StandInProcess other(sandbox.path(QStringLiteral("bin/tivoraClientWithALong")));
    ASSERT_TRUE(process.isRunning());

    // Comparing the whole list also shows that the other process is not in it.
    EXPECT_EQ(findProcessesByExecutable(name), std::vector<pid_t>{static_cast<pid_t>(process.pid())});
    EXPECT_FALSE(contains(findProcessesByExecutable(name.left(15)), process.pid()));

    // An update replaces the file under a running program: its link then ends in " (deleted)".
    ASSERT_TRUE(QFile::remove(sandbox.home + QStringLiteral("/bin/") + name));
    EXPECT_EQ(findProcessesByExecutable(name), std::vector<pid_t>{static_cast<pid_t>(process.pid())});
}

TEST(Processes, TheCallingProcessIsNeverFound)
{
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // This test program does run under that name, so it would be in the list if the search did not
    // leave out its caller.
    EXPECT_FALSE(contains(findProcessesByExecutable(self), ::getpid()));
}

TEST(Processes, EndingAsksFirstThenKillsWhatIgnoresTheRequest)
{
    SetupSandbox sandbox;
    const QString name = standInClientName();
    StandInProcess polite(sandbox.path(QStringLiteral("a/") + name));
    // The second argument makes this one ignore the request to end.
    StandInProcess stubborn(sandbox.path(QStringLiteral("b/") + name), true);
    ASSERT_TRUE(waitUntil([&] { return isProcessRunning(static_cast<pid_t>(stubborn.pid()), name); }));
    const std::vector<pid_t> pids = findProcessesByExecutable(name);
    // Both must be in the list, or results[1] below would not exist.
    ASSERT_EQ(pids.size(), 2u);

    QElapsedTimer timer;
    timer.start();
    const auto results = endProcesses(pids, name, 300ms);

    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].ended && results[1].ended);
    // A lower bound only: one process that ignores the request is enough to use up the full 300 ms
    // before the kill.
    EXPECT_GE(timer.elapsed(), 300); // the stubborn one had its grace
    EXPECT_TRUE(polite.waitEnded());
    EXPECT_TRUE(stubborn.waitEnded());
    EXPECT_TRUE(findProcessesByExecutable(name).empty());
}

} // namespace
