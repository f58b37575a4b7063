#pragma once

// One request to the customer-service web API, waited for (TivoraWebAnswer) at most DeskTimings::webWaitMs and read
// up to the answer ceiling. A wait that runs out, or an answer past the ceiling, aborts the request, so neither a
// late nor a longer answer is read. The caller owns nothing afterwards: the reply object is freed here.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace deskWeb {

struct Reply
{
    int statusCode = 0;
    bool timedOut = false;
    bool tooLong = false; // the answer passed the ceiling: aborted, nothing read
    QString error; // the transport's error text (or the time-out's, or the ceiling's), empty when it went through
    int networkError = 0;  // QNetworkReply::NetworkError of the transport, 0 when none
    QByteArray body;       // empty after a time-out, past the ceiling or a transport failure
    QJsonObject object;    // empty when the body is no JSON object
    bool answered = false; // the body is a JSON object: the service's answer
};

// What an operation reports of its request: the reply's "code" (0 when it has none) when the service answered with
// a JSON object, else one of these, for an answer nobody read: the request may or may not have been done.
enum NoAnswer
{
    kTimedOut = -1,        // no reply within the wait
    kTransportFailed = -2, // the request failed on its way (connection refused or closed, no such host, …)
    kUnreadable = -3,      // a reply that is no JSON object (an error page, a proxy's page)
};
int codeOf(const Reply &reply);
// Why no answer was read, for the agent to read: "连接被拒绝", "客服服务无应答", …; "" for an answer.
QString reasonOf(const Reply &reply);

enum class Token
{
    Send,
    Omit
};

// Called with each request as it starts, for a caller that watches it (its errors, for instance); the watch
// on errors is dropped before a request that ran out of time is aborted.
using Started = std::function<void(QNetworkReply *)>;

// GET (body null) or POST of the compact body, Content-Type "application/json" and, with Token::Send, the raw
// header "cstoken" with the current account's token (sent also when empty). `label` heads the log lines, which
// name the body and the reply by `bodyLabel` and `replyLabel` and describe them by their ids, lengths and codes
// (LogText), never their texts.
Reply send(QNetworkAccessManager *network, const QString &label, const QString &url, const QJsonObject *body,
           Token token,
           const char *bodyLabel = "dataObj:", const char *replyLabel = "out:", const Started &started = {});

// "<customer-service base address>/<path>".
QString url(const QString &path);

} // namespace deskWeb
