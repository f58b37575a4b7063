#pragma once

// The contact service: the contact list (friends and robots) with its sorted and robot-free views, the search for
// a new contact, the friend applications, the black list, remarks and friend groups, and the engine's contact
// events.
//
// Lives on the GUI thread. The engine completes requests and fires events on its own threads: those handlers copy
// and parse the text there and hand everything that QML observes or that changes a model to the GUI thread
// (queued signals and posted calls).

#include "bimsdk/bimmanager.h"
#include "models/contact.h"
#include "models/shownname.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>

class ContactListModel;
class ConversationListSortFilterProxyModel;
class NewFriendItemModel;
class ObjectListModel;
class QNetworkAccessManager;
class TivoraWebAnswer;
class QSortFilterProxyModel;
class findNewFriendDlg;

// Every timing of the contact service in one place; tests shorten them, production uses these values.
struct ContactTimings
{
    int searchTimeoutMs = 8000; // a search by mobile number without an answer by then is aborted

    static ContactTimings &instance()
    {
        static ContactTimings timings;
        return timings;
    }
};

class ContactService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isHasNewFriends READ getIsHasNewFriends WRITE setIsHasNewFriends NOTIFY isHasNewFriendsChanged)
    Q_PROPERTY(
        QString selectedFriendId READ getSelectedFriendId WRITE setSelectedFriendId NOTIFY selectedFriendIdChanged)
public:
    // Created with no parent on the first call, on the GUI thread (program start).
    static ContactService *instance();

    bool getIsHasNewFriends() const { return m_isHasNewFriends; }
    // Stores and notifies only a changed value. From another thread the change is posted to the GUI thread.
    void setIsHasNewFriends(bool isHasNewFriends);
    QString getSelectedFriendId() const { return m_selectedFriendId; }

    // The service's interface texts.
    static QString textDataMigration();
    static QString textGetUserInfo();
    static QString textGetGroupInfo();
    static QString textGetOfflineInfo();
    static QString textGetConversationInfo();
    static QString textAddFriendFailed();
    // What a black-list change shows: "已移至黑名单" / "已移出黑名单", or its refusal with the cause and code.
    static QString blacklistChangeText(bool toBlacklist, int code, const QString &error);

    // One friend or robot object of the engine as a contact row; false for a user who gets no row (a non-zero
    // "userState").
    static bool contactFromJson(const QJsonObject &object, Contact &contact);
    // The pinyin halves of codes, joined in order.
    static QString joinPinyin(const QVector<QPair<QString, QString>> &codes);
    // "0_<own id>_<peer>": the engine's id of the one-to-one conversation with peer.
    static QString singleConversationId(const QString &peerId);

signals:
    void isHasNewFriendsChanged();
    void response_deleteFriend(QJsonObject jsonObject);
    void blacklistItemResult(QJsonObject jsonObject);
    void removeBlacklistItemResult(QJsonObject jsonObject);
#ifndef TIVORA_PATRONDESK
    void response_searchFriend(QJsonObject jsonObject);
#else
    // patronDesk's new-contact search panel: a search that found nobody (the reply object) and the found user
    // ({"userId", "userName", "headPhoto", "userSex", "userArea", "userMobile", "userRemark", "relationDelType",
    // "userSign"}).
    void signalSearchFriend(QJsonObject jsonObject);
    void signalSearchSuccess(QJsonObject jsonObject);
    // The add-friend result: {"code": the reply's, the first refused user's, or the engine's when it failed,
    // "error", "toId": the user asked for}.
    void response_addFriend(QJsonObject jsonObject);
#endif
    void selectedFriendIdChanged(QString selectedFriendId);
    void addNewFriendApply(QJsonObject jsonObject);
    void signalUpdateFriendApply();
    void loadingBlackListSuccess();
    void signal_getBlacklistInfo(QJsonObject jsonObject);
    void sigInviteJoinGroupInfo(QJsonArray jsonArray);
    void signalGetUserInfo(QJsonObject userInfoObject);
    void signalAccepted(QJsonObject jsonObject);
    void addNewContact(QJsonObject jsonObject);
    void signalStartChatSession(QJsonObject jsonObject);
    void signalAddFriendRequest(QJsonObject jsonObject);
    // The black list could not be loaded (engine or server code, and its text): the window stops waiting.
    void loadingBlackListFailed(int code, QString error);
    // After the published signals, so that their order stays.
#ifndef TIVORA_PATRONDESK
    // The add-friend result: {"code": the reply's, the first refused user's, or the engine's when it failed,
    // "error", "toId": the user asked for}.
    void response_addFriend(QJsonObject jsonObject);
#endif
    // The outcome of a black-list change of the user (toBlacklist: put there, else taken off): code 0 when the
    // server took it, and the text to show (blacklistChangeText).
    void blacklistResult(QString userId, bool toBlacklist, int code, QString text);
    // The add-friend dialog of the user was cancelled: nothing was sent.
    void addFriendAbandoned(QString userId);

public slots:
#ifndef TIVORA_PATRONDESK
    // Searches a user by mobile or account number; waits for the server in a local event loop.
    void slot_requestSearchNewContactList(QString keyword);
#endif
    void setSelectedFriendId(QString selectedFriendId);
    void slot_addSeachFriend(Contact contact);
    // Clears the lists and the new-friends mark (without notifying) at logout.
    void slot_logout();
    void slot_getUserInfo(QJsonObject jsonObject);
    void slot_contactNameChanged(QString contactId, QString newName, QString pinyinCode, bool isRemark);
    void slot_updateFriendInfo(QString contactId, QString userName, QString userPhoto);
    void slot_requestSearchNewContactListDone(QByteArray response);
    void slot_requestSearchNewContactListError(QString error);
    void slot_requestAddFriendResult(QJsonObject jsonObject);
    void slot_addNewFriendApply(QJsonObject jsonObject);
    void slot_addNewContact(QJsonObject jsonObject);
    void slot_friendAcceptedResponse(QJsonObject jsonObject);
    void slot_requestAddFriendAcceptedResult(QJsonObject jsonObject);
    void slot_requestNewFriendListDone(QByteArray response);
    void slot_requestNewFriendListError(QString error);
    void slot_requestDeleteFriendResult(QJsonObject jsonObject);
    void slot_deleteFriendResponse(QJsonObject jsonObject);
    void slot_blacklistToFriendResponse(QJsonObject jsonObject);
    void slot_friendToBlacklistResponse(QJsonObject jsonObject);
    void slot_requestBlacklistToFriendResult(QJsonObject jsonObject);
    void slot_requestFriendToBlacklistResult(QJsonObject jsonObject);
    // Ids stay text: a user id may be longer than any integer.
    void slot_deleteFriendApplyResponse(QList<QString> friendIdList);

public:
#ifdef TIVORA_PATRONDESK
    // patronDesk (patronDesk/contactservice/contactsearch.cpp): the search by mobile number; the type and the
    // paging are not sent.
    Q_INVOKABLE void requestSearchNewContactList(QString keyword, QString searchType = QStringLiteral("2"),
                                                 int pageIndex = 1, int pageSize = 30);
#endif
    Q_INVOKABLE void getContactList();
    Q_INVOKABLE QSortFilterProxyModel *getContactModel();
    Q_INVOKABLE QSortFilterProxyModel *getContactFilterRobotModel();
    Q_INVOKABLE void sortContactModelList();
    Q_INVOKABLE ContactListModel *getNewCreateGroupContactListModel();
    Q_INVOKABLE ContactListModel *seachGroupList(QString seachKey);
    Q_INVOKABLE ObjectListModel *getContactModelList();
    Q_INVOKABLE ContactListModel *getSearchNewContactModel();
    Q_INVOKABLE void startFindFriendGui();
    Q_INVOKABLE void startFindFriendTxtGui(QString showTxt);
    Q_INVOKABLE ObjectListModel *getBlacklistListModel();
    // A ContactModel of the user (black list, contacts, last search, applications, in this order) or null. The
    // object belongs to the service.
    Q_INVOKABLE QObject *getContactDetail(QString userId);
    Q_INVOKABLE void getFriendDetail(QVector<QString> userIdList);
    Q_INVOKABLE void requestGetBlacklist();
    Q_INVOKABLE void requestApply();
    Q_INVOKABLE void addFriend(QString friendId, QString friendName, QString friendPhoto, QString applayRemark,
                               QString friendMemo, int friendSource, QString sourceGroup, QString sourceGroupName);
    Q_INVOKABLE void requestNewFriendList();
    Q_INVOKABLE void setFriendApplyAllReade();
    Q_INVOKABLE NewFriendItemModel *getNewFriendItemModel();
    // auditStatus: 1 accept, 3 refuse, 0 ignore; any other value does nothing.
    Q_INVOKABLE void addFriendAccepted(QString userId, QString userName, QString userPhoto, int auditStatus);
    Q_INVOKABLE void deleteFriendApply(QString userId);
    Q_INVOKABLE void deleteFriend(QString friendId);
    // relationType 1 moves the user into the black list, 0 takes it out; other values do nothing.
    Q_INVOKABLE void blacklistToFriend(QString friendId, int relationType);
    // Always false, before the engine answers.
    Q_INVOKABLE bool removeBlacklistItem(QString userId);
    Q_INVOKABLE void updateFriendRemark(QString friendId, QString remark);
    Q_INVOKABLE void createFriendGroup(QList<QString> groupNameList, QList<QString> userIdList);
    Q_INVOKABLE void getFriendGroups(QList<QString> groupIdList);
    Q_INVOKABLE void addFriendsToFriendGroup(QString groupId, QList<QString> userIdList);
    Q_INVOKABLE void renameFriendGroup(QString groupId, QString groupNewName);
    Q_INVOKABLE void deleteFriendsFromFriendGroup(QString groupId, QList<QString> userIdList);
    Q_INVOKABLE void deleteFriendGroup(QList<QString> groupIdList);
    Q_INVOKABLE void getInviteUserInfo(QList<QString> userIdList);
    Q_INVOKABLE void getRobotInfo();

    // The search by mobile number that is running (GUI thread).
    quint64 currentSearchSerial() const
    {
        return m_searchSerial;
    }

    // Runs fn on the GUI thread: at once when called there, else posted.
    void onGuiThread(std::function<void()> fn);
    // Posts fn to the GUI thread, behind what is already queued.
    void postToGui(std::function<void()> fn);
    // Asks the server again for the friends and the black list (after a request whose answer was lost): the lists
    // then show what it holds, and checked(code, error, the friends' ids) runs on the GUI thread, code 0 when it
    // answered.
    void reloadFriends(std::function<void(int code, const QString &error, const QSet<QString> &friends)> checked);

    // Engine handlers; public so that the completions and event callbacks (plain functions) reach them.
    void handleFriendList(int code, const QByteArray &data);
    void handleUserInfo(int code, const QByteArray &data);
    void handleAccepted(int code, const QString &error, const QByteArray &data);
    void handleApplicationList(int code, const QByteArray &data);
    void handleDeleteFriend(const QString &friendId, int code, const QString &error, const QByteArray &data);
    // A friend the server deleted leaves the list, with the conversation; the pages are told.
    void removeDeletedFriend(const QString &friendId);
    void handleUpdateFriend(int code, const QByteArray &data);
    void handleFriendAddRequest(const QByteArray &json);
    void handleOnDeleteFriend(const QByteArray &json);
    void handleOnAddFriend(const QByteArray &json);
    void handleUpdateFriendProfile(const QByteArray &json);
    void handleAddUserToBlackList(const QByteArray &json);
    void handleDelUserFromBlackList(const QByteArray &json);
    void handleLoadStatus(int status, int code, const QString &text);
    void handleFriendApplyReaded(const QByteArray &json);
    void handleRobots(int code, const QByteArray &data);

private:
    explicit ContactService(QObject *parent = nullptr);

    // Puts a list of friend rows in place of the contact list, has the conversations show the names and photos of
    // the rows and of the friends without a row, then asks for the robots.
    // index: the rows of each user (ContactListModel::rowsOfUsers), made off the GUI thread as well; others: the
    // users of the list that get no row.
    void replaceContacts(const QList<Contact> &rows, const QMultiHash<QString, int> &index,
                         const QHash<QString, ShownName> &others);
    // The search by mobile number that both programs' search members run.
    void searchByMobile(const QString &keyword);
    void finishSearch(const TivoraWebAnswer &answer, quint64 serial);

    ContactListModel *m_contactListModel;
    ContactListModel *m_searchNewContactModel;
    NewFriendItemModel *m_newFriendItemModel;
    ObjectListModel *m_blacklistModel;
    ConversationListSortFilterProxyModel *m_contactProxyModel;
    ConversationListSortFilterProxyModel *m_contactFilterRobotModel;
    ContactListModel *m_groupContactListModel;
    bool m_isHasNewFriends = false;
    ObjectListModel *m_contactModelList;
    QString m_selectedFriendId;
    Brevanto::IM::BIMManager m_bimMgr;
    findNewFriendDlg *m_findNewFriendDlg;

    QNetworkAccessManager *m_network = nullptr;
    // The search that is running; an answer of an older one is dropped.
    quint64 m_searchSerial = 0;
};
