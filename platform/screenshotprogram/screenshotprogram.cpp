/*
 * Answers screenshot requests over local TCP, with one entry in m_connections for each socket: its
 * handshake, its unread bytes and its serial. start() creates the token that accept() gives to
 * every handshake. From there the event loop drives the work: accept() registers and greets a
 * socket, readRequests() completes the handshake and cuts the bytes into documents, and handle()
 * carries out each one. drop() erases the entry at once, so a reference to a Connection must not
 * be used after a call that may have dropped it.
 */
#include "screenshotprogram.h"

#include "screenshotport.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>
#include <QtDebug>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tivora::platform {

ScreenshotProgram::ScreenshotProgram(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &ScreenshotProgram::accept);
}

ScreenshotProgram::~ScreenshotProgram() = default;

bool ScreenshotProgram::start()
{
    // Port 0 lets the system choose a free port. Its number is known only once listening has
    // begun, so the port file is written afterwards.
    if (!m_server->listen(QHostAddress::LocalHost, 0)) {
        qWarning() << "tivoraBrowser: cannot listen on 127.0.0.1:" << m_server->errorString();
        return false;
    }
    const QString folder = screenshotPortFolder();
    QDir().mkpath(folder);
    // Only the user reads the port file: its token is what a connection must prove.
    if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        qWarning() << "tivoraBrowser: the port folder" << folder << "cannot be made owner-only";
        return false;
    }
    // The listener is already open here, but newConnection() comes from the event loop, so
    // accept() does not run before the token is set.
    m_token = newScreenshotToken();
    // Written whole under a temporary name (created with mode 0600) and renamed over the port file, so the client
    // never reads half a number.
    QTemporaryFile file(folder + QStringLiteral("/importantFile-XXXXXX"));
    const QByteArray port = QByteArray::number(m_server->serverPort()) + '\n' + m_token + '\n';
    // flush() brings out a write error, such as a full disk, while the old port file is still in
    // place.
    if (!file.open() || file.write(port) != port.size() || !file.flush()) {
        qWarning() << "tivoraBrowser: cannot write the port file in" << folder << file.errorString();
        return false;
    }
    file.close();
    // The temporary file lies in the same folder because rename() cannot move a file to another
    // file system.
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(screenshotPortFile()).constData()) !=
        0) {
        qWarning() << "tivoraBrowser: cannot rename the port file to" << screenshotPortFile() << strerror(errno);
        return false;
    }
    // Set only after the rename, so that the failing returns above still delete the temporary file
    // with the token in it.
    file.setAutoRemove(false);
    qDebug() << "tivoraBrowser: listening on port" << m_server->serverPort();
    return true;
}

bool ScreenshotProgram::isProven(const Connection &connection) const
{
    return connection.handshake->state() == ScreenshotHandshake::State::Accepted;
}

bool ScreenshotProgram::makeRoom()
{
    if (static_cast<int>(m_connections.size()) < m_limits.maxConnections)
        return true;
    QTcpSocket *oldest = nullptr;
    quint64 oldestSerial = 0;
    // The map is ordered by socket address, not by age, so the serials decide: with 3 proven and 5
    // and 6 not, 5 goes. The drop waits until the loop is over because it erases from this map.
    for (const auto &[socket, connection] : m_connections) {
        if (!isProven(connection) && (!oldest || connection.serial < oldestSerial)) {
            oldest = socket;
            oldestSerial = connection.serial;
        }
    }
    if (!oldest)
        return false;
    drop(oldest, "too many connections; the oldest one without the token goes");
    return true;
}

void ScreenshotProgram::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Room is made before the new socket is entered, so the newcomer is neither counted nor
        // chosen as the one to go.
        if (!makeRoom()) {
            qWarning() << "tivoraBrowser: every connection has proven the token; a further one is closed";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Connection &connection = m_connections[socket];
        connection.handshake = std::make_unique<ScreenshotHandshake>(ScreenshotHandshake::Side::Program, m_token);
        connection.serial = ++m_accepted;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequests(socket); });
        // deleteLater() is used because the socket is still emitting this signal and must outlive
        // it.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.erase(socket);
            socket->deleteLater();
        });
        // The timer belongs to the socket: it goes with it.
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        // The timer is not stopped when the proof succeeds; it fires once and then finds the
        // connection proven.
        connect(deadline, &QTimer::timeout, this, [this, socket] {
            const auto found = m_connections.find(socket);
            if (found != m_connections.end() && !isProven(found->second))
                drop(socket, "the connection did not prove the token in time");
        });
        deadline->start(m_limits.proofDeadlineMs);
        socket->write(connection.handshake->greeting());
    }
}

void ScreenshotProgram::drop(QTcpSocket *socket, const char *why)
{
    qWarning() << "tivoraBrowser:" << why << "- closing the connection";
    m_connections.erase(socket);
    // Gone from the list first: the abort's disconnected() finds nothing more to do.
    socket->abort();
    socket->deleteLater();
}

void ScreenshotProgram::readRequests(QTcpSocket *socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    Connection &connection = found->second;
    connection.buffer += socket->readAll();
    // Nothing is taken from a connection that has not proven the token.
    if (connection.handshake->state() != ScreenshotHandshake::State::Accepted) {
        QByteArray proof;
        const ScreenshotHandshake::State state = connection.handshake->feed(connection.buffer, proof);
        if (state == ScreenshotHandshake::State::Refused) {
            drop(socket, "the connection did not prove the token");
            return;
        }
        if (state == ScreenshotHandshake::State::Waiting)
            return;
        // No return here: requests that arrived together with the proof are already in the buffer,
        // and another readyRead() may not come for them.
        socket->write(proof);
    }
    // An indented document ends with its closing brace alone on the last line.
    static const QByteArray kEnd("\n}\n");
    // JSON escapes a line feed inside a string and indentation sets inner braces off from the line
    // start, so this sequence does not occur within an indented object.
    int end;
    while ((end = connection.buffer.indexOf(kEnd)) >= 0) {
        const QByteArray document = connection.buffer.left(end + kEnd.size());
        // The document is cut off before handle() runs, since handle() may drop the connection and
        // its buffer with it.
        connection.buffer.remove(0, end + kEnd.size());
        handle(socket, document);
        // After a drop, connection refers to an erased entry, so the map is asked again before the
        // loop touches the buffer.
        if (m_connections.find(socket) == m_connections.end())
            return;
    }
    // Measured after the complete documents are gone, so several short requests arriving together
    // do not add up: 65536 unfinished bytes may stay, 65537 may not.
    if (connection.buffer.size() > kMaxRequestBytes)
        drop(socket, "request longer than the bound");
}

void ScreenshotProgram::handle(QTcpSocket *socket, const QByteArray &document)
{
    QJsonParseError error{};
    const QJsonDocument request = QJsonDocument::fromJson(document, &error);
    if (!request.isObject()) {
        qWarning() << "tivoraBrowser: unparsable request:" << error.errorString();
        drop(socket, "unparsable request");
        return;
    }
    const QString command = request.object().value(QStringLiteral("cmd")).toString();
    // A missing or non-string "cmd" reads as an empty string and ends here too. Unlike an
    // unparsable request, this leaves the connection open.
    if (command != QLatin1String("Screenshots") && command != QLatin1String("ChatScreenshots")) {
        qWarning() << "tivoraBrowser: unknown command" << command;
        return;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    const QPixmap grab = screen ? screen->grabWindow(0) : QPixmap();
    // A missing screen takes this path as well. No reply is sent, not even to "ChatScreenshots".
    if (grab.isNull()) {
        qWarning() << "tivoraBrowser: the screen could not be grabbed; nothing is put on the clipboard";
        return;
    }
    // The clipboard is set before the reply, so a client that waits for the reply can then fetch
    // the picture.
    QGuiApplication::clipboard()->setPixmap(grab);
    if (command == QLatin1String("ChatScreenshots"))
        socket->write(request.object().value(QStringLiteral("argument")).toString().toUtf8());
}

} // namespace tivora::platform
