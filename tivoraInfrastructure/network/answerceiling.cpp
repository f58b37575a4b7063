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
    // Without a bound on what the reply may hold unread, Qt's network thread reads as fast as the peer sends and
    // queues every piece for this thread, however far behind it is: a fast endless answer grew hundreds of
    // megabytes before the first piece was looked at. Bounded, the network thread waits for this one. Qt stops
    // near the bound, not at it: twice the ceiling lets a longer answer show that it passed the ceiling.
    const qint64 bufferBytes = 2 * m_state->maxBytes;
    reply->setReadBufferSize(bufferBytes);
    // A request with a body starts only from the event loop, and Qt hands the bound to the network thread only once
    // that has taken the request: it is given again then, and again when the answer's headers are in.
    QMetaObject::invokeMethod(
        reply, [reply, bufferBytes] { reply->setReadBufferSize(bufferBytes); }, Qt::QueuedConnection);
    const std::shared_ptr<State> state = m_state;
    const auto cut = [reply, state] {
        if (state->exceeded.exchange(true))
            return;
        QObject::disconnect(reply, &QNetworkReply::errorOccurred, nullptr, nullptr);
        reply->abort();
    };
    // The announced length ends an answer before its body comes; the bytes held so far end one that announces none
    // (or a false one). Every arrival is looked at: Qt reports its progress only now and then.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state, cut, bufferBytes] {
        reply->setReadBufferSize(bufferBytes);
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
