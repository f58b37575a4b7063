/*
 * Drives the client's end of the exchange with the screenshot program. init starts the watchdog,
 * whose restartSig leads to restartSlots: it reads the port file, connects, and starts a timer
 * that repeats the attempt until the program has proven its token. TCPClients gathers incoming
 * bytes for the handshake first and passes on text as messages only after it is accepted. Replies
 * end in sendServerMessageSlots, which compares them with the key and conversation stored by the
 * last conversation request.
 */
#include "screenshot/screenshotoper.h"

#include "conversationservice/conversationservice.h"
#include "imageproviders/desktoptooltimings.h"
#include "screenshotport.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QtDebug>

QString ScreenshotsConfigOper::readServerPort()
{
    QFile file(tivora::platform::screenshotPortFile());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString port = QString::fromUtf8(file.readAll());
    file.close();
    return port;
}

TCPClients::TCPClients(QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QTcpSocket::readyRead, this, &TCPClients::receiveServerData);
    connect(m_socket, &QTcpSocket::disconnected, this, &TCPClients::disconnectedFromServer);
}

void TCPClients::connectToServer(QString portFile)
{
    m_socket->disconnectFromHost();
    // A connection still closing is dropped, so the new attempt starts at once.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    // Handshake state and buffered bytes belong to one connection; left over, they would mix with
    // those of the next. If an early return follows, there is no handshake, so isVerified is false
    // and sendMessage writes nothing.
    m_handshake.reset();
    m_buffer.clear();
    const tivora::platform::ScreenshotEndpoint endpoint = tivora::platform::parseScreenshotPortFile(portFile.toUtf8());
    if (endpoint.port == 0)
        return;
    if (endpoint.token.isEmpty()) {
        qWarning() << "TCPClients: the port file names no token; no connection to the screenshot program";
        return;
    }
    m_handshake = std::make_unique<tivora::platform::ScreenshotHandshake>(
        tivora::platform::ScreenshotHandshake::Side::Client, endpoint.token);
    // Returns at once. Nothing is written on connecting; the handshake moves on when bytes arrive
    // in receiveServerData.
    m_socket->connectToHost(QHostAddress(QHostAddress::LocalHost), endpoint.port, QIODevice::ReadWrite);
}

bool TCPClients::isVerified() const
{
    return m_handshake && m_handshake->state() == tivora::platform::ScreenshotHandshake::State::Accepted;
}

void TCPClients::sendMessage(QString text)
{
    // Whatever listens there has not proven to be the program: it learns nothing.
    if (!isVerified())
        return;
    m_socket->write(text.toUtf8());
}

void TCPClients::receiveServerData()
{
    using tivora::platform::ScreenshotHandshake;
    // Bytes that arrive while no handshake is set up are read and dropped, so they cannot count
    // towards a later one.
    if (!m_handshake) {
        m_socket->readAll();
        return;
    }
    if (m_handshake->state() != ScreenshotHandshake::State::Accepted) {
        // A handshake message may arrive in pieces, so the bytes are collected until feed reaches
        // a decision.
        m_buffer += m_socket->readAll();
        QByteArray answer;
        const ScreenshotHandshake::State state = m_handshake->feed(m_buffer, answer);
        // Sent before the state is looked at, so the handshake's answer precedes anything a slot
        // of verified() may write.
        if (!answer.isEmpty())
            m_socket->write(answer);
        if (state == ScreenshotHandshake::State::Refused) {
            qWarning() << "TCPClients: the listener on port" << m_socket->peerPort()
                       << "did not prove the screenshot program's token; connection closed";
            m_handshake.reset();
            m_buffer.clear();
            m_socket->abort();
            return;
        }
        if (state == ScreenshotHandshake::State::Waiting)
            return;
        // Emitted before the bytes left in the buffer are passed on, so receivers learn of the
        // proof before the first message.
        emit verified();
        const QByteArray rest = m_buffer;
        m_buffer.clear();
        if (!rest.isEmpty())
            emitMessage(QString::fromUtf8(rest));
        return;
    }
    emitMessage(QString::fromUtf8(m_socket->readAll()));
}

void TCPClients::emitMessage(const QString &text)
{
    qDebug() << text << "server info";
    emit sendServerMessage(text);
}

void TCPClients::disconnectedFromServer()
{
    qDebug() << "断开链接";
}

ScreenshotOper::ScreenshotOper(QObject *parent)
    : QObject(parent)
{}

ScreenshotOper::~ScreenshotOper()
{
    stop();
}

// Built on the first call, and the timer and socket belong to the thread of that call, so it has
// to be the GUI thread.
ScreenshotOper *ScreenshotOper::instance()
{
    static ScreenshotOper self;
    return &self;
}

void ScreenshotOper::init()
{
    if (m_initialised)
        return;
    m_initialised = true;
    connect(&m_reconnectTimer, &QTimer::timeout, this, &ScreenshotOper::timerSlots, Qt::UniqueConnection);
    connect(&m_tcpClient, &TCPClients::sendServerMessage, this, &ScreenshotOper::sendServerMessageSlots,
            Qt::UniqueConnection);
    connect(&m_tcpClient, &TCPClients::verified, this, &ScreenshotOper::verifiedSlots, Qt::UniqueConnection);
    connect(&m_monitor, &MonitorScreenshotsSoft::restartSig, this, &ScreenshotOper::restartSlots, Qt::UniqueConnection);
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ScreenshotOper::stop, Qt::UniqueConnection);
    // Started after the connections are made, so the watchdog's first restartSig is not missed.
    m_monitor.start(QThread::InheritPriority);
}

// The timer stops first, so no new attempt is made once the program has been ended. This runs on
// aboutToQuit and again in the destructor, so it has to bear repeated calls.
void ScreenshotOper::stop()
{
    m_reconnectTimer.stop();
    m_monitor.stop();
}

void ScreenshotOper::setPasteTarget(QObject *target)
{
    m_pasteTarget = target;
    // Tells a target that was set and has since been destroyed from one never set: in the first
    // case the QPointer is null and the reply is not redirected to the conversation service.
    m_pasteTargetSet = true;
}

void ScreenshotOper::send(const QString &command, const QString &argument)
{
    QJsonObject request;
    request.insert(QStringLiteral("cmd"), command);
    request.insert(QStringLiteral("argument"), argument);
    m_tcpClient.sendMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Indented)));
}

void ScreenshotOper::sendScreenshotsCmd()
{
    send(QStringLiteral("Screenshots"), QString());
}

void ScreenshotOper::sendChatScreenshotsCmd(QString key, QString conversationKey)
{
    // The caller's key (the user id) would let anyone who can write to the connection forge a paste; each request
    // carries a fresh random key instead.
    Q_UNUSED(key)
    m_replyKey = QUuid::createUuid().toString(QUuid::Id128);
    // A newer request replaces the pending one, so a reply to the older no longer matches. The
    // conversation key must be neither empty nor contain ';', as the reply is split at that
    // character and compared by parts.
    m_pendingConversation = conversationKey;
    send(QStringLiteral("ChatScreenshots"), m_replyKey + QLatin1Char(';') + conversationKey);
}

void ScreenshotOper::connectServer()
{
    const QString portFile = ScreenshotsConfigOper().readServerPort();
    m_tcpClient.connectToServer(portFile);
    // The port only: the token stays out of the output.
    qDebug() << "ScreenshotOper::restartSlots()" << tivora::platform::parseScreenshotPortFile(portFile.toUtf8()).port;
}

// A restarted program has to prove itself anew, so the answered flag is cleared and the retries
// begin again.
void ScreenshotOper::restartSlots()
{
    m_isAnswered = false;
    connectServer();
    m_reconnectTimer.start(DesktopToolTimings::instance().reconnectIntervalMs);
}

void ScreenshotOper::verifiedSlots()
{
    // The program has spoken: the retries end at the next tick.
    qDebug() << "ScreenshotOper: the screenshot program proved its token";
    m_isAnswered = true;
}

void ScreenshotOper::timerSlots()
{
    if (m_isAnswered) {
        m_reconnectTimer.stop();
        return;
    }
    // Drops the attempt under way and starts afresh with the port file's present content, so a
    // handshake has to finish within one timer interval.
    connectServer();
}

void ScreenshotOper::sendServerMessageSlots(QString messageData)
{
    m_isAnswered = true;
    if (messageData.isEmpty())
        return;
    // With the key k1 and the conversation c7 pending, "k1;c7" is acted on, while "k1;c8" or "k1"
    // alone is ignored and leaves the request pending. Parts after the second are not looked at.
    const QStringList parts = messageData.split(QLatin1Char(';'));
    // Acted upon once, only while a conversation request is pending, with its key and its conversation.
    if (m_pendingConversation.isEmpty() || m_replyKey.isEmpty() || parts.size() < 2 || parts.at(0) != m_replyKey ||
        parts.at(1) != m_pendingConversation)
        return;
    const QString conversationKey = parts.at(1);
    // Cleared before the paste, so a repeated reply finds nothing pending and a request made
    // during the paste is not wiped afterwards.
    m_pendingConversation.clear();
    m_replyKey.clear();
    QObject *target = m_pasteTargetSet ? m_pasteTarget.data() : ConversationService::instance();
    // The direct call finishes the paste before screenshotComplete is emitted. It returns false
    // when the target has no such method, and then no signal follows.
    if (!target || !QMetaObject::invokeMethod(target, "pasteToInputMessage", Qt::DirectConnection,
                                              Q_ARG(QString, conversationKey))) {
        qWarning() << "ScreenshotOper: no paste into the input box of" << conversationKey << "is available";
        return;
    }
    emit screenshotComplete();
}
