#pragma once

// The contact service as far as the shell reaches it: opening the add-contact window, the signals the
// navigation panel answers and the new-friends flag. Friends, applications and the black list join this
// class later.

#include <QJsonObject>
#include <QObject>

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

signals:
    void isHasNewFriendsChanged();
    void signalStartChatSession(QJsonObject jsonObject);
    void signalAddFriendRequest(QJsonObject jsonObject);

public slots:
    void slot_logout();

private:
    explicit ContactService(QObject *parent = nullptr);

    bool m_isHasNewFriends = false;
};
