#pragma once

// The engine's single-worker task pools. Each runs its tasks one at a time in the order they were
// posted; the queue grows without bound, so no posted task is ever dropped while the pool runs.
// Before start a pool has no worker and runs each task at once on the posting thread. A task runs as part
// of the login it was posted in (sessionepoch.h); an exception that escapes it is logged at ERROR.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace Brevanto {
namespace IM {

class WorkerPool
{
public:
    using Task = std::function<void()>;

    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // First call only: starts the given number of workers. Later calls do nothing.
    WorkerPool &start(int workers);
    // Queues the task and wakes one worker; without workers runs it now on this thread.
    void enqueue(Task task);
    // Clears running, wakes and joins the workers (a worker calling stop is not joined with itself).
    void stop();

    bool isStarted() const;
    // True from start until stop.
    bool isRunning() const;
    size_t workerCount() const;

protected:
    WorkerPool() = default;
    virtual ~WorkerPool();

private:
    struct Queued
    {
        Task task;
        std::uint64_t epoch = 0;
    };

    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::vector<std::thread> m_workers;
    std::queue<Queued> m_tasks;
    bool m_running = false;
    bool m_started = false;
};

// The request worker: requests of the exported interface, push handlers and most completions.
class ThreadPool : public WorkerPool
{
public:
    static ThreadPool &instance();
};

// Follow-up deliveries handed on by tasks of the request worker.
class CallbackThreadPool : public WorkerPool
{
public:
    static CallbackThreadPool &instance();
};

// Object-storage uploads.
class OssUploadFileThreadPool : public WorkerPool
{
public:
    static OssUploadFileThreadPool &instance();
};

// Object-storage downloads.
class OssDownloadFileThreadPool : public WorkerPool
{
public:
    static OssDownloadFileThreadPool &instance();
};

} // namespace IM
} // namespace Brevanto
