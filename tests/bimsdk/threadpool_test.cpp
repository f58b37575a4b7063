// The single-worker task pools.

#include "bimsdk/threadpool.h"
#include "logcapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <stdexcept>

using namespace Brevanto::IM;

namespace {

// Runs WorkerPool through its life: tasks posted before a start, with a worker running, and after
// a stop. The tests that build a pool on the stack share no state with one another, and the last
// test compares the process-wide instances. With a worker running, results go into locals that
// tasks capture by reference. The test waits on a promise or joins a thread before it reads them,
// since otherwise the reads would race with the worker.
class TestPool : public WorkerPool
{
public:
    ~TestPool() override = default;
};

// Waits until the pool has run everything posted before.
void drain(WorkerPool &pool)
{
    // With one worker and a first-in, first-out queue, this task runs after those posted before
    // it. Ten seconds turn a stuck worker into a failure instead of a hang.
    std::promise<void> done;
    pool.enqueue([&] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

} // namespace

TEST(ThreadPool, RunsTasksInlineBeforeStart)
{
    TestPool pool;
    std::thread::id ranOn;
    pool.enqueue([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // Inline, a task's failure reaches the caller.
    EXPECT_THROW(pool.enqueue([] { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_THROW(pool.enqueue(WorkerPool::Task()), std::bad_function_call);
}

TEST(ThreadPool, RunsTasksOneAtATimeInPostingOrderFromSeveralThreads)
{
    TestPool pool;
    pool.start(1);
    std::mutex mutex;
    std::vector<std::pair<int, int>> seen;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    auto poster = [&](int who) {
        for (int i = 0; i < 200; ++i) {
            pool.enqueue([&, who, i] {
                // fetch_add gives the value before the addition: anything but 0 means another task
                // has not finished.
                if (running.fetch_add(1) != 0)
                    overlapped = true;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    seen.emplace_back(who, i);
                }
                running.fetch_sub(1);
            });
        }
    };
    std::thread a(poster, 0), b(poster, 1), c(poster, 2);
    a.join();
    b.join();
    c.join();
    // The joins end the posting, not the running; after this wait seen is read without its mutex.
    drain(pool);
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(seen.size(), 600u);
    // Each poster's tasks keep their order.
    int last[3] = {-1, -1, -1};
    // Posters may interleave: (0,0), (1,0), (0,1) passes and leaves last at {1, 0, -1}.
    for (const auto &entry : seen) {
        EXPECT_EQ(entry.second, last[entry.first] + 1);
        last[entry.first] = entry.second;
    }
}

TEST(ThreadPool, AFailingOrEmptyTaskDoesNotStopTheWorker)
{
    tivora::test::LogCapture log;
    TestPool pool;
    pool.start(1);
    std::vector<int> order;
    pool.enqueue([&] { order.push_back(1); });
    pool.enqueue([] { throw std::runtime_error("task failure"); });
    pool.enqueue([] { throw 42; });
    pool.enqueue(WorkerPool::Task());
    pool.enqueue([&] { order.push_back(2); });
    drain(pool);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // Each failure keeps its cause in an ERROR line.
    EXPECT_TRUE(log.contains("[ERROR]"));
    EXPECT_TRUE(log.contains("WorkerPool task failed: task failure"));
    EXPECT_TRUE(log.contains("WorkerPool task failed with an exception that is not a standard one"));
}

TEST(ThreadPool, SecondStartCreatesNoThreadAndTasksMayPostFurtherTasks)
{
    TestPool pool;
    pool.start(1);
    pool.start(4);
    EXPECT_EQ(pool.workerCount(), 1u);
    std::vector<int> order;
    std::promise<void> done;
    // The inner task waits in the queue until the outer one ends; run inline it would give 1, 3,
    // 2.
    pool.enqueue([&] {
        order.push_back(1);
        pool.enqueue([&] {
            order.push_back(3);
            done.set_value();
        });
        order.push_back(2);
    });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ThreadPool, StopJoinsTheWorkerAndLeavesQueuedTasksUnrun)
{
    TestPool pool;
    pool.start(1);
    std::mutex gate;
    std::unique_lock<std::mutex> hold(gate);
    std::promise<void> started;
    std::atomic<int> ran{0};
    pool.enqueue([&] {
        started.set_value();
        std::lock_guard<std::mutex> wait(gate);
        ++ran;
    });
    pool.enqueue([&] { ++ran; });
    // Without this wait stop() could come before the worker takes the first task, and ran would
    // stay 0.
    started.get_future().wait();
    // stop() waits for the worker, which waits for gate, so it needs a thread of its own.
    std::thread stopper([&] { pool.stop(); });
    // The gate opens only after the stop has registered, or the worker could go on to the second
    // task.
    while (pool.isRunning())
        std::this_thread::yield();
    hold.unlock();
    stopper.join();
    EXPECT_EQ(ran.load(), 1) << "the running task ends, the queued one never runs";
    pool.enqueue([&] { ++ran; });
    EXPECT_EQ(ran.load(), 1) << "a stopped pool does not run tasks on the poster's thread";
}

TEST(ThreadPool, AWorkerThatStopsItsOwnPoolIsNotJoinedWithItself)
{
    // Kept reachable for the whole process: the pool outlives its detached worker's last step only briefly, so it
    // is never destroyed rather than raced at its end.
    static TestPool *pool = new TestPool;
    pool->start(1);
    std::promise<void> done;
    pool->enqueue([&] {
        // Joining itself would deadlock or throw; the promise set afterwards shows that stop()
        // returned.
        pool->stop();
        done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(ThreadPool, EachPoolHasItsOwnInstance)
{
    WorkerPool *pools[] = {&ThreadPool::instance(), &CallbackThreadPool::instance(),
                           &OssUploadFileThreadPool::instance(), &OssDownloadFileThreadPool::instance()};
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = i + 1; j < 4; ++j)
            EXPECT_NE(pools[i], pools[j]);
    EXPECT_EQ(&ThreadPool::instance(), &ThreadPool::instance());
    EXPECT_FALSE(ThreadPool::instance().isStarted());
}
