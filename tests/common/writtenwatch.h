#pragma once

// Watches, from a thread of its own, what downloads write below a folder (their temporary files, then their files)
// and keeps the most bytes one file and all of them held at one look, so a test sees how far a download got before
// it stopped, even when it leaves nothing behind:
//
//     tivora::test::WrittenWatch watch(folder);
//     ... the downloads run and end ...
//     watch.stop();
//     EXPECT_LE(watch.mostInOneFile(), 1u << 20);
//
// Files that exist when the watch starts are not counted; a filter may narrow what is.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <system_error>
#include <thread>

namespace tivora::test {

class WrittenWatch
{
public:
    using Filter = std::function<bool(const std::filesystem::path &)>;

    explicit WrittenWatch(std::filesystem::path folder, Filter counts = {})
        : m_folder(std::move(folder))
        , m_counts(std::move(counts))
    {
        look([this](const std::filesystem::path &path, std::uintmax_t) { m_before.insert(path); });
        m_thread = std::thread([this] {
            while (m_watching) {
                std::uintmax_t total = 0;
                std::uintmax_t largest = 0;
                look([&](const std::filesystem::path &path, std::uintmax_t size) {
                    if (m_before.count(path) || (m_counts && !m_counts(path)))
                        return;
                    total += size;
                    largest = std::max(largest, size);
                });
                m_mostInAll = std::max<std::uintmax_t>(m_mostInAll, total);
                m_mostInOneFile = std::max<std::uintmax_t>(m_mostInOneFile, largest);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }

    ~WrittenWatch() { stop(); }
    WrittenWatch(const WrittenWatch &) = delete;
    WrittenWatch &operator=(const WrittenWatch &) = delete;

    void stop()
    {
        m_watching = false;
        if (m_thread.joinable())
            m_thread.join();
    }

    std::uintmax_t mostInOneFile() const { return m_mostInOneFile; }
    std::uintmax_t mostInAll() const { return m_mostInAll; }

private:
    template<typename Visit> void look(Visit visit) const
    {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(m_folder, error), end; !error && it != end;
             it.increment(error)) {
            // A temporary renamed into place between two looks has no size then: it is counted the next time.
            std::error_code gone;
            if (!it->is_regular_file(gone))
                continue;
            const std::uintmax_t size = it->file_size(gone);
            if (!gone)
                visit(it->path(), size);
        }
    }

    std::filesystem::path m_folder;
    Filter m_counts;
    std::set<std::filesystem::path> m_before;
    std::atomic<bool> m_watching{true};
    std::atomic<std::uintmax_t> m_mostInAll{0};
    std::atomic<std::uintmax_t> m_mostInOneFile{0};
    std::thread m_thread;
};

} // namespace tivora::test
