#pragma once

// What every framed loopback peer shares: a listener on 127.0.0.1 served by one thread of its own, numbered
// connections, one ordered write queue per connection, writes on demand (raw, split over several writes or
// several frames in one write), closing, refusing and no longer listening. A derived peer cuts what a
// connection received into frames, records them and says what to write back.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tivora::peers {

class StreamPeer
{
public:
    StreamPeer();
    // A derived peer calls stop() in its own destructor, so its cutter is never called half-destroyed.
    virtual ~StreamPeer();
    StreamPeer(const StreamPeer &) = delete;
    StreamPeer &operator=(const StreamPeer &) = delete;

    // Listens on 127.0.0.1 on a free port (or the one given), served by a thread of its own.
    bool start(int port = 0);
    void stop();
    int port() const { return m_port; }

    // Connections: accepted ones get ids 1, 2, ...; 0 below means the newest open one.
    bool waitForConnections(std::size_t count, std::chrono::milliseconds timeout) const;
    std::size_t connectionCount() const; // accepted so far (including refused ones)
    // The connections made to the peer so far: waits (at most `timeout`) until the peer's thread has accepted every
    // connection the system holds for it. On a busy machine a connection can wait there until after the client gave
    // up on it; counting it then would look like a connection made later.
    std::size_t connectionCountOnceAccepted(std::chrono::milliseconds timeout);
    std::size_t openConnectionCount() const;
    bool waitForDisconnect(int connection, std::chrono::milliseconds timeout) const;

    // Sending; each returns false when there is no such open connection. Writes on one connection leave in the
    // order they were asked for.
    bool sendRaw(const std::string &bytes, int connection = 0);
    // The bytes cut into writes of the given sizes (the rest goes in a last write), `gap` apart.
    bool sendSplit(const std::string &bytes, const std::vector<std::size_t> &pieces,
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

protected:
    enum class Cut
    {
        NeedMore,  // no whole frame at the front yet
        Frame,     // one frame was taken off the front
        Malformed, // the stream cannot be read on: the connection is closed
    };

    // Called on the peer's thread with what a connection received and has not been consumed; takes at most one
    // frame off the front of `pending` and appends what to write back, in order, to `answers`.
    virtual Cut cutFrame(int connection, std::string &pending, std::vector<std::string> &answers) = 0;

    // Guards what a derived peer records; notifyChanged wakes its waits.
    std::mutex &mutex() const { return m_mutex; }
    void notifyChanged() { m_changed.notify_all(); }
    template<typename Predicate> bool waitFor(std::chrono::milliseconds timeout, Predicate condition) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, condition);
    }

private:
    struct Impl;
    struct Session;

    bool post(int connection, std::function<void(Session &)> job);
    // Runs the job on the peer's thread (at once where that is this thread or none runs yet) and gives its result.
    bool onPeerThread(const std::function<bool()> &job);

    std::unique_ptr<Impl> m_impl;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::size_t m_accepted = 0;
    std::map<int, bool> m_open; // connection id -> still open
    bool m_refuse = false;
};

} // namespace tivora::peers
