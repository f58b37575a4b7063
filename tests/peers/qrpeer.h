#pragma once

// The QR-code login server on 127.0.0.1: frames of a 10-byte header (FF FF, little-endian int32 body length,
// int32 apiId), the body scrambled as the IM server's, and the IM frame's 10-byte tail. It records every request
// (1084 new login code, 1093 automatic-login application), answers them when asked, and pushes the server's
// notices (1078 scanned, 1079 confirmed, 1080 cancelled, 1081 expired) whole, split or several in one write.

#include "recordingpeer.h"

#include <cstdint>
#include <string>

namespace tivora::peers {

struct QrFrame
{
    std::int32_t apiId = 0;
    std::string body; // unscrambled
    int connection = 0;
    std::string raw; // the bytes exactly as received
};

// A whole QR-code frame around the clear body (scrambled here).
std::string encodeQrFrame(std::int32_t apiId, const std::string &clearBody);
// The body of a reply: {"apiId":apiId,"code":0} with "data" taken from dataJson when it is not empty (any JSON
// text, "null" included).
std::string qrReplyBody(std::int32_t apiId, const std::string &dataJson);

class QrPeer : public RecordingPeer<QrFrame, std::int32_t>
{
public:
    static constexpr std::int32_t kMaxBody = 1024 * 1024;

    QrPeer() = default;
    ~QrPeer() override;

    // A reply or notice frame of qrReplyBody(apiId, dataJson).
    static std::string reply(std::int32_t apiId, const std::string &dataJson);

protected:
    Cut cutFrame(int connection, std::string &pending, std::vector<std::string> &answers) override;
    std::optional<std::int32_t> keyOf(const QrFrame &frame) const override;
};

// Every 1084 request is answered with a 1084 reply whose data is {"qrCode": qrCode}.
void answerLoginQRCode(QrPeer &peer, const std::string &qrCode);
// Every 1093 request is answered with a 1093 reply whose data is {"code": code}.
void answerAutoLoginApply(QrPeer &peer, int code);

} // namespace tivora::peers
