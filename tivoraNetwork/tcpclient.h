#pragma once

// The connection behind this library's TivoraNetwork: the socket lives in the client itself, on
// the thread of the TivoraNetwork that owns it. Every chunk the socket delivers is handed up
// unchanged; the protocol code above decodes it. It never reconnects by itself.

#include <QAbstractSocket>
#include <QByteArray>
#include <QDataStream>
#include <QObject>
#include <QString>

class QTcpSocket;

namespace tivoraNetwork {

class TcpClient : public QObject
{
    Q_OBJECT
public:
    explicit TcpClient(QObject *parent = nullptr);

    // Drops any current connection at once, then starts connecting; the outcome arrives as
    // tcp_connected() or tcp_error().
    void requestServer(QString address, quint16 port);
    // Writes and flushes when connected; nothing is written or queued otherwise (false).
    bool sendMessage(QByteArray data);
    // Flushes and closes the connection gracefully.
    void disconnectServer();

signals:
    void tcp_connected();
    void response(QByteArray data);
    void tcp_disconnected();
    void tcp_error(QString errorMsg);

private slots:
    void slot_tcpSocketReadyRead();
    void slot_tcpSocketError(QAbstractSocket::SocketError socketError);
    void slot_connected();
    void slot_disconnected();

private:
    QTcpSocket *_tcpSocket = nullptr;
    QDataStream m_stream;
};

} // namespace tivoraNetwork
