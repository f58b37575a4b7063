/*
 * Keeps a TCP connection to the login server on a worker thread and turns its byte stream into
 * signals. A request goes from a public call through a signal to a slot on the service's own
 * thread, where its frame is built and handed to the worker's network object. Replies are cut into
 * frames on the worker, decrypted and dispatched by apiId. m_mutex covers the creation and
 * deletion of the network object; requests made while there is none are dropped, not queued. The
 * task at the end watches AppState before it asks for a code.
 */
#include "tivoraqrcodeservice.h"

#include "appstate.h"
#include "client/tivoraencryprotocol.h"
#include "network/requestsigner.h"
#include "sdklog.h"
#include "sdktimings.h"
#include "threadbase.h"
#include "tivoraNetwork/tivoranetwork.h"
#include "tivorainfrastructure.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <QtEndian>

namespace {

// A reply announcing a longer body is taken for a broken stream.
constexpr qint32 kMaxReplyBody = 16 * 1024 * 1024;

QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// qAddPostRoutine() takes a plain function without arguments, so the member call is wrapped here.
void stopQRCodeService()
{
    TivoraQRCodeService::intance()->stop();
}

// The reply as it may be logged: a token in it is masked.
QJsonObject loggable(QJsonObject reply)
{
    QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    if (data.contains(QStringLiteral("token"))) {
        data.insert(QStringLiteral("token"),
                    TivoraRequestSigner::masked(data.value(QStringLiteral("token")).toString().toUtf8()));
        // toObject() returned a copy, so the masked data has to be put back. The reply came by
        // value as well, so the caller's own object keeps the real token for the signals.
        reply.insert(QStringLiteral("data"), data);
    }
    return reply;
}

} // namespace

// ---- requests ----

TivoraQRCodeProtocol::TivoraQRCodeProtocol(QObject *parent)
    : QObject(parent)
    , m_encryProtocol(new TivoraEncryProtocol)
{}

TivoraQRCodeProtocol::~TivoraQRCodeProtocol()
{
    delete m_encryProtocol;
}

// Builds a compact JSON object, encrypts it and has it wrapped as a packet. One parameter feeds
// both the JSON and the packet builder, so the two apiIds cannot differ.
QByteArray TivoraQRCodeProtocol::frame(int apiId, const QString &api, const QJsonObject &data)
{
    const QJsonObject request{
        {QStringLiteral("api"), api}, {QStringLiteral("apiId"), apiId}, {QStringLiteral("data"), data}};
    const QByteArray json = QJsonDocument(request).toJson(QJsonDocument::Compact);
    return m_encryProtocol->generateQRcodeDataPacket(apiId, m_encryProtocol->qrcodeEncrypt(json));
}

QByteArray TivoraQRCodeProtocol::requestGetLoginQRCode()
{
    // The answer comes back under the request's own number: dispatchReply() handles 1084 here and
    // 1093 for the automatic login.
    return frame(1084, QStringLiteral("GetLoginQRCode"),
                 QJsonObject{{QStringLiteral("imei"), TivoraInfrastructure::instance()->getHardwareId()}});
}

QByteArray TivoraQRCodeProtocol::requestGetPCAutoLoginApply()
{
    TivoraInfrastructure *infrastructure = TivoraInfrastructure::instance();
    const Account account = infrastructure->getCurrentAccount();
    qDebug() << "TivoraQRCodeProtocol::requestGetPCAutoLoginApply token:"
             << TivoraRequestSigner::masked(account.token.toUtf8());
    // The account is read when the frame is built, so the request carries whichever one is current
    // at that moment. toLongLong() yields 0 for a userId that is not a number.
    return frame(1093, QStringLiteral("PCAutoLoginApply"),
                 QJsonObject{{QStringLiteral("token"), account.token},
                             {QStringLiteral("imei"), infrastructure->getHardwareId()},
                             {QStringLiteral("userId"), account.userId.toLongLong()}});
}

// ---- the service ----

TivoraQRCodeService *TivoraQRCodeService::intance()
{
    // Never deleted: hosts reach it until the process ends. Its worker is joined when the application object goes.
    static TivoraQRCodeService *const service = [] {
        // The initialiser of a function's static runs once even when several threads call
        // together, so there is one object and one post routine. The object belongs to the thread
        // of that first call, and its queued slots need an event loop there.
        auto *created = new TivoraQRCodeService(nullptr);
        qAddPostRoutine(stopQRCodeService);
        return created;
    }();
    return service;
}

TivoraQRCodeService::TivoraQRCodeService(QObject *parent)
    : QObject(parent)
    , m_encryProtocol(new TivoraEncryProtocol)
    , m_qrCodeProtocol(new TivoraQRCodeProtocol(nullptr))
{
    // These connections carry a call over to the service's thread: emitted on another thread, the
    // signal is queued; emitted on its own, the slot runs at once.
    connect(this, &TivoraQRCodeService::taskRequestGetLoginQRCode, this,
            &TivoraQRCodeService::slot_taskRequestGetLoginQRCode);
    connect(this, &TivoraQRCodeService::taskRequestPCAutoLoginApply, this,
            &TivoraQRCodeService::slot_taskRequestPCAutoLoginApply);
    connect(this, &TivoraQRCodeService::signal_disCurrentConnect, this, &TivoraQRCodeService::slot_disCurrentConnect);
}

TivoraQRCodeService::~TivoraQRCodeService() = default;

void TivoraQRCodeService::startConnect()
{
    qDebug() << "TivoraQRCodeService::startConnect";
    QMutexLocker locker(&m_mutex);
    if (m_thread) {
        qDebug() << "TivoraQRCodeService::startConnect: the worker runs already";
        return;
    }
    // Cleared before the thread starts: still set from an earlier stop(), it would make
    // selfThread() return at once.
    m_stopping = false;
    m_thread = std::make_unique<ThreadBase<TivoraQRCodeService>>(this, &TivoraQRCodeService::selfThread);
    m_thread->start(QThread::InheritPriority);
}

// While the worker runs, startConnect() returns early and just the two fields change; both are
// atomic because the worker reads them without the mutex.
void TivoraQRCodeService::reconnect()
{
    m_reconnectCount = 0;
    m_isResuming = true;
    startConnect();
}

void TivoraQRCodeService::stop()
{
    std::unique_ptr<ThreadBase<TivoraQRCodeService>> thread;
    {
        QMutexLocker locker(&m_mutex);
        if (!m_thread)
            return;
        m_stopping = true;
        // The quit is posted, not called: the worker may have published m_loop without having
        // entered exec() yet, and a direct quit() at that moment would be lost.
        if (m_loop)
            QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
        // With the pointer taken out under the lock, a second stop() returns early. The wait below
        // runs without m_mutex, because the worker locks it to tear down its connection and
        // joining under the lock would deadlock.
        thread = std::move(m_thread);
    }
    thread->wait();
}

// The result says that the request was passed on, not that it was sent: sendRequest() may still
// drop the frame.
bool TivoraQRCodeService::requestGetLoginQRCode()
{
    qDebug() << "TivoraQRCodeService::requestGetLoginQRCode threadId:" << QThread::currentThreadId();
    emit taskRequestGetLoginQRCode();
    return true;
}

void TivoraQRCodeService::requestPCAutoLoginApply()
{
    qDebug() << "TivoraQRCodeService::requestPCAutoLoginApply()";
    emit taskRequestPCAutoLoginApply();
}

// One pass of the outer loop is the life of one network object: pause, build, run the event loop,
// tear down. m_isResuming is not consulted here; it governs the timer's retries, while m_stopping
// governs the passes.
int TivoraQRCodeService::selfThread(void *, void *)
{
    while (!m_stopping) {
        qDebug() << "TivoraQRCodeService::selfThread currentThreadId:" << QThread::currentThreadId();
        const auto sleep = tivoraSDK::sdkTimings().threadStartSleep;
        // The pause is cut into slices of 10 ms so that a stop is noticed early. A pause of 25 ms
        // takes three slices, begun at 0, 10 and 20, and so lasts about 30 ms.
        for (auto slept = std::chrono::milliseconds(0); slept < sleep && !m_stopping;
             slept += std::chrono::milliseconds(10))
            QThread::msleep(10);
        if (m_stopping)
            break;

        QEventLoop loop;
        {
            QMutexLocker locker(&m_mutex);
            qDebug() << "TivoraQRCodeService::selfThread ..0";
            // Made on this thread because a QTimer fires through the event loop of the thread it
            // lives in and may not be started or stopped from another.
            m_reconnectTimer = new QTimer;
            m_reconnectTimer->setSingleShot(true);
            // Direct, as are the connections below: the service object lives on another thread, so
            // an automatic connection would queue these slots there and they would touch the timer
            // and the network outside the worker.
            connect(m_reconnectTimer, &QTimer::timeout, this, &TivoraQRCodeService::slot_reconnect,
                    Qt::DirectConnection);
            qDebug() << "TivoraQRCodeService::selfThread ..0.1";
            _tivoraNetwork = new tivoraNetwork::TivoraNetwork;
            // The first part of a reply cut off by the last disconnect must not end up in front of
            // the new connection's first reply.
            m_pending.clear();
            connect(_tivoraNetwork, &tivoraNetwork::TivoraNetwork::tcp_response, this,
                    &TivoraQRCodeService::slot_response, Qt::DirectConnection);
            connect(_tivoraNetwork, &tivoraNetwork::TivoraNetwork::tcp_connected, this,
                    &TivoraQRCodeService::slot_tcp_connected, Qt::DirectConnection);
            connect(_tivoraNetwork, &tivoraNetwork::TivoraNetwork::tcp_disconnected, this,
                    &TivoraQRCodeService::slot_disCurrentConnected, Qt::DirectConnection);
            connect(_tivoraNetwork, &tivoraNetwork::TivoraNetwork::tcp_error, this,
                    &TivoraQRCodeService::solt_tcp_error, Qt::DirectConnection);
            qDebug() << "TivoraQRCodeService::selfThread ..0.2";
            connectToServer();
            connect(_tivoraNetwork, &tivoraNetwork::TivoraNetwork::tcp_disconnected, &loop, &QEventLoop::quit);
            // Published under the mutex for stop(). The loop lives on this pass's stack, so the
            // pointer is cleared below, under the mutex again, before the object goes.
            m_loop = &loop;
            qDebug() << "TivoraQRCodeService::selfThread ..1";
        }
        qDebug() << " TivoraQRCodeService::selfThread loop.exec()";
        loop.exec();

        // Held to the end of the pass, so that sendRequest() and slot_disCurrentConnect() find
        // either a usable network object or null.
        QMutexLocker locker(&m_mutex);
        qDebug() << "TivoraQRCodeService::selfThread ..2";
        _tivoraNetwork->disconnect();
        // Cuts the service off first, so that nothing the network object emits while it is being
        // deleted reaches the slots here.
        disconnect(_tivoraNetwork, nullptr, this, nullptr);
        qDebug() << " TivoraQRCodeService::selfThread delete _tivoraNetwork";
        delete _tivoraNetwork;
        _tivoraNetwork = nullptr;
        // The cycle's timer goes with its network: fired later, it would abort the next cycle's connection.
        m_reconnectTimer->stop();
        delete m_reconnectTimer;
        m_reconnectTimer = nullptr;
        m_loop = nullptr;
    }
    return 0;
}

void TivoraQRCodeService::connectToServer()
{
    // Asked for anew at each attempt, so a changed host or port counts from the next one.
    const ServerConfig config = TivoraInfrastructure::instance()->getServerConfig();
    _tivoraNetwork->tcp_connect(config.serverHost1, config.serverPort1);
}

void TivoraQRCodeService::slot_tcp_connected()
{
    // A retry still pending would call tcp_connect() again on the live connection.
    m_reconnectTimer->stop();
    emit currentConnecteStateChanged(true);
    qDebug() << "TivoraQRCodeService::slot_tcp_connecting successed !";
    // RequestNewQRCodeTask::work() polls this state and goes on once it reads Connected.
    AppState::instance()->setNetworkState(AppState::Connected);
}

// An error alone does not quit the event loop, so the retry uses the same network object. Starting
// a running timer restarts it, so several errors within the delay lead to one retry.
void TivoraQRCodeService::solt_tcp_error(QString errorMsg)
{
    qDebug() << "TivoraQRCodeService::solt_tcp_error" << errorMsg << "m_isResuming:" << m_isResuming.load();
    m_reconnectCount = 0;
    if (m_isResuming) {
        emit currentConnecteStateChanged(false);
        m_reconnectTimer->start(tivoraSDK::sdkTimings().qrReconnectDelay);
    }
}

// The same signal quits the worker's loop, and the teardown deletes the timer started here. After
// a disconnect the new connection therefore comes from the next pass of selfThread().
void TivoraQRCodeService::slot_disCurrentConnected()
{
    if (m_isResuming) {
        emit currentConnecteStateChanged(false);
        m_reconnectTimer->start(tivoraSDK::sdkTimings().qrReconnectDelay);
    }
}

void TivoraQRCodeService::slot_reconnect()
{
    qDebug() << "TivoraQRCodeService::slot_reconnect() m_isResuming" << m_isResuming.load();
    if (++m_reconnectCount >= 3) {
        m_isResuming = false;
        return;
    }
    if (m_isResuming)
        connectToServer();
}

void TivoraQRCodeService::slot_disCurrentConnect()
{
    QMutexLocker locker(&m_mutex);
    if (_tivoraNetwork) {
        // Cleared before the signal, so that the disconnect it causes neither reports offline nor
        // starts the timer. The flag stays off until reconnect() sets it.
        m_isResuming = false;
        emit _tivoraNetwork->signal_tcp_disconnect();
    }
}

void TivoraQRCodeService::sendRequest(const QByteArray &frame, const char *sending, const char *dropped)
{
    // Held from the test through the emit, which keeps the worker from deleting the network object
    // in between.
    QMutexLocker locker(&m_mutex);
    if (_tivoraNetwork) {
        qDebug() << sending;
        emit _tivoraNetwork->signal_tcp_request(frame);
    } else {
        qDebug() << dropped;
    }
}

void TivoraQRCodeService::slot_taskRequestGetLoginQRCode()
{
    qDebug() << "TivoraQRCodeService::slot_taskRequestGetLoginQRCode threadId:" << QThread::currentThreadId();
    sendRequest(m_qrCodeProtocol->requestGetLoginQRCode(), "TivoraQRCodeService::_tivoraNetwork is not nullptr",
                "TivoraQRCodeService::_tivoraNetwork is nullptr");
}

void TivoraQRCodeService::slot_taskRequestPCAutoLoginApply()
{
    sendRequest(m_qrCodeProtocol->requestGetPCAutoLoginApply(),
                "TivoraQRCodeService::slot_taskRequestPCAutoLoginApply signal_tcp_request data",
                "TivoraQRCodeService::slot_taskRequestPCAutoLoginApply is nullptr");
}

void TivoraQRCodeService::slot_response(QByteArray data)
{
    qDebug() << "TivoraQRCodeService::slot_response threadId:" << QThread::currentThreadId();
    // The network splits and joins replies as it likes: each is cut off by its length field.
    m_pending.append(data);
    while (m_pending.size() >= TivoraEncryProtocol::kQRcodeHeaderSize) {
        const auto *bytes = reinterpret_cast<const uchar *>(m_pending.constData());
        // The length is four bytes, low byte first, after the two 0xFF: 2C 01 00 00 announces a
        // body of 300 bytes.
        const qint32 bodyLength = qFromLittleEndian<qint32>(bytes + 2);
        // Once the start is wrong, nothing shows where the next reply begins, so all pending bytes
        // go. A body of 16777216 bytes still passes and 16777217 does not; the bound also keeps
        // the sum below from overflowing.
        if (bytes[0] != 0xFF || bytes[1] != 0xFF || bodyLength < 0 || bodyLength > kMaxReplyBody) {
            TVSDKLOG_ERROR(QStringLiteral("TivoraQRCodeService"),
                           QStringLiteral("TivoraQRCodeService::slot_response: %1 bytes that start no reply are "
                                          "dropped")
                               .arg(m_pending.size()));
            m_pending.clear();
            return;
        }
        const int length = bodyLength + TivoraEncryProtocol::kQRcodeOverhead;
        // The part stays in m_pending for the next call. If one and a half replies arrive, the
        // first is dispatched and the half waits.
        if (m_pending.size() < length)
            return;
        const QByteArray frame = m_pending.left(length);
        m_pending.remove(0, length);
        dispatchReply(frame);
    }
}

void TivoraQRCodeService::dispatchReply(const QByteArray &frame)
{
    const QJsonObject reply = m_encryProtocol->qrcodeDecrypt(frame);
    // A missing or non-numeric apiId reads as 0 and is dropped below, which also covers a
    // decrypted object without one.
    const int apiId = reply.value(QStringLiteral("apiId")).toInt();
    const QJsonValue dataValue = reply.value(QStringLiteral("data"));
    const QJsonObject data = dataValue.isObject() ? dataValue.toObject() : QJsonObject();
    if (apiId < 1) {
        qDebug() << " TivoraQRCodeService::slot_response invalid data!";
        return;
    }
    qDebug() << "TivoraQRCodeService::slot_response apiId:" << apiId;
    qDebug().noquote() << "TivoraQRCodeService::slot_response jsonObject:"
                       << QString::fromUtf8(QJsonDocument(loggable(reply)).toJson(QJsonDocument::Indented));
    // Receivers depend on the shape: 1079 and 1093 hand on the whole reply with the fields beside
    // data, 1080 nothing, and the other known numbers data alone.
    switch (apiId) {
    case 1078:
        emit responseQRScan(data);
        break;
    case 1079:
        emit responseQRConfirm(reply);
        break;
    case 1080:
        emit responseQRCancel();
        break;
    case 1081:
        emit responseLoginQRCodeExpired(data);
        break;
    case 1084:
        emit responseLoginQRCode(data);
        break;
    case 1093:
        emit responseGetPCAutoLoginApply(reply);
        break;
    default: {
        const QString text = QString::fromUtf8(QJsonDocument(loggable(reply)).toJson(QJsonDocument::Compact));
        qDebug() << "TivoraQRCodeService::slot_response data:" << text;
        const QString line = QStringLiteral("TivoraQRCodeService::slot_response error data: %1").arg(text);
        qDebug().noquote() << line;
        TVSDKLOG_ERROR(QStringLiteral("TivoraQRCodeService"), line);
        break;
    }
    }
}

// ---- the task ----

RequestNewQRCodeTask::RequestNewQRCodeTask(QString taskName)
    : jobDispatchService::TaskBase(std::move(taskName))
{
    // Connected before work() can ask, so the answer finds its receiver.
    connect(TivoraQRCodeService::intance(), &TivoraQRCodeService::responseLoginQRCode, this,
            &RequestNewQRCodeTask::slot_responseNewQRCode);
}

void RequestNewQRCodeTask::work()
{
    AppState *state = AppState::instance();
    qDebug() << "RequestNewQRCodeTask::work threadId:" << QThread::currentThreadId() << state->getNetworkState();
    const auto &timings = tivoraSDK::sdkTimings();
    int polls = 0;
    while (state->getNetworkState() != AppState::Connected) {
        qDebug().noquote() << nowText() << "RequestNewQRCodeTask::work not ConnectedAuthServer!";
        QThread::msleep(static_cast<unsigned long>(timings.qrTaskPoll.count()));
        // Setting the state here is what ends the loop at the bound. With a limit of 3, the
        // request goes out after the third sleep even if no connection was reported.
        if (++polls >= timings.qrTaskPolls)
            state->setNetworkState(AppState::Connected);
    }
    qDebug().noquote() << nowText() << "RequestNewQRCodeTask::work ConnectedAuthServer!";
    TivoraQRCodeService::intance()->requestGetLoginQRCode();
    qDebug() << "RequestNewQRCodeTask::work over!";
}

void RequestNewQRCodeTask::slot_responseNewQRCode(QJsonObject jsonObject)
{
    qDebug().noquote() << nowText() << "RequestNewQRCodeTask::slot_responseNewQRCode";
    emit responseLoginQRCode(jsonObject);
}
