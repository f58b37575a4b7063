#pragma once

// Signing of the suite's own web API requests. Every request carries the account's token, the
// current time in seconds and an MD5 signature of that time followed by the application secret,
// so the server can tell a request of this application from a replayed or forged one.

#include "tivorainfrastructure_global.h"

#include <QByteArray>
#include <QString>

class QNetworkRequest;

struct TIVORAINFRASTRUCTURE_EXPORT SignedRequestHeaders
{
    QByteArray token;
    QByteArray timeStamp;
    QByteArray signature;
    QByteArray version;
};

class TIVORAINFRASTRUCTURE_EXPORT TivoraRequestSigner
{
public:
    // Lower-case hexadecimal MD5 of the UTF-8 bytes of timeStamp followed by appSecret.
    static QByteArray signatureFor(const QByteArray &timeStamp, const QString &appSecret);

    // Header values for a request made now, from the current account and configuration.
    static SignedRequestHeaders currentHeaders();

    // Sets Content-Type, "token", "timeStamp", "signature" and "version", in that order.
    static void apply(QNetworkRequest &request, const SignedRequestHeaders &headers);

    // What a log line may show of a secret: never its value, only whether it is there.
    static QString masked(const QByteArray &secret);

    // The name reported for a failed reply, by QNetworkReply::NetworkError value; null for 0.
    static const char *replyErrorName(int error);
};
