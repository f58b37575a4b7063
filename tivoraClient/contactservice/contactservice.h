#pragma once

// The contact service as far as the shell reaches it: opening the add-contact window, the signals the
// navigation panel answers and the new-friends flag. Friends, applications and the black list join this
// class later.

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

class ContactListModel;
class ContactModel;
class ConversationListSortFilterProxyModel;
class QSortFilterProxyModel;

class ContactService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isHasNewFriends READ isHasNewFriends WRITE setIsHasNewFriends NOTIFY isHasNewFriendsChanged)
public:
    // Created with no parent on the first call, on the GUI thread.
    static ContactService *instance();

    bool isHasNewFriends() const { return m_isHasNewFriends; }
    void setIsHasNewFriends(bool isHasNewFriends);

    // Opens the add-contact window.
    Q_INVOKABLE void startFindFriendGui();

    // The sorted view of the friends' list; the same object on every call. Its source model is the
    // ContactListModel of the friends.
    Q_INVOKABLE QSortFilterProxyModel *getContactModel();
    // The ContactModel of a user listed among the friends, else null.
    Q_INVOKABLE QObject *getContactDetail(QString userId);
    // Sorts the friends' view again, after a name changed.
    Q_INVOKABLE void sortContactModelList();

signals:
    void isHasNewFriendsChanged();
    void signalStartChatSession(QJsonObject jsonObject);
    void signalAddFriendRequest(QJsonObject jsonObject);

public slots:
    void slot_logout();

private:
    explicit ContactService(QObject *parent = nullptr);

    bool m_isHasNewFriends = false;
    ContactListModel *m_contactListModel = nullptr;
    ConversationListSortFilterProxyModel *m_contactProxyModel = nullptr;
    QHash<QString, ContactModel *> m_contactDetails; // one model per listed user, kept in step with its row
};
