#include "bimsdk/service/completion.h"

#include "bimsdk/enginelog.h"

#include <atomic>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace Brevanto::IM {

namespace {

// The threads of detached reports. Their callers never wait for them, but the process still owns them:
// finished ones are joined when the next report starts, the rest when the library unloads, so no report
// thread outlives the engine.
class ReportThreads
{
public:
    static ReportThreads &instance()
    {
        static ReportThreads threads;
        return threads;
    }

    ~ReportThreads()
    {
        for (;;) {
            std::list<Entry> running;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                running.swap(m_threads);
            }
            if (running.empty())
                return;
            for (Entry &entry : running)
                entry.thread.join();
        }
    }

    void start(std::function<void()> report)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_threads.push_back({std::thread([report = std::move(report), done] {
                                 report();
                                 done->store(true);
                             }),
                             done});
    }

private:
    struct Entry
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    std::mutex m_mutex;
    std::list<Entry> m_threads;
};

} // namespace

void complete(const BIMCommCallback &callback, int code, const std::string &error, const std::string &data,
              const char *where)
{
    const auto function = callback.callback();
    if (!function)
        return;
    try {
        function(code, error.c_str(), data.c_str(), callback.userData());
    } catch (const std::exception &e) {
        BIMLOG_ERROR("%s catch exception = %s", where, e.what());
    }
}

void runDetachedReport(std::function<void()> report)
{
    ReportThreads::instance().start(std::move(report));
}

} // namespace Brevanto::IM
