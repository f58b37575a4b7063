#pragma once

// The bridge to the external screenshot program: keeps it running (MonitorScreenshotsSoft), finds its port
// (ScreenshotsConfigOper), holds a connection to it on 127.0.0.1 (TCPClients) and sends it the plain and the
// conversation screenshot requests; when the program answers a conversation request, the clipboard is pasted into
// that conversation's input box and screenshotComplete() follows.

#include "screenshot/monitorscreenshotssoft.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

class ScreenshotsConfigOper : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The whole content of the program's port file (UTF-8); empty when it cannot be read.
    QString readServerPort();
};

class TCPClients : public QObject
{
    Q_OBJECT
public:
    explicit TCPClients(QObject *parent = nullptr);

    // Drops any connection, then connects to 127.0.0.1 at the port (decimal text) without waiting; a text that is
    // no port in 1–65535 makes no attempt.
    void connectToServer(QString port);
    // Writes the text as UTF-8 in one write; lost when not connected.
    void sendMessage(QString text);

    QTcpSocket *socket() { return m_socket; }

signals:
    void sendServerMessage(QString);

private slots:
    void receiveServerData();
    void disconnectedFromServer();

private:
    QTcpSocket *m_socket;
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
