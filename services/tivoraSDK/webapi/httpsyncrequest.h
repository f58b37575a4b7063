#pragma once

// Blocking web calls of the library: a signed POST of a JSON body, and the message-id service, which hands out
// the ids and times under which new packets are sent.
//
// A call blocks its thread until the answer is in, its time-out has run out or its thread is asked to stop
// (QThread::requestInterruption), and never turns the caller's event loop meanwhile: the request runs on a
// helper thread of its own, which the call joins before it returns. So a call made on the IM thread cannot
// dispatch the next packet inside the handler that made it.
//
// Every request carries the signing headers of the suite (TivoraRequestSigner), and every answer is read up to the
// suite's ceiling (TivoraAnswerCeiling): a longer one is cut there, logged and taken as no answer. An id is only ever
// an id the service gave: a failed request, a time-out, an answer past the ceiling or not JSON, and an id that is
// missing, null or "0" all give the empty id, which the callers treat as a failure.

#include "tivorasdk_global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

class TIVORASDK_EXPORT ResponseMessageId
{
public:
    ResponseMessageId() = default;
    ResponseMessageId(const QString &id, qint64 time)
        : m_id(id)
        , m_time(time)
    {}

    // Decimal digits; empty when the service gave no id.
    QString getId() const { return m_id; }
    qint64 getTime() const { return m_time; }
    QJsonObject getExtra() const { return m_extra; }

private:
    QString m_id;
    qint64 m_time = 0;
    QJsonObject m_extra;
};

class TIVORASDK_EXPORT HttpSyncRequest : public QObject
{
    Q_OBJECT
public:
    explicit HttpSyncRequest(QObject *parent = nullptr);
    ~HttpSyncRequest() override;

    // POSTs body (JSON text, sent as UTF-8) to url and returns the reply's body; empty when nothing arrived
    // within the web call bound. An HTTP error status is the caller's to judge from the body.
    QByteArray post(const QUrl &url, const QString &body);

    // One id of the message-id service. entryType 1: a one-to-one conversation (myId and partnerId are sent),
    // 2: a group (groupId), anything else: an id of no conversation (only the entry type). The last argument is
    // accepted for its callers and not used. The id is empty on any failure (see above).
    ResponseMessageId requestMsgId(int entryType, int myId, int partnerId, int groupId, int unused) const;

    // A batch of ids: on an answer with code 0, ids gets the answer's "data" in order and time its "time";
    // otherwise ids is empty and time left as it was.
    void requestMsgIdMulti(QList<QString> &ids, qint64 &time, int entryType, int myId, int partnerId, int groupId,
                           int count);

private:
    // The last answer of requestMsgId; calls may come from several threads.
    mutable QMutex m_mutex;
    mutable ResponseMessageId m_lastAnswer;
};
