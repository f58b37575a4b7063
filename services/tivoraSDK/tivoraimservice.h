#pragma once

// The IM connection of the library: a process-wide service that runs the TCP client on a thread of its own (the
// IM thread), logs the user in with the Auth packet, reconnects a moment after the connection is lost, and puts
// the frames of the managers and queues on the wire.
//
// The TCP client, its socket and the reconnection timer belong to the IM thread; everything that touches them
// runs there (calls from other threads are posted to it). The service's signals are emitted on the IM thread.
// The login's message id is fetched on a thread of its own, so the IM thread goes on reading, pinging and
// sending while the id service is slow. stop() ends both threads and joins them; waits for the id service on
// them end at once. It also runs when the application object goes.

#include "model/enumclasses.h"
#include "tivorasdk_global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

class MessagePacket;

namespace tivoraSDK {
class MessageModel;
}

class TIVORASDK_EXPORT TivoraIMService : public QObject
{
    Q_OBJECT
public:
    enum State
    {
        NotConnected = 0,
        Connected = 2,
        LoggedOut = 4,
    };
    Q_ENUM(State)
    enum Error
    {
        NoError = 0,
        SocketError = 1,
        KeepAliveError = 2,
        DataStreamError = 3,
    };
    Q_ENUM(Error)

    // The service, made on the first call; it lives until the process ends.
    static TivoraIMService *intance();

    // Starts the IM thread, which connects to the IM server. A second call while it runs does nothing.
    void startConnect();
    // Fetches a new message id off the IM thread and then sends the Auth packet under it on the current
    // connection; when no id can be had, tries again after the reconnect delay while the connection is up. A login
    // asked for while an id is on its way is served by that id. A connection that gets no answer to its login
    // within the login bound is dropped and made again.
    void loginImServer();
    // Ends the connection for good: no reconnection follows.
    void disCurrentConnect();
    // Hands a frame to the TCP client and returns true. Before the IM thread has made its client the frame is
    // dropped with an error record.
    bool sendPacket(const QByteArray &frame);
    // Frames a message packet and sends it.
    void sendMessage(const MessagePacket &packet);

    // Stamps a stored outgoing message with an id of the id service, stores it and sends the message packet. A
    // message that cannot go (no connection, no id) is failed (-1) by its local id, in the store and the model,
    // and not sent. The model's own changes are made on its thread.
    void sendTxtMessage(tivoraSDK::MessageModel *model);
    // A load generator: sends the model's message 99,999 times with numbered texts and no id; stores nothing.
    void sendTxtMessage_test(tivoraSDK::MessageModel *model);
    // Retracts the stored message localId: stores the retraction notice under a new id and sends it. Nothing
    // happens for a message that is not stored or has no server id, nor when no new id can be had.
    void retractMessage(int chatType, const QString &localId);
    // The body type name of a message type ("txt", "audio", "img", "video", "file", "userCard", "gif"); empty
    // for the others.
    QString getMsgType(MsgTypeClass::MsgType msgType);

    State getConnectingState() const;
    void setConnectingState(State state);

    // Ends the IM thread and waits for it; the connection closes with it. startConnect() may start it again.
    void stop();

signals:
    void startConnectedResult(bool isSuccessed, QString error);
    void currentConnecteStateChanged(bool isOnline);
    void responseImLogin(QJsonObject jsonObject);
    void responseDeviceRepeatLoginNotify();
    void responseExitNotify(QJsonObject jsonObject);
    void responseSysNotify(QJsonObject jsonObject);
    void im_disconnected();

private slots:
    void slot_connectedIM(bool isSuccessed, QString error);
    void slot_reconnectIM();
    void slot_disconnectedIM();
    void slot_streamError();

private:
    TivoraIMService();
    ~TivoraIMService() override;

    int selfThread(void *, void *);
    // Runs f on the IM thread: at once when called there, posted otherwise; dropped when there is no client.
    template<typename F> void onImThread(F f);
    // Sends a frame; false (with the record) when there is no client yet.
    bool emitFrame(const QByteArray &frame, const char *what);
    void retryLoginLater();
    // IM thread: sends the Auth packet with an id the id service gave.
    void sendAuth(const QString &msgId, qint64 time);
    // IM thread: the connection has had no answer to its login in time.
    void dropUnansweredConnection();

    struct Private;
    const std::unique_ptr<Private> d;
};
