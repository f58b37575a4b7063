/*
 * Sends one request to the customer-service web API, waits for it and turns what came back into a
 * Reply. send() builds the request, hands it to the caller's watcher, waits through
 * TivoraWebAnswer and parses the body. codeOf() then reduces the Reply to one number, the
 * service's own code or a NoAnswer value, and reasonOf() builds on codeOf() to give the agent a
 * text when no answer was read.
 */
#include "customermannager/deskweb.h"

#include "customermannager/desktimings.h"
#include "log/logtext.h"
#include "network/webanswer.h"
#include "tivorainfrastructure.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtDebug>

namespace deskWeb {

int codeOf(const Reply &reply)
{
    // The order of the tests decides the result: a time-out wins, then a JSON object, then the
    // state of the transport. An object with HTTP 500 and {"code": 7} gives 7; one whose code is
    // absent or is the string "1" gives 0.
    if (reply.timedOut)
        return kTimedOut;
    // A JSON object is the service's answer, whatever the HTTP status that came with it.
    if (reply.answered)
        return reply.object.value(QStringLiteral("code")).toInt(0);
    // Status 0 means that no HTTP response line arrived. A 502 with an HTML page also carries a
    // network error, but a server or proxy did reply, so it falls through to kUnreadable, as does
    // an answer past the ceiling.
    if (reply.statusCode == 0 && reply.networkError != QNetworkReply::NoError && !reply.tooLong)
        return kTransportFailed;
    return kUnreadable;
}

QString reasonOf(const Reply &reply)
{
    switch (codeOf(reply)) {
    case kTimedOut:
        return QStringLiteral("客服服务无应答");
    // Leaves this switch for the one below, which words the reason by the network error.
    case kTransportFailed:
        break;
    case kUnreadable:
        if (reply.tooLong)
            return QStringLiteral("客服服务的应答过长");
        // An HTML page with status 502 names the status; the same page with status 200 is reported
        // as unreadable.
        return reply.statusCode >= 400 ? QStringLiteral("客服服务出错（HTTP %1）").arg(reply.statusCode)
                                       : QStringLiteral("客服服务的应答无法读取");
    default:
        return QString();
    }
    switch (reply.networkError) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("连接被拒绝");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("连接被客服服务关闭");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("找不到客服服务的主机");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("连接超时");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("安全连接失败");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("网络不可用");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return QStringLiteral("代理连接失败");
    default:
        return QStringLiteral("网络错误：%1").arg(reply.error);
    }
}

QString url(const QString &path)
{
    // The slash is added here, so the path comes without a leading one. Both parts go in through
    // one arg() call, so a "%2" inside the base address is not taken for the path's place.
    return QStringLiteral("%1/%2").arg(TivoraInfrastructure::instance()->getServerConfig().customerServiceUrl, path);
}

Reply send(QNetworkAccessManager *network, const QString &label, const QString &url, const QJsonObject *body,
           Token token, const char *bodyLabel, const char *replyLabel, const Started &started)
{
    qDebug().noquote() << label << "url:" << url;
    // The braces matter: with parentheses this line would declare a function instead of a request.
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (token == Token::Send) {
        // Sent also when empty (a null value would drop the header).
        QByteArray value = TivoraInfrastructure::instance()->getCurrentAccount().token.toUtf8();
        if (value.isNull())
            value = QByteArray("");
        request.setRawHeader("cstoken", value);
    }

    QNetworkReply *reply = nullptr;
    if (body) {
        qDebug().noquote() << label << bodyLabel << LogText::ofValue(*body);
        reply = network->post(request, QJsonDocument(*body).toJson(QJsonDocument::Compact));
    } else {
        reply = network->get(request);
    }
    // Runs before the wait begins, so the watcher can connect its signals before the answer is
    // processed.
    if (started)
        started(reply);

    const TivoraWebAnswer answer = TivoraWebAnswer::await(reply, DeskTimings::current().webWaitMs);
    reply->deleteLater();
    Reply result;
    result.statusCode = answer.status;
    result.timedOut = answer.outcome == TivoraWebAnswer::Outcome::TimedOut;
    result.tooLong = answer.outcome == TivoraWebAnswer::Outcome::TooLong;
    result.error = answer.errorText;
    result.networkError = answer.error;
    result.body = answer.body;
    // An empty body, broken text or an array such as [1] gives a document that is no object:
    // answered stays false and object is empty.
    const QJsonDocument document = QJsonDocument::fromJson(result.body);
    result.answered = document.isObject();
    result.object = document.object();
    // The outcome only picks the log level here; callers learn of a failure from the returned
    // Reply.
    if (answer.ok())
        qDebug().noquote() << label << replyLabel << answer.description();
    else
        qWarning().noquote() << label << replyLabel << url << answer.description();
    return result;
}

} // namespace deskWeb
