#include "accountserivce/loginweb.h"

#include "network/requestsigner.h"
#include "tivorainfrastructure.h"
#include "widgets/webwait.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtDebug>

#include <memory>

namespace LoginWeb {

namespace {

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

QByteArray finish(QNetworkReply *rawReply, int timeoutMs, bool logBody)
{
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(rawReply);
    const QString url = reply->url().toString();
    if (!waitForReply(reply.get(), timeoutMs)) {
        qWarning().noquote() << "LoginWeb:" << url << "gave no answer within" << timeoutMs << "ms; aborted";
        return {};
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError)
        qWarning().noquote() << "LoginWeb:" << url << "failed:" << reply->error() << reply->errorString() << "status"
                             << status;
    if (logBody)
        qDebug().noquote() << "LoginWeb:" << url << "status" << status << "body" << QString::fromUtf8(body);
    else
        qDebug().noquote() << "LoginWeb:" << url << "status" << status << "body of" << body.size() << "bytes";
    return body;
}

} // namespace

QString userIdMd5(const QString &userId)
{
    return QString::fromLatin1(QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString shortened(const QString &secret)
{
    if (secret.isEmpty())
        return TivoraRequestSigner::masked(QByteArray());
    return secret.left(4) + QStringLiteral("…(%1)").arg(secret.size());
}

QString apiUrl(const char *path)
{
    return TivoraInfrastructure::instance()->getServerConfig().apiBaseUrl + QString::fromLatin1(path);
}

QByteArray post(QNetworkAccessManager *manager, QNetworkRequest request, const QJsonObject &body, int timeoutMs,
                bool logBody)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return finish(manager->post(request, QJsonDocument(body).toJson(QJsonDocument::Indented)), timeoutMs, logBody);
}

QByteArray get(QNetworkAccessManager *manager, const QString &url, int timeoutMs)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return finish(manager->get(request), timeoutMs, true);
}

} // namespace LoginWeb
