/*
 * Makes blocking GET and POST calls and relays a TCP connection. An HTTP call signs a request,
 * stores its reply in m_reply, puts a ceiling on it, waits in a local event loop, reads the body
 * and releases the reply; POST repeats this when an attempt brings nothing. All HTTP helpers work
 * on that one m_reply, so a call must end before another starts on the same object, even from a
 * handler that runs during the wait. The TCP side only forwards calls and signals to and from
 * TcpClient.
 */
#include "network/tivoranetwork.h"

#include "log/logtext.h"
#include "network/answerceiling.h"
#include "network/requestsigner.h"
#include TIVORA_NETWORK_TCPCLIENT_HEADER

#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

// Opens the copy's namespace, or expands to nothing. Includes belong above it, or their
// declarations would land inside that namespace.
TIVORA_NETWORK_BEGIN

TivoraNetwork::TivoraNetwork(QObject *parent)
    : QObject(parent)
    , m_tcpClient(new TcpClient(this))
    , m_networkManager(new QNetworkAccessManager(this))
{
    connect(m_tcpClient, &TcpClient::tcp_connected, this, &TivoraNetwork::slot_tcp_connected);
    connect(m_tcpClient, &TcpClient::response, this, &TivoraNetwork::tcp_response);
    connect(m_tcpClient, &TcpClient::tcp_disconnected, this, &TivoraNetwork::slot_tcp_disconnected);
    connect(m_tcpClient, &TcpClient::tcp_error, this, &TivoraNetwork::slot_tcp_error);
    // Both ends are this object, yet the connection matters: emitted from another thread, the
    // signal is queued and the slot runs in the object's thread, where the socket may be used.
    connect(this, &TivoraNetwork::signal_tcp_request, this, &TivoraNetwork::slot_tcp_request);
    connect(this, &TivoraNetwork::signal_tcp_disconnect, this, &TivoraNetwork::slot_tcp_disconnect);
}

TivoraNetwork::~TivoraNetwork() = default;

QNetworkRequest TivoraNetwork::signedRequest(const QString &url, const char *caller)
{
    QNetworkRequest request{QUrl(url)};
    // Read anew for each request, so every POST attempt carries its own current time and
    // signature.
    const SignedRequestHeaders headers = TivoraRequestSigner::currentHeaders();
    TivoraRequestSigner::apply(request, headers);
    // The token and the signature are credentials: the debug lines show only that they are set.
    qDebug().noquote() << caller << "token:" << TivoraRequestSigner::masked(headers.token);
    qDebug().noquote() << caller << "signature:" << TivoraRequestSigner::masked(headers.signature);
    return request;
}

bool TivoraNetwork::waitForReply(int timeoutMs)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &TivoraNetwork::slot_http_error);
    connect(m_reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A negative time counts as 0, which ends the wait on an early turn of the loop.
    timer.start(qMax(timeoutMs, 0));
    // A reply that has already finished does not emit finished() again; entering the loop would
    // then only wait for the timer. An abort by the ceiling also finishes the reply, so it ends
    // the wait early and gives true here.
    if (!m_reply->isFinished())
        loop.exec();
    return m_reply->isFinished();
}

void TivoraNetwork::releaseReply()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    // Whatever happens to it from now on belongs to a call that has returned: a late error must not
    // be reported as one of a later call.
    disconnect(reply, nullptr, this, nullptr);
    // finished() will not come again for a finished reply, so that one is scheduled for deletion
    // directly. deleteLater() leaves it valid until control is back in the event loop.
    if (reply->isFinished())
        reply->deleteLater();
    else
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

int TivoraNetwork::httpGetMethod(QString url, QByteArray &out, int timeout)
{
    qDebug() << "TivoraNetwork::httpGetMethod uri:" << url;
    const QNetworkRequest request = signedRequest(url, "TivoraNetwork::httpGetMethod");
    m_reply = m_networkManager->get(request);
    const TivoraAnswerCeiling ceiling(m_reply);
    waitForReply(timeout);
    // Must precede any use of m_reply: when this returns true the reply has been released and
    // m_reply is null.
    if (refusedAsTooLong(ceiling, url, "TivoraNetwork::httpGetMethod")) {
        out.clear();
        return 1;
    }
    // After a time-out the reply keeps running under the access manager; what arrived so far is
    // the answer.
    qDebug() << "TivoraNetwork::httpGetMethod statusCode:"
             << m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out = m_reply->readAll();
    qDebug() << "TivoraNetwork::httpGetMethod out:" << LogText::ofJson(out);
    releaseReply();
    // Only the body decides, not the HTTP status: an error page with text gives 0, while a 204
    // without a body gives 1.
    return out.isEmpty() ? 1 : 0;
}

int TivoraNetwork::httpPostMethod(QString url, QByteArray data, QByteArray &out, int timeout)
{
    return httpsPostMethod(QString(), url, data, out, timeout);
}

int TivoraNetwork::httpsPostMethod(QString unused, QString url, QByteArray data, QByteArray &out, int timeout)
{
    Q_UNUSED(unused)
    // Every attempt is limited, so a silent server can never hold the caller.
    m_postTimeoutMs = timeout > 0 ? timeout : DefaultPostTimeoutMs;
    // An answer past the ceiling would be as long the next time: it is not asked for again.
    int result = httpsPostMethod_in(url, data, out, false);
    // Only result 1 is tried again. With a silent server and 5000 ms the call lasts about 4 x 5000
    // + 2 x 100 = 20200 ms. A timed-out attempt may already have reached the server, so the same
    // data can arrive there up to four times.
    if (result == 1) {
        // Unlike the wait for a reply, this pause blocks the thread: no events are delivered
        // during it.
        QThread::msleep(100);
        result = httpsPostMethod_in(url, data, out, false);
    }
    if (result == 1) {
        QThread::msleep(100);
        result = httpsPostMethod_in(url, data, out, false);
    }
    if (result == 1)
        result = httpsPostMethod_in(url, data, out, true);
    // httpsPostMethod_in() is a slot and can run without this method; it then finds the default,
    // not the last caller's limit.
    m_postTimeoutMs = DefaultPostTimeoutMs;
    if (result == 0)
        emit http_request_success();
    return result;
}

int TivoraNetwork::httpsPostMethod_in(QString uri, QByteArray data, QByteArray &out, bool direct)
{
    Q_UNUSED(direct)
    const QNetworkRequest request = signedRequest(uri, "TivoraNetwork::httpsPostMethod_in");
    m_reply = m_networkManager->post(request, data);
    const TivoraAnswerCeiling ceiling(m_reply);
    const bool finished = waitForReply(m_postTimeoutMs);
    if (refusedAsTooLong(ceiling, uri, "TivoraNetwork::httpsPostMethod_in")) {
        out.clear();
        return 2;
    }
    if (!finished) {
        // A server that never answers must not hold the caller: the attempt fails and its reply
        // is dropped, quietly, so that no late error is reported for it.
        qWarning() << "TivoraNetwork::httpsPostMethod_in no answer within" << m_postTimeoutMs << "ms:" << uri;
        // The order matters. releaseReply() clears m_reply, hence the local pointer; it also cuts
        // the error connection and ties deletion to finished(). The abort that follows is
        // therefore not reported, and its finished() deletes the reply.
        QNetworkReply *unanswered = m_reply;
        releaseReply();
        unanswered->abort();
        out.clear();
        return 1;
    }
    qDebug() << "TivoraNetwork::httpsPostMethod_in statusCode:"
             << m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out = m_reply->readAll();
    releaseReply();
    return out.isEmpty() ? 1 : 0;
}

bool TivoraNetwork::refusedAsTooLong(const TivoraAnswerCeiling &ceiling, const QString &url, const char *caller)
{
    if (!ceiling.exceeded())
        return false;
    // The query is left out of the log line, since it may hold the request's parameters.
    qWarning().noquote() << caller << "refused the answer of" << QUrl(url).toString(QUrl::RemoveQuery) << "-"
                         << ceiling.errorText();
    // Released before the signals go out, so that a handler starting another call finds m_reply
    // free. The ceiling keeps its own state and can still give its text afterwards.
    releaseReply();
    emit http_request_error(ceiling.errorText());
    emit http_request_finished();
    return true;
}

void TivoraNetwork::slot_http_error(QNetworkReply::NetworkError err)
{
    // Runs during the wait, once for each failing attempt, so a single POST can report several
    // errors before it returns.
    const char *name = TivoraRequestSigner::replyErrorName(err);
    if (!name)
        return;
    emit http_request_error(tr(name));
    emit http_request_finished();
}

void TivoraNetwork::tcp_connect(const QString &hostName, quint16 port)
{
    if (hostName.isEmpty() || port == 0)
        return;
    qDebug() << "_tcpClient->requestServer(hostName,port) ..";
    m_tcpHost = hostName;
    m_tcpClient->requestServer(hostName, port);
}

bool TivoraNetwork::tcp_request(const QByteArray &data)
{
    // Touches the socket directly and so belongs in this object's thread; other threads go through
    // signal_tcp_request().
    return m_tcpClient->sendMessage(data);
}

void TivoraNetwork::slot_tcp_request(QByteArray data)
{
    qDebug() << "TivoraNetwork::slot_tcp_request threadId:" << QThread::currentThreadId();
    // The flush result ends here: whoever emitted the signal has no way to receive it.
    m_tcpClient->sendMessage(data);
}

void TivoraNetwork::slot_tcp_disconnect()
{
    qDebug() << "TivoraNetwork::slot_tcp_disconnect _tcpClient->tcp_disconnect()..";
    m_tcpClient->disconnectServer();
}

void TivoraNetwork::slot_tcp_disconnected()
{
    qDebug() << "TivoraNetwork::slot_tcp_disconnected";
    emit tcp_disconnected();
}

void TivoraNetwork::slot_tcp_error(QString errorMsg)
{
    qDebug() << "TivoraNetwork::slot_tcp_error" << errorMsg;
    emit tcp_error(errorMsg);
}

void TivoraNetwork::slot_tcp_connected()
{
    emit tcp_connected();
}

TIVORA_NETWORK_END
