#include "latepushes.h"

#include "pipelinepeer.h"

namespace tivora::peers {

LatePushes::LatePushes()
{
    m_thread = std::thread([this] { run(); });
}

LatePushes::~LatePushes()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void LatePushes::setPipeline(PipelinePeer *pipeline)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pipeline = pipeline;
}

void LatePushes::push(std::chrono::milliseconds after, std::uint16_t command, std::string body)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Push push{std::chrono::steady_clock::now() + after, command, std::move(body)};
        // In the order they fall due; pushes of one delay keep the order they were asked in.
        auto place = m_pushes.end();
        while (place != m_pushes.begin() && std::prev(place)->due > push.due)
            --place;
        m_pushes.insert(place, push);
    }
    m_wake.notify_all();
}

void LatePushes::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (m_pushes.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const auto due = m_pushes.front().due;
        if (std::chrono::steady_clock::now() < due) {
            m_wake.wait_until(lock, due);
            continue;
        }
        const Push next = m_pushes.front();
        m_pushes.pop_front();
        PipelinePeer *pipeline = m_pipeline;
        lock.unlock();
        if (pipeline)
            pipeline->sendFrame(next.command, next.body);
        lock.lock();
    }
}

} // namespace tivora::peers
