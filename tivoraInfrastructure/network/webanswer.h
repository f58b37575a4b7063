#pragma once

// The one way the programs read a web answer they wait for: in a local event loop (painting, input and timers go
// on meanwhile), at most for the caller's time-out, and no longer than the answer ceiling (TivoraAnswerCeiling), so
// no server, and no one on the way of a plain-HTTP answer, can make a program hold more than that.

#include "network/answerceiling.h"
#include "tivorainfrastructure_global.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

class TIVORAINFRASTRUCTURE_EXPORT TivoraWebAnswer
{
public:
    enum class Outcome
    {
        Answered, // the reply finished: the body is what came (an error page's too), error names a failure
        TimedOut, // no end within the time-out: the reply was aborted, nothing is read
        TooLong,  // the answer announced or brought more than the ceiling: the reply was aborted, nothing is read
    };

    // Waits for the reply until it has finished, passed maxBytes (at most the configured ceiling, whatever the
    // caller asks) or timeoutMs have gone by; a reply that did not finish is aborted, its errorOccurred
    // connections dropped first (the caller reports the outcome, not an abort). Call it as soon as the request is
    // made, before the thread's events run: the ceiling watches the reply from its first byte. The reply stays the
    // caller's.
    static TivoraWebAnswer await(QNetworkReply *reply, int timeoutMs,
                                 qint64 maxBytes = TivoraAnswerCeiling::configured());

    bool answered() const { return outcome == Outcome::Answered; }
    // Whether the reply finished without a transport failure (its body may still be an error page).
    bool ok() const { return answered() && error == QNetworkReply::NoError; }

    // What a log line says of it, never the body's texts: "status 200, 312 bytes {code=0, …}", "no answer within
    // 3000 ms", "the answer is longer than the ceiling of 65536 bytes", with the transport's failure when one came.
    QString description() const;

    Outcome outcome = Outcome::TimedOut;
    int status = 0; // the HTTP status, 0 when none came
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText; // why there is no usable answer; empty when there is one
    QByteArray body;   // empty unless answered
};
