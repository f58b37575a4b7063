#pragma once

// The screenshot program's server: it listens on 127.0.0.1, writes its port into the port file, greets every
// connection, and for each request (one indented JSON document {"argument", "cmd"}) grabs the primary screen onto
// the clipboard; "ChatScreenshots" is then answered with the request's argument, "Screenshots" with nothing.

#include <QByteArray>
#include <QHash>
#include <QObject>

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
    void accept();
    void readRequests(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QByteArray &document);

    QTcpServer *m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace tivora::platform
