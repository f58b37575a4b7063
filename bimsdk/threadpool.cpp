#include "bimsdk/threadpool.h"

#include "bimsdk/enginelog.h"
#include "bimsdk/sessionepoch.h"

#include <exception>
#include <system_error>

namespace Brevanto {
namespace IM {

WorkerPool::~WorkerPool()
{
    if (m_running)
        stop();
    // Queued tasks are dropped unrun with the queue.
}

WorkerPool &WorkerPool::start(int workers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_started)
        return *this;
    m_started = true;
    m_running = true;
    m_workers.reserve(workers > 0 ? static_cast<size_t>(workers) : 0);
    for (int i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { run(); });
    return *this;
}

void WorkerPool::enqueue(Task task)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_workers.empty()) {
            lock.unlock();
            task();
            return;
        }
        m_tasks.push(Queued{std::move(task), sessionepoch::forNewTask()});
    }
    m_condition.notify_one();
}

void WorkerPool::run()
{
    for (;;) {
        Queued queued;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_condition.wait(lock, [this] { return !m_running || !m_tasks.empty(); });
            if (!m_running)
                return;
            queued = std::move(m_tasks.front());
            m_tasks.pop();
        }
        if (!queued.task)
            continue;
        // The task runs as part of the login it was posted in.
        const sessionepoch::Scope scope(queued.epoch);
        // A failing task is abandoned with an ERROR line; the worker goes on with the next one.
        try {
            queued.task();
        } catch (const std::exception &e) {
            BIMLOG_ERROR("WorkerPool task failed: %s", e.what());
        } catch (...) {
            BIMLOG_ERROR("WorkerPool task failed with an exception that is not a standard one");
        }
    }
}

void WorkerPool::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
    }
    m_condition.notify_all();
    // The thread records stay: a task posted after the stop waits in the queue and is never run,
    // instead of running on the posting thread while the engine shuts down.
    for (std::thread &worker : m_workers) {
        if (!worker.joinable())
            continue;
        if (worker.get_id() == std::this_thread::get_id()) {
            worker.detach();
            continue;
        }
        try {
            worker.join();
        } catch (const std::system_error &) {
        }
    }
}

bool WorkerPool::isStarted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_started;
}

bool WorkerPool::isRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

size_t WorkerPool::workerCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_workers.size();
}

ThreadPool &ThreadPool::instance()
{
    static ThreadPool pool;
    return pool;
}

CallbackThreadPool &CallbackThreadPool::instance()
{
    static CallbackThreadPool pool;
    return pool;
}

OssUploadFileThreadPool &OssUploadFileThreadPool::instance()
{
    static OssUploadFileThreadPool pool;
    return pool;
}

OssDownloadFileThreadPool &OssDownloadFileThreadPool::instance()
{
    static OssDownloadFileThreadPool pool;
    return pool;
}

} // namespace IM
} // namespace Brevanto
