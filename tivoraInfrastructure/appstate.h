#pragma once

#include "tivorainfrastructure_global.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <chrono>
#include <optional>
#include <thread>

// Small pieces of state that outlive a screen: some persisted in "appConfig.ini" (group AppState), some held
// for the running process. Every operation is serialised by one lock.
//
// The common settings file is fixed when the object is made, from the data path of that moment: the first use
// must come after the cache folder has been set.
class TIVORAINFRASTRUCTURE_EXPORT AppState : public QObject
{
    Q_OBJECT
public:
    enum NetworkState
    {
        Disconnected = 0,
        Connected = 1, // connected to the server
    };
    Q_ENUM(NetworkState)

    static AppState *instance();

    QString getCacheDir();
    void setCacheDir(const QString &cacheDir);

    // The skipped version code; 120 when none is stored.
    int getSkipVersionCode();
    // The same, with defaultCode when none is stored (the customer-service desk's base code).
    int getSkipVersionCode(int defaultCode);
    // Only ever raises the skipped version.
    void setSkipVersionCode(int versionCode);

    // Last received-message time of the current user, kept in the user's own settings file. A time set but not
    // yet written is written first, so the file and the answer hold the newest time; the answer is never older
    // than a time set for the same user in this run.
    qint64 receivedMsgLastTime();
    // Only moves the time forward within a run, and the file never goes back; an equal time is written again.
    // The file is written by a thread of its own, at most once per write interval (the newest time then), so a
    // message does not wait for a settings file rewrite with its disk syncs; a crash loses at most the last
    // interval.
    void setReceivedMsgLastTime(qint64 time);
    // Writes a received time not yet on file now: before an offline request (through receivedMsgLastTime), at
    // a logout (AccountEvents::logout) and when the process ends.
    void flushReceivedMsgLastTime();
    // The least time between two writes of the received time; one second unless changed.
    static void setReceivedTimeWriteInterval(std::chrono::milliseconds interval);

    QString getCurrentConversationId();
    void setCurrentConversationId(const QString &conversationId);

    NetworkState getNetworkState();
    void setNetworkState(NetworkState state);

    QString unreadMsgLastUserPhoto();
    void setUnreadMsgLastUserPhoto(const QString &userPhoto);

private:
    AppState();

    // {data}/{userIdMd5}/Config/appConfig.ini
    QString userSettingsFile(const QString &userIdMd5) const;

    // A received time and the file it is for.
    struct ReceivedTime
    {
        QString file;
        qint64 time = 0;
        bool pending = false;
    };
    // Writes the time to its file under the write lock, after any earlier write.
    void writeReceivedTime(const ReceivedTime &received);
    // The same with the write lock held; a file holding a newer time keeps it.
    void writeReceivedTimeLocked(const ReceivedTime &received);
    void runReceivedTimeWriter();
    // Ends the writer thread, then writes what it still held; later times are written at once.
    void stopReceivedTimeWriter();

    NetworkState m_networkState = Disconnected;
    QMutex m_mutex;
    qint64 _lastTime = 0;
    QString m_currentConversationId;
    QString m_unreadMsgLastUserPhoto;
    int skipVersionCode = 0;
    QString m_commonSettingsFile;
    QString m_defaultCacheDir;

    // Under m_mutex: the time not yet on file, when the last one was written (none yet: the first is written at
    // once; the steady clock counts from the machine's start, so no time point stands for "never"), the writer's
    // state.
    ReceivedTime m_receivedTime;
    // The newest time set for each user's file in this run.
    QHash<QString, qint64> m_highestSet;
    std::optional<std::chrono::steady_clock::time_point> m_receivedTimeWritten;
    QWaitCondition m_receivedTimeWake;
    bool m_writerStopping = false;
    bool m_writerStopped = false;
    std::thread m_writer;
    // Held for each write of the received time: one at a time, so the newest is written last.
    QMutex m_receivedTimeFileMutex;
};
