/*
 * Gathers the header values of a signed request and writes them onto it. currentHeaders() takes
 * token, secret and version from the application's current settings and has signatureFor() sign
 * the time; apply() then copies the result to a request. Nothing is kept between calls, so each
 * request needs fresh headers.
 */
#include "network/requestsigner.h"

#include "tivorainfrastructure.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QNetworkRequest>

QByteArray TivoraRequestSigner::signatureFor(const QByteArray &timeStamp, const QString &appSecret)
{
    // The time is joined as text, not as a number: "1700000000" and a secret "abc" give the 13
    // bytes "1700000000abc", whose digest is 32 hex characters.
    const QByteArray text = QString::fromUtf8(timeStamp).append(appSecret).toUtf8();
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

SignedRequestHeaders TivoraRequestSigner::currentHeaders()
{
    TivoraInfrastructure *infra = TivoraInfrastructure::instance();
    const Account account = infra->getCurrentAccount();
    const ServerConfig server = infra->getServerConfig();
    const AppConfig app = infra->getAppConfig();

    SignedRequestHeaders headers;
    headers.token = account.token.toUtf8();
    // The clock is read once and the same bytes are both signed and sent; a second reading could
    // fall in the next second and no longer match the signature.
    const quint32 seconds = static_cast<quint32>(QDateTime::currentSecsSinceEpoch());
    headers.timeStamp = QByteArray::number(seconds);
    headers.signature = signatureFor(headers.timeStamp, server.appSecret);
    headers.version = app.version.toUtf8();
    return headers;
}

void TivoraRequestSigner::apply(QNetworkRequest &request, const SignedRequestHeaders &headers)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("token"), headers.token);
    request.setRawHeader(QByteArrayLiteral("timeStamp"), headers.timeStamp);
    request.setRawHeader(QByteArrayLiteral("signature"), headers.signature);
    request.setRawHeader(QByteArrayLiteral("version"), headers.version);
}

QString TivoraRequestSigner::masked(const QByteArray &secret)
{
    return secret.isEmpty() ? QStringLiteral("<empty>") : QStringLiteral("<hidden>");
}

const char *TivoraRequestSigner::replyErrorName(int error)
{
    // The returned literals live as long as the program and must not be freed. Values not listed,
    // such as 5 for an aborted reply, read "other error".
    switch (error) {
    case 0:
        return nullptr;
    case 1:
        return "ConnectionRefusedError";
    case 2:
        return "RemoteHostClosedError";
    case 3:
        return "HostNotFoundError";
    case 4:
        return "TimeoutError";
    case 6:
        return "SslHandshakeFailedError";
    case 101:
        return "ProxyConnectionRefusedError";
    case 201:
        return "ContentAccessDenied";
    case 401:
        return "InternalServerError";
    case 499:
        return "UnknownServerError";
    default:
        return "other error";
    }
}
