#pragma once

// The frames of the IM connection and of the QR-code login connection. All integers are little-endian.
//
// IM frame: a 41-byte header, the scrambled JSON body, a 10-byte tail; body length + 51 bytes in all.
//   0  FF FF          start bytes
//   2  int32          body length
//   6  int32          apiId
//   10 int64          id
//   18 int32          appId
//   22 int32          from
//   26 int32          to
//   30 binary64       time
//   38 uint8 x 3      reply, chatMode, chatType
//   41 body, then the tail 00 00 00 00 01 00 00 00 FF FE
// QR-code frame: FF FF, int32 body length, int32 apiId, the body, the same tail; body length + 20 bytes.
//
// The codec keeps no state: any instance, from any thread, behaves the same.

#include <QByteArray>
#include <QJsonObject>

class BasePacket;

class TivoraEncryProtocol
{
public:
    static constexpr int kHeaderSize = 41;
    static constexpr int kTailSize = 10;
    static constexpr int kFrameOverhead = kHeaderSize + kTailSize;
    static constexpr int kQRcodeHeaderSize = 10;
    static constexpr int kQRcodeOverhead = kQRcodeHeaderSize + kTailSize;

    static TivoraEncryProtocol *instance();

    // The body scramble (see bodyscramble.h); the same length comes back.
    QByteArray encryptData(const QByteArray &data) const;
    QByteArray qrcodeEncrypt(const QByteArray &data) const;

    // Header from the packet's values, then jsonData (already scrambled), then the tail. An id that is not a
    // decimal 64-bit number is framed as 0; reply, chatMode and chatType keep their low 8 bits.
    QByteArray generateDataPacket(const BasePacket &packet, const QByteArray &jsonData) const;
    // One whole IM frame into {"apiId", "id" (decimal text), "appId", "from", "to", "time", "reply", "chatMode",
    // "chatType"} and, when the body parses, "data" with the body object. An empty object when the frame is
    // too short or its start or end bytes are wrong.
    QJsonObject decrypt(const QByteArray &frame) const;

    // The QR-code frame around data, which the caller has scrambled.
    QByteArray generateQRcodeDataPacket(int apiId, const QByteArray &data) const;
    // The body object of one whole QR-code frame; an empty object when the frame is rejected.
    QJsonObject qrcodeDecrypt(const QByteArray &frame) const;

private:
    QByteArray getPackageHeader(const BasePacket &packet, int bodyLength) const;
    QByteArray getPackageEnd() const;
    QByteArray getQRcodePackageHeader(int apiId, int bodyLength) const;
};
