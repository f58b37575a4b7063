/*
 * Builds signed requests, runs each on a short-lived helper thread, and reduces the JSON that
 * comes back to ids and times. An id call goes through idQuery, signedRequest, idServiceTls,
 * exchange and parseAnswer, and ends in msgIdOf or msgIdsOf; post stops after exchange and hands
 * back the bytes. A body that is no JSON object becomes an empty object in parseAnswer, which the
 * last step turns into an empty id or list. Between calls only the last answer of requestMsgId is
 * kept, under a mutex.
 */
#include "webapi/httpsyncrequest.h"

#include "network/answerceiling.h"
#include "network/requestsigner.h"
#include "platform/logtext/jsonnumber.h"
#include "sdklog.h"
#include "sdktimings.h"
#include "tivoraimservice.h"
#include "tivorainfrastructure.h"
#include "webapi/webanswers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

namespace {

// What the helper thread leaves for its caller. It is filled before the thread ends and read after
// the join, so it needs no lock.
struct Exchange
{
    bool finished = false; // the reply ended within the wait (with or without an error)
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    QByteArray body;
};

// How often a wait looks whether its thread is asked to stop.
constexpr unsigned long kInterruptionPollMs = 20;

// Runs one request on a helper thread with its own event loop and network manager, and waits for that thread:
// the calling thread's events stay where they are. A reply still running when the wait is over is aborted. The
// wait is over early when the calling thread is asked to stop (QThread::requestInterruption).
Exchange exchange(const QNetworkRequest &request, const QByteArray &verb, const QByteArray &body,
                  std::chrono::milliseconds wait)
{
    // The helper's code captures these and the parameters by reference, so this function must not
    // return before the helper has ended.
    Exchange outcome;
    std::atomic<bool> interrupted{false};
    std::unique_ptr<QThread> helper(QThread::create([&] {
        // Made inside the helper so that they belong to its thread and its event loop serves them.
        // The order counts too: the ceiling is destroyed before the reply it was given, and the
        // reply before its manager.
        QNetworkAccessManager manager;
        // Any verb but POST is sent as a GET, and the body is then left out.
        std::unique_ptr<QNetworkReply> reply(verb == "POST" ? manager.post(request, body) : manager.get(request));
        const TivoraAnswerCeiling ceiling(reply.get());
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(wait);
        if (!reply->isFinished())
            loop.exec();
        // Taken before the abort, because an aborted reply counts as finished too and a time-out
        // would look like an answer.
        outcome.finished = reply->isFinished();
        if (!outcome.finished) {
            // abort() makes the reply emit finished, which has no business with the loop any more.
            QObject::disconnect(reply.get(), nullptr, &loop, nullptr);
            reply->abort();
        }
        // After an abort this is OperationCanceledError, so parseAnswer, which looks at the error
        // alone, still sees that the request failed.
        outcome.error = reply->error();
        outcome.errorText = ceiling.exceeded() ? ceiling.errorText()
                            : outcome.finished ? reply->errorString()
                            : interrupted      ? QStringLiteral("the wait was ended: the thread stops")
                                               : QStringLiteral("no answer within the wait");
        // What came of an answer past the ceiling is no answer.
        outcome.body = ceiling.exceeded() ? QByteArray() : reply->readAll();
    }));
    QThread *const caller = QThread::currentThread();
    helper->start();
    // Each wait returns false after 20 ms while the helper still runs, so a request to stop is
    // noticed about one such slice later at most.
    while (!helper->wait(kInterruptionPollMs)) {
        if (!interrupted && caller->isInterruptionRequested()) {
            // Set before quit(), so that the helper finds the reason when its loop ends; it also
            // keeps quit() from being called again. The waiting goes on, as the helper still has
            // to abort and fill the outcome.
            interrupted = true;
            // Ends the helper's loop, also one it has not entered yet.
            helper->quit();
        }
    }
    return outcome;
}

QNetworkRequest signedRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    TivoraRequestSigner::apply(request, TivoraRequestSigner::currentHeaders());
    return request;
}

// A number that fits 64 bits, or text holding one; nothing otherwise.
std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (value.isDouble()) {
        // The fraction is cut off before the range check: 12.9 gives 12, and -0.5 gives 0.
        if (const auto whole = tivora::platform::jsonnumber::wholeNumber(std::trunc(value.toDouble())))
            return qint64(*whole);
        return std::nullopt;
    }
    // Text is read as an integer without passing through a double, which is exact only up to 2^53,
    // so long ids keep their digits. " 42 " gives 42; "12.5" and "" give nothing.
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

// Failure is told by an empty object, so an answer of {} looks the same to the callers, though it
// is not logged here.
QJsonObject parseAnswer(const QByteArray &body, const Exchange &outcome)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError && document.isObject())
        return document.object();
    // The number is the parser's error code, or -1 for valid JSON of another kind, such as an
    // array. Both texts go into one arg() call, so that a "%1" inside the body is not taken for a
    // placeholder.
    const QString line =
        QStringLiteral("RequestMsgId Error: %1,Conent:%2,responseData:%3")
            .arg(error.error == QJsonParseError::NoError ? -1 : int(error.error))
            .arg(error.error == QJsonParseError::NoError ? QStringLiteral("not a JSON object") : error.errorString(),
                 QString::fromUtf8(body));
    // A request that failed often leaves an empty body, and the parse error alone would hide the
    // network cause.
    const QString cause = outcome.error == QNetworkReply::NoError
                              ? QString()
                              : QStringLiteral(" (network: %1 %2)").arg(int(outcome.error)).arg(outcome.errorText);
    qDebug().noquote() << line + cause;
    TVSDKLOG_ERROR(QStringLiteral("RequestMsgId"), line + cause);
    return {};
}

// Type 1 with ids 7 and 9 gives entrytype=1&myid=7&partnerid=9; a group id passed along with it is
// not sent.
QUrlQuery idQuery(int entryType, int myId, int partnerId, int groupId)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("entrytype"), QString::number(entryType));
    if (entryType == 1) {
        query.addQueryItem(QStringLiteral("myid"), QString::number(myId));
        query.addQueryItem(QStringLiteral("partnerid"), QString::number(partnerId));
    } else if (entryType == 2) {
        query.addQueryItem(QStringLiteral("groupid"), QString::number(groupId));
    }
    return query;
}

// TLS for the message-id service: the CAs of the configured file (the system's when the file gives none), the
// peer always verified, TLS 1.2 or later.
QSslConfiguration idServiceTls(const QString &caFile)
{
    // This is a copy, so the changes below touch only the request it is set on.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The named file is read as it stands: asked for a path, Qt walks every file below the file's folder (the
    // program's folder by default) to match the name, and this runs for every message id.
    QFile file(caFile);
    const QList<QSslCertificate> cas = file.open(QIODevice::ReadOnly)
                                           ? QSslCertificate::fromData(file.readAll(), QSsl::Pem)
                                           : QList<QSslCertificate>();
    // This replaces the list of CAs and does not add to it: once the file yields a certificate,
    // the system's CAs no longer count.
    if (!cas.isEmpty())
        tls.setCaCertificates(cas);
    else
        qWarning() << "HttpSyncRequest: no CA certificate in" << caFile << "- the system's CAs verify the id service";
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    return tls;
}

} // namespace

HttpSyncRequest::HttpSyncRequest(QObject *parent)
    : QObject(parent)
{}

HttpSyncRequest::~HttpSyncRequest() = default;

QByteArray HttpSyncRequest::post(const QUrl &url, const QString &body)
{
    QNetworkRequest request = signedRequest(url);
    const Exchange outcome = exchange(request, "POST", body.toUtf8(), tivoraSDK::sdkTimings().httpWait);
    // A failure is logged and nothing more: whatever body came with it, such as the JSON of a
    // status 500, is still returned.
    if (!outcome.finished || outcome.error != QNetworkReply::NoError)
        TVSDKLOG_ERROR(QStringLiteral("HttpSyncRequest"), QStringLiteral("post %1 failed: %2 %3")
                                                              .arg(url.toString(QUrl::RemoveQuery))
                                                              .arg(int(outcome.error))
                                                              .arg(outcome.errorText));
    return outcome.body;
}

ResponseMessageId HttpSyncRequest::requestMsgId(int entryType, int myId, int partnerId, int groupId, int) const
{
    const ServerConfig server = TivoraInfrastructure::instance()->getServerConfig();
    // fromUserInput accepts a configured address without a scheme and completes it; setQuery then
    // replaces any query the address already had.
    QUrl url = QUrl::fromUserInput(server.msgIdUrl);
    url.setQuery(idQuery(entryType, myId, partnerId, groupId));
    QNetworkRequest request = signedRequest(url);
    request.setSslConfiguration(idServiceTls(server.msgIdCaFile));
    qDebug() << "HttpSyncRequest::requestMsgId:path:" << server.msgIdCaFile;
    qDebug() << "HttpSyncRequest::requestMsgId:url:" << url.toString();

    const auto &timings = tivoraSDK::sdkTimings();
    // Every state other than NotConnected selects the wait for a connected client.
    const bool connected = TivoraIMService::intance()->getConnectingState() != TivoraIMService::NotConnected;
    const auto wait = connected ? timings.msgIdWaitConnected : timings.msgIdWaitUnconnected;
    qDebug() << "HttpSyncRequest::requestMsgId:A:" << QDateTime::currentDateTime();
    const Exchange outcome = exchange(request, "GET", {}, wait);
    qDebug() << "getMsgId responseData::timeount" << qint64(wait.count());
    qDebug() << "HttpSyncRequest::requestMsgId:B:" << QDateTime::currentDateTime();

    const QJsonObject answer = parseAnswer(outcome.body, outcome);
    const ResponseMessageId given = tivoraSDK::webanswers::msgIdOf(answer);
    // An empty answer that failed to parse was logged by parseAnswer; this covers JSON that
    // arrived well but holds no usable id.
    if (given.getId().isEmpty() && !answer.isEmpty())
        TVSDKLOG_ERROR(QStringLiteral("RequestMsgId"),
                       QStringLiteral("no message id in the answer: %1")
                           .arg(QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact))));
    // Locked only after the exchange, so that callers on several threads do not wait for each
    // other's network time. The returned copy is made while the lock is still held. A failed
    // request overwrites the last answer as well.
    QMutexLocker locker(&m_mutex);
    m_lastAnswer = given;
    return m_lastAnswer;
}

void HttpSyncRequest::requestMsgIdMulti(QList<QString> &ids, qint64 &time, int entryType, int myId, int partnerId,
                                        int groupId, int count)
{
    const ServerConfig server = TivoraInfrastructure::instance()->getServerConfig();
    QUrl url = QUrl::fromUserInput(server.msgIdMultiUrl);
    QUrlQuery query = idQuery(entryType, myId, partnerId, groupId);
    query.addQueryItem(QStringLiteral("num"), QString::number(count));
    url.setQuery(query);
    QNetworkRequest request = signedRequest(url);
    request.setSslConfiguration(idServiceTls(server.msgIdCaFile));

    const Exchange outcome = exchange(request, "GET", {}, tivoraSDK::sdkTimings().httpWait);
    // The result of msgIdsOf is dropped, so the caller knows a failure by its empty ids; an answer
    // with code 0 and no data looks the same.
    tivoraSDK::webanswers::msgIdsOf(parseAnswer(outcome.body, outcome), ids, time);
}

namespace tivoraSDK::webanswers {

ResponseMessageId msgIdOf(const QJsonObject &answer)
{
    const std::optional<qint64> id = integerOf(answer.value(QStringLiteral("id")));
    // Zero counts as no id in each form: 0, "0", or 0.4 once its fraction is cut. A missing time
    // does not spoil the id and becomes 0.
    if (!id || *id == 0)
        return ResponseMessageId();
    return ResponseMessageId(QString::number(*id), integerOf(answer.value(QStringLiteral("time"))).value_or(0));
}

bool msgIdsOf(const QJsonObject &answer, QList<QString> &ids, qint64 &time)
{
    // Cleared before the check, so that ids of an earlier batch do not outlive a failure.
    ids.clear();
    // An answer that did not parse is no answer: it fills nothing (its "code" would read 0).
    if (answer.isEmpty() || integerOf(answer.value(QStringLiteral("code"))).value_or(-1) != 0)
        return false;
    // Reached only with code 0, as a missing or unreadable code is taken as -1. From here on a
    // missing time overwrites the caller's value with 0.
    time = integerOf(answer.value(QStringLiteral("time"))).value_or(0);
    const QJsonArray data = answer.value(QStringLiteral("data")).toArray();
    for (const QJsonValue &value : data) {
        const std::optional<qint64> id = integerOf(value);
        // An entry that is no integer keeps its place: 5, "x" and null give "5", "x" and an empty
        // string, so the list stays as long as the data.
        ids.append(id ? QString::number(*id) : value.toString());
    }
    return true;
}

} // namespace tivoraSDK::webanswers
