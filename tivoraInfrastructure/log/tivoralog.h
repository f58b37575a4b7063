#pragma once

#include "tivorainfrastructure_global.h"

#include <QAtomicInteger>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>

// The client version every log record carries.
#define TIVORA_LOG_CLIENT_VERSION "3.4.0"

// One queued record.
struct LogItem
{
    int type = 0;
    QString logText;
    QString logTime;
    // A record handed over as UTF-8: its text is logText followed by these bytes, joined by the writer.
    QByteArray utf8Message;
};

// The suite's log. log() queues a record and returns at once; one writer thread writes the records as one
// JSON object per line into the current user's debug_ and error_ files. appLog() appends synchronously to the
// user-independent application log {data}/Log/app.log.
//
// Nothing is written before logStart(); a logout (AccountEvents::logout) pauses the writer until the next
// logStart(), which moves the files to the then current user's folder.
//
// A disk that refuses writes (a full disk) loses nothing up to kHoldBytes a file: what it did not take is held, in
// order and never cut within a line, and written again every second and with the next records until it takes it;
// records past that bound are counted and the count is logged once writing goes on.
class TIVORAINFRASTRUCTURE_EXPORT TivoraLog : public QThread
{
    Q_OBJECT
public:
    enum Level
    {
        Info = 0,
        Warn = 1,
        Error = 2,
        Serious = 3,
        Fatal = 4,
        Debug = 9,
    };

    static TivoraLog *instance();

    void log(const char *file, const char *function, int line, int type, const QString &text1, const QString &text2,
             const QString &version, const QString &title, const QString &message);
    // The record of a whole answer of the engine, given as UTF-8 JSON: the bytes are shared, not copied, and on
    // the writer's thread the record gets their description (LogText::ofJson: ids, codes and length), never the
    // messages, names or paths they carry.
    void log(const char *file, const char *function, int line, int type, const QString &text1, const QString &text2,
             const QString &version, const QString &title, const QByteArray &utf8Message);
    // Runs write on the writer's thread, after what was handed over before it: for a line of the Qt debug
    // stream that is costly to make (a whole answer), so it leaves the caller's path. Such lines are written
    // whether or not the log is started or paused, and at the end of the process; a call made once the writer
    // has ended runs write at once.
    void debugLater(std::function<void()> write);
    void appLog(const char *file, const char *function, int line, int type, const QString &text1, const QString &text2,
                const QString &version, const QString &title, const char *format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 10, 11)))
#endif
        ;

    void logStart();
    void postCurrentLog();
    // Writes what is queued and ends the writer; records logged afterwards are not written. For a process that
    // ends without unwinding (_exit), which runs neither the application's post routines nor atexit.
    void shutdown();

    // Size in bytes past which both files are replaced after a write; 200000000 unless changed.
    static void setRotateBytes(qint64 bytes);
    static qint64 rotateBytes();

    static constexpr int kQueueLimit = 100000;
    static constexpr int kKeepFiles = 20;
    static constexpr int kHoldBytes = 4 * 1024 * 1024;

public slots:
    void slot_logout();

protected:
    void run() override;

private:
    TivoraLog();
    ~TivoraLog() override;

    void init();
    void openLogFile();
    void cleanLogPath(const QString &folder);
    QByteArray buildJsonLog(const LogItem &item) const;
    // Appends the record's line (without the line break) to out.
    void appendJsonLog(QByteArray &out, const LogItem &item) const;
    QString userLogFolder() const;
    LogItem *makeItem(const char *file, const char *function, int line, int type, const QString &version,
                      const QString &title, const QString &message);
    void enqueue(LogItem *item, bool pauseAfter);
    // Under m_queueMutex: wakes the writer when it waits for work.
    void wakeWriter();
    // Writes the records in order, then what the files still hold back; the file lock is held throughout, so a
    // logStart() after a logout moves the files only between two batches.
    void writeBatch(QList<LogItem *> &batch);
    void writeItem(LogItem &item, QByteArray &line);
    // Under m_fileMutex: hands the held bytes to the files; false when a disk refused some of them (they stay held).
    bool writeHeld();
    bool writeHeld(QFile &file, QByteArray &held);
    // Under m_fileMutex: the disk refused a write to the file (said once a run).
    void noteRefused(const QFile &file);
    // Under m_fileMutex: replaces both files once what they hold back is written.
    void rotate();
    // Takes every queued record (none while paused); waits up to waitMsecs for one when the queue is empty.
    bool takeItems(QList<LogItem *> &batch, int waitMsecs);
    // Runs the debug lines handed over so far; with last, marks the writer ended under the same lock.
    void writeDebugLines(bool last = false);
    void waitFor(int msecs);

    std::atomic<bool> _isStart{false};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_initialised{false};
    std::atomic<bool> m_stop{false};

    QList<LogItem *> m_queue;
    QList<std::function<void()>> m_debugLines; // under m_queueMutex
    bool m_writerEnded = false;                // under m_queueMutex
    QMutex m_queueMutex;
    QWaitCondition m_wake;
    bool m_writerWaiting = false; // under m_queueMutex: only then does a new record wake the writer

    QString m_clientGuid;
    QString m_clientVersion;
    bool m_isWin64 = false;
    QString m_runId;

    QMutex m_fileMutex; // the writer and logStart() never touch the files at the same time
    QFile m_debugFile;
    QFile m_errorFile;
    // Sizes of the open files including what is still held, kept by the writer.
    qint64 m_debugSize = 0;
    qint64 m_errorSize = 0;
    // The lines each file has not taken yet (the files are unbuffered); under m_fileMutex.
    QByteArray m_debugHeld;
    QByteArray m_errorHeld;
    bool m_refused = false; // a disk refused the last write; under m_fileMutex
    qint64 m_dropped = 0;   // records past kHoldBytes since; under m_fileMutex
    QByteArray m_lineTail;  // the members after "logTime", the same on every line

    static QAtomicInteger<qint64> s_rotateBytes;
};

// Adds a line that a QDebug wrote into a text to a block of lines sent to the debug stream as one message:
// without the space QDebug leaves after its last item, on a line of its own.
inline void appendDebugLine(QString &block, QString line)
{
    if (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    if (!block.isEmpty())
        block += QLatin1Char('\n');
    block += line;
}

#define TVLOG(level, title, message)                                                                                   \
    TivoraLog::instance()->log(__FILE__, __FUNCTION__, __LINE__, (level), QStringLiteral("-"), QStringLiteral("-"),    \
                               QStringLiteral(TIVORA_LOG_CLIENT_VERSION), (title), (message))
#define TVLOG_INFO(title, message) TVLOG(TivoraLog::Info, title, message)
#define TVLOG_WARN(title, message) TVLOG(TivoraLog::Warn, title, message)
#define TVLOG_ERROR(title, message) TVLOG(TivoraLog::Error, title, message)
#define TVLOG_SERIOUS(title, message) TVLOG(TivoraLog::Serious, title, message)
#define TVLOG_DEBUG(title, message) TVLOG(TivoraLog::Debug, title, message)

// printf-style, written at once to the application log.
#define TVAPPLOG(level, title, ...)                                                                                    \
    TivoraLog::instance()->appLog(__FILE__, __FUNCTION__, __LINE__, (level), QStringLiteral("-"), QStringLiteral("-"), \
                                  QStringLiteral(TIVORA_LOG_CLIENT_VERSION), (title), __VA_ARGS__)
