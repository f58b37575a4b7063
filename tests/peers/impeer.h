#pragma once

// Loopback stand-in for the IM server of the IM service library. It speaks the framing: a 41-byte
// little-endian header (FF FF, body length, apiId, id, appId, from, to, time as binary64, reply, chatMode,
// chatType), the body passed through the byte-wise scramble, the tail 00 00 00 00 01 00 00 00 FF FE; and the
// 12-byte ping frame FF FF 00 00 00 00 31 04 00 00 FF FE. It keeps its own copy of the scramble constants.
//
// Every frame and ping a client sends is recorded, from any cut of the stream; each ping is answered with the
// ping frame unless the peer is told to stay silent; frames go out on demand, whole, split, coalesced or as
// raw bytes; scripted answers can be hooked to incoming apiIds.

#include "recordingpeer.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tivora::peers {

struct ImHeader
{
    std::int32_t apiId = 0;
    std::int64_t id = 0;
    std::int32_t appId = 0;
    std::int32_t from = 0;
    std::int32_t to = 0;
    double time = 0;
    std::uint8_t reply = 0;
    std::uint8_t chatMode = 0;
    std::uint8_t chatType = 0;
};

struct ImFrame
{
    bool ping = false;
    ImHeader header;  // all zero for a ping but apiId 1073
    std::string body; // unscrambled
    int connection = 0;
    std::string raw; // the bytes exactly as received
    std::chrono::steady_clock::time_point received{};
};

// The scramble of frame bodies and its reverse.
std::string imScramble(const std::string &clear);
std::string imUnscramble(const std::string &scrambled);
// A whole IM frame around the clear body (scrambled here).
std::string encodeImFrame(const ImHeader &header, const std::string &clearBody);
const std::string &imPingFrame();

// Frames are found and answered by their apiId; pings have no key. Bad start or end bytes and impossible lengths
// are protocol errors and close the connection.
class ImPeer : public RecordingPeer<ImFrame, std::int32_t>
{
public:
    // Bodies a client announces beyond this are taken for a broken stream.
    static constexpr std::int32_t kMaxBody = 64 * 1024 * 1024;

    ImPeer() = default;
    ~ImPeer() override;

    bool waitForPings(std::size_t count, std::chrono::milliseconds timeout) const;
    std::vector<std::chrono::steady_clock::time_point> pingTimes() const;

    // Pings are answered with the ping frame unless this is false.
    void setAnswerPings(bool answer);

    bool sendFrame(const ImHeader &header, const std::string &clearBody, int connection = 0);

protected:
    Cut cutFrame(int connection, std::string &pending, std::vector<std::string> &answers) override;
    std::optional<std::int32_t> keyOf(const ImFrame &frame) const override;

private:
    bool m_answerPings = true;
};

// Every Auth packet (apiId 1002) is answered with a 1002 frame from the server (reply 1, to the sender) whose
// body is {"api":"Auth","version":<the request's>,"code":code,"error":<"" or "login refused">,"data":{}}.
void answerAuth(ImPeer &peer, int code = 0);
// The frame answerAuth answers the request with.
std::string authAnswerFrame(const ImFrame &request, int code = 0);

// Every message (1003) a client sends is answered with a 1003 frame of the same id from the sender (reply 1, to
// the sender) whose body is {"api":"Message","version":...,"code":code,"error":error,"data":{}}.
void answerMessages(ImPeer &peer, int code = 0, const std::string &error = {});

// One frame the server keeps for a client that was away.
struct OfflineRecord
{
    std::int32_t apiId = 0;
    long long time = 0;
    std::string frame; // the whole IM frame as stored (sent as Base64 "content")
    bool readStatus = false;
};

// Every offline request (1101) is answered with one page (1101, reply 1): the stored records whose time is after
// the request's "lastTime", oldest first, at most its "pageSize", in "msgList" as {"apiId","time","content",
// "readStatus"}, with the request's pageSize echoed and the given code. Records are taken in the order given.
void serveOfflinePages(ImPeer &peer, std::vector<OfflineRecord> stored, int code = 0);
// The page serveOfflinePages answers the request with, for a test that answers in its own time or keeps records
// that grow.
std::string offlinePageFrame(const ImFrame &request, const std::vector<OfflineRecord> &stored, int code = 0);

} // namespace tivora::peers
