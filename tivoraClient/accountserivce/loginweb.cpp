/*
 * Prepares and sends the login's JSON web calls and gives their callers the raw answer body.
 * post() and get() differ only in how they start the request; finish() then waits, logs and
 * returns for both. No state is kept between calls.
 */
#include "accountserivce/loginweb.h"

#include "network/requestsigner.h"
#include "network/webanswer.h"
#include "tivorainfrastructure.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtDebug>

#include <memory>

namespace LoginWeb {

namespace {

// deleteLater() leaves the deletion to the event loop, so a reply is not destroyed while its own
// signals are still being handled.
struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

QByteArray finish(QNetworkReply *rawReply, int timeoutMs)
{
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(rawReply);
    const TivoraWebAnswer answer = TivoraWebAnswer::await(reply.get(), timeoutMs);
    // The query is cut off so its parameters stay out of the log.
    const QString url = reply->url().toString(QUrl::RemoveQuery);
    if (answer.ok())
        qDebug().noquote() << "LoginWeb:" << url << answer.description();
    else
        qWarning().noquote() << "LoginWeb:" << url << answer.description();
    // Returned even when ok() is false, so callers must judge the content themselves.
    return answer.body;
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
    // "abcdefgh" becomes "abcd…(8)"; arg() fills only the suffix, so a "%1" inside the secret
    // stays untouched.
    return secret.left(4) + QStringLiteral("…(%1)").arg(secret.size());
}

QString apiUrl(const char *path)
{
    return TivoraInfrastructure::instance()->getServerConfig().apiBaseUrl + QString::fromLatin1(path);
}

QByteArray post(QNetworkAccessManager *manager, QNetworkRequest request, const QJsonObject &body, int timeoutMs)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return finish(manager->post(request, QJsonDocument(body).toJson(QJsonDocument::Indented)), timeoutMs);
}

QByteArray get(QNetworkAccessManager *manager, const QString &url, int timeoutMs)
{
    // With parentheses instead of braces this would declare a function.
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return finish(manager->get(request), timeoutMs);
}

} // namespace LoginWeb
