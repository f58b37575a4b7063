#pragma once

// Threads the engine starts and does not wait for, yet owns: each start joins the ones that have ended, and
// joinAll (or the destructor) joins the rest, so none outlives its owner.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace Brevanto::IM {

class OwnedThreads
{
public:
    OwnedThreads() = default;
    ~OwnedThreads() { joinAll(); }
    OwnedThreads(const OwnedThreads &) = delete;
    OwnedThreads &operator=(const OwnedThreads &) = delete;

    // Runs body on a new thread and returns at once.
    void start(std::function<void()> body);
    // Joins every thread, also those that threads being joined start meanwhile.
    void joinAll();

private:
    struct Entry
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    std::mutex m_mutex;
    std::list<Entry> m_threads;
};

} // namespace Brevanto::IM
