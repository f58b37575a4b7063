#pragma once

// Waiting for the engine's worker pools, for the tests and the fuzz harness alike (no test framework here).

#include "bimsdk/threadpool.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace servicetest {

// Runs a task on the pool, waits for it and returns the thread it ran on: everything posted before has run by
// then.
inline std::thread::id drain(Brevanto::IM::WorkerPool &pool)
{
    std::mutex mutex;
    std::condition_variable done;
    bool ran = false;
    std::thread::id id;
    pool.enqueue([&] {
        std::lock_guard<std::mutex> lock(mutex);
        id = std::this_thread::get_id();
        ran = true;
        done.notify_one();
    });
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return ran; });
    return id;
}

} // namespace servicetest
