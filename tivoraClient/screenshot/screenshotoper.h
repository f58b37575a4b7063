#pragma once

// The bridge to the external screenshot program: keeps it running (MonitorScreenshotsSoft), finds its port and
// token (ScreenshotsConfigOper), holds a connection to it on 127.0.0.1 (TCPClients) on which both ends prove the
// token before anything else passes, and sends it the plain and the conversation screenshot requests; when the
// program answers a conversation request, the clipboard is pasted into that conversation's input box and
// screenshotComplete() follows.

#include "screenshot/monitorscreenshotssoft.h"
#include "screenshotport.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

class ScreenshotsConfigOper : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The whole content of the program's port file (its port, then its token); empty when it cannot be read.
    QString readServerPort();
};

class TCPClients : public QObject
{
    Q_OBJECT
public:
    explicit TCPClients(QObject *parent = nullptr);

    // Drops any connection, then connects to 127.0.0.1 at the port of the port file's content without waiting; a
    // content without a port in 1–65535 or without a token makes no attempt.
    void connectToServer(QString portFile);
    // Writes the text as UTF-8 in one write; lost unless the connection has proven the token.
    void sendMessage(QString text);

    QTcpSocket *socket() { return m_socket; }
    // Whether the program on the connection has proven the token.
    bool isVerified() const;

signals:
    // A message from the program, after the handshake.
    void sendServerMessage(QString);
    // The program on the connection has proven the token.
    void verified();

private slots:
    void receiveServerData();
    void disconnectedFromServer();

private:
    void emitMessage(const QString &text);

    QTcpSocket *m_socket;
    std::unique_ptr<tivora::platform::ScreenshotHandshake> m_handshake;
    QByteArray m_buffer;
};

class ScreenshotOper : public QObject
{
    Q_OBJECT
public:
    static ScreenshotOper *instance();
    ~ScreenshotOper() override;

    // Wires the bridge and starts the watchdog; once, on the GUI thread. The watchdog and the program end when the
    // application quits.
    void init();
    // Stops the watchdog and ends the program.
    void stop();

    // The global hotkey's plain screenshot.
    Q_INVOKABLE void sendScreenshotsCmd();
    // A screenshot for the conversation: its reply pastes the clipboard into that conversation's input box. The key
    // is the caller's (the user id); the request carries a fresh random key of its own instead.
    Q_INVOKABLE void sendChatScreenshotsCmd(QString key, QString conversationKey);

    // Where replies are pasted: an object with the method pasteToInputMessage(QString conversationKey);
    // the conversation service unless set otherwise.
    void setPasteTarget(QObject *target);
    MonitorScreenshotsSoft *monitor() { return &m_monitor; }
    TCPClients *tcpClient() { return &m_tcpClient; }

signals:
    void screenshotComplete();

private slots:
    void verifiedSlots();
    void timerSlots();
    void restartSlots();
    void sendServerMessageSlots(QString messageData);

private:
    explicit ScreenshotOper(QObject *parent = nullptr);
    void connectServer();
    void send(const QString &command, const QString &argument);

    bool m_isAnswered = false;
    QTimer m_reconnectTimer;
    QString m_replyKey;
    // The conversation of the pending conversation request; empty when none is pending.
    QString m_pendingConversation;
    TCPClients m_tcpClient;
    MonitorScreenshotsSoft m_monitor;
    QPointer<QObject> m_pasteTarget;
    bool m_pasteTargetSet = false;
    bool m_initialised = false;
};
