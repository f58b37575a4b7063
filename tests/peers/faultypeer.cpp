/*
 * Plays a server that fails in one fixed way. Bytes that reach cutFrame are counted and thrown
 * away, then the fault chosen at construction decides between silence, one canned answer per
 * connection and a close. Independently, a thread can send garbage at a fixed period; its flag has
 * a mutex of its own, while the byte count and the set of answered connections are kept under the
 * base's mutex().
 */
#include "faultypeer.h"

namespace tivora::peers {

const std::string &FaultyPeer::defaultGarbage()
{
    static const char bytes[] = "\x13\x37 not what was asked for \x00\x01\x02\xFE\r\n";
    // The size is taken from the array, less the closing NUL, because the text itself contains a
    // NUL at which a plain C string would end.
    static const std::string garbage(bytes, sizeof bytes - 1);
    return garbage;
}

const std::string &FaultyPeer::halfHttpReply()
{
    static const std::string reply = "HTTP/1.1 200 OK\r\n"
                                     "Content-Type: application/json\r\n"
                                     "Content-Length: 4096\r\n"
                                     "\r\n"
                                     "{\"code\":0,\"error\":\"\",\"da";
    return reply;
}

// A given answer wins over the fault's own bytes; an empty one counts as not given.
FaultyPeer::FaultyPeer(Fault fault, std::string answer)
    : m_fault(fault)
    , m_answer(!answer.empty()             ? std::move(answer)
               : fault == Fault::HalfReply ? halfHttpReply()
                                           : defaultGarbage())
{}

FaultyPeer::~FaultyPeer()
{
    // The streamer uses this object, so it is joined first; stop() follows here because cutFrame
    // and these members are gone once the base destructor runs.
    stopStreaming();
    stop();
}

void FaultyPeer::streamGarbage(std::chrono::milliseconds period)
{
    // Joins an earlier streamer: assigning to a std::thread that is still joinable would end the
    // process.
    stopStreaming();
    std::lock_guard<std::mutex> lock(m_streamMutex);
    m_streaming = true;
    m_streamer = std::thread([this, period] {
        std::unique_lock<std::mutex> lock(m_streamMutex);
        // A time-out with m_streaming still true sends once, so the first garbage goes out one
        // period after the start. The lock is dropped while sending, so stopStreaming need not
        // wait for a write to set the flag.
        while (!m_streamWake.wait_for(lock, period, [this] { return !m_streaming; })) {
            lock.unlock();
            sendRaw(defaultGarbage(), 0);
            lock.lock();
        }
    });
}

void FaultyPeer::stopStreaming()
{
    {
        // Released before the join, since the streamer needs this mutex to wake and leave its
        // loop.
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_streaming = false;
    }
    m_streamWake.notify_all();
    if (m_streamer.joinable())
        m_streamer.join();
}

std::size_t FaultyPeer::bytesReceived() const
{
    std::lock_guard<std::mutex> lock(mutex());
    return m_received;
}

StreamPeer::Cut FaultyPeer::cutFrame(int connection, std::string &pending, std::vector<std::string> &answers)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(mutex());
        m_received += pending.size();
        // The insertion succeeds only the first time a connection is seen, which limits it to one
        // canned answer.
        first = m_answered.insert(connection).second;
    }
    notifyChanged();
    // Consumed bytes must go, or the next call would count them again.
    pending.clear();
    switch (m_fault) {
    case Fault::Silent:
        break;
    case Fault::Garbage:
    case Fault::HalfReply:
        if (first)
            answers.push_back(m_answer);
        break;
    case Fault::Close:
        return Cut::Malformed;
    }
    // Answers go out only with a cut frame; the next call, with nothing pending, asks for more.
    return answers.empty() ? Cut::NeedMore : Cut::Frame;
}

} // namespace tivora::peers
