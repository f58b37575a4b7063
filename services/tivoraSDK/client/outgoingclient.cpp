#include "outgoingclient.h"

#include "packetlog.h"
#include "sdklog.h"
#include "sdktimings.h"
#include "tivoraencryprotocol.h"
#include "tivorainfrastructure.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <cstring>

namespace {

const QString kTitle = QStringLiteral("OutgoingClient");

// How much of the bytes still buffered a record quotes after each frame; a read that brought many frames
// would otherwise log the rest of the read again for every frame.
constexpr int kQuotedRemainder = 512;

} // namespace

struct OutgoingClient::Private
{
    QByteArray receiveBuffer;
    quint64 bufferGeneration = 0; // counts resets, so a reset from a packet handler ends the current cut
    QTcpSocket *socket = nullptr;
    QTimer *pingTimer = nullptr;
    QTimer *pingTimeoutTimer = nullptr;
    TivoraEncryProtocol codec;
};

const QByteArray &OutgoingClient::pingFrame()
{
    static const QByteArray frame = QByteArray::fromHex("ffff0000000031040000fffe");
    return frame;
}

OutgoingClient::OutgoingClient(QObject *parent)
    : QObject(parent)
    , d(new Private)
{
    connect(this, &OutgoingClient::signal_sendPacket, this, &OutgoingClient::slot_sendPacket);
    setSocket(new QTcpSocket(this));

    d->pingTimer = new QTimer(this);
    connect(d->pingTimer, &QTimer::timeout, this, &OutgoingClient::solt_pingSend);
    d->pingTimeoutTimer = new QTimer(this);
    d->pingTimeoutTimer->setSingleShot(true);
    connect(d->pingTimeoutTimer, &QTimer::timeout, this, &OutgoingClient::solt_pingTimeout);
}

OutgoingClient::~OutgoingClient()
{
    // The socket is a child and outlives this destructor; nothing it reports may reach the slots any more.
    if (d->socket)
        d->socket->disconnect(this);
}

void OutgoingClient::setSocket(QTcpSocket *socket)
{
    // The slots speak of the current socket only.
    if (d->socket && d->socket != socket)
        d->socket->disconnect(this);
    d->socket = socket;
    if (!socket)
        return;
    connect(socket, &QTcpSocket::connected, this, &OutgoingClient::solt_q_socketConnected);
    connect(socket, &QTcpSocket::connected, this, &OutgoingClient::solt_pingStart);
    connect(socket, &QTcpSocket::disconnected, this, &OutgoingClient::solt_q_disconnected);
    connect(this, &OutgoingClient::disconnectedFromHost, this, &OutgoingClient::solt_pingStop, Qt::UniqueConnection);
    connect(socket, &QTcpSocket::errorOccurred, this, &OutgoingClient::solt_q_socketError);
    connect(socket, &QTcpSocket::readyRead, this, &OutgoingClient::solt_q_socketReadyRead);
}

void OutgoingClient::connectToHost()
{
    if (!d->socket) {
        TVSDKLOG_ERROR(kTitle, QStringLiteral("OutgoingClient::connectToHost without a socket"));
        QTimer::singleShot(0, this, [this] { emit error(); });
        return;
    }
    const ServerConfig config = TivoraInfrastructure::instance()->getServerConfig();
    if (config.serverHost2.isEmpty() || config.serverPort2 == 0) {
        const QString text = QStringLiteral("OutgoingClient::connectToHost no IM server configured: imServerHost "
                                            "and imServerPort of the server configuration %1")
                                 .arg(TivoraInfrastructure::serverConfigFilePath());
        qWarning().noquote() << text;
        TVSDKLOG_ERROR(kTitle, text);
        QTimer::singleShot(0, this, [this] { emit error(); });
        return;
    }
    d->socket->connectToHost(config.serverHost2, config.serverPort2, QIODevice::ReadWrite,
                             QAbstractSocket::AnyIPProtocol);
}

void OutgoingClient::disconnectFromHost()
{
    if (!d->socket)
        return;
    if (d->socket->state() == QAbstractSocket::ConnectedState)
        d->socket->flush();
    d->socket->disconnectFromHost();
}

void OutgoingClient::resetReceiveBuffer()
{
    d->receiveBuffer.clear();
    ++d->bufferGeneration;
}

void OutgoingClient::slot_sendPacket(QByteArray data)
{
    bool sent = false;
    if (d->socket) {
        d->socket->write(data);
        sent = d->socket->flush();
    }
    if (data.size() <= 50) // a ping
        return;
    if (sent) {
        // Decoding the frame again for its line is left to the log's writer: a burst of receipts would
        // otherwise hold up the frames still to be read.
        TivoraLog::instance()->debugLater([data] {
            qDebug().noquote() << "OutgoingClient::slot_sendPacket success strLog:"
                               << tivoraSDK::packetLogText(TivoraEncryProtocol().decrypt(data));
        });
        return;
    }
    const QString text = tivoraSDK::packetLogText(d->codec.decrypt(data));
    qDebug().noquote() << "OutgoingClient::slot_sendPacket fail strLog:" << text;
    TVSDKLOG_ERROR(QStringLiteral("OutgoingClient Sended Packet"), text);
}

void OutgoingClient::solt_q_disconnected()
{
    qDebug() << "OutgoingClient::solt_q_disconnected()";
    emit disconnectedFromHost();
}

void OutgoingClient::solt_q_socketConnected()
{
    // A new connection is a new stream: the bytes of a frame the last connection cut off can never complete.
    if (!d->receiveBuffer.isEmpty()) {
        const QString dropped = QStringLiteral("OutgoingClient dropped %1 bytes left from the previous connection")
                                    .arg(d->receiveBuffer.size());
        qDebug().noquote() << dropped;
        TVSDKLOG_INFO(kTitle, dropped);
        resetReceiveBuffer();
    }
    const QString text =
        QStringLiteral("Socket connected to %1 %2").arg(d->socket->peerAddress().toString()).arg(d->socket->peerPort());
    qDebug().noquote() << text;
    TVSDKLOG_INFO(kTitle, text);
    emit connectedResult(true, QString());
}

void OutgoingClient::solt_q_socketError(QAbstractSocket::SocketError)
{
    const QString text = QStringLiteral("OutgoingClient::solt_q_socketError: ") + d->socket->errorString();
    qDebug().noquote() << text;
    TVSDKLOG_ERROR(kTitle, text);
    emit error();
}

void OutgoingClient::solt_q_socketReadyRead()
{
    if (d->socket->bytesAvailable() <= 0)
        return;
    receive(d->socket->readAll());
}

void OutgoingClient::receive(const QByteArray &bytes)
{
    d->receiveBuffer.append(bytes);
    // Pings, frames and the start of a frame still coming show the connection is alive; bytes that have to be
    // dropped do not.
    if (takeFrames() && d->pingTimeoutTimer->isActive())
        d->pingTimeoutTimer->start();
}

bool OutgoingClient::takeFrames()
{
    const QPointer<OutgoingClient> alive(this);
    const quint64 generation = d->bufferGeneration;
    const QByteArray &ping = pingFrame();
    int pos = 0; // what is consumed leaves the buffer once, at the end
    for (;;) {
        const QByteArray &buffer = d->receiveBuffer;
        const int remaining = buffer.size() - pos;
        const char *at = buffer.constData() + pos;
        // The server's ping answers stand between frames; bytes inside a body are never taken for one.
        if (remaining >= ping.size() && std::memcmp(at, ping.constData(), ping.size()) == 0) {
            pos += ping.size();
            continue;
        }
        if (remaining < TivoraEncryProtocol::kFrameOverhead)
            break;
        if (static_cast<unsigned char>(at[0]) != 0xFF || static_cast<unsigned char>(at[1]) != 0xFF) {
            dropReceiveBuffer(pos, QStringLiteral("start bytes are not FF FF: "));
            return false;
        }
        // Where a frame ends cannot be known after a bad length, and scrambled body bytes can look like start
        // bytes, so everything buffered goes.
        const qint32 bodyLength = qFromLittleEndian<qint32>(at + 2);
        if (bodyLength < 0 || bodyLength > kMaxBodyLength) {
            dropReceiveBuffer(pos,
                              QStringLiteral("body length %1 outside 0 to %2: ").arg(bodyLength).arg(kMaxBodyLength));
            return false;
        }
        const int frameLength = bodyLength + TivoraEncryProtocol::kFrameOverhead;
        if (remaining < frameLength) {
            qDebug() << "OutgoingClient::solt_q_socketReadyRead packetLen < (dataLen+51)";
            break;
        }
        const QByteArray frame = buffer.mid(pos, frameLength);
        pos += frameLength;

        const QJsonObject json = d->codec.decrypt(frame);
        TVSDKLOG_INFO(QStringLiteral("OutgoingClient Received Packet"), tivoraSDK::packetLogText(json));
        bool handled = false;
        emit packetReceived(json, handled);
        if (!alive)
            return false; // deleted by whoever handled the packet
        if (d->bufferGeneration != generation)
            return true; // the buffer was reset by whoever handled the packet
        const int left = d->receiveBuffer.size() - pos;
        if (left > 0) {
            QString quoted = QString::fromUtf8(d->receiveBuffer.mid(pos, kQuotedRemainder));
            if (left > kQuotedRemainder)
                quoted += QStringLiteral("...");
            TVSDKLOG_INFO(
                QStringLiteral("apid_1010"),
                QStringLiteral("OutgoingClient::solt_q_socketReadyRead packetLen:%1, error:%2").arg(left).arg(quoted));
        }
    }
    // What is left is kept for the next read; it counts as a sign of life only when it may still become a frame.
    const QByteArray &buffer = d->receiveBuffer;
    const int left = buffer.size() - pos;
    const bool frameStart = left > 0 && static_cast<unsigned char>(buffer[pos]) == 0xFF &&
                            (left < 2 || static_cast<unsigned char>(buffer[pos + 1]) == 0xFF);
    const bool consumed = pos > 0;
    d->receiveBuffer.remove(0, pos);
    return consumed || frameStart;
}

void OutgoingClient::dropReceiveBuffer(int from, const QString &cause)
{
    const QString text = cause + QString::fromUtf8(d->receiveBuffer.mid(from));
    qWarning().noquote() << "OutgoingClient: invalid packet, receive buffer of" << d->receiveBuffer.size() - from
                         << "bytes dropped:" << cause;
    TivoraLog::instance()->log(__FILE__, __FUNCTION__, __LINE__, TivoraLog::Error, QStringLiteral("1000"),
                               QStringLiteral("1000"), QStringLiteral("version"),
                               QStringLiteral("Read_Invalid_Packet!"), text);
    resetReceiveBuffer();
}

void OutgoingClient::solt_pingTimeout()
{
    qDebug() << "OutgoingClient::solt_pingTimeout";
    TVSDKLOG_WARN(kTitle, QStringLiteral("OutgoingClient::solt_pingTimeout"));
    disconnectFromHost();
}

void OutgoingClient::solt_pingStart()
{
    const tivoraSDK::SdkTimings &timings = tivoraSDK::sdkTimings();
    d->pingTimer->start(static_cast<int>(timings.pingInterval.count()));
    d->pingTimeoutTimer->start(static_cast<int>(timings.pingTimeout.count()));
}

void OutgoingClient::solt_pingSend()
{
    slot_sendPacket(pingFrame());
}

void OutgoingClient::solt_pingStop()
{
    d->pingTimer->stop();
    d->pingTimeoutTimer->stop();
}
