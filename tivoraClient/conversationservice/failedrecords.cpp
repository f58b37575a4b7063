#include "conversationservice/failedrecords.h"

#include "conversationservice/conversationsend.h"
#include "conversationservice/conversationtimings.h"
#include "log/tivoralog.h"

#include <QMetaObject>

namespace {

void recordLog(const char *function, int level, const QString &text)
{
    sendingLog(function, level, text);
}

} // namespace

FailedRecords::FailedRecords(Write write, QObject *parent)
    : QObject(parent)
    , m_write(std::move(write))
{
    m_pool.setMaxThreadCount(1);
    connect(&m_retryTimer, &QTimer::timeout, this, &FailedRecords::retry);
}

FailedRecords::~FailedRecords()
{
    m_pool.waitForDone();
}

void FailedRecords::keep(const QString &msgId, const QByteArray &record, int groupFlag)
{
    if (msgId.isEmpty() || record.isEmpty())
        return;
    Entry &entry = m_records[msgId];
    entry.record = record;
    entry.groupFlag = groupFlag;
    entry.serial = ++m_nextSerial;
    startWrite();
}

void FailedRecords::forget(const QString &msgId)
{
    if (m_records.remove(msgId) > 0 && m_records.isEmpty())
        m_retryTimer.stop();
}

int FailedRecords::forgetAll()
{
    const int lost = m_records.size();
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
        recordLog(
            "FailedRecords::forgetAll", TivoraLog::Error,
            QStringLiteral("the failed message %1 (%2 bytes) is not in the store: %3 until the user logged out")
                .arg(it.key())
                .arg(it->record.size())
                .arg(it->refused ? QStringLiteral("the store refused it") : QStringLiteral("its write had not ended")));
    m_records.clear();
    m_retryTimer.stop();
    m_refusing = false;
    // A write still running belongs to the user who left; one for the next user runs after it.
    ++m_round;
    m_writing = false;
    m_writeAgain = false;
    return lost;
}

void FailedRecords::retry()
{
    startWrite();
}

void FailedRecords::startWrite()
{
    if (m_records.isEmpty())
        return;
    if (m_writing) {
        m_writeAgain = true;
        return;
    }
    m_writing = true;
    m_writeAgain = false;
    const quint64 round = m_round;
    writeKept([this, round](const QVector<Attempt> &attempts) { writesEnded(round, attempts); });
}

void FailedRecords::writeThen(std::function<void()> then)
{
    if (m_records.isEmpty()) {
        then();
        return;
    }
    // The writing thread runs one task at a time: this write follows one still running, so the newest record of
    // each message is the last one written.
    const quint64 round = m_round;
    writeKept([this, round, then](const QVector<Attempt> &attempts) {
        if (round == m_round)
            noteResults(attempts);
        then();
    });
}

void FailedRecords::writeKept(std::function<void(const QVector<Attempt> &)> ended)
{
    QVector<Attempt> attempts;
    QVector<QPair<int, QByteArray>> records;
    attempts.reserve(m_records.size());
    records.reserve(m_records.size());
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
        attempts.append(Attempt{it.key(), it->serial, false});
        records.append(qMakePair(it->groupFlag, it->record));
    }
    const Write write = m_write;
    m_pool.start([this, write, attempts, records, ended]() mutable {
        for (int i = 0; i < attempts.size(); ++i)
            attempts[i].written = write(records.at(i).first, records.at(i).second);
        // The object waits for this task before it goes, so the call is queued to a living object.
        QMetaObject::invokeMethod(
            this, [attempts, ended] { ended(attempts); }, Qt::QueuedConnection);
    });
}

void FailedRecords::writesEnded(quint64 round, const QVector<Attempt> &attempts)
{
    // writeNow or forgetAll came since.
    if (round != m_round)
        return;
    m_writing = false;
    noteResults(attempts);
    if (m_records.isEmpty())
        m_retryTimer.stop();
    else if (!m_retryTimer.isActive())
        m_retryTimer.start(ConversationTimings::instance().keepRetryIntervalMs);
    if (m_writeAgain)
        startWrite();
}

void FailedRecords::noteResults(const QVector<Attempt> &attempts)
{
    int written = 0;
    bool refused = false;
    for (const Attempt &attempt : attempts) {
        auto it = m_records.find(attempt.msgId);
        if (attempt.written) {
            ++written;
            // A record handed over again meanwhile waits for its own write.
            if (it != m_records.end() && it->serial == attempt.serial)
                m_records.erase(it);
            continue;
        }
        // One forgotten meanwhile is no one's concern.
        if (it == m_records.end())
            continue;
        refused = true;
        if (!it->refused) {
            it->refused = true;
            recordLog("FailedRecords::write", TivoraLog::Error,
                      QStringLiteral("the store refused the failed message %1 (%2 bytes); it is written again "
                                     "once the store takes writes")
                          .arg(attempt.msgId)
                          .arg(it->record.size()));
        }
    }
    if (refused) {
        m_refusing = true;
        return;
    }
    if (m_refusing) {
        m_refusing = false;
        recordLog("FailedRecords::write", TivoraLog::Info,
                  QStringLiteral("the store takes writes again: %1 failed messages written").arg(written));
        emit storeTakesWrites(written);
    }
}

int FailedRecords::writeNow()
{
    m_pool.waitForDone();
    // What the last write found may not have reached this thread's loop yet: it is written again, which changes
    // nothing, and that result is passed over.
    ++m_round;
    m_writing = false;
    m_writeAgain = false;
    m_retryTimer.stop();
    QVector<Attempt> attempts;
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
        attempts.append(Attempt{it.key(), it->serial, m_write(it->groupFlag, it->record)});
    noteResults(attempts);
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
        recordLog("FailedRecords::writeNow", TivoraLog::Error,
                  QStringLiteral("the failed message %1 (%2 bytes) is not in the store at the quit: the store "
                                 "refused it")
                      .arg(it.key())
                      .arg(it->record.size()));
    return m_records.size();
}
