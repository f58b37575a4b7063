/*
 * Wraps one QTcpSocket and turns its signals into the class's own. requestServer() starts a
 * connection, sendMessage() and disconnectServer() act on it, and the private slots report what
 * the socket does. Nothing here waits: the outcome of connecting and the incoming bytes arrive
 * through the event loop of the socket's thread.
 */
#include "network/tcpclient.h"

#include <QDateTime>
#include <QDebug>
#include <QTcpSocket>
#include <QThread>

TcpClient::TcpClient(QObject *parent)
    : QObject(parent)
    , m_tcpSocket(new QTcpSocket(this))
{
    connect(m_tcpSocket, &QTcpSocket::readyRead, this, &TcpClient::slot_tcpSocketReadyRead);
    connect(m_tcpSocket, &QTcpSocket::errorOccurred, this, &TcpClient::slot_tcpSocketError);
    connect(m_tcpSocket, &QTcpSocket::connected, this, &TcpClient::slot_connected);
    connect(m_tcpSocket, &QTcpSocket::disconnected, this, &TcpClient::slot_disconnected);
}

void TcpClient::requestServer(const QString &address, quint16 port)
{
    qDebug() << "TcpClient::requestServer address:" << address;
    qDebug() << "TcpClient::requestServer port:" << port;
    // connectToHost() needs an unconnected socket. abort() closes at once and discards unsent
    // bytes; if a connection was up, tcp_disconnected() goes out for it before the new attempt
    // starts.
    m_tcpSocket->abort();
    m_tcpSocket->connectToHost(address, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    qDebug() << "TcpClient::requestServer threadId:" << QThread::currentThreadId();
}

bool TcpClient::sendMessage(const QByteArray &data)
{
    // write() gives the number of bytes accepted, or -1 on failure, as on a socket that is not
    // open. This comparison is only logged.
    const bool whole = m_tcpSocket->write(data) == data.size();
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    qDebug() << now << " TcpClient::sendMessage write over bl:" << whole;
    const bool flushed = m_tcpSocket->flush();
    qDebug() << now << " TcpClient::sendMessage flush over bl:" << flushed;
    qDebug() << "TcpClient::sendMessage threadId:" << QThread::currentThreadId();
    // True means that flush() passed at least some bytes to the system, not that the peer has
    // received them; with nothing left to write it is false.
    return flushed;
}

void TcpClient::disconnectServer()
{
    if (m_tcpSocket->state() == QAbstractSocket::ConnectedState)
        m_tcpSocket->flush();
    // Bytes still waiting are written before the socket closes, so slot_disconnected() may run
    // only after this method has returned.
    m_tcpSocket->disconnectFromHost();
    qDebug() << "TcpClient::tcpSocket->disconnectFromHost()";
}

void TcpClient::slot_tcpSocketReadyRead()
{
    qDebug() << "TcpClient::slot_tcpSocketReadyRead threadId:" << QThread::currentThreadId();
    // Takes everything at once, because readyRead is not repeated for bytes that are merely left
    // unread.
    const QByteArray bytes = m_tcpSocket->readAll();
    qDebug() << "TcpClient::slot_tcpSocketReadyRead result:" << bytes.size() << "bytes";
    emit response(bytes);
}

void TcpClient::slot_tcpSocketError(QAbstractSocket::SocketError socketError)
{
    switch (socketError) {
    case QAbstractSocket::ConnectionRefusedError:
        qDebug() << "TcpClient::solt_tcpSocketError QAbstractSocket::ConnectionRefusedError";
        break;
    case QAbstractSocket::HostNotFoundError:
        qDebug() << "TcpClient::solt_tcpSocketError QAbstractSocket::HostNotFoundError";
        break;
    // The peer closing the connection is an ordinary end and is not logged, but it still reaches
    // the tcp_error() below, ahead of tcp_disconnected().
    case QAbstractSocket::RemoteHostClosedError:
        break;
    default:
        qDebug() << "TcpClient::solt_tcpSocketError:"
                 << tr("The following error occurred: %1.").arg(m_tcpSocket->errorString());
        break;
    }
    emit tcp_error(m_tcpSocket->errorString());
}

void TcpClient::slot_connected()
{
    qDebug() << "TcpClient::slot_connected succeed threadId:" << QThread::currentThreadId();
    emit tcp_connected();
}

void TcpClient::slot_disconnected()
{
    qDebug() << "QTcpSocket slot_disconnected succeed !";
    emit tcp_disconnected();
}
