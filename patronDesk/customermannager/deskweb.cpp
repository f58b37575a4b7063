#include "customermannager/deskweb.h"

#include "customermannager/desktimings.h"
#include "customermannager/securelog.h"
#include "tivorainfrastructure.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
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
        qDebug().noquote() << label << bodyLabel << deskLog::maskedText(*body);
        reply = network->post(request, QJsonDocument(*body).toJson(QJsonDocument::Compact));
    } else {
        reply = network->get(request);
    }
    if (started)
        started(reply);

    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(DeskTimings::current().webWaitMs);
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start();
    if (!reply->isFinished())
        loop.exec();

    Reply result;
    if (!reply->isFinished()) {
        result.timedOut = true;
        QObject::disconnect(reply, nullptr, &loop, nullptr);
        QObject::disconnect(reply, &QNetworkReply::errorOccurred, nullptr, nullptr);
        reply->abort();
        qWarning().noquote() << label << "no reply within" << timer.interval() << "ms:" << url;
    } else {
        result.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError) {
            result.error = reply->errorString();
            qWarning().noquote() << label << "transport failure:" << result.error;
        }
        result.object = QJsonDocument::fromJson(result.body).object();
    }
    reply->deleteLater();
    qDebug().noquote() << label << "statusCode:" << result.statusCode;
    qDebug().noquote() << label << replyLabel << deskLog::maskedText(result.object);
    return result;
}

} // namespace deskWeb
