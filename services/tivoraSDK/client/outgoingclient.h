#pragma once

// The TCP connection to the IM server: connects to the server of the configuration, writes the frames handed
// to it, sends a ping frame every ping interval, cuts the received byte stream into IM frames, decodes them and
// emits each one. It knows nothing of packet kinds, login or reconnection; its owner decides what to do when
// the connection comes or goes.
//
// Everything runs on the thread the client lives on. Other threads send by emitting signal_sendPacket, which
// the automatic connection queues to that thread.

#include <QAbstractSocket>
#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

class QTcpSocket;

class OutgoingClient : public QObject
{
    Q_OBJECT
public:
    // The fixed 12-byte ping frame: FF FF, body length 0, apiId 1073, FF FE.
    static const QByteArray &pingFrame();
    // The largest body accepted from the server; room for a page of 1200 offline messages. A frame that
    // announces more, or a negative length, drops the receive buffer.
    static constexpr qint32 kMaxBodyLength = 64 * 1024 * 1024;

    explicit OutgoingClient(QObject *parent = nullptr);
    ~OutgoingClient() override;

    void setSocket(QTcpSocket *socket);
    // Starts connecting to the IM server entry of the server configuration and returns at once; the outcome
    // arrives as connectedResult or error (also when no IM server is configured).
    void connectToHost();
    virtual void resetReceiveBuffer();
    // What the socket delivered: buffered, cut into frames and each emitted (the socket's bytes come here).
    void receive(const QByteArray &bytes);

signals:
    void signal_sendPacket(QByteArray data);
    void error();
    void connectedResult(bool isSuccessed, QString error);
    void disconnectedFromHost();
    // Once per received frame, in stream order; a frame the codec rejects comes as an empty object. Only
    // direct connections can take the handled flag.
    void packetReceived(QJsonObject jsonObject, bool &handled);

public slots:
    virtual void disconnectFromHost();

private slots:
    void slot_sendPacket(QByteArray data);
    void solt_q_disconnected();
    void solt_q_socketConnected();
    void solt_q_socketError(QAbstractSocket::SocketError error);
    void solt_q_socketReadyRead();
    void solt_pingTimeout();
    void solt_pingStart();
    void solt_pingSend();
    void solt_pingStop();

private:
    // Emits every whole frame of the buffer. True when it took a ping or a frame, or what is left may still
    // become one; false when the buffer had to be dropped or holds bytes no frame starts with, and when a handler
    // deleted the client (then nothing of it may be touched).
    bool takeFrames();
    // Logs "Read_Invalid_Packet!" with the cause and the bytes from `from` on, then empties the buffer.
    void dropReceiveBuffer(int from, const QString &cause);

    struct Private;
    std::unique_ptr<Private> d;
};
