#include "tivoraimservice.h"

#include "client/client.h"
#include "client/outgoingclient.h"
#include "client/tivoraencryprotocol.h"
#include "packet/messagepackets.h"
#include "sdklog.h"
#include "sdktimings.h"
#include "task/messagereceivedqueue.h"
#include "threadbase.h"
#include "tivorainfrastructure.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <atomic>

struct TivoraIMService::Private
{
    // Guards the pointers below and the thread; the objects they point to belong to the IM thread.
    mutable QMutex mutex;
    OutgoingClient *stream = nullptr;
    QTimer *reconnectionTimer = nullptr;
    QEventLoop *loop = nullptr;
    std::unique_ptr<ThreadBase<TivoraIMService>> thread;
    std::atomic<bool> stopping{false};

    // IM thread only.
    bool isResuming = false;       // a connection was made and not ended on purpose: losses reconnect
    bool retryFirstConnect = true; // no connection yet and none ended on purpose: failed connects are retried
    quint64 connections = 0;       // connections made so far; a login retry belongs to one of them

    std::atomic<int> state{NotConnected};
};

namespace {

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
{}

TivoraIMService::~TivoraIMService() = default;

void TivoraIMService::startConnect()
{
    qDebug() << "TivoraIMService::start() ..";
    QMutexLocker locker(&d->mutex);
    if (d->thread) {
        qDebug() << "TivoraIMService::startConnect: the IM thread runs already";
        return;
    }
    d->stopping = false;
    MessageReceivedQueue::intance();
    d->thread = std::make_unique<ThreadBase<TivoraIMService>>(this, &TivoraIMService::selfThread);
    d->thread->start(QThread::InheritPriority);
}

void TivoraIMService::stop()
{
    std::unique_ptr<ThreadBase<TivoraIMService>> thread;
    {
        QMutexLocker locker(&d->mutex);
        if (!d->thread)
            return;
        d->stopping = true;
        if (d->loop)
            QMetaObject::invokeMethod(d->loop, "quit", Qt::QueuedConnection);
        thread = std::move(d->thread);
    }
    thread->wait();
    d->state = NotConnected;
}

int TivoraIMService::selfThread(void *, void *)
{
    const auto &timings = tivoraSDK::sdkTimings();
    while (!d->stopping) {
        qDebug() << "TivoraIMService::selfThread threadId:" << QThread::currentThreadId();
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
            stream = new OutgoingClient;
            d->stream = stream;
            connect(stream, &OutgoingClient::connectedResult, this, &TivoraIMService::slot_connectedIM,
                    Qt::DirectConnection);
            connect(stream, &OutgoingClient::disconnectedFromHost, this, &TivoraIMService::slot_disconnectedIM,
                    Qt::DirectConnection);
            connect(stream, &OutgoingClient::error, this, &TivoraIMService::slot_streamError, Qt::DirectConnection);
            connect(stream, SIGNAL(packetReceived(QJsonObject, bool &)), MessageReceivedQueue::intance(),
                    SLOT(slot_packetReceived(QJsonObject, bool &)), Qt::DirectConnection);
            d->loop = &loop;
        }
        stream->connectToHost();
        qDebug() << " TivoraIMService::selfThread loop.exec()";
        loop.exec();

        QMutexLocker locker(&d->mutex);
        stream->disconnect();
        disconnect(stream, nullptr, this, nullptr);
        delete stream;
        qDebug() << " TivoraIMService::selfThread delete d->stream";
        d->stream = nullptr;
        delete d->reconnectionTimer;
        d->reconnectionTimer = nullptr;
        d->loop = nullptr;
        d->isResuming = false;
        d->state = NotConnected;
    }
    return 0;
}

template<typename F> void TivoraIMService::onImThread(F f)
{
    QMutexLocker locker(&d->mutex);
    if (!d->stream) {
        qDebug() << "TivoraIMService: no IM connection yet, nothing to do";
        return;
    }
    if (QThread::currentThread() == d->stream->thread()) {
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
    ++d->connections;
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
    if (d->isResuming) {
        d->reconnectionTimer->start(tivoraSDK::sdkTimings().reconnectDelay);
        emit currentConnecteStateChanged(false);
        emit im_disconnected();
    }
}

void TivoraIMService::slot_streamError()
{
    d->state = NotConnected;
    qDebug() << "TivoraIMService::slot_streamError m_isResuming:" << d->isResuming;
    if (d->isResuming || d->retryFirstConnect)
        d->reconnectionTimer->start(tivoraSDK::sdkTimings().reconnectDelay);
    if (d->isResuming)
        emit currentConnecteStateChanged(false);
}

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
        d->isResuming = false;
        d->retryFirstConnect = false;
        d->reconnectionTimer->stop();
        d->stream->disconnectFromHost();
        qDebug() << "TivoraIMService::disCurrentConnect disconnectFromHost";
    });
}

void TivoraIMService::loginImServer()
{
    qDebug() << "TivoraIMService::loginImServer" << QDateTime::currentDateTime();
    QString msgId;
    qint64 time = 0;
    Tivora::IM::Client::instance()->getNextMsgId(msgId, time);
    if (msgId.isEmpty()) {
        TVSDKLOG_ERROR(QStringLiteral("1002"),
                       QStringLiteral("login: the message-id service gave no id; trying again in %1 ms")
                           .arg(qint64(tivoraSDK::sdkTimings().reconnectDelay.count())));
        retryLoginLater();
        return;
    }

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

void TivoraIMService::retryLoginLater()
{
    onImThread([this] {
        const quint64 connection = d->connections;
        QTimer::singleShot(tivoraSDK::sdkTimings().reconnectDelay, d->stream, [this, connection] {
            // A newer connection logs in by itself.
            if (d->connections == connection && d->state == Connected)
                loginImServer();
        });
    });
}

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
    emit d->stream->signal_sendPacket(frame);
    return true;
}

bool TivoraIMService::sendPacket(const QByteArray &frame)
{
    emitFrame(frame, "TivoraIMService::sendPacket");
    return true;
}

void TivoraIMService::sendMessage(const MessagePacket &packet)
{
    qDebug() << "TivoraIMService::sendMessage threadId:" << QThread::currentThreadId();
    const QByteArray json = QJsonDocument(packet.toJson()).toJson(QJsonDocument::Compact);
    qDebug().noquote() << "1003 request jsonObject:" << QString::fromUtf8(json);
    TivoraEncryProtocol *codec = TivoraEncryProtocol::instance();
    const QByteArray frame = codec->generateDataPacket(packet, codec->encryptData(json));
    qDebug() << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) << frame.toHex();
    emitFrame(frame, "TivoraIMService::sendMessage");
}

TivoraIMService::State TivoraIMService::getConnectingState() const
{
    return State(d->state.load());
}

void TivoraIMService::setConnectingState(State state)
{
    d->state = state;
}
