/*
 * Cuts a client's byte stream into IM frames, builds the frames that go back and scripts answers
 * to logins, messages and offline requests. cutFrame takes one ping or one longer frame off the
 * front of the pending bytes, unscrambles its body and passes it to record along with the list of
 * answers. The answer functions hook a lambda to an apiId with onFrame; it reads the request's
 * JSON body and returns a frame built by encodeImFrame. Encoder and cutter use the same offsets,
 * so a change to one has to be made in the other.
 */
#include "impeer.h"

#include "pipelineanswers.h"

#include <json/json.h>

#include <cstring>
#include <memory>
#include <utility>

namespace tivora::peers {

namespace {

// The scramble constants the IM server shares with its clients: added at even and at odd body offsets.
constexpr unsigned char kEvenShift = 0x5B;
constexpr unsigned char kOddShift = 0xA7;

// Start 2, body length 4, apiId 4, id 8, appId, from and to 12, time 8 and three single bytes make
// 41.
constexpr std::size_t kImHeaderSize = 41;
constexpr std::size_t kTailSize = 10;
constexpr std::size_t kOverhead = kImHeaderSize + kTailSize;

// Copies the value's bits into an integer, so that a double can be shifted too, and writes the
// lowest byte first: 1073 is 0x0431 and becomes 31 04 00 00. The string must already reach past
// the last byte written.
template<typename T> void putLittleEndian(std::string &out, std::size_t offset, T value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    for (std::size_t i = 0; i < sizeof value; ++i)
        out[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

template<typename T> T getLittleEndian(const std::string &in, std::size_t offset)
{
    std::uint64_t bits = 0;
    // The cast to unsigned char keeps a byte such as 0xEB from being sign-extended over the higher
    // bits.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[offset + i])) << (8 * i);
    T value{};
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Sign 1 scrambles and -1 reverses it, byte for byte, so the length stays the same. Adding 256
// keeps the sum from going negative: '}' at offset 1 gives 0x7D + 0xA7 = 0x124, cut to 0x24, and
// back 0x24 - 0xA7 + 0x100 = 0x7D.
std::string shifted(const std::string &in, int sign)
{
    std::string out(in.size(), '\0');
    for (std::size_t i = 0; i < in.size(); ++i) {
        const int shift = (i % 2 == 0) ? kEvenShift : kOddShift;
        out[i] = static_cast<char>((static_cast<unsigned char>(in[i]) + sign * shift + 256) & 0xFF);
    }
    return out;
}

} // namespace

std::string imScramble(const std::string &clear)
{
    return shifted(clear, 1);
}

std::string imUnscramble(const std::string &scrambled)
{
    return shifted(scrambled, -1);
}

std::string encodeImFrame(const ImHeader &header, const std::string &clearBody)
{
    std::string frame(kImHeaderSize, '\0');
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xFF);
    putLittleEndian<std::int32_t>(frame, 2, static_cast<std::int32_t>(clearBody.size()));
    putLittleEndian(frame, 6, header.apiId);
    putLittleEndian(frame, 10, header.id);
    putLittleEndian(frame, 18, header.appId);
    putLittleEndian(frame, 22, header.from);
    putLittleEndian(frame, 26, header.to);
    putLittleEndian(frame, 30, header.time);
    frame[38] = static_cast<char>(header.reply);
    frame[39] = static_cast<char>(header.chatMode);
    frame[40] = static_cast<char>(header.chatType);
    // The length is passed because the text holds zero bytes, and the string would otherwise end
    // at the first.
    static const std::string tail("\x00\x00\x00\x00\x01\x00\x00\x00\xFF\xFE", kTailSize);
    return frame + imScramble(clearBody) + tail;
}

const std::string &imPingFrame()
{
    static const std::string ping("\xFF\xFF\x00\x00\x00\x00\x31\x04\x00\x00\xFF\xFE", 12);
    return ping;
}

// Stops the peer while the overrides and m_answerPings still exist; the base's destructor runs
// after they are gone.
ImPeer::~ImPeer()
{
    stop();
}

// Takes at most one frame. NeedMore leaves pending untouched, so the next call starts again at the
// same first byte.
StreamPeer::Cut ImPeer::cutFrame(int connection, std::string &pending, std::vector<std::string> &answers)
{
    const std::string &ping = imPingFrame();
    if (pending.size() >= 2 &&
        (static_cast<unsigned char>(pending[0]) != 0xFF || static_cast<unsigned char>(pending[1]) != 0xFF))
        return malformed();
    // Tried before the length check below: a ping has 12 bytes and would otherwise wait for the 51
    // of an empty-bodied frame.
    if (pending.size() >= ping.size() && pending.compare(0, ping.size(), ping) == 0) {
        ImFrame frame;
        frame.ping = true;
        frame.header.apiId = 1073;
        frame.connection = connection;
        frame.raw = ping;
        frame.received = std::chrono::steady_clock::now();
        pending.erase(0, ping.size());
        record(frame, answers);
        std::lock_guard<std::mutex> lock(mutex());
        if (m_answerPings)
            answers.push_back(ping);
        return Cut::Frame;
    }
    if (pending.size() < kOverhead)
        return Cut::NeedMore;
    const auto bodyLength = getLittleEndian<std::int32_t>(pending, 2);
    // Checked before the cast, which would turn a negative length into a huge one.
    if (bodyLength < 0 || bodyLength > kMaxBody)
        return malformed();
    const std::size_t length = kOverhead + static_cast<std::size_t>(bodyLength);
    if (pending.size() < length)
        return Cut::NeedMore;
    // With a body of 2 bytes the frame has 53, and these are bytes 51 and 52. The eight tail bytes
    // before them are not compared.
    if (static_cast<unsigned char>(pending[length - 2]) != 0xFF ||
        static_cast<unsigned char>(pending[length - 1]) != 0xFE)
        return malformed();

    ImFrame frame;
    frame.header.apiId = getLittleEndian<std::int32_t>(pending, 6);
    frame.header.id = getLittleEndian<std::int64_t>(pending, 10);
    frame.header.appId = getLittleEndian<std::int32_t>(pending, 18);
    frame.header.from = getLittleEndian<std::int32_t>(pending, 22);
    frame.header.to = getLittleEndian<std::int32_t>(pending, 26);
    frame.header.time = getLittleEndian<double>(pending, 30);
    frame.header.reply = static_cast<std::uint8_t>(pending[38]);
    frame.header.chatMode = static_cast<std::uint8_t>(pending[39]);
    frame.header.chatType = static_cast<std::uint8_t>(pending[40]);
    frame.body = imUnscramble(pending.substr(kImHeaderSize, static_cast<std::size_t>(bodyLength)));
    frame.connection = connection;
    frame.raw = pending.substr(0, length);
    frame.received = std::chrono::steady_clock::now();
    pending.erase(0, length);
    return record(frame, answers);
}

// A ping's header carries apiId 1073 as well, so the flag decides and not the number.
std::optional<std::int32_t> ImPeer::keyOf(const ImFrame &frame) const
{
    if (frame.ping)
        return std::nullopt;
    return frame.header.apiId;
}

// Counts over all of m_frames, so pings recorded before the call count too.
bool ImPeer::waitForPings(std::size_t count, std::chrono::milliseconds timeout) const
{
    return waitFor(timeout, [&] {
        std::size_t pings = 0;
        for (const auto &frame : m_frames)
            pings += frame.ping ? 1 : 0;
        return pings >= count;
    });
}

std::vector<std::chrono::steady_clock::time_point> ImPeer::pingTimes() const
{
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<std::chrono::steady_clock::time_point> times;
    for (const auto &frame : m_frames) {
        if (frame.ping)
            times.push_back(frame.received);
    }
    return times;
}

void ImPeer::setAnswerPings(bool answer)
{
    std::lock_guard<std::mutex> lock(mutex());
    m_answerPings = answer;
}

bool ImPeer::sendFrame(const ImHeader &header, const std::string &clearBody, int connection)
{
    return sendRaw(encodeImFrame(header, clearBody), connection);
}

// The header's from stays 0, while id and time are copied from the request.
std::string authAnswerFrame(const ImFrame &request, int code)
{
    const Json::Value body = jsonObjectOf(request.body);
    Json::Value answer(Json::objectValue);
    answer["api"] = "Auth";
    answer["version"] = body["version"].isString() ? body["version"].asString() : std::string();
    answer["code"] = code;
    answer["error"] = code == 0 ? "" : "login refused";
    answer["data"] = Json::Value(Json::objectValue);
    ImHeader header;
    header.apiId = 1002;
    header.id = request.header.id;
    header.to = request.header.from;
    header.time = request.header.time;
    header.reply = 1;
    return encodeImFrame(header, compactJson(answer));
}

void answerAuth(ImPeer &peer, int code)
{
    peer.onFrame(1002,
                 [code](const ImFrame &request) { return std::vector<std::string>{authAnswerFrame(request, code)}; });
}

namespace {

// Packs three bytes into 24 bits and reads them as four 6-bit indexes: FF FF 02 gives 63, 63, 60,
// 2, which is "//8C".
std::string base64(const std::string &bytes)
{
    static const char *const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v =
            (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    // One byte left over gives two characters and "==", two give three and "="; a length divisible
    // by three, or empty input, adds nothing.
    if (i + 1 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += '=';
    }
    return out;
}

// The requester stands in both from and to; appId is not copied and stays 0.
ImHeader replyHeader(const ImFrame &request)
{
    ImHeader header;
    header.apiId = request.header.apiId;
    header.id = request.header.id;
    header.from = request.header.from;
    header.to = request.header.from;
    header.time = request.header.time;
    header.reply = 1;
    header.chatMode = request.header.chatMode;
    header.chatType = request.header.chatType;
    return header;
}

} // namespace

// The lambda holds its own copy of error, as it runs after this call has returned. Unlike the
// login answer, the text does not depend on code.
void answerMessages(ImPeer &peer, int code, const std::string &error)
{
    peer.onFrame(1003, [code, error](const ImFrame &request) {
        const Json::Value body = jsonObjectOf(request.body);
        Json::Value answer(Json::objectValue);
        answer["api"] = "Message";
        answer["version"] = body["version"].isString() ? body["version"].asString() : std::string();
        answer["code"] = code;
        answer["error"] = error;
        answer["data"] = Json::Value(Json::objectValue);
        return std::vector<std::string>{encodeImFrame(replyHeader(request), compactJson(answer))};
    });
}

// With lastTime 100, pageSize 2 and records at 100, 150, 200 and 250, the page holds 150 and 200.
// A missing or non-numeric lastTime counts as 0; such a pageSize does too and gives an empty list.
std::string offlinePageFrame(const ImFrame &request, const std::vector<OfflineRecord> &stored, int code)
{
    const Json::Value body = jsonObjectOf(request.body);
    const Json::Value &data = body["data"];
    const long long lastTime = data["lastTime"].isNumeric() ? data["lastTime"].asInt64() : 0;
    const int pageSize = data["pageSize"].isNumeric() ? data["pageSize"].asInt() : 0;
    Json::Value page(Json::objectValue);
    page["userId"] = request.header.from;
    page["pageSize"] = pageSize;
    Json::Value list(Json::arrayValue);
    for (const OfflineRecord &record : stored) {
        if (record.time <= lastTime || int(list.size()) >= pageSize)
            continue;
        Json::Value entry(Json::objectValue);
        entry["apiId"] = record.apiId;
        entry["time"] = Json::Int64(record.time);
        // The stored frame is binary, with zero bytes and bytes above 0x7F, so it travels in the
        // JSON as Base64.
        entry["content"] = base64(record.frame);
        entry["readStatus"] = record.readStatus;
        list.append(std::move(entry));
    }
    page["msgList"] = std::move(list);
    Json::Value answer(Json::objectValue);
    answer["api"] = "GetMessage";
    answer["version"] = body["version"].isString() ? body["version"].asString() : std::string();
    answer["code"] = code;
    answer["error"] = code == 0 ? "" : "page refused";
    answer["data"] = std::move(page);
    return encodeImFrame(replyHeader(request), compactJson(answer));
}

// The lambda owns the records and removes none, so the same request gets the same page again.
void serveOfflinePages(ImPeer &peer, std::vector<OfflineRecord> stored, int code)
{
    peer.onFrame(1101, [stored = std::move(stored), code](const ImFrame &request) {
        return std::vector<std::string>{offlinePageFrame(request, stored, code)};
    });
}

} // namespace tivora::peers
