#pragma once

// The screenshot program's server: it listens on 127.0.0.1, writes its port and a fresh token into the port file,
// and takes requests only on a connection that has proven the token (screenshotport.h). For each request (one
// indented JSON document {"argument", "cmd"}) it grabs the primary screen onto the clipboard; "ChatScreenshots" is
// then answered with the request's argument, "Screenshots" with nothing.
//
// Any local account can connect: a connection that has not proven the token within the proof deadline is closed,
// and at most maxConnections are kept at once. A new connection beyond that closes the oldest one that has not
// proven the token (or, when all have, is closed itself), so idle connections cannot keep the client out.

#include "screenshotport.h"

#include <QByteArray>
#include <QObject>

#include <map>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace tivora::platform {

class ScreenshotProgram : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        int proofDeadlineMs = 3000;
        int maxConnections = 8;
    };

    explicit ScreenshotProgram(QObject *parent = nullptr);
    ~ScreenshotProgram() override;

    // Tests shorten the deadline; set before start().
    void setLimits(const Limits &limits) { m_limits = limits; }
    // The connections kept now, proven or not.
    int connectionCount() const { return static_cast<int>(m_connections.size()); }

    // Listens and writes the port file; false (with the cause logged) when either fails.
    bool start();

    // The most a request may hold; a longer one closes its connection.
    static constexpr int kMaxRequestBytes = 64 * 1024;

private:
    struct Connection
    {
        std::unique_ptr<ScreenshotHandshake> handshake;
        QByteArray buffer;
        quint64 serial = 0; // the order of acceptance
    };

    bool isProven(const Connection &connection) const;
    // Makes room for one more connection; false when every kept connection has proven the token.
    bool makeRoom();
    void accept();
    void readRequests(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QByteArray &document);
    void drop(QTcpSocket *socket, const char *why);

    QTcpServer *m_server;
    QByteArray m_token;
    std::map<QTcpSocket *, Connection> m_connections;
    Limits m_limits;
    quint64 m_accepted = 0;
};

} // namespace tivora::platform
