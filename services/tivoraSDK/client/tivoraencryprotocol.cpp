/*
 * Builds and parses the binary frames of both connections, reading and writing each field at a
 * fixed offset. Outgoing frames are put together from a header, a body the caller has already
 * scrambled and a constant tail; framing uses the body's size but not its content. On the way in,
 * size and marker bytes are checked before any field is read, then the body is unscrambled and
 * parsed as JSON. The IM decoder tolerates a stated length that runs past the input, while the
 * QR-code decoder requires an exact match.
 */
#include "tivoraencryprotocol.h"

#include "bodyscramble.h"
#include "packet/basepacket.h"
#include "packetlog.h"
#include "sdklog.h"

#include <QDebug>
#include <QJsonDocument>
#include <QtEndian>

#include <cstring>

namespace {

// The buffer must already hold offset + sizeof(T) bytes. Callers spell out T because it fixes the
// field's width on the wire, whatever type the value has.
template<typename T> void put(QByteArray &out, int offset, T value)
{
    qToLittleEndian<T>(value, out.data() + offset);
}

// Reads without a bounds check, so callers test the frame's size first. The bytes need no
// alignment, which matters for fields such as the int32 at offset 2.
template<typename T> T take(const QByteArray &in, int offset)
{
    return qFromLittleEndian<T>(in.constData() + offset);
}

// Needs at least two bytes. The cast matters where char is signed: 0xFF would read as -1 and never
// equal 0xFF.
bool hasStartBytes(const QByteArray &frame)
{
    if (static_cast<unsigned char>(frame[0]) == 0xFF && static_cast<unsigned char>(frame[1]) == 0xFF)
        return true;
    qDebug() << "decrypt result[0][1] is not 0xFF";
    return false;
}

// Looks at the last two bytes of the tail; the eight before them are not compared.
bool hasEndBytes(const QByteArray &frame)
{
    return static_cast<unsigned char>(frame[frame.size() - 2]) == 0xFF &&
           static_cast<unsigned char>(frame[frame.size() - 1]) == 0xFE;
}

} // namespace

TivoraEncryProtocol *TivoraEncryProtocol::instance()
{
    // Made once, thread-safe; it holds nothing, so it is never destroyed.
    static TivoraEncryProtocol *const protocol = new TivoraEncryProtocol;
    return protocol;
}

QByteArray TivoraEncryProtocol::encryptData(const QByteArray &data) const
{
    return tivoraSDK::scrambleBody(data);
}

QByteArray TivoraEncryProtocol::qrcodeEncrypt(const QByteArray &data) const
{
    return tivoraSDK::scrambleBody(data);
}

QByteArray TivoraEncryProtocol::generateDataPacket(const BasePacket &packet, const QByteArray &jsonData) const
{
    qDebug() << "TivoraEncryProtocol::generateDataPacket apiId:" << packet.apiId();
    // An apiId of 0 is reported, but the frame is still built and returned.
    if (packet.apiId() == 0) {
        const QString text = QStringLiteral("TivoraEncryProtocol::generateDataPacket Error:") +
                             tivoraSDK::packetLogText(packet.toJson());
        qWarning().noquote() << text;
        TVSDKLOG_ERROR(QStringLiteral("tivorasdk"), text);
    }
    return getPackageHeader(packet, jsonData.size()) + jsonData + getPackageEnd();
}

QJsonObject TivoraEncryProtocol::decrypt(const QByteArray &frame) const
{
    // The size test must come first, because the marker tests index the frame. A frame of exactly
    // 51 bytes passes and has no body.
    if (frame.size() < kFrameOverhead || !hasStartBytes(frame) || !hasEndBytes(frame))
        return {};

    QJsonObject decoded;
    decoded.insert(QStringLiteral("apiId"), take<qint32>(frame, 6));
    // Text, because a reader that takes JSON numbers as doubles would lose digits of an id above
    // 2^53.
    decoded.insert(QStringLiteral("id"), QString::number(take<qint64>(frame, 10)));
    decoded.insert(QStringLiteral("appId"), take<qint32>(frame, 18));
    decoded.insert(QStringLiteral("from"), take<qint32>(frame, 22));
    decoded.insert(QStringLiteral("to"), take<qint32>(frame, 26));
    // The bits travel as an integer so that the byte order is fixed, and memcpy turns them into a
    // double without breaking aliasing rules.
    const quint64 timeBits = take<quint64>(frame, 30);
    double time = 0;
    std::memcpy(&time, &timeBits, sizeof time);
    decoded.insert(QStringLiteral("time"), time);
    decoded.insert(QStringLiteral("reply"), static_cast<int>(static_cast<unsigned char>(frame[38])));
    decoded.insert(QStringLiteral("chatMode"), static_cast<int>(static_cast<unsigned char>(frame[39])));
    decoded.insert(QStringLiteral("chatType"), static_cast<int>(static_cast<unsigned char>(frame[40])));

    // The body runs for its stated length or to the end of the input, whichever comes first; a negative length
    // is no body at all.
    const qint32 bodyLength = take<qint32>(frame, 2);
    const int available = frame.size() - kHeaderSize;
    const int length = bodyLength < 0 ? 0 : qMin<qint64>(bodyLength, available);
    if (length == 0)
        return decoded;
    QJsonParseError error{};
    const QJsonDocument body =
        QJsonDocument::fromJson(tivoraSDK::unscrambleBody(frame.mid(kHeaderSize, length)), &error);
    // A body that does not parse only leaves out "data"; the header's values still reach the
    // caller. A JSON array gives an empty object here.
    if (error.error == QJsonParseError::NoError)
        decoded.insert(QStringLiteral("data"), body.object());
    return decoded;
}

QByteArray TivoraEncryProtocol::generateQRcodeDataPacket(int apiId, const QByteArray &data) const
{
    return getQRcodePackageHeader(apiId, data.size()) + data + getPackageEnd();
}

QJsonObject TivoraEncryProtocol::qrcodeDecrypt(const QByteArray &frame) const
{
    // With <=, a frame of exactly 20 bytes, which has no body, is rejected too.
    if (frame.size() <= kQRcodeOverhead || !hasStartBytes(frame) || !hasEndBytes(frame))
        return {};
    // Widened to 64 bits because a stated length near the int32 maximum plus 20 would overflow. A
    // 30-byte frame must state 10.
    if (static_cast<qint64>(frame.size()) != static_cast<qint64>(take<qint32>(frame, 2)) + kQRcodeOverhead)
        return {};
    const QByteArray body = frame.mid(kQRcodeHeaderSize, frame.size() - kQRcodeOverhead);
    // A body that is not a JSON object also ends as an empty object, so the caller cannot tell it
    // from a rejected frame.
    return QJsonDocument::fromJson(tivoraSDK::unscrambleBody(body)).object();
}

QByteArray TivoraEncryProtocol::getPackageHeader(const BasePacket &packet, int bodyLength) const
{
    QByteArray header(kHeaderSize, '\0');
    header[0] = static_cast<char>(0xFF);
    header[1] = static_cast<char>(0xFF);
    put<qint32>(header, 2, bodyLength);
    put<qint32>(header, 6, packet.apiId());
    bool isNumber = false;
    const qint64 id = packet.id().toLongLong(&isNumber, 10);
    put<qint64>(header, 10, isNumber ? id : 0);
    put<qint32>(header, 18, packet.appId());
    put<qint32>(header, 22, packet.from());
    put<qint32>(header, 26, packet.to());
    const double time = static_cast<double>(packet.time());
    quint64 timeBits = 0;
    std::memcpy(&timeBits, &time, sizeof timeBits);
    put<quint64>(header, 30, timeBits);
    header[38] = static_cast<char>(packet.reply() & 0xFF);
    header[39] = static_cast<char>(packet.chatMode() & 0xFF);
    header[40] = static_cast<char>(packet.chatType() & 0xFF);
    return header;
}

QByteArray TivoraEncryProtocol::getPackageEnd() const
{
    static const char tail[kTailSize] = {0, 0, 0, 0, 1, 0, 0, 0, static_cast<char>(0xFF), static_cast<char>(0xFE)};
    // The size is passed explicitly because the tail begins with zero bytes, at which a C-string
    // constructor would stop.
    return QByteArray(tail, kTailSize);
}

QByteArray TivoraEncryProtocol::getQRcodePackageHeader(int apiId, int bodyLength) const
{
    QByteArray header(kQRcodeHeaderSize, '\0');
    header[0] = static_cast<char>(0xFF);
    header[1] = static_cast<char>(0xFF);
    put<qint32>(header, 2, bodyLength);
    put<qint32>(header, 6, apiId);
    return header;
}
