// Ending the client with the processes it started, and nothing else.
#include "platform/processtree/processtree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the process tree functions against real processes: forked children start long sleepers, and
// the test process looks at what is listed or how each one ended. In the first test the pids of
// the sleepers travel back through a pipe, since a forked child shares no ordinary memory with its
// parent. POSIX leaves it to the program to declare this variable, which hands the sleepers the
// caller's environment.
extern char **environ;

namespace {

// Returns the pid of the sleeper, or -1 if it could not be started.
pid_t spawnSleeper()
{
    pid_t pid = -1;
    char sleep[] = "sleep";
    char seconds[] = "300";
    char *argv[] = {sleep, seconds, nullptr};
    if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

TEST(ProcessTreeTest, ChildEndsWithItsOwnChildrenAndTheCallerCarriesOn)
{
    // Orphans come to this process, so it can see how they ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);

    const pid_t client = fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
        // The stand-in client: two processes of its own, then the exit.
        close(pipeFds[0]);
        pid_t started[2] = {spawnSleeper(), spawnSleeper()};
        if (write(pipeFds[1], started, sizeof started) != sizeof started)
            _exit(3);
        close(pipeFds[1]);
        tivora::platform::exitProcessTree(7);
    }
    close(pipeFds[1]);
    pid_t started[2] = {-1, -1};
    ASSERT_EQ(read(pipeFds[0], started, sizeof started), static_cast<ssize_t>(sizeof started));
    close(pipeFds[0]);
    // A failed spawn arrives as -1, and waitpid would take that for any child.
    ASSERT_GT(started[0], 0);
    ASSERT_GT(started[1], 0);

    int status = 0;
    ASSERT_EQ(waitpid(client, &status, 0), client);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);

    for (pid_t pid : started) {
        int childStatus = 0;
        ASSERT_EQ(waitpid(pid, &childStatus, 0), pid) << "the client's process " << pid << " did not end";
        // A sleeper that ran out its 300 seconds would exit normally, so a signal shows it was
        // ended.
        ASSERT_TRUE(WIFSIGNALED(childStatus));
        EXPECT_EQ(WTERMSIG(childStatus), SIGKILL);
    }
}

TEST(ProcessTreeTest, DescendantsAreListedAcrossGenerations)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        spawnSleeper();
        // Stays alive as the sleeper's parent, so that the sleeper remains a second generation.
        pause();
        _exit(0);
    }
    std::vector<pid_t> descendants;
    // The child and its sleeper start in their own time, so this polls for up to 200 x 10 ms,
    // about 2 seconds.
    for (int attempt = 0; attempt < 200 && descendants.size() < 2; ++attempt) {
        usleep(10000);
        descendants = tivora::platform::descendantProcesses(getpid());
    }
    EXPECT_EQ(descendants.size(), 2u);
    EXPECT_EQ(descendants.front(), child);
    // The sleeper goes first: once the child is dead it gets another parent and is no longer found
    // below it.
    for (pid_t pid : tivora::platform::descendantProcesses(child))
        kill(pid, SIGKILL);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace
