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

    // Asks the engine for the conversation list.
    Q_INVOKABLE void getConversationListModel();
    // Removes the conversation from the list and the engine.
    Q_INVOKABLE void deleteConversation(QString conversationId);
    // Drops the chat page's cached messages of the conversation.
    Q_INVOKABLE void clearMsgUICache(QString id);

public slots:
    // Emits unreadMsgCountChanged only when the total changes.
    void setUnreadMsgCount(int unreadMsgCount);
    // Clears the conversation list and the total at logout; the first group list after the next login then
    // reports the data initialisation as complete.
    void slot_logout();
    // A contact's name or remark changed: its conversation rows and messages follow.
    void slot_contactNameChanged(QString contactId, QString newName, QString pinyinCode, bool isRemark);
    // Renames the one-to-one conversation of a friend after a remark change.
    void slot_updateFrindName(QString userId, QString newRemark, QString name);

signals:
    void unreadMsgCountChanged(int unreadMsgCount);
    // A user's name or photo changed; may be emitted from any thread.
    void signal_updateGroupContactName(QString userId, QString newName, QString newPhoto);
    // A friend's new display name for the conversation pages.
    void sigUpdateFriendName(QString userId, QString newFriendName);
    // The chat page drops its cached message list of the conversation.
    void clearConversationMsg(QString conversationId);

private:
    explicit ConversationService(QObject *parent = nullptr);

    ConversationListModel *m_conversationListModel = nullptr;
    int m_unreadMsgCount = 0;
};
