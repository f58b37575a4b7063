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

// POSTs the body (indented JSON, Content-Type application/json) and waits for the answer (TivoraWebAnswer) up to
// timeoutMs; the reply's whole body, empty when nothing came (time-out, an answer past the ceiling, both of which
// abort the reply, or a transport failure, each logged with its cause). Each call owns its reply, so calls nested
// in another's wait read their own answers. The log describes the answer by its status, length and codes.
QByteArray post(QNetworkAccessManager *manager, QNetworkRequest request, const QJsonObject &body, int timeoutMs);

// GETs the url (Content-Type application/json), waiting as post() does.
QByteArray get(QNetworkAccessManager *manager, const QString &url, int timeoutMs);

} // namespace LoginWeb
