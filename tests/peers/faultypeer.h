#pragma once

// A server that misbehaves in one chosen way, whatever protocol the client speaks: it stays silent, answers with
// bytes of no protocol, answers half and then stays silent, or closes the connection as soon as the client has
// written. It counts what it receives, so a test can see that the client asked (and asked again).

#include "streampeer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace tivora::peers {

class FaultyPeer : public StreamPeer
{
public:
    enum class Fault
    {
        Silent,    // reads everything, writes nothing, keeps the connection open
        Garbage,   // answers what a connection first writes with the garbage bytes, then stays silent
        HalfReply, // answers what a connection first writes with the half reply, then stays silent
        Close,     // closes a connection as soon as the client has written something
    };

    // Garbage when no bytes are given: no protocol of the suite starts like this.
    static const std::string &defaultGarbage();
    // An HTTP answer that announces a JSON body of 4096 bytes and carries its first few.
    static const std::string &halfHttpReply();

    explicit FaultyPeer(Fault fault, std::string answer = {});
    ~FaultyPeer() override;

    // Besides the fault: writes the garbage bytes to the newest connection every `period`, until stop or
    // stopStreaming.
    void streamGarbage(std::chrono::milliseconds period);
    void stopStreaming();

    std::size_t bytesReceived() const;

protected:
    Cut cutFrame(int connection, std::string &pending, std::vector<std::string> &answers) override;

private:
    const Fault m_fault;
    const std::string m_answer;
    std::size_t m_received = 0;
    std::set<int> m_answered;

    std::mutex m_streamMutex;
    std::condition_variable m_streamWake;
    bool m_streaming = false;
    std::thread m_streamer;
};

} // namespace tivora::peers
