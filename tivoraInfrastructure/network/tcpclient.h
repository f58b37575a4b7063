#pragma once

// The socket behind TivoraNetwork's TCP calls. Carries raw bytes both ways: every chunk the
// socket delivers is passed on as it came, so a message may arrive split or merged with the
// next; reassembly is the receiver's business.

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;

class TcpClient : public QObject
{
    Q_OBJECT
public:
    explicit TcpClient(QObject *parent = nullptr);

    // Drops any current connection or attempt, then starts connecting; the outcome arrives
    // as tcp_connected() or tcp_error().
    void requestServer(const QString &address, quint16 port);
    // Writes whatever the socket state; the result is that of the flush.
    bool sendMessage(const QByteArray &data);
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
    QTcpSocket *m_tcpSocket = nullptr;
};
