/*
 * Runs callables on threads kept in a list under m_mutex and joins them later.
 */
#include "bimsdk/ownedthreads.h"

namespace Brevanto::IM {

void OwnedThreads::start(std::function<void()> body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        // done is set after body has returned, so this join waits only for the thread's last
        // steps, not for running work.
        if (it->done->load()) {
            it->thread.join();
            it = m_threads.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_threads.push_back({std::thread([body = std::move(body), done] {
                             body();
                             done->store(true);
                         }),
                         done});
}

void OwnedThreads::joinAll()
{
    for (;;) {
        std::list<Entry> running;
        {
            // The threads are joined without the lock: one of them may call start, which needs
            // m_mutex, and would otherwise deadlock with this join.
            std::lock_guard<std::mutex> lock(m_mutex);
            running.swap(m_threads);
        }
        if (running.empty())
            return;
        for (Entry &entry : running)
            entry.thread.join();
    }
}

} // namespace Brevanto::IM
