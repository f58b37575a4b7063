#pragma once

// Background tasks a host runs through the job dispatcher to read a conversation's messages from the local
// message store; none of them asks the network. Results that carry message models hold copies the task owns;
// they cross to the receiver's thread by value.

#include "cache/messagemodel.h"
#include "jobDispatchService/taskbase.h"
#include "tivorasdk_global.h"

#include <QDate>
#include <QList>
#include <QString>

// The settled messages of a conversation of one kind (1 pictures and videos, 2 files, others all) on one day,
// oldest first, without shared dynamics.
class TIVORASDK_EXPORT RequestChatHistoryTask : public jobDispatchService::TaskBase
{
    Q_OBJECT
public:
    RequestChatHistoryTask(const QString &conversationId, int messageKind, const QDate &day, QString taskName);

    void work() override;

signals:
    void requestChatHistoryResult(QList<tivoraSDK::MessageModel> messageModelList);

private:
    QString m_conversationId;
    int m_messageKind;
    QDate m_day;
    QList<tivoraSDK::MessageModel> m_messageModelList;
};

// Loads the newest messages of a conversation into the runtime cache; the result is always code 0.
class TIVORASDK_EXPORT RequestChatMsgTask : public jobDispatchService::TaskBase
{
    Q_OBJECT
public:
    RequestChatMsgTask(const QString &conversationId, int count, QString taskName);

    void work() override;

signals:
    void requestChatMsgResult(int code, QString error);

private:
    QString m_conversationId;
    int m_count;
};

// Does nothing: it ends at once and never reports.
class TIVORASDK_EXPORT RequestFriendTask : public jobDispatchService::TaskBase
{
    Q_OBJECT
public:
    RequestFriendTask(int value, QString taskName);

    void work() override;

signals:
    void requestFriendTaskResult(int code, QString error);

private:
    int m_value;
};

// The group-notice messages of a conversation, newest first.
class TIVORASDK_EXPORT RequestGroupNoticeTask : public jobDispatchService::TaskBase
{
    Q_OBJECT
public:
    RequestGroupNoticeTask(const QString &conversationId, QString taskName);

    void work() override;

signals:
    void requestGroupNoticeResult(QList<tivoraSDK::MessageModel> messageModelList);

private:
    QString m_conversationId;
    QList<tivoraSDK::MessageModel> m_messageModelList;
};
