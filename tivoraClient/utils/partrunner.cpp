#include "utils/partrunner.h"

#include <QThread>

#include <algorithm>

PartRunner &PartRunner::instance()
{
    static PartRunner runner(std::min(QThread::idealThreadCount(), 8) - 1);
    return runner;
}

PartRunner::PartRunner(int threads)
{
    m_threads.reserve(static_cast<size_t>(std::max(threads, 0)));
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

PartRunner::~PartRunner()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void PartRunner::run(int parts, const std::function<void(int)> &part)
{
    if (parts <= 0)
        return;
    std::unique_lock<std::mutex> call(m_call, std::try_to_lock);
    if (!call.owns_lock() || parts == 1 || m_threads.empty()) {
        for (int index = 0; index < parts; ++index)
            part(index);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_part = &part;
        m_next = 1;
        m_parts = parts;
        m_running = 0;
    }
    // As many threads as there are parts to hand out: a woken thread that finds no part only costs the caller.
    for (int index = 1; index < parts && index <= static_cast<int>(m_threads.size()); ++index)
        m_wake.notify_one();
    part(0);
    // Parts no thread has taken yet are run here.
    for (;;) {
        int index = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_next >= m_parts)
                break;
            index = m_next++;
        }
        part(index);
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_running == 0; });
    m_part = nullptr;
    m_parts = 0;
}

void PartRunner::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_next < m_parts; });
        if (m_stop)
            return;
        const int index = m_next++;
        const std::function<void(int)> *part = m_part;
        ++m_running;
        lock.unlock();
        (*part)(index);
        lock.lock();
        if (--m_running == 0)
            m_done.notify_all();
    }
}
