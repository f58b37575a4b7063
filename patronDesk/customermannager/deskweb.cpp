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

QString url(const QString &path)
{
    return QStringLiteral("%1/%2").arg(TivoraInfrastructure::instance()->getServerConfig().customerServiceUrl, path);
}

Reply send(QNetworkAccessManager *network, const QString &label, const QString &url, const QJsonObject *body,
           Token token, const char *bodyLabel, const char *replyLabel, const Started &started)
{
    qDebug().noquote() << label << "url:" << url;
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
    if (started)
        started(reply);

    const TivoraWebAnswer answer = TivoraWebAnswer::await(reply, DeskTimings::current().webWaitMs);
    reply->deleteLater();
    Reply result;
    result.statusCode = answer.status;
    result.timedOut = answer.outcome == TivoraWebAnswer::Outcome::TimedOut;
    result.error = answer.errorText;
    result.body = answer.body;
    result.object = QJsonDocument::fromJson(result.body).object();
    if (answer.ok())
        qDebug().noquote() << label << replyLabel << answer.description();
    else
        qWarning().noquote() << label << replyLabel << url << answer.description();
    return result;
}

} // namespace deskWeb
