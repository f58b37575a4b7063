/*
 * Keeps one IM connection alive on a thread of its own and sends login, chat and retract packets
 * over it. startConnect() starts the thread, whose selfThread() builds the stream and its timers
 * and runs an event loop; the stream's signals then drive connecting, reconnecting and login
 * through the slots. Other threads reach the stream only under the mutex, either by queuing a call
 * with onImThread() or by emitting a frame with emitFrame(). A login first fetches a message id on
 * a helper thread, then sendAuth() sends the packet back on the IM thread. stop() ends and joins
 * both threads.
 */
#include "tivoraimservice.h"

#include "cache/dao/chatmsgdao.h"
#include "cache/dao/conversationdao.h"
#include "cache/messagemodel.h"
#include "client/client.h"
#include "client/outgoingclient.h"
#include "client/receivedtime.h"
#include "client/tivoraencryprotocol.h"
#include "log/logtext.h"
#include "packet/messagebodies.h"
#include "packet/messagepackets.h"
#include "sdklog.h"
#include "sdktimings.h"
#include "task/messagereceivedqueue.h"
#include "task/queuesupport.h"
#include "threadbase.h"
#include "tivorainfrastructure.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <atomic>

// The IM thread alone sets the stream, timer and loop pointers, and does so under the mutex. It
// may therefore read them without locking, while another thread must hold the mutex for as long as
// it uses one.
struct TivoraIMService::Private
{
    // Guards the pointers below and the thread; the objects they point to belong to the IM thread.
    mutable QMutex mutex;
    OutgoingClient *stream = nullptr;
    QTimer *reconnectionTimer = nullptr;
    QTimer *loginTimer = nullptr; // a connection without an answer to its login when it ends is dropped
    // Points to a local of selfThread(), which clears it under the mutex before the loop goes out
    // of scope.
    QEventLoop *loop = nullptr;
    std::unique_ptr<ThreadBase<TivoraIMService>> thread;
    // Atomic because selfThread() polls it without taking the mutex.
    std::atomic<bool> stopping{false};
    std::unique_ptr<QThread> idFetch; // fetches the login's message id
    bool fetchingId = false;          // until the fetched id is handed to the IM thread

    // IM thread only.
    bool isResuming = false;       // a connection was made and not ended on purpose: losses reconnect
    bool retryFirstConnect = true; // no connection yet and none ended on purpose: failed connects are retried
    quint64 connections = 0;       // connections made so far; a login retry belongs to one of them

    // Holds a State as int; atomic, since senders on other threads read it without the mutex.
    std::atomic<int> state{NotConnected};
};

namespace {

// qAddPostRoutine() takes a plain function, so this wraps the member call.
void stopImService()
{
    TivoraIMService::intance()->stop();
}

} // namespace

TivoraIMService *TivoraIMService::intance()
{
    // Never deleted: managers and queues reach it until the process ends. Its thread is joined when the
    // application object goes.
    static TivoraIMService *const service = [] {
        auto *created = new TivoraIMService;
        qAddPostRoutine(stopImService);
        return created;
    }();
    return service;
}

TivoraIMService::TivoraIMService()
    : QObject(nullptr)
    , d(std::make_unique<Private>())
{
    // The receive queue hands the answer to the login over on the IM thread: the login is over either way.
    connect(
        this, &TivoraIMService::responseImLogin, this,
        [this] {
            // A QTimer may be stopped only on the thread it lives on, and the direct connection
            // runs this on the emitter's thread, whichever that is.
            onImThread([this] {
                if (d->loginTimer)
                    d->loginTimer->stop();
            });
        },
        Qt::DirectConnection);
}

TivoraIMService::~TivoraIMService() = default;

// Starts the IM thread at most once: d->thread stays set until stop() takes it, so further calls
// change nothing, while a call after stop() starts a new thread.
void TivoraIMService::startConnect()
{
    qDebug() << "TivoraIMService::start() ..";
    QMutexLocker locker(&d->mutex);
    if (d->thread) {
        qDebug() << "TivoraIMService::startConnect: the IM thread runs already";
        return;
    }
    // Cleared before the thread starts; left over from an earlier stop(), it would make
    // selfThread() return at once.
    d->stopping = false;
    MessageReceivedQueue::intance();
    d->thread = std::make_unique<ThreadBase<TivoraIMService>>(this, &TivoraIMService::selfThread);
    d->thread->start(QThread::InheritPriority);
}

// Takes both threads out of d under the mutex but waits for them after releasing it, because the
// id fetch and the teardown in selfThread() lock the same mutex and would never finish otherwise.
// Must not run on the IM thread, which cannot wait for itself. A second call finds nothing to take
// and returns.
void TivoraIMService::stop()
{
    std::unique_ptr<ThreadBase<TivoraIMService>> thread;
    std::unique_ptr<QThread> idFetch;
    {
        QMutexLocker locker(&d->mutex);
        idFetch = std::move(d->idFetch);
        if (idFetch)
            idFetch->requestInterruption();
        if (d->thread) {
            d->stopping = true;
            // Queued, because the loop belongs to the IM thread and a quit() made before exec()
            // would be lost; the posted one is handled once the loop runs.
            if (d->loop)
                QMetaObject::invokeMethod(d->loop, "quit", Qt::QueuedConnection);
            // A wait for the id service on the IM thread ends at once.
            d->thread->requestInterruption();
            thread = std::move(d->thread);
        }
    }
    if (idFetch)
        idFetch->wait();
    if (!thread)
        return;
    thread->wait();
    d->state = NotConnected;
}

// Body of the IM thread. The stream, timers and loop are created here so that they live on this
// thread and their events are handled by its loop. Each round builds them afresh and tears them
// down after the loop has quit; the rounds end once stopping is set.
int TivoraIMService::selfThread(void *, void *)
{
    const auto &timings = tivoraSDK::sdkTimings();
    while (!d->stopping) {
        qDebug() << "TivoraIMService::selfThread threadId:" << QThread::currentThreadId();
        // Sleeps in steps of 10 ms so that a stop is noticed soon. The time is rounded up to whole
        // steps: 25 ms would take three of them, 30 ms.
        for (auto slept = std::chrono::milliseconds(0); slept < timings.threadStartSleep && !d->stopping;
             slept += std::chrono::milliseconds(10))
            QThread::msleep(10);
        if (d->stopping)
            break;

        QEventLoop loop;
        OutgoingClient *stream = nullptr;
        {
            QMutexLocker locker(&d->mutex);
            d->reconnectionTimer = new QTimer;
            d->reconnectionTimer->setSingleShot(true);
            connect(
                d->reconnectionTimer, &QTimer::timeout, d->reconnectionTimer, [this] { slot_reconnectIM(); },
                Qt::DirectConnection);
            d->loginTimer = new QTimer;
            d->loginTimer->setSingleShot(true);
            connect(
                d->loginTimer, &QTimer::timeout, d->loginTimer, [this] { dropUnansweredConnection(); },
                Qt::DirectConnection);
            stream = new OutgoingClient;
            d->stream = stream;
            // The service object does not live on the IM thread, so an automatic connection would
            // queue these slots to another thread. Direct ones run them where the stream emits, as
            // the unlocked use of the timers and flags requires.
            connect(stream, &OutgoingClient::connectedResult, this, &TivoraIMService::slot_connectedIM,
                    Qt::DirectConnection);
            connect(stream, &OutgoingClient::disconnectedFromHost, this, &TivoraIMService::slot_disconnectedIM,
                    Qt::DirectConnection);
            connect(stream, &OutgoingClient::error, this, &TivoraIMService::slot_streamError, Qt::DirectConnection);
            // The bool & argument lets the slot answer the emitter, which works only if the slot
            // runs before the emit returns; a queued connection could not carry the reference.
            connect(stream, SIGNAL(packetReceived(QJsonObject, bool &)), MessageReceivedQueue::intance(),
                    SLOT(slot_packetReceived(QJsonObject, bool &)), Qt::DirectConnection);
            d->loop = &loop;
        }
        // Called without the mutex, since a slot that runs during the call may lock it, as
        // slot_connectedIM() does through loginImServer(), and QMutex is not recursive.
        stream->connectToHost();
        qDebug() << " TivoraIMService::selfThread loop.exec()";
        loop.exec();

        // Held through the whole teardown, so another thread sees either a usable stream or a null
        // pointer, never one being deleted.
        QMutexLocker locker(&d->mutex);
        stream->disconnect();
        // Cut before the delete, so that nothing the stream emits while it goes down reaches the
        // slots and starts a timer again.
        disconnect(stream, nullptr, this, nullptr);
        // Calls still queued for the stream, from onImThread() or an id fetch, are discarded with
        // it.
        delete stream;
        qDebug() << " TivoraIMService::selfThread delete d->stream";
        d->stream = nullptr;
        delete d->reconnectionTimer;
        d->reconnectionTimer = nullptr;
        delete d->loginTimer;
        d->loginTimer = nullptr;
        d->loop = nullptr;
        // The first connection of a following round thus counts as new, and slot_connectedIM()
        // does not log in by itself.
        d->isResuming = false;
        d->state = NotConnected;
        tivoraSDK::ReceivedTime::instance().connectionLost();
    }
    return 0;
}

// Runs f on the IM thread: at once when already there, queued otherwise. The caller gets no
// answer, and f is dropped when there is no stream or the stream is deleted before f's turn.
template<typename F> void TivoraIMService::onImThread(F f)
{
    QMutexLocker locker(&d->mutex);
    if (!d->stream) {
        qDebug() << "TivoraIMService: no IM connection yet, nothing to do";
        return;
    }
    if (QThread::currentThread() == d->stream->thread()) {
        // f may lock the mutex itself, as loginImServer() does, so it is released first. The
        // queued branch keeps it, so the stream cannot be deleted between the test and the post.
        locker.unlock();
        f();
    } else {
        QMetaObject::invokeMethod(d->stream, std::move(f), Qt::QueuedConnection);
    }
}

void TivoraIMService::slot_connectedIM(bool isSuccessed, QString error)
{
    qDebug() << "TivoraIMService::slot_connectedIM m_isResuming:" << d->isResuming;
    emit startConnectedResult(isSuccessed, error);
    emit currentConnecteStateChanged(true);
    d->state = Connected;
    // Lets a delayed login retry see that it belongs to an earlier connection.
    ++d->connections;
    // Runs for the first connection too, so whoever logs in after it has imLoginTimeout to get an
    // answer before the connection is dropped.
    d->loginTimer->start(tivoraSDK::sdkTimings().imLoginTimeout);
    // Read before the flag is set. On the first connection it is false and the login is left to a
    // caller of loginImServer(); after a loss it is true and the login is made here.
    const bool reconnection = d->isResuming;
    d->isResuming = true;
    d->retryFirstConnect = false;
    if (reconnection) {
        d->reconnectionTimer->stop();
        qDebug() << "TivoraIMService::slot_connectedIM successed loginImServer ";
        loginImServer();
    }
}

void TivoraIMService::slot_disconnectedIM()
{
    qDebug() << "TivoraIMService::slot_disconnectedIM m_isResuming:" << d->isResuming;
    d->state = NotConnected;
    tivoraSDK::ReceivedTime::instance().connectionLost();
    d->loginTimer->stop();
    // After disCurrentConnect() the flag is false, so an intended end neither reconnects nor emits
    // the two signals.
    if (d->isResuming) {
        d->reconnectionTimer->start(tivoraSDK::sdkTimings().reconnectDelay);
        emit currentConnecteStateChanged(false);
        emit im_disconnected();
    }
}

void TivoraIMService::slot_streamError()
{
    d->state = NotConnected;
    tivoraSDK::ReceivedTime::instance().connectionLost();
    d->loginTimer->stop();
    qDebug() << "TivoraIMService::slot_streamError m_isResuming:" << d->isResuming;
    // Unlike a plain disconnect, an error also leads to a new attempt before any connection was
    // made. Starting a running timer only restarts it, so an error followed by a disconnect still
    // gives one attempt.
    if (d->isResuming || d->retryFirstConnect)
        d->reconnectionTimer->start(tivoraSDK::sdkTimings().reconnectDelay);
    if (d->isResuming)
        emit currentConnecteStateChanged(false);
}

// Makes one attempt. A failure that arrives at slot_streamError() starts the timer again, so
// attempts go on at intervals of reconnectDelay until one connects or disCurrentConnect() clears
// the flags.
void TivoraIMService::slot_reconnectIM()
{
    qDebug() << "Reconnecting to IM Server ! currentThreadId:" << QThread::currentThreadId();
    if (d->isResuming)
        emit currentConnecteStateChanged(false);
    if (d->isResuming || d->retryFirstConnect)
        d->stream->connectToHost();
}

void TivoraIMService::disCurrentConnect()
{
    onImThread([this] {
        // Both flags are cleared before disconnecting, because slot_disconnectedIM() may run
        // inside disconnectFromHost() and would otherwise schedule a reconnect.
        d->isResuming = false;
        d->retryFirstConnect = false;
        d->reconnectionTimer->stop();
        d->stream->disconnectFromHost();
        qDebug() << "TivoraIMService::disCurrentConnect disconnectFromHost";
    });
}

// Starts a login from whichever thread calls. Getting the message id can take time, so a helper
// thread does it and posts sendAuth() to the IM thread, whose loop stays free meanwhile.
void TivoraIMService::loginImServer()
{
    qDebug() << "TivoraIMService::loginImServer" << QDateTime::currentDateTime();
    std::unique_ptr<QThread> finished;
    {
        QMutexLocker locker(&d->mutex);
        // Checked under the mutex that stop() holds while setting the flag, so no fetch starts
        // that stop() would not join.
        if (d->stopping || !d->stream) {
            qDebug() << "TivoraIMService::loginImServer: no IM connection, no login";
            return;
        }
        if (d->fetchingId)
            return; // the id on its way serves this login
        // The previous fetch may have cleared fetchingId and still be returning. Destroying a
        // running QThread is fatal, so the object is moved out here and waited for below, before
        // it is deleted.
        finished = std::move(d->idFetch);
        d->fetchingId = true;
        d->idFetch.reset(QThread::create([this] {
            QString msgId;
            qint64 time = 0;
            Tivora::IM::Client::instance()->getNextMsgId(msgId, time);
            // Locked only after the id has come, so the service call holds nobody up. The flag is
            // cleared even when no id was given, otherwise no later login could start a fetch.
            QMutexLocker locker(&d->mutex);
            d->fetchingId = false;
            if (d->stream)
                QMetaObject::invokeMethod(
                    d->stream, [this, msgId, time] { sendAuth(msgId, time); }, Qt::QueuedConnection);
        }));
        d->idFetch->start();
    }
    if (finished)
        finished->wait(); // it has handed its id over already
}

void TivoraIMService::sendAuth(const QString &msgId, qint64 time)
{
    // The connection may have changed during the fetch. If it was lost and a new one is up, that
    // one's loginImServer() returned early because of fetchingId, and this id logs it in.
    if (d->state != Connected) {
        qDebug() << "TivoraIMService::sendAuth: the connection is down; the next one logs in by itself";
        return;
    }
    if (msgId.isEmpty()) {
        TVSDKLOG_ERROR(QStringLiteral("1002"),
                       QStringLiteral("login: the message-id service gave no id; trying again in %1 ms")
                           .arg(qint64(tivoraSDK::sdkTimings().reconnectDelay.count())));
        // The login timer keeps running during the retries, so a service that gives no id for
        // imLoginTimeout ends in a dropped connection and a new one.
        retryLoginLater();
        return;
    }

    // Configuration and token are read at each login, so a reconnect sends the current account's
    // token and not that of the first login.
    TivoraInfrastructure *infrastructure = TivoraInfrastructure::instance();
    const AppConfig app = infrastructure->getAppConfig();
    Auth auth;
    auth.setImei(infrastructure->getHardwareId());
    auth.setImVersion(app.version);
    auth.setDeviceModel(app.prettyProductName);
    auth.setDeviceOs(app.productType);
    auth.setResourceType(app.clientType);
    auth.setUserType(0);
    auth.setToken(infrastructure->getCurrentAccount().token);
    auth.setLogin(2);
    auth.setPcStatus(2);
    AuthPacket packet;
    packet.setId(msgId);
    packet.setTime(time);
    packet.setData(auth);
    Tivora::IM::sendRequestPacket(packet);
}

void TivoraIMService::dropUnansweredConnection()
{
    TVSDKLOG_ERROR(QStringLiteral("1002"),
                   QStringLiteral("login: no answer within %1 ms; the connection is dropped and made again")
                       .arg(qint64(tivoraSDK::sdkTimings().imLoginTimeout.count())));
    // isResuming stays set, unlike in disCurrentConnect(), so the resulting disconnect starts the
    // reconnect timer and the new connection logs in by itself.
    d->stream->disconnectFromHost();
}

void TivoraIMService::retryLoginLater()
{
    onImThread([this] {
        // Example: a retry planned on connection 3 does nothing if connection 4 is up when it
        // fires, or if connection 3 is down by then. With the stream as context, the timer's call
        // is also dropped when the stream is deleted.
        const quint64 connection = d->connections;
        QTimer::singleShot(tivoraSDK::sdkTimings().reconnectDelay, d->stream, [this, connection] {
            // A newer connection logs in by itself.
            if (d->connections == connection && d->state == Connected)
                loginImServer();
        });
    });
}

// Hands a frame to the stream from any thread; what names the caller in the log. True means that a
// stream took the signal, not that the frame reached the server.
bool TivoraIMService::emitFrame(const QByteArray &frame, const char *what)
{
    QMutexLocker locker(&d->mutex);
    if (!d->stream) {
        TVSDKLOG_ERROR(QStringLiteral("tivorasdk"),
                       QStringLiteral("%1: no IM connection yet, a frame of %2 bytes is dropped")
                           .arg(QLatin1String(what))
                           .arg(frame.size()));
        return false;
    }
    // Emitted under the mutex so that the stream cannot be deleted meanwhile. A slot connected
    // directly to this signal must therefore not call back into a method that locks it.
    emit d->stream->signal_sendPacket(frame);
    return true;
}

bool TivoraIMService::sendPacket(const QByteArray &frame)
{
    emitFrame(frame, "TivoraIMService::sendPacket");
    return true;
}

// Serialises, encrypts and frames the packet on the calling thread; only the finished frame goes
// to the stream. The connection state is not looked at here, so a caller that cares checks it
// first, as sendTxtMessage() does.
void TivoraIMService::sendMessage(const MessagePacket &packet)
{
    qDebug() << "TivoraIMService::sendMessage threadId:" << QThread::currentThreadId();
    const QByteArray json = QJsonDocument(packet.toJson()).toJson(QJsonDocument::Compact);
    qDebug().noquote() << "1003 request jsonObject:" << LogText::ofJson(json);
    TivoraEncryProtocol *codec = TivoraEncryProtocol::instance();
    // The codec gets the packet besides its encrypted JSON, so id, time and addresses must be set
    // before this call.
    const QByteArray frame = codec->generateDataPacket(packet, codec->encryptData(json));
    qDebug() << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) << "frame of"
             << frame.size() << "bytes";
    emitFrame(frame, "TivoraIMService::sendMessage");
}

TivoraIMService::State TivoraIMService::getConnectingState() const
{
    return State(d->state.load());
}

// Changes only the stored value and neither connects nor disconnects. sendAuth(), the login retry
// and sendTxtMessage() act on it.
void TivoraIMService::setConnectingState(State state)
{
    d->state = state;
}

using tivoraSDK::changeModel;

// Gives the subType text of a packet. A number without a case, such as 1 or 6, gives a null
// string.
QString TivoraIMService::getMsgType(MsgTypeClass::MsgType msgType)
{
    switch (int(msgType)) {
    case 0:
        return QStringLiteral("txt");
    case 2:
        return QStringLiteral("audio");
    case 3:
        return QStringLiteral("img");
    case 4:
        return QStringLiteral("video");
    case 5:
        return QStringLiteral("file");
    case 7:
        return QStringLiteral("userCard");
    case 12:
        return QStringLiteral("gif");
    default:
        return QString();
    }
}

// Sends a message of whichever type getMsgType() knows, not only text. It blocks the caller while
// the id service answers; id and time are then put into the model and the store before the packet
// goes out.
void TivoraIMService::sendTxtMessage(tivoraSDK::MessageModel *model)
{
    if (!model) {
        TVSDKLOG_ERROR(QStringLiteral("tivorasdk"), QStringLiteral("TivoraIMService::sendTxtMessage: no message"));
        return;
    }
    // Everything needed is copied out of the model now, because it may be deleted during the wait
    // for the id. Later changes go through the guard, which then reads as null.
    const QPointer<tivoraSDK::MessageModel> guard(model);
    const QString localId = model->getLocalMsgId();
    const int from = model->getFrom();
    const int to = model->getTo();
    const int chatMode = int(model->getChatMode());
    const QList<int> toUserIds = model->getToUserIds();
    const QJsonObject body = model->getMsgBody();

    MessagePacket packet;
    packet.setFrom(from);
    packet.setTo(to);
    packet.setChatType(int(model->getChatType()));
    packet.setChatMode(chatMode);
    Message payload;
    payload.setSubType(getMsgType(model->getMsgType()));

    // Marks the message as failed (-1) both in the store, so that it survives a restart, and in
    // the model, on the model's own thread.
    auto fail = [&](const QString &cause) {
        TVSDKLOG_ERROR(QStringLiteral("1003"),
                       QStringLiteral("TivoraIMService::sendTxtMessage localId:%1 not sent: %2").arg(localId, cause));
        ConversationDao().updateLocalMsgState(localId, -1);
        changeModel(guard, [](tivoraSDK::MessageModel *m) { m->setMsgState(MsgStateClass::MsgState(-1)); });
    };
    if (getConnectingState() != Connected) {
        fail(QStringLiteral("the IM connection is down"));
        return;
    }

    QString msgId;
    qint64 time = 0;
    // Mode 2 is a group: the id is asked for by the group alone and the addressed users go along
    // as token ids. Otherwise the id is asked for by the pair of sender and receiver.
    if (chatMode == 2) {
        Tivora::IM::Client::instance()->getNextMsgIdByGroup(msgId, time, to);
        payload.setTokenIds(toUserIds);
    } else {
        Tivora::IM::Client::instance()->getNextMsgIdByFriend(msgId, time, from, to);
    }
    if (msgId.isEmpty()) {
        fail(QStringLiteral("the message-id service gave no id"));
        return;
    }
    changeModel(guard, [msgId, time](tivoraSDK::MessageModel *m) {
        m->setMsgId(msgId);
        m->setMsgTime(time);
    });
    packet.setId(msgId);
    packet.setTime(time);
    qDebug() << "MessageSendQueue::sendMessage msgId:" << msgId;
    qDebug() << "MessageSendQueue::sendMessage time:" << time;

    // Only a message whose id and time are stored under its local id is sent.
    if (!ConversationDao().updateMsgId(localId, msgId, time)) {
        TVSDKLOG_ERROR(QStringLiteral("tivorasdk"),
                       QStringLiteral("更新msgId,time 错误： m_chatMsgEntity.id: %1,msgId:%2,time:%3")
                           .arg(localId, msgId)
                           .arg(time));
        return;
    }
    payload.setBodyJsonObject(body);
    packet.setData(payload);
    sendMessage(packet);
}

void TivoraIMService::sendTxtMessage_test(tivoraSDK::MessageModel *model)
{
    if (!model)
        return;
    MessagePacket packet;
    packet.setFrom(model->getFrom());
    packet.setTo(model->getTo());
    packet.setChatType(int(model->getChatType()));
    packet.setChatMode(int(model->getChatMode()));
    packet.setTime(model->getMsgTime());
    Message payload;
    payload.setSubType(getMsgType(model->getMsgType()));
    if (int(model->getChatMode()) == 2)
        payload.setTokenIds(model->getToUserIds());
    QJsonObject body = model->getMsgBody();
    const QString text = body.value(QStringLiteral("text")).toString();
    // Each text is built from the original one, so the numbers do not pile up: "hi" gives "hi_1",
    // "hi_2" and so on to "hi_99999". These packets carry no message id.
    for (int n = 1; n <= 99999; ++n) {
        body.insert(QStringLiteral("text"), QStringLiteral("%1_%2").arg(text).arg(n));
        payload.setBodyJsonObject(body);
        packet.setData(payload);
        sendMessage(packet);
    }
}

// Retracts a message by sending another of type retract whose body names the first one's message
// id. This notice is stored locally before it is sent.
void TivoraIMService::retractMessage(int chatType, const QString &localId)
{
    ChatMsgDao chatMsgDao;
    const ChatMsgEntity retracted = chatMsgDao.getChatMsgById(localId);
    qDebug() << "TivoraIMService::retractMessage msgId:" << retracted.msgId();
    // An unknown local id gives an empty entity, and a message that never got a message id has
    // nothing the notice could name.
    if (retracted.id().isEmpty() || retracted.msgId().isEmpty())
        return;

    QString msgId;
    qint64 time = 0;
    Tivora::IM::Client::instance()->getNextMsgId(msgId, time);
    if (msgId.isEmpty()) {
        TVSDKLOG_ERROR(
            QStringLiteral("1003"),
            QStringLiteral("TivoraIMService::retractMessage localId:%1 not retracted: no message id").arg(localId));
        return;
    }
    RetractBody retractBody;
    retractBody.setRetractId(retracted.msgId());
    const QJsonObject bodyJson = retractBody.toJson();

    // The notice gets a local id and message id of its own but keeps the original's addresses,
    // content and conversation, so it belongs to the same conversation.
    ChatMsgEntity notice;
    notice.setId(QUuid::createUuid().toString());
    notice.setMsgId(msgId);
    notice.setMsgTime(time);
    notice.setFrom(retracted.from());
    notice.setTo(retracted.to());
    notice.setGroupId(retracted.groupId());
    notice.setSenderName(retracted.senderName());
    notice.setSenderPhoto(retracted.senderPhoto());
    notice.setMsgContent(retracted.msgContent());
    notice.setLocalFilePath(retracted.localFilePath());
    notice.setConversationId(retracted.conversationId());
    notice.setToUserIds(retracted.toUserIds());
    notice.setMsgBody(QString::fromUtf8(QJsonDocument(bodyJson).toJson(QJsonDocument::Compact)));
    notice.setMsgType(QStringLiteral("retract"));
    notice.setIsReaded(true);
    notice.setMsgState(1);
    notice.setIsSyncMsg(false);
    const bool saved = chatMsgDao.saveChatMsg(notice);
    qDebug() << "TivoraIMService::retractMessage saveChatMsg:" << saved;
    // A notice that could not be stored is not sent, so the other side does not learn of a
    // retraction this store lacks.
    if (!saved) {
        TVSDKLOG_ERROR(
            QStringLiteral("1003"),
            QStringLiteral("TivoraIMService::retractMessage  chatMsgDao.saveChatMsg fail localId:%1").arg(localId));
        return;
    }
    MessagePacket packet;
    packet.setId(msgId);
    packet.setTime(time);
    packet.setFrom(retracted.from());
    packet.setTo(retracted.to());
    packet.setChatType(chatType);
    // The first character of a conversation id is its chat mode: an id that starts with 2 gives 2,
    // a group. An empty id or a first character that is no digit gives 0.
    packet.setChatMode(retracted.conversationId().left(1).toInt());
    Message payload;
    payload.setSubType(QStringLiteral("retract"));
    payload.setBodyJsonObject(bodyJson);
    packet.setData(payload);
    sendMessage(packet);
}
