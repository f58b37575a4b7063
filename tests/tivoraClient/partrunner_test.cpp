// The runner of a piece of work's parts: every part runs once, the first on the caller, the others side by side
// and able to wait on the first; a second caller while the threads are busy runs its parts itself.

#include "utils/partrunner.h"

#include <atomic>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(PartRunnerTest, EveryPartRunsOnceTheFirstOnTheCallerAndTheOthersMayWaitOnIt)
{
    for (const int threads : {0, 1, 3}) {
        SCOPED_TRACE(threads);
        PartRunner runner(threads);
        EXPECT_EQ(runner.width(), threads + 1);
        for (const int parts : {1, 2, 4, 9}) {
            SCOPED_TRACE(parts);
            std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
            std::thread::id firstOn;
            std::promise<void> firstDone;
            const std::shared_future<void> first = firstDone.get_future().share();
            runner.run(parts, [&](int part) {
                if (part == 0) {
                    firstOn = std::this_thread::get_id();
                    firstDone.set_value();
                }
                first.wait();
                ++runs[static_cast<size_t>(part)];
            });
            EXPECT_EQ(firstOn, std::this_thread::get_id());
            for (const auto &count : runs)
                EXPECT_EQ(count.load(), 1);
        }
    }
}

TEST(PartRunnerTest, PartsRunSideBySideAndASecondCallerRunsItsOwnParts)
{
    PartRunner runner(3);
    // Four parts that each wait until all four have started: only side by side do they end.
    std::atomic<int> started{0};
    std::set<std::thread::id> threadsUsed;
    std::mutex usedMutex;
    std::atomic<int> secondCallerParts{0};
    std::thread::id secondCaller;
    runner.run(4, [&](int part) {
        {
            std::lock_guard<std::mutex> lock(usedMutex);
            threadsUsed.insert(std::this_thread::get_id());
        }
        if (part == 0) {
            // While the runner is busy, another caller's parts all run on that caller.
            std::thread other([&] {
                secondCaller = std::this_thread::get_id();
                runner.run(3, [&](int) {
                    if (std::this_thread::get_id() == secondCaller)
                        ++secondCallerParts;
                });
            });
            other.join();
        }
        ++started;
        while (started.load() < 4)
            std::this_thread::yield();
    });
    EXPECT_EQ(threadsUsed.size(), 4u);
    EXPECT_EQ(secondCallerParts.load(), 3);
}
