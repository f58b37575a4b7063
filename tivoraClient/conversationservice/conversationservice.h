#pragma once

// The client's conversation service. This holds the part the shell relies on: the conversation list and
// the total of unread messages shown on the navigation badge. The receiving and sending halves join it.

#include <QObject>

class ConversationListModel;

class ConversationService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int unreadMsgCount READ getUnreadMsgCount WRITE setUnreadMsgCount NOTIFY unreadMsgCountChanged)
public:
    // Created with no parent on the first call, on the GUI thread.
    static ConversationService *instance();

    ConversationListModel *conversationListModel() const;

    // Sums unreadCount over the rows that are not muted and stores the total.
    void calcUnreadMsgCount();
    int getUnreadMsgCount() const;

public slots:
    // Emits unreadMsgCountChanged only when the total changes.
    void setUnreadMsgCount(int unreadMsgCount);
    // Clears the conversation list and the total at logout; the first group list after the next login then
    // reports the data initialisation as complete.
    void slot_logout();

signals:
    void unreadMsgCountChanged(int unreadMsgCount);
    // A user's name or photo changed: the conversations and messages shown for that user follow.
    void signal_updateGroupContactName(QString userId, QString newName, QString newPhoto);

private:
    explicit ConversationService(QObject *parent = nullptr);

    ConversationListModel *m_conversationListModel = nullptr;
    int m_unreadMsgCount = 0;
};
