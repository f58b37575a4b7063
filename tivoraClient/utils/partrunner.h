#pragma once

// Runs the parts of one piece of work side by side: the caller runs the first part, threads kept for the purpose
// run the others, and the call returns once every part has run. The threads wait for work between calls: a thread
// started for each part takes longer to start running (a quarter to more than a millisecond on a busy or idle
// machine) than a part of a conversation list or of a history takes to run.
//
// Each thread is kept on a core of its own, so that a woken thread starts on it at once.
//
// One piece of work at a time: a caller that finds the threads busy runs its parts itself, one after another.
// Parts may wait on something part 0 does (it runs first when they run one after another), never on each other.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class PartRunner
{
public:
    // The process's runner, with a thread for each core beyond the first, at most seven; its threads are joined
    // when the process ends.
    static PartRunner &instance();

    explicit PartRunner(int threads);
    ~PartRunner();
    PartRunner(const PartRunner &) = delete;
    PartRunner &operator=(const PartRunner &) = delete;

    // How many parts run side by side at most: the kept threads and the caller.
    int width() const { return static_cast<int>(m_threads.size()) + 1; }

    // Calls part(0) ... part(parts - 1) and returns when all have returned: part(0) on the calling thread.
    void run(int parts, const std::function<void(int)> &part);

private:
    void work();

    std::mutex m_call; // one piece of work at a time
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(int)> *m_part = nullptr;
    int m_next = 0;    // the next part a thread takes
    int m_parts = 0;   // parts of the current piece of work
    int m_running = 0; // parts handed to threads and not yet returned
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};
