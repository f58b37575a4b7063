/*
 * Bytes from a client collect in a buffer per socket until one whole request is there; it is then
 * parsed, checked, recorded and answered, all from socket signals, so the owning thread must run
 * an event loop. The free functions prepare the other side: useSigningAccount() has to get the
 * same secret and token as the peer, or requests are answered with 401. The message capture is
 * independent of both and serves tests that check log output.
 */
#pragma once

// A loopback web API peer for the signed HTTP tests. It runs on the thread that creates it (the
// client under test runs a local event loop, or a task thread while the test waits), checks the
// signature headers of every request against its own copy of the secret and the token, records
// what it received and answers from a script.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include "tivorainfrastructure.h"

#include <cstdlib>
#include <string>

namespace tivora::test {

// One list for the whole process: it keeps growing across tests until a test clears it.
inline QStringList &capturedMessages()
{
    static QStringList messages;
    return messages;
}

// Has the signature qInstallMessageHandler() expects. While it is installed, messages are only
// collected, without their type and context.
inline void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    capturedMessages().append(text);
}

const QString kSecret = QStringLiteral("k3Pq6Ke2Bg5Pn3Uk");
const QString kToken = QStringLiteral("tok-5f2a9c1e-secret-value");

struct ReceivedRequest
{
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    bool signatureValid = false;
};

struct PeerAnswer
{
    int status = 200;
    QByteArray body;
    bool silent = false; // keep the connection open and never answer
};

class SignedHttpPeer
{
public:
    SignedHttpPeer(QString appSecret, QString token, QString version = QStringLiteral("3.0"))
        : m_secret(std::move(appSecret))
        , m_token(std::move(token))
        , m_version(std::move(version))
    {
        // Port 0 lets the system choose a free port, so peers can exist side by side; port() and
        // url() rely on this call.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { acceptAll(); });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path); }

    // Answers are used in order; once they run out every request gets the default answer.
    void enqueue(const PeerAnswer &answer) { m_script.append(answer); }
    void setDefaultAnswer(const PeerAnswer &answer) { m_default = answer; }

    const QList<ReceivedRequest> &requests() const { return m_requests; }

    static QByteArray expectedSignature(const QByteArray &timeStamp, const QString &secret)
    {
        return QCryptographicHash::hash(timeStamp + secret.toUtf8(), QCryptographicHash::Md5).toHex();
    }

private:
    void acceptAll()
    {
        // One newConnection signal can stand for several waiting connections, so the queue is
        // drained.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onData(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void onData(QTcpSocket *socket)
    {
        // TCP may deliver a request in pieces. Until it is complete, the early returns below leave
        // the bytes here for the next readyRead.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        ReceivedRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // Without a content-length the body counts as empty. With headerEnd at 120 and a length of
        // 13, the request is complete at 120 + 4 + 13 = 137 bytes.
        const int length = request.headers.value("content-length", "0").toInt();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.clear();
        request.signatureValid = checkSignature(request);
        m_requests.append(request);

        // A scripted answer is used up even if the signature check then replaces it with 401.
        PeerAnswer answer = m_script.isEmpty() ? m_default : m_script.takeFirst();
        if (!request.signatureValid)
            answer = PeerAnswer{401, QByteArray(), false};
        // The request is already recorded here, so a test can wait for requests() to grow and know
        // that the client is still waiting for its answer.
        if (answer.silent)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Status\r\n";
        reply += "Content-Type: application/json\r\n";
        reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        reply += "Connection: close\r\n\r\n";
        reply += answer.body;
        socket->write(reply);
        socket->flush();
        // Closes only after the pending reply bytes are written. Each answered connection thus
        // serves one request, as the "Connection: close" header announces.
        socket->disconnectFromHost();
    }

    bool checkSignature(const ReceivedRequest &request) const
    {
        const QByteArray timeStamp = request.headers.value("timestamp");
        bool numeric = false;
        const qint64 seconds = timeStamp.toLongLong(&numeric);
        // An empty or non-numeric time stamp is refused. The clock may differ by 60 seconds either
        // way; 61 fails.
        if (!numeric || std::llabs(seconds - QDateTime::currentSecsSinceEpoch()) > 60)
            return false;
        // Values must match exactly: a content type with a charset added would be refused.
        return request.headers.value("token") == m_token.toUtf8() &&
               request.headers.value("signature") == expectedSignature(timeStamp, m_secret) &&
               request.headers.value("version") == m_version.toUtf8() &&
               request.headers.value("content-type") == "application/json";
    }

    QTcpServer m_server;
    QString m_secret;
    QString m_token;
    QString m_version;
    QList<PeerAnswer> m_script;
    PeerAnswer m_default{200, QByteArrayLiteral("{\"code\":0,\"error\":\"\",\"data\":{}}"), false};
    QList<ReceivedRequest> m_requests;
    QMap<QTcpSocket *, QByteArray> m_buffers;
};

// Points the process-wide configuration at a test secret and signs in a test account.
inline void useSigningAccount(const std::string &folder, const QString &secret, const QString &token,
                              const QByteArray &moreLines = {})
{
    const QString ini = QString::fromStdString(folder) + QStringLiteral("/server.ini");
    {
        // The inner scope closes the file, and so flushes it, before the configuration is
        // initialised.
        QFile file(ini);
        file.open(QIODevice::WriteOnly);
        // The additional lines continue the [Server] section unless they open one of their own.
        file.write("[Server]\napiHost=127.0.0.1\nfileServerUrl=https://files.invalid\nappSecret=" + secret.toUtf8() +
                   "\n" + moreLines);
    }
    qputenv("TIVORA_SERVER_CONFIG", ini.toUtf8());
    TivoraInfrastructure::setCacheDataPath(QString::fromStdString(folder));
    TivoraInfrastructure::instance()->initGlobalConfig();
    Account account;
    account.userId = QStringLiteral("10001");
    account.token = token;
    TivoraInfrastructure::instance()->setCurrentAccount(account);
}

// A port on 127.0.0.1 where nobody listens.
inline quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    // Read before close(), because a server that no longer listens reports port 0.
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace tivora::test
