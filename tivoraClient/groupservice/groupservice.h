#pragma once

// The client's one entry point to groups: the joined groups handed to the conversation service, group details,
// one member list per group, member search and the selection lists of the member editor, the join applications
// of one group, and the operations that create groups and change who is in them. QML reaches it as the singleton
// GroupService.
//
// Roles are the engine's everywhere in this class and in the JSON it gives out: 1 member, 2 administrator,
// 3 owner (0: no longer a member). The QML enumeration GroupUserPower numbers them differently; pages compare
// roles through js/grouprole.js.
//
// Threads: engine completions and event handlers run on engine threads. They copy the engine's text at once and
// hand it to the GUI thread (queued), where every member list, the join-application list and every member
// object is changed. m_mutex guards the member cache for the readers on other threads (the conversation service
// asks for message senders); it is never held while a signal is emitted or the engine is called.

#include "bimsdk/bimmanager.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

class GroupServicePrivate;
class GroupMemberModel;
class ObjectListModel;
class QThreadPool;

class GroupService : public QObject
{
    Q_OBJECT
public:
    // Created with no parent on the first call, on the GUI thread, before the engine starts; never destroyed.
    static GroupService *instance();
    ~GroupService() override;

    // The group conversation key "1_<own id>_<groupId>".
    static QString groupConversationKey(const QString &groupId);

    // Runs fn on the GUI thread, queued (also when called there).
    void post(std::function<void()> fn);

    // Puts a member into the group's cached list (creating the list when the group has none yet), as a member
    // list answer would; {"userId", "userName", "userPhoto", "userPower", "memoInGroup", "joinTime"}. GUI thread.
    void holdGroupMember(const QString &groupId, const QJsonObject &member);

    // Waits for the picture uploads of group creation; run when the application quits.
    void waitForUploads();

    // Asks the server again for the group (after a request whose answer was lost): the member list and the group's
    // details then show what it holds, and checked(code, error) runs on the GUI thread, code 0 when the server
    // answered. GUI thread.
    void reloadGroup(const QString &groupId, std::function<void(int code, const QString &error)> checked);
    // Whether the cached member list of the group holds the user; the user's role there (0 when not). Any thread.
    bool isMember(const QString &groupId, const QString &userId) const { return roleOf(groupId, userId) > 0; }
    int roleOf(const QString &groupId, const QString &userId) const;

    // A plain member no page calls: fetches a group picture into the account's head folder.
    void downloadGroupPhoto(QString conversationId, QString groupId, QString groupPhoto);

signals:
    void createGroupResult(QJsonObject jsonObject);
    void response_createGroupMember(QJsonObject jsonObject);
    void response_inviteJoinGroup(QJsonObject jsonObject);
    void response_joinGroup(QJsonObject jsonObject);
    void response_joinGroupAccepted(QJsonObject jsonObject);
    void sigAgreeInviteJoinGroup(QJsonObject result);
    // Declared for the pages; nothing emits it (quitting answers through response_dismissGroup).
    void response_exitGroup(QJsonObject jsonObject);
    void requestRemoveGroupMembersResult(QJsonObject jsonObject);
    void response_dismissGroup(QJsonObject jsonObject);
    // Declared; nothing emits it.
    void signal_deleteGroupMemberHashItem(QString groupId);
    void getGroupInfoResponse(QJsonObject object);
    void signal_getGroupListSuccess(QString jsonObject);
    void signal_addGroupMemberSuccess(QString jsonObjectStr);
    void signal_getGroupMemberSuccess(QJsonObject jsonObject);
    void dismissGroupMemberResponse(QJsonObject jsonObject);
    void addNewGroupMemember(QJsonObject jsonObject);
    void signalAtUserInfo(QJsonObject object);
    void sigUpdateGroupRemark(int iRet);
    // A request on the group that did not go through, told where the person acted (the detail drawer): the text.
    void groupRequestFailed(QString groupId, QString text);

public slots:
    void slot_logout();
    void slot_getGroupMemberSuccess(QString jsonObjectStr);
    void slot_requestGetGroupInfoDone(QByteArray response);
    void slot_requestGetGroupInfoError(QString error);

    void slot_requestJoinGroupApplyListDone(QJsonObject jsonObject);
    void slot_requestJoinGroupApplyListError(QString error);

    void slot_createGroupResult(QJsonObject jsonObject);

    void slot_joinGroupResult(QJsonObject jsonObject);
    void slot_joinGroupAcceptedResult(QJsonObject jsonObject);
    void slot_joinGroupAcceptedResponse(QJsonObject jsonObject);
    void slot_inviteJoinGroupResult(QJsonObject jsonObject);
    void slot_removeGroupMemberResult(QJsonObject jsonObject);
    void slot_exitGroupMemberResponse(QJsonObject jsonObject);
    void slot_dismissGroupMemberResponse(QJsonObject jsonObject);
    void slot_deleteGroupMemberHashItem(QString groupId);

    void slot_addNewGroupMemember(QJsonObject jsonObject);
    // A user's fetched profile: its member entries in every cached list follow. Any thread.
    void slot_updateGroupMememberInfo(QString userId, QString newName, QString newPhoto);

public:
    Q_INVOKABLE void getMyGroupList();
    // (Re)loads a group's member list; any thread (off the GUI thread it is posted there).
    Q_INVOKABLE void getGroupMemberList(QString groupId);
    Q_INVOKABLE QJsonObject getRemoveGroupMemberToContactListModel(QString groupId);
    // The contacts who are not members of the group yet (the member editor's "add" list); empty for a group whose
    // members are not loaded.
    Q_INVOKABLE QJsonObject getAddGroupMemberToContactListModel(QString groupId);

    Q_INVOKABLE void joinGroup(QString groupId, QString inviterId, int inviteSequence, QString joinGroupMessage);
    // Accepts (isAccepted) or refuses a join application; answered through response_joinGroupAccepted.
    Q_INVOKABLE void joinGroupAccepted(QString groupId, QString userId, bool isAccepted);
    Q_INVOKABLE void addToGroup(QString groupId, QList<QString> userIdList);
    Q_INVOKABLE void inviteJoinGroup(QString groupId, QString userId, QList<QString> userIdList);
    Q_INVOKABLE void agreeInviteJoinGroup(QString groupId, QString inviterId, QList<QString> userIdList,
                                          QString inviteSequence, QString msgId);
    Q_INVOKABLE void removeGroupMember(QString groupId, QList<QString> userIdList);
    Q_INVOKABLE void updateUserSetsInGroup(QString groupId, QString userId, int setType, QString content);

    Q_INVOKABLE void createGroupMember(QString groupName, QList<QString> userIdList, QString filePath,
                                       QString fileMd5Name);

    Q_INVOKABLE void exitGroup(QString groupId);
    Q_INVOKABLE void dismissGroup(QString groupId);

    Q_INVOKABLE QJsonObject getGroupDetail(QString groupId);
    Q_INVOKABLE void getGroupInfo(QString groupId);
    Q_INVOKABLE void getGroupsInfo(QVector<QString> groupIds);
    Q_INVOKABLE void updateGroup(QString groupId, int updateGroupSetType, QString content);

    Q_INVOKABLE QJsonObject getGroupMemberModel(QString groupId, QString userId);

    Q_INVOKABLE void requestJoinGroupApplyList(QString groupId);
    Q_INVOKABLE ObjectListModel *getJoinGroupApplyListModel();
    Q_INVOKABLE QJsonObject getSearchGroupMember(QString groupId, QString searchKey);
    // Drops the applicant's row from the join-application list.
    Q_INVOKABLE void removeJoinGroupApply(QString groupId, QString userId);
    Q_INVOKABLE void searchKeyword(QString groupId, QString keyword);
    Q_INVOKABLE ObjectListModel *searchKeyGroupMember(QString groupId, QString keyword);

    Q_INVOKABLE void transferGroup(QString groupId, QString groupMemberId);
    Q_INVOKABLE void privateTransferGroup(QString groupId);
    // The member privateTransferGroup would hand the group to (the one who joined last); "" when it would dismiss
    // the group instead.
    Q_INVOKABLE QString handoverCandidateOf(QString groupId);

    // Where the member editor saves the picture it composes for a new group (the account's temporary folder),
    // and the name the picture is uploaded under: the MD5 of its bytes, as hex, with ".png".
    Q_INVOKABLE QString composedGroupPhotoPath();
    Q_INVOKABLE QString fileMd5Name(QString filePath);

    Q_INVOKABLE bool isJoinGroup(QString groupId, QString msgId);
    Q_INVOKABLE void setJoinGroupStatus(QString msgId, bool isJoin);
    Q_INVOKABLE void updateGroupRemark(QString groupId, QString groupRemark);

private:
    explicit GroupService(QObject *parent = nullptr);

    // Completions, on the GUI thread.
    void applyJoinedGroups(int code, const QString &error, const QByteArray &data);
    void applyGroupInfo(int code, const QByteArray &data);
    // The joined-group list carries no owner: the stored group records give it to the groups' models.
    void requestGroupOwners(const QVector<QString> &groupIds);
    void applyGroupOwners(const QByteArray &data);
    void applyCreatedGroup(int code, const QString &error, const QByteArray &data);
    void sendCreateGroup(const QString &groupName, const QList<QString> &userIdList, const QString &filePath,
                         const QString &groupPhoto);

    friend class GroupServicePrivate;
    friend struct GroupEventHandlers;

    QHash<QString, bool> m_joinGroupStatusHash;
    Brevanto::IM::BIMManager m_bimMgr;
    GroupServicePrivate *d = nullptr;
    mutable QMutex m_mutex;
    QThreadPool *m_uploadPool = nullptr;
};
