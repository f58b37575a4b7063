#include "network/answerceiling.h"

#include "tivorainfrastructure.h"

#include <QNetworkReply>
#include <QNetworkRequest>

qint64 TivoraAnswerCeiling::configured()
{
    const qint64 bytes = TivoraInfrastructure::instance()->getServerConfig().webAnswerMaxBytes;
    return bytes > 0 ? bytes : kDefaultMaxBytes;
}

TivoraAnswerCeiling::TivoraAnswerCeiling(QNetworkReply *reply, qint64 maxBytes)
    : m_state(std::make_shared<State>())
{
    m_state->maxBytes = maxBytes > 0 ? maxBytes : kDefaultMaxBytes;
    const std::shared_ptr<State> state = m_state;
    const auto cut = [reply, state] {
        if (state->exceeded.exchange(true))
            return;
        QObject::disconnect(reply, &QNetworkReply::errorOccurred, nullptr, nullptr);
        reply->abort();
    };
    // The announced length ends an answer before its body comes; the bytes held so far end one that announces none
    // (or a false one). Every arrival is looked at: Qt reports its progress only now and then.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state, cut] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > state->maxBytes)
            cut();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, cut] {
        if (reply->bytesAvailable() > state->maxBytes)
            cut();
    });
}

QString TivoraAnswerCeiling::errorText() const
{
    return QStringLiteral("the answer is longer than the ceiling of %1 bytes").arg(m_state->maxBytes);
}
