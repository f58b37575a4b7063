#pragma once

#include "tivorainfrastructure_global.h"

#include <QMutex>
#include <QObject>
#include <QString>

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

    // Last received-message time of the current user, kept in the user's own settings file.
    qint64 receivedMsgLastTime();
    // Only moves the time forward within a run; an equal time is written again.
    void setReceivedMsgLastTime(qint64 time);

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

    NetworkState m_networkState = Disconnected;
    QMutex m_mutex;
    qint64 _lastTime = 0;
    QString m_currentConversationId;
    QString m_unreadMsgLastUserPhoto;
    int skipVersionCode = 0;
    QString m_commonSettingsFile;
    QString m_defaultCacheDir;
};
