#pragma once

// What the account service and the QR-code login service share of their own web calls.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkRequest;

namespace LoginWeb {

// Lower-case hexadecimal MD5 of the UTF-8 user id.
QString userIdMd5(const QString &userId);

// What a log line may show of a login identifier, a QR payload or a user signature: its first characters only.
QString shortened(const QString &secret);

// "<apiBaseUrl><path>" of the current configuration, path starting with "/".
QString apiUrl(const char *path);

// POSTs the body (indented JSON, Content-Type application/json) and waits in a local event loop up to
// timeoutMs; the reply's whole body, empty when nothing came (time-out, which aborts the reply, or a transport
// failure, both logged with their cause). Each call owns its reply, so calls nested in another's wait read
// their own answers. With logBody false only the body's size is logged.
QByteArray post(QNetworkAccessManager *manager, QNetworkRequest request, const QJsonObject &body, int timeoutMs,
                bool logBody);

// GETs the url (Content-Type application/json), waiting as post() does.
QByteArray get(QNetworkAccessManager *manager, const QString &url, int timeoutMs);

} // namespace LoginWeb
