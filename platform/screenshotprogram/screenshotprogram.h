#pragma once

// The screenshot program's server: it listens on 127.0.0.1, writes its port and a fresh token into the port file,
// and takes requests only on a connection that has proven the token (screenshotport.h). For each request (one
// indented JSON document {"argument", "cmd"}) it grabs the primary screen onto the clipboard; "ChatScreenshots" is
// then answered with the request's argument, "Screenshots" with nothing.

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
    explicit ScreenshotProgram(QObject *parent = nullptr);
    ~ScreenshotProgram() override;

    // Listens and writes the port file; false (with the cause logged) when either fails.
    bool start();

    // The most a request may hold; a longer one closes its connection.
    static constexpr int kMaxRequestBytes = 64 * 1024;

private:
    struct Connection
    {
        std::unique_ptr<ScreenshotHandshake> handshake;
        QByteArray buffer;
    };

    void accept();
    void readRequests(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QByteArray &document);
    void drop(QTcpSocket *socket, const char *why);

    QTcpServer *m_server;
    QByteArray m_token;
    std::map<QTcpSocket *, Connection> m_connections;
};

} // namespace tivora::platform
