// The suite's own HTTP calls to its web API, signed with the account's token and a time-stamped
// signature, and a plain TCP connection. The HTTP methods block the calling thread in a local
// event loop until the reply is complete, so other events of that thread keep being delivered.
// The object, its access manager and its socket must live in the thread that calls it.

#include "network/networkscope.h"

#if TIVORA_NETWORK_IN_COPY ? !defined(TIVORA_TIVORANETWORK_COPY_H) : !defined(TIVORA_TIVORANETWORK_H)
#if TIVORA_NETWORK_IN_COPY
#define TIVORA_TIVORANETWORK_COPY_H
#else
#define TIVORA_TIVORANETWORK_H
#endif

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class TivoraAnswerCeiling;

TIVORA_NETWORK_BEGIN

class TcpClient;

class TIVORA_NETWORK_EXPORT TivoraNetwork : public QObject
{
    Q_OBJECT
public:
    // Time allowed to one POST attempt when the caller gives none; the same limit the
    // background tasks give a GET.
    static constexpr int DefaultPostTimeoutMs = 5000;

    explicit TivoraNetwork(QObject *parent = nullptr);
    ~TivoraNetwork() override;

    // Answers are read up to TivoraAnswerCeiling::configured(): a longer one is refused with its text in
    // http_request_error, and out left empty.

    // Signed GET. Returns 0 when the body is non-empty, 1 when it is empty (also after the
    // time-out or past the ceiling). out receives the body either way.
    int httpGetMethod(QString url, QByteArray &out, int timeout);
    // Same as httpsPostMethod with an empty first text.
    int httpPostMethod(QString url, QByteArray data, QByteArray &out, int timeout = DefaultPostTimeoutMs);
    // Signed POST with up to four attempts, each limited to timeout milliseconds. Returns 0 as
    // soon as an attempt gave a non-empty body (and emits http_request_success()), 2 when an answer
    // was past the ceiling (not asked for again), else 1.
    // A timeout of 0 or less means the default.
    // The first text is not used.
    int httpsPostMethod(QString unused, QString url, QByteArray data, QByteArray &out,
                        int timeout = DefaultPostTimeoutMs);

    // Does nothing for an empty host or port 0; otherwise aborts any earlier connection and
    // starts a new one.
    void tcp_connect(const QString &hostName, quint16 port);
    // Writes and flushes; the flush result.
    bool tcp_request(const QByteArray &data);

signals:
    // Emit these from another thread to hand bytes or a disconnect to the network object's thread.
    void signal_tcp_request(QByteArray data);
    void signal_tcp_disconnect();
    void http_request_error(QString error);
    void http_request_success();
    void http_request_finished();
    void tcp_connected();
    void tcp_error(QString errorMsg);
    void tcp_response(QByteArray data);
    void tcp_disconnected();

private slots:
    void slot_tcp_request(QByteArray data);
    void slot_tcp_disconnect();
    void slot_tcp_disconnected();
    void slot_tcp_error(QString errorMsg);
    void slot_http_error(QNetworkReply::NetworkError err);
    void slot_tcp_connected();
    // One signed POST attempt; direct changes nothing.
    int httpsPostMethod_in(QString uri, QByteArray data, QByteArray &out, bool direct = false);

private:
    QNetworkRequest signedRequest(const QString &url, const char *caller);
    // Waits for the current reply at most timeoutMs. Returns whether it finished.
    bool waitForReply(int timeoutMs);
    // When the current reply passed the ceiling: logs and reports it, drops the reply and returns true.
    bool refusedAsTooLong(const TivoraAnswerCeiling &ceiling, const QString &url, const char *caller);
    // Lets go of the current reply once the call has read it: a finished reply is deleted, one
    // still running (after a time-out) deletes itself when it ends.
    void releaseReply();

    TcpClient *m_tcpClient = nullptr;
    QString m_tcpHost;
    QNetworkAccessManager *m_networkManager = nullptr;
    QNetworkReply *m_reply = nullptr;
    int m_postTimeoutMs = DefaultPostTimeoutMs;
};

TIVORA_NETWORK_END

#endif
