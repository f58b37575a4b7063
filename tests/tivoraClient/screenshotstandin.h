#pragma once

// A listener of the test's own in the screenshot program's place: it writes the port file with its port and a
// token, and speaks the program's end of the handshake on each connection it accepts, so the bridge takes it for the
// program; what the bridge sends afterwards is read from the connection.

#include "qt_test_env.h"
#include "screenshotport.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace tivora::test {

class ScreenshotStandIn
{
public:
    ScreenshotStandIn()
        : token(tivora::platform::newScreenshotToken())
    {
        server.listen(QHostAddress::LocalHost, 0);
    }

    // Writes the port file naming this listener and the token (or the given content).
    bool writePortFile() const
    {
        return writeFile(tivora::platform::screenshotPortFile(),
                         QByteArray::number(server.serverPort()) + '\n' + token + '\n');
    }

    // Completes the handshake on the bridge's connections until one stands that bridgeVerified (when given) says
    // the bridge took; returns it, or null when none did in time. A connection the bridge gives up for a newer one
    // (its retries) is left for the newer one.
    QTcpSocket *acceptVerified(const std::function<bool()> &bridgeVerified = {})
    {
        QTcpSocket *last = nullptr;
        const bool stood = waitUntil([&] {
            if (server.hasPendingConnections())
                last = handshakeOn(server.nextPendingConnection());
            if (!last || server.hasPendingConnections())
                return false;
            return !bridgeVerified || (bridgeVerified() && last->state() == QAbstractSocket::ConnectedState);
        });
        return stood ? last : nullptr;
    }

    // The program's end of the handshake on socket; the socket once the bridge proved the token, else null.
    QTcpSocket *handshakeOn(QTcpSocket *socket)
    {
        using tivora::platform::ScreenshotHandshake;
        ScreenshotHandshake handshake(ScreenshotHandshake::Side::Program, token);
        socket->write(handshake.greeting());
        QByteArray buffer;
        QByteArray proof;
        waitUntil([&] {
            buffer += socket->readAll();
            return handshake.feed(buffer, proof) != ScreenshotHandshake::State::Waiting ||
                   socket->state() != QAbstractSocket::ConnectedState || server.hasPendingConnections();
        });
        if (handshake.state() != ScreenshotHandshake::State::Accepted)
            return nullptr;
        socket->write(proof);
        socket->flush();
        return socket;
    }

    // One request the bridge sent: an indented document.
    static QByteArray readRequest(QTcpSocket *socket)
    {
        QByteArray bytes;
        waitUntil([&] {
            bytes += socket->readAll();
            return bytes.endsWith("}\n");
        });
        return bytes;
    }

    QTcpServer server;
    QByteArray token;
};

} // namespace tivora::test
