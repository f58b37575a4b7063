#pragma once

// The records of failed messages that the store has to keep, so that a failed message stays in its conversation's
// history, with its resend, after a restart. The store may refuse a record (a full disk): the record then stays
// here and is written again on a timer, whenever the owner asks (the next send, a write of the engine that went
// through), once more before the user logs out (writeThen) and, at a normal quit, once more on the quitting thread.
// A record whose message left the failed state (sent again, deleted, the user logged out) is forgotten. The
// retry's interval is ConversationTimings::keepRetryIntervalMs.
//
// Writes run one after another on a thread of the object's own, so the records of one message reach the store in
// the order they were handed over. Everything else runs on the thread the object lives on (the GUI thread).

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QVector>

#include <functional>

class FailedRecords : public QObject
{
    Q_OBJECT
public:
    // Writes one record (the message's JSON) as failed into the store; true when the store took it. Called on the
    // object's writing thread, and on the quitting thread by writeNow.
    using Write = std::function<bool(int groupFlag, const QByteArray &record)>;

    explicit FailedRecords(Write write, QObject *parent = nullptr);
    // Waits for a write still running.
    ~FailedRecords() override;

    // Writes the message's record as failed; one the store refuses is kept and written again. A later record of
    // the same message replaces an earlier one not written yet.
    void keep(const QString &msgId, const QByteArray &record, int groupFlag);
    // The message is no longer failed: its record is not written again.
    void forget(const QString &msgId);
    // The user logs out: nothing of theirs is written again; the records not written yet are logged as lost (by
    // id and size). Answers how many were lost.
    int forgetAll();
    // Writes the kept records now (a write already running writes them again once it ends).
    void retry();
    // Writes the kept records once more, behind a write still running, and calls `then` on this object's thread
    // once their results are in (at once, in the call, when none is kept): the last write before the user logs
    // out, while the store is still open.
    void writeThen(std::function<void()> then);
    // At a normal quit: waits for a write still running, then writes every kept record on the calling thread.
    // Answers how many the store still refused.
    int writeNow();

    // Records handed over and not written yet.
    int pendingCount() const { return m_records.size(); }
    // Whether the store refused the last write of a kept record (and took none since).
    bool refusing() const { return m_refusing; }

signals:
    // The store took the kept records again after a run of refusals; count is how many it took then.
    void storeTakesWrites(int count);

private:
    struct Entry
    {
        QByteArray record;
        int groupFlag = 0;
        quint64 serial = 0; // tells a record handed over again while its write ran
        bool refused = false;
    };
    struct Attempt
    {
        QString msgId;
        quint64 serial = 0;
        bool written = false;
    };

    void startWrite();
    // Writes every kept record on the writing thread; `ended` gets the results on this object's thread.
    void writeKept(std::function<void(const QVector<Attempt> &)> ended);
    void writesEnded(quint64 round, const QVector<Attempt> &attempts);
    void noteResults(const QVector<Attempt> &attempts);

    Write m_write;
    QHash<QString, Entry> m_records;
    quint64 m_nextSerial = 0;
    quint64 m_round = 0;       // writeNow and forgetAll pass over the results of writes started before them
    bool m_writing = false;    // a write runs on the writing thread
    bool m_writeAgain = false; // asked for while it ran
    bool m_refusing = false;
    QTimer m_retryTimer;
    QThreadPool m_pool;
};
