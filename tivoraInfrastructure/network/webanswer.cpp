/*
 * Waits for a reply under a time limit and a size ceiling and sums up the result as a value.
 * await() settles the outcome in a fixed order, too long, then timed out, then answered, and reads
 * the body only in the last case; description() turns that value into log text.
 */
#include "network/webanswer.h"

#include "log/logtext.h"

#include <QEventLoop>
#include <QNetworkRequest>
#include <QTimer>

TivoraWebAnswer TivoraWebAnswer::await(QNetworkReply *reply, int timeoutMs, qint64 maxBytes)
{
    // A kind of answer may have a smaller bound of its own (a picture), never a larger one.
    const TivoraAnswerCeiling ceiling(reply, qMin(maxBytes, TivoraAnswerCeiling::configured()));
    // A finished reply emits no further finished(), so waiting for it would use up the whole
    // time-out.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        timer.start(qMax(timeoutMs, 0));
        loop.exec();
    }

    TivoraWebAnswer answer;
    // Read before the outcome is known, so a refused or timed-out answer still shows a status if
    // its headers came; a missing attribute converts to 0.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Has to come before the isFinished() test: the ceiling's abort finishes the reply, which
    // would otherwise pass for an answered one.
    if (ceiling.exceeded()) {
        answer.outcome = Outcome::TooLong;
        answer.errorText = ceiling.errorText();
        return answer;
    }
    if (!reply->isFinished()) {
        QObject::disconnect(reply, &QNetworkReply::errorOccurred, nullptr, nullptr);
        reply->abort();
        answer.outcome = Outcome::TimedOut;
        answer.errorText = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
        return answer;
    }
    answer.outcome = Outcome::Answered;
    answer.error = reply->error();
    if (answer.error != QNetworkReply::NoError)
        answer.errorText = reply->errorString();
    answer.body = reply->readAll();
    return answer;
}

QString TivoraWebAnswer::description() const
{
    if (!answered())
        return errorText;
    QString text = QStringLiteral("status %1, %2").arg(status).arg(LogText::ofJson(body));
    if (error != QNetworkReply::NoError)
        text += QStringLiteral(", failed: %1 (%2)").arg(errorText).arg(int(error));
    return text;
}
