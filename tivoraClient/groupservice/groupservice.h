#pragma once

// The group service as far as the shell reaches it: the group list the contacts entry asks for and the
// member search of the chat input. The group operations join this class later.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class GroupService : public QObject
{
    Q_OBJECT
public:
    // Created with no parent on the first call, on the GUI thread.
    static GroupService *instance();

    Q_INVOKABLE void getMyGroupList();
    Q_INVOKABLE void searchKeyword(QString groupId, QString keyword);
    // The member of the group with that user id as {"userId", "userName", "userPhoto", ...}; empty while the
    // group's members are not loaded (they are not loaded by this client yet).
    Q_INVOKABLE QJsonObject getGroupMemberModel(QString groupId, QString userId);
    // Holds a member for getGroupMemberModel until the members are loaded from the engine.
    void holdGroupMember(const QString &groupId, const QJsonObject &member);
    // Reloads the members of a group (nothing while members are not loaded by this client).
    Q_INVOKABLE void getGroupMemberList(QString groupId);

    // Declared for the chat pages while the group operations are built; they answer nothing yet.
    Q_INVOKABLE void getGroupInfo(QString groupId);
    Q_INVOKABLE QObject *searchKeyGroupMember(QString groupId, QString keyword);
    Q_INVOKABLE bool isJoinGroup(QString groupId, QString msgId);
    Q_INVOKABLE void agreeInviteJoinGroup(QString groupId, QString inviterId, QList<QString> userIdList,
                                          QString inviteSequence, QString msgId);
    Q_INVOKABLE void updateGroup(QString groupId, int updateGroupSetType, QString content);

signals:
    void getGroupInfoResponse(QJsonObject object);
    void signalAtUserInfo(QJsonObject object);
    void response_createGroupMember(QJsonObject jsonObject);
    void sigAgreeInviteJoinGroup(QJsonObject result);

public slots:
    void slot_logout();
    // A user's fetched profile: its member entries in the cached member lists follow.
    void slot_updateGroupMememberInfo(QString userId, QString newName, QString newPhoto);

private:
    explicit GroupService(QObject *parent = nullptr);

    QHash<QString, QJsonObject> m_heldMembers; // "groupId/userId" -> member
};
