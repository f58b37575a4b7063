/*
 * Cuts the bytes a connection received into QR frames and builds the frames sent back. cutFrame
 * checks marks and length, unscrambles the body and passes the frame to record, which stores it
 * and runs the answer registered for its apiId. The two answer functions register such answers,
 * and their replies go through the same encoder as any notice a test builds with reply.
 */
#include "qrpeer.h"

#include "impeer.h"

namespace tivora::peers {

namespace {

constexpr std::size_t kQrHeaderSize = 10;
// The smallest whole frame is 20 bytes: header and tail around an empty body.
constexpr std::size_t kOverhead = kQrHeaderSize + 10;

void putInt32(std::string &out, std::size_t offset, std::int32_t value)
{
    // Shifts work on the unsigned bits, so negative values are written too; 1084 (0x043C) becomes
    // 3C 04 00 00.
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        out[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

std::int32_t getInt32(const std::string &in, std::size_t offset)
{
    std::uint32_t bits = 0;
    // Without the unsigned char cast a byte of 0x80 or more would be sign-extended over the higher
    // bytes.
    for (std::size_t i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[offset + i])) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

} // namespace

std::string encodeQrFrame(std::int32_t apiId, const std::string &clearBody)
{
    std::string frame(kQrHeaderSize, '\0');
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xFF);
    // The clear body's size is written although the scrambled body is sent, so imScramble has to
    // keep the length.
    putInt32(frame, 2, static_cast<std::int32_t>(clearBody.size()));
    putInt32(frame, 6, apiId);
    // The explicit count is needed: the literal starts with a zero byte and would otherwise give
    // an empty string.
    static const std::string tail("\x00\x00\x00\x00\x01\x00\x00\x00\xFF\xFE", 10);
    return frame + imScramble(clearBody) + tail;
}

std::string qrReplyBody(std::int32_t apiId, const std::string &dataJson)
{
    std::string body = "{\"apiId\":" + std::to_string(apiId) + ",\"code\":0";
    if (!dataJson.empty())
        body += ",\"data\":" + dataJson;
    return body + "}";
}

QrPeer::~QrPeer()
{
    stop();
}

std::string QrPeer::reply(std::int32_t apiId, const std::string &dataJson)
{
    return encodeQrFrame(apiId, qrReplyBody(apiId, dataJson));
}

StreamPeer::Cut QrPeer::cutFrame(int connection, std::string &pending, std::vector<std::string> &answers)
{
    if (pending.size() >= 2 &&
        (static_cast<unsigned char>(pending[0]) != 0xFF || static_cast<unsigned char>(pending[1]) != 0xFF))
        return malformed();
    if (pending.size() < kOverhead)
        return Cut::NeedMore;
    const std::int32_t bodyLength = getInt32(pending, 2);
    // Checked before the cast to size_t, where a negative length would turn into a huge one and
    // the cutter would wait for bytes without end.
    if (bodyLength < 0 || bodyLength > kMaxBody)
        return malformed();
    const std::size_t length = kOverhead + static_cast<std::size_t>(bodyLength);
    if (pending.size() < length)
        return Cut::NeedMore;
    if (static_cast<unsigned char>(pending[length - 2]) != 0xFF ||
        static_cast<unsigned char>(pending[length - 1]) != 0xFE)
        return malformed();
    QrFrame frame;
    frame.apiId = getInt32(pending, 6);
    frame.body = imUnscramble(pending.substr(kQrHeaderSize, static_cast<std::size_t>(bodyLength)));
    frame.connection = connection;
    frame.raw = pending.substr(0, length);
    pending.erase(0, length);
    return record(frame, answers);
}

std::optional<std::int32_t> QrPeer::keyOf(const QrFrame &frame) const
{
    return frame.apiId;
}

void answerLoginQRCode(QrPeer &peer, const std::string &qrCode)
{
    peer.onFrame(1084, [qrCode](const QrFrame &) {
        return std::vector<std::string>{QrPeer::reply(1084, "{\"qrCode\":\"" + qrCode + "\"}")};
    });
}

void answerAutoLoginApply(QrPeer &peer, int code)
{
    peer.onFrame(1093, [code](const QrFrame &) {
        return std::vector<std::string>{QrPeer::reply(1093, "{\"code\":" + std::to_string(code) + "}")};
    });
}

} // namespace tivora::peers
