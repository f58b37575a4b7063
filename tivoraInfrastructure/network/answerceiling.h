#pragma once

// How much of a web API answer is read. The suite's web calls (the signed HTTP class and the IM service library's
// requests) hold each answer whole in memory until it is complete: a ceiling keeps a server, or anyone on the way of
// a plain-HTTP answer, from making them hold more. The deployment sets it (webAnswerMaxBytes); the default lies well
// above the longest answer a deployment gives (a list of 10,000 friends).

#include "tivorainfrastructure_global.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

class QNetworkReply;

class TIVORAINFRASTRUCTURE_EXPORT TivoraAnswerCeiling
{
public:
    static constexpr qint64 kDefaultMaxBytes = qint64(16) << 20;

    // The deployment's ceiling, or the default.
    static qint64 configured();

    // Watches the reply from now on: once it announces (Content-Length) or brings more than maxBytes, it is aborted
    // and exceeded() turns true. The abort is not reported as the reply's error (its errorOccurred connections are
    // dropped first): the caller reports errorText(). Made on the reply's thread, before its first bytes can arrive.
    explicit TivoraAnswerCeiling(QNetworkReply *reply, qint64 maxBytes = configured());

    bool exceeded() const { return m_state->exceeded.load(); }
    // "the answer is longer than the ceiling of N bytes"
    QString errorText() const;

private:
    struct State
    {
        qint64 maxBytes = 0;
        std::atomic<bool> exceeded{false};
    };
    std::shared_ptr<State> m_state;
};
