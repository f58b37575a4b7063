/*
 * Registers an object as the engine's log callback for its lifetime and stores each line with its
 * level under a mutex, handing out copies so that a test can read while logging goes on.
 */
#pragma once

// Collects the engine's log lines for a test.

#include "bimsdk/bimcallback.h"

#include <mutex>
#include <string>
#include <vector>

namespace tivora {
namespace test {

class LogCapture
{
public:
    explicit LogCapture(Brevanto::IM::BIMLogLevel ceiling = Brevanto::IM::kBIMLogAll)
    {
        Brevanto::IM::BIMSetLogCallback(ceiling, &LogCapture::sink, this);
    }
    ~LogCapture() { Brevanto::IM::BIMSetLogCallback(Brevanto::IM::kBIMLogOff, nullptr, nullptr); }
    // The callback holds this object's address, so a copy would receive no lines.
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    std::vector<Brevanto::IM::BIMLogLevel> levels() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_levels;
    }
    std::string all() const
    {
        std::string text;
        // lines() takes the lock itself; holding m_mutex here as well would deadlock, since
        // std::mutex is not recursive.
        for (const std::string &line : lines())
            text += line;
        return text;
    }
    bool contains(const std::string &needle) const { return all().find(needle) != std::string::npos; }

private:
    static void sink(Brevanto::IM::BIMLogLevel level, const char *line, const void *userData)
    {
        auto *self = static_cast<LogCapture *>(const_cast<void *>(userData));
        std::lock_guard<std::mutex> lock(self->m_mutex);
        // Both vectors grow under one lock, so equal indexes belong together.
        self->m_lines.emplace_back(line);
        self->m_levels.push_back(level);
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<Brevanto::IM::BIMLogLevel> m_levels;
};

} // namespace test
} // namespace tivora
