#pragma once

// Loopback stand-in for the pipeline server. It speaks only the framing: a 7-byte header
// (total length including the header as big-endian uint16, a zero byte, the command as
// big-endian uint16, two zero bytes) followed by the body. Every frame a client sends is
// recorded; frames go out on demand, whole, split over several writes or several in one
// write; scripted answers can be hooked to incoming commands.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tivora::peers {

struct PipelineFrame
{
    std::uint16_t command = 0;
    std::string body;
    int connection = 0; // id of the connection it arrived on (1, 2, ... in order of accept)
};

// Header and body as one byte string.
std::string encodePipelineFrame(std::uint16_t command, const std::string &body);

class PipelinePeer
{
public:
    // Given an incoming frame, returns the frames (encoded) to write back on its connection.
    using AutoAnswer = std::function<std::vector<std::string>(const PipelineFrame &)>;

    PipelinePeer();
    ~PipelinePeer();
    PipelinePeer(const PipelinePeer &) = delete;
    PipelinePeer &operator=(const PipelinePeer &) = delete;

    // Listens on 127.0.0.1 on a free port, served by a thread of its own.
    bool start();
    void stop();
    int port() const { return m_port; }

    // Connections: accepted ones get ids 1, 2, ...; 0 below means the newest open one.
    bool waitForConnections(std::size_t count, std::chrono::milliseconds timeout) const;
    std::size_t connectionCount() const; // accepted so far (including refused ones)
    std::size_t openConnectionCount() const;
    bool waitForDisconnect(int connection, std::chrono::milliseconds timeout) const;

    // Received frames.
    std::vector<PipelineFrame> frames() const;
    // Waits for the nth (0-based) frame carrying `command`.
    std::optional<PipelineFrame> waitForFrame(std::uint16_t command, std::chrono::milliseconds timeout,
                                              std::size_t nth = 0) const;
    void clearFrames();
    // Frames whose length field was below the header size; such a connection is closed.
    std::size_t protocolErrors() const;

    // Sending; each returns false when there is no such open connection. Writes on one
    // connection leave in the order they were asked for.
    bool sendFrame(std::uint16_t command, const std::string &body, int connection = 0);
    bool sendRaw(const std::string &bytes, int connection = 0);
    // One frame cut into writes of the given sizes (the rest goes in a last write), `gap` apart.
    bool sendSplit(const std::string &frame, const std::vector<std::size_t> &pieces,
                   std::chrono::milliseconds gap = std::chrono::milliseconds(20), int connection = 0);
    // Several frames in a single write.
    bool sendCoalesced(const std::vector<std::string> &frames, int connection = 0);
    // Closes after everything asked for before has been written.
    bool closeConnection(int connection = 0);
    void closeAll();

    // Refusing: accepted connections are closed at once, before anything is read or written.
    void setRefuseConnections(bool refuse);
    // Stops listening, so connecting fails outright; resumeListening takes the same port again.
    void stopListening();
    bool resumeListening();

    // Scripted answers: whenever a frame with `command` arrives, the frames `answer` returns
    // are written back on the same connection, after the frame was recorded.
    void onFrame(std::uint16_t command, AutoAnswer answer);
    void clearAutoAnswers();

private:
    struct Impl;
    struct Session;
    friend struct Session;

    bool post(int connection, std::function<void(Session &)> job);
    void record(PipelineFrame frame);

    std::unique_ptr<Impl> m_impl;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<PipelineFrame> m_frames;
    std::size_t m_accepted = 0;
    std::size_t m_protocolErrors = 0;
    std::map<int, bool> m_open; // connection id -> still open
    bool m_refuse = false;
    std::map<std::uint16_t, AutoAnswer> m_autoAnswers;
};

} // namespace tivora::peers
