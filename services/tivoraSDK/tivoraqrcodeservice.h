#pragma once

// The QR-code login: a connection of its own to the QR-code login server, separate from the IM connection. The
// service runs a worker thread that connects, waits until the connection ends and connects again; requests for
// a login QR code and for the automatic login of a stored account go out as QR-code frames, and every reply
// becomes a signal by its apiId (scanned, confirmed, cancelled, expired, a new code, the automatic-login answer).
//
// The service object and its request slots live on the thread of the first intance() call; the worker thread
// owns the connection, its reconnect timer and its event loop, and emits the connection and reply signals.
// Replies are cut by their length field, so a reply split over several reads or several replies in one read each
// arrive once. stop() ends the worker and joins it; it also runs when the application object goes.

#include "jobDispatchService/taskbase.h"
#include "tivorasdk_global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QEventLoop;
class QTimer;
class TivoraEncryProtocol;
template<typename T> class ThreadBase;

namespace tivoraNetwork {
class TivoraNetwork;
}

// Builds the request frames of the QR-code connection.
class TIVORASDK_EXPORT TivoraQRCodeProtocol : public QObject
{
    Q_OBJECT
public:
    explicit TivoraQRCodeProtocol(QObject *parent = nullptr);
    ~TivoraQRCodeProtocol() override;

    // The frame that asks for a login QR code for this device.
    QByteArray requestGetLoginQRCode();
    // The frame that applies for the automatic login of the current account on this device.
    QByteArray requestGetPCAutoLoginApply();

private:
    QByteArray frame(int apiId, const QString &api, const QJsonObject &data);

    TivoraEncryProtocol *m_encryProtocol;
};

class TIVORASDK_EXPORT TivoraQRCodeService : public QObject
{
    Q_OBJECT
public:
    // The service, made on the first call; it lives until the process ends.
    static TivoraQRCodeService *intance();

    // Starts the worker thread; a second call while it runs does nothing.
    void startConnect();
    // Allows the timer-driven reconnection again and starts the worker if it does not run.
    void reconnect();
    // Asks for a login QR code; the answer arrives as responseLoginQRCode.
    bool requestGetLoginQRCode();
    // Applies for the automatic login of the current account; the answer arrives as responseGetPCAutoLoginApply.
    void requestPCAutoLoginApply();

    // Ends the worker thread and waits for it; the connection closes with it.
    void stop();

signals:
    void taskRequestGetLoginQRCode();
    void taskRequestPCAutoLoginApply();
    void signal_disCurrentConnect();
    void currentConnecteStateChanged(bool isOnline);
    void responseQRScan(QJsonObject jsonObject);
    void responseQRConfirm(QJsonObject jsonObject);
    void responseQRCancel();
    void responseLoginQRCodeExpired(QJsonObject jsonObject);
    void responseLoginQRCode(QJsonObject jsonObject);
    void responseGetPCAutoLoginApply(QJsonObject jsonObject);

private slots:
    void slot_tcp_connected();
    void slot_reconnect();
    void solt_tcp_error(QString errorMsg);
    void slot_disCurrentConnected();
    void slot_taskRequestGetLoginQRCode();
    void slot_taskRequestPCAutoLoginApply();
    void slot_response(QByteArray data);
    void slot_disCurrentConnect();

private:
    explicit TivoraQRCodeService(QObject *parent = nullptr);
    ~TivoraQRCodeService() override;

    int selfThread(void *, void *);
    // Hands a request frame to the worker's connection, or drops it with the given line when there is none.
    void sendRequest(const QByteArray &frame, const char *sending, const char *dropped);
    // Handles one whole reply frame.
    void dispatchReply(const QByteArray &frame);
    void connectToServer();

    TivoraEncryProtocol *m_encryProtocol;
    TivoraQRCodeProtocol *m_qrCodeProtocol;
    tivoraNetwork::TivoraNetwork *_tivoraNetwork = nullptr;
    QMutex m_mutex;
    QTimer *m_reconnectTimer = nullptr;
    std::atomic<bool> m_isResuming{true};
    std::atomic<int> m_reconnectCount{0};

    // Worker thread only: what has arrived of a reply that is not whole yet.
    QByteArray m_pending;
    // Guarded by m_mutex.
    QEventLoop *m_loop = nullptr;
    std::unique_ptr<ThreadBase<TivoraQRCodeService>> m_thread;
    std::atomic<bool> m_stopping{false};
};

// Waits until the QR-code connection is up (at most a bounded number of polls), then asks for a login QR code.
// Every new code the service hands up later is passed on by this task's signal while the task object lives.
class TIVORASDK_EXPORT RequestNewQRCodeTask : public jobDispatchService::TaskBase
{
    Q_OBJECT
public:
    explicit RequestNewQRCodeTask(QString taskName = QStringLiteral("RequestNewQRCodeTask"));

    void work() override;

signals:
    void responseLoginQRCode(QJsonObject jsonObject);

private slots:
    void slot_responseNewQRCode(QJsonObject jsonObject);
};
