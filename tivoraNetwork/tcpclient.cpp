/*
 * Carries raw bytes over one TCP socket and turns the socket's events into this class's own
 * signals. requestServer() starts a connection and returns without waiting, so sending has to wait
 * for tcp_connected(). Incoming bytes pass through slot_tcpSocketReadyRead() to response(), with
 * no framing applied. The socket works through its thread's event loop, so calls belong on that
 * thread.
 */
#include "tcpclient.h"

#include <QDateTime>
#include <QDebug>
#include <QTcpSocket>
#include <QThread>

namespace tivoraNetwork {

namespace {
QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
} // namespace

// Being a child of the client, the socket is deleted with it and follows it through
// moveToThread().
TcpClient::TcpClient(QObject *parent)
    : QObject(parent)
    , _tcpSocket(new QTcpSocket(this))
{
    m_stream.setDevice(_tcpSocket);
    m_stream.setVersion(QDataStream::Qt_4_0);
    connect(_tcpSocket, &QTcpSocket::readyRead, this, &TcpClient::slot_tcpSocketReadyRead);
    connect(_tcpSocket, &QTcpSocket::errorOccurred, this, &TcpClient::slot_tcpSocketError);
    connect(_tcpSocket, SIGNAL(connected()), this, SLOT(slot_connected()));
    connect(_tcpSocket, SIGNAL(disconnected()), this, SLOT(slot_disconnected()));
}

void TcpClient::requestServer(QString address, quint16 port)
{
    qDebug() << "TcpClient::requestServer address:" << address;
    qDebug() << "TcpClient::requestServer port:" << port;
    // abort() discards unsent data and leaves the socket unconnected, the state connectToHost()
    // needs. If a connection was up, tcp_disconnected() is emitted during this call, before the
    // new attempt starts.
    _tcpSocket->abort();
    _tcpSocket->connectToHost(address, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    qDebug() << "TcpClient::requestServer threadId:" << QThread::currentThreadId();
}

bool TcpClient::sendMessage(QByteArray data)
{
    qDebug() << "TcpClient::sendMessage _tcpSocket->state:" << _tcpSocket->state();
    if (_tcpSocket->state() != QAbstractSocket::ConnectedState)
        return false;
    const bool whole = _tcpSocket->write(data) == data.size();
    qDebug() << " TcpClient::sendMessage write over bl:" << whole << ",time:" << nowText();
    const bool flushed = _tcpSocket->flush();
    qDebug() << nowText() << " TcpClient::sendMessage flush over bl:" << flushed;
    qDebug() << "TcpClient::sendMessage threadId:" << QThread::currentThreadId();
    return flushed;
}

void TcpClient::disconnectServer()
{
    if (!_tcpSocket)
        return;
    if (_tcpSocket->state() == QAbstractSocket::ConnectedState)
        _tcpSocket->flush();
    // Closing waits for bytes still to be written, so this can return while the socket is still
    // closing; tcp_disconnected() marks the end.
    _tcpSocket->disconnectFromHost();
    qDebug() << "TcpClient::tcpSocket->disconnectFromHost()";
}

void TcpClient::slot_tcpSocketReadyRead()
{
    qDebug() << "TcpClient::slot_tcpSocketReadyRead threadId:" << QThread::currentThreadId();
    // TCP keeps no message boundaries: one chunk may hold part of a message or several, so the
    // receiver of response() must reassemble them.
    const QByteArray bytes = _tcpSocket->readAll();
    qDebug() << "TcpClient::slot_tcpSocketReadyRead result:" << bytes.size() << "bytes";
    emit response(bytes);
}

void TcpClient::slot_tcpSocketError(QAbstractSocket::SocketError socketError)
{
    qDebug() << "TcpClient::slot_tcpSocketError socketError:" << socketError;
    switch (socketError) {
    case QAbstractSocket::ConnectionRefusedError:
        qDebug() << "TcpClient::solt_tcpSocketError QAbstractSocket::ConnectionRefusedError";
        break;
    // The peer closing the connection gets no extra log line but still reaches the emit below, so
    // listeners receive tcp_error() as well as tcp_disconnected() for it.
    case QAbstractSocket::RemoteHostClosedError:
        break;
    case QAbstractSocket::HostNotFoundError:
        qDebug() << "TcpClient::solt_tcpSocketError QAbstractSocket::HostNotFoundError";
        break;
    default:
        qDebug() << "TcpClient::solt_tcpSocketError:"
                 << tr("The following error occurred: %1.").arg(_tcpSocket->errorString());
        break;
    }
    emit tcp_error(_tcpSocket->errorString());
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

} // namespace tivoraNetwork
