#include "utils/partrunner.h"

#include <QThread>
#include <QtDebug>

#include <algorithm>
#include <cstring>

#ifdef Q_OS_LINUX
#include <pthread.h>
#include <sched.h>
#endif

namespace {

// The cores the calling thread may run on; empty where that is not known.
std::vector<int> allowedCores()
{
    std::vector<int> cores;
#ifdef Q_OS_LINUX
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        for (int core = 0; core < CPU_SETSIZE; ++core)
            if (CPU_ISSET(core, &allowed))
                cores.push_back(core);
#endif
    return cores;
}

// Keeps a thread on one core. A thread woken on a machine whose scheduler queues it behind the thread that woke
// it (as some virtual machines do, until that thread sleeps) would otherwise start its part only once the caller's
// parts are done; on its own core it starts at once. A part is taken by whichever thread is free first, so a
// thread whose core is busy only takes fewer of them.
void keepOnCore(std::thread &thread, int core)
{
#ifdef Q_OS_LINUX
    cpu_set_t own;
    CPU_ZERO(&own);
    CPU_SET(core, &own);
    if (const int error = pthread_setaffinity_np(thread.native_handle(), sizeof(own), &own))
        qWarning() << "PartRunner: a thread is left to the scheduler, it cannot be kept on core" << core << ":"
                   << std::strerror(error);
#else
    Q_UNUSED(thread)
    Q_UNUSED(core)
#endif
}

} // namespace

PartRunner &PartRunner::instance()
{
    static PartRunner runner(std::min(QThread::idealThreadCount(), 8) - 1);
    return runner;
}

PartRunner::PartRunner(int threads)
{
    m_threads.reserve(static_cast<size_t>(std::max(threads, 0)));
    // Each thread on a core of its own from the second of those the process may use, the first left to the
    // callers; all left to the scheduler when there is one.
    const std::vector<int> cores = allowedCores();
    for (int i = 0; i < threads; ++i) {
        m_threads.emplace_back([this] { work(); });
        if (cores.size() > 1)
            keepOnCore(m_threads.back(), cores.at(static_cast<size_t>(i + 1) % cores.size()));
    }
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
