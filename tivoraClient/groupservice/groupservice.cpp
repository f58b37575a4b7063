// GroupService: the frame, the joined groups, group details, renaming, the join option, the user's remark on a
// group and the join flags of invitations.

#include "groupservice/groupservice.h"

#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/mediapath.h"
#include "groupservice/grouprequests.h"
#include "groupservice/groupservice_p.h"
#include "models/objectlistmodel.h"
#include "shell/appbackstageevents.h"

#include "log/logtext.h"
#include "log/tivoralog.h"
#include "model/groupmodel.h"
#include "tivorainfrastructure.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>
#include <QtDebug>

using Brevanto::IM::BIMCommCallback;
using namespace GroupRequests;
using namespace GroupServiceSupport;

namespace GroupServiceSupport {

// Read from the current account at each call and not cached, so keys and lookups built after an
// account change use the new id.
QString ownUserId()
{
    return TivoraInfrastructure::instance()->getCurrentAccount().userId;
}

int clientType()
{
    return TivoraInfrastructure::instance()->getAppConfig().clientType;
}

// __LINE__ expands inside this helper, so every record carries the same line number; the function
// argument is what tells the callers apart in the log.
void logData(const char *function, const QByteArray &data)
{
    // Described on the log's thread by their ids, codes and length (the bytes overload), never written whole.
    TivoraLog::instance()->log("groupservice", function, __LINE__, TivoraLog::Debug, QString(), QString(),
                               QStringLiteral("3.4.0"), QStringLiteral("appid_1000"), data);
}

} // namespace GroupServiceSupport

// The join-application model is parented to the service, so Qt deletes it with the service and
// deleting this private object need not. The three fixed members are held by value and filled once
// here; they belong to no group's cached list.
GroupServicePrivate::GroupServicePrivate(GroupService *service)
    : owner(service)
    , m_joinGroupApplyListModel(new ObjectListModel(service))
{
    // Takes the member by reference because it fills an existing field. Each fixed entry gets role
    // 1, an ordinary member, so none of them ranks as administrator or owner where roles are
    // compared.
    const auto fixed = [](GroupMemberModel &member, const char *id, const QString &name, const char *photo) {
        member.setUserId(QLatin1String(id));
        member.setUserName(name);
        member.setUserPhoto(QLatin1String(photo));
        member.setUserPower(1);
    };
    // The negative ids mark entries that stand for an action or for everybody, not for a person.
    // Code that receives a user id from a list containing them must tell them apart before sending
    // the id to the engine.
    fixed(m_addMember, "-100", QStringLiteral("添加"), "qrc:/images/ico_group_add.svg");
    fixed(m_removeMember, "-101", QStringLiteral("移除"), "qrc:/images/ico_group_sub.svg");
    fixed(m_allMember, "-1", QStringLiteral("所有人"), "qrc:/images/app_icon.ico");
}

// Two hash lookups instead of a walk through the list: first the group's index, then the user in
// it. Null means either that the group's members are not cached or that the user is not among
// them. It takes no lock itself; getGroupDetail holds m_mutex around the call.
GroupMemberModel *GroupServicePrivate::firstMember(const QString &groupId, const QString &userId) const
{
    const auto group = m_memberIndex.constFind(groupId);
    return group == m_memberIndex.constEnd() ? nullptr : group->value(userId);
}

// Replaces the group's list and rebuilds its index in one go, so the two maps describe the same
// members. The index holds plain pointers to objects in the list, so a list must not lose a member
// while the index still names it.
void GroupServicePrivate::setMemberList(const QString &groupId, ObjectListModel *list)
{
    QHash<QString, GroupMemberModel *> index;
    for (QObject *object : list->objectList()) {
        // Objects that are not members are skipped, and the first entry of a repeated user id
        // wins. With ids 7, 9, 7 in the list, the index maps 7 to the first object and the third
        // is reachable only through the list.
        if (auto *member = qobject_cast<GroupMemberModel *>(object); member && !index.contains(member->getUserId()))
            index.insert(member->getUserId(), member);
    }
    m_groupMemberHash.insert(groupId, list);
    m_memberIndex.insert(groupId, index);
}

// Adds one member to the index without a rebuild, for a member put into an already cached list. It
// keeps the first-entry rule of setMemberList, so a second object with the same id does not
// displace the indexed one. operator[] creates an empty index when the group has none.
void GroupServicePrivate::indexMember(const QString &groupId, GroupMemberModel *member)
{
    QHash<QString, GroupMemberModel *> &index = m_memberIndex[groupId];
    if (!index.contains(member->getUserId()))
        index.insert(member->getUserId(), member);
}

GroupService::GroupService(QObject *parent)
    : QObject(parent)
    , d(new GroupServicePrivate(this))
    , m_uploadPool(new QThreadPool(this))
{
    // One thread makes the uploads run one after another, in the background, and waitForUploads
    // then has a single running job and its queue to wait for.
    m_uploadPool->setMaxThreadCount(1);
    // Queued, so the slot runs from the event loop of the service's thread even when the signal is
    // emitted on an engine thread, and after the emitting code has returned.
    connect(this, &GroupService::createGroupResult, this, &GroupService::slot_createGroupResult, Qt::QueuedConnection);
    connect(this, &GroupService::signal_addGroupMemberSuccess, this, &GroupService::slot_getGroupMemberSuccess,
            Qt::QueuedConnection);
    registerEventHandlers();
    connect(this, &GroupService::dismissGroupMemberResponse, this, &GroupService::slot_dismissGroupMemberResponse,
            Qt::QueuedConnection);
    connect(this, &GroupService::addNewGroupMemember, this, &GroupService::slot_addNewGroupMemember,
            Qt::QueuedConnection);
    // The singleton is not destroyed at exit, so its destructor cannot be relied on to wait;
    // quitting the application does it instead. This connection is made only if the application
    // object exists before the first call of instance().
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &GroupService::waitForUploads);
}

GroupService::~GroupService()
{
    // Waits before d goes: the pool is a child object and would otherwise finish its jobs only
    // later, in the QObject destructor, when the private data is already deleted.
    waitForUploads();
    delete d;
}

GroupService *GroupService::instance()
{
    static GroupService *self = nullptr;
    if (!self)
        self = new GroupService;
    return self;
}

QString GroupService::groupConversationKey(const QString &groupId)
{
    // The two ids go in through one arg call, which replaces %2 and %3 in a single pass, so a
    // percent sequence inside an id is not taken for a placeholder. Own id 42 and group 7 give
    // "1_42_7". The key depends on the logged-in user, so it must not be kept across accounts.
    return QStringLiteral("%1_%2_%3").arg(1).arg(ownUserId(), groupId);
}

void GroupService::post(std::function<void()> fn)
{
    // The service is the context object, which decides the thread fn runs on and drops the call if
    // the service is gone. Since fn runs later, it must own what it uses: capture copies, not the
    // engine's pointers or references to locals.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void GroupService::waitForUploads()
{
    // No time limit is given, so the calling thread blocks until the running upload and the queued
    // ones are done.
    m_uploadPool->waitForDone();
}

// ---------------------------------------------------------------------------------------------
// Joined groups

void GroupService::getMyGroupList()
{
    qDebug() << "GroupService::getMyGroupList";
    // The completion captures nothing and finds the service through instance(). It turns the raw
    // pointers into owned text first, because applyJoinedGroups runs later, from the event loop.
    m_bimMgr.getJoinedGroupList(BIMCommCallback(
        [](int code, const char *error, const char *data, const void *) {
            const QByteArray text = bytesOf(data);
            const QString errorText = textOf(error);
            qDebug() << "getMyGroupListCallback code:" << code << "error:" << errorText
                     << "data:" << LogText::ofJson(text);
            logData("getMyGroupListCallback", text);
            GroupService *service = GroupService::instance();
            service->post([service, code, errorText, text] { service->applyJoinedGroups(code, errorText, text); });
        },
        nullptr));
}

void GroupService::applyJoinedGroups(int code, const QString &error, const QByteArray &data)
{
    QJsonObject object;
    // With no groups the engine's answer is the JSON null: an empty list.
    const bool none = data.trimmed().isEmpty() || data.trimmed() == "null";
    // The order of the tests matters: a failed code or an empty answer skips the parsing. A
    // failure ends here, with no signal and the pending-start flag unchanged; an empty answer goes
    // on with an empty object, so the steps below still run for a user without groups.
    if (code != 0 || (!none && !parseObject(data, object))) {
        qWarning() << "GroupService: the joined groups were not loaded, code" << code << "error" << error << "data"
                   << LogText::ofJson(data);
        return;
    }
    ConversationService *conversations = ConversationService::instance();
    const QJsonArray groups = object.value(QLatin1String("groupIdList")).toArray();
    QVector<QString> withoutOwner;
    for (const QJsonValue &value : groups) {
        const QJsonObject entry = value.toObject();
        const QString key = groupConversationKey(entry.value(QLatin1String("groupId")).toString());
        const QJsonObject record = groupRecord(key, entry);
        qDebug() << "getMyGroupListCallback::createJsonObj:" << LogText::ofValue(record);
        emit conversations->signal_createGroupInfo(key, record);
        // Only groups whose record lacks an owner are collected, so the follow-up request stays as
        // small as possible and is not sent at all when every record names one.
        if (record.value(QLatin1String("ownerId")).toString().isEmpty())
            withoutOwner.append(record.value(QLatin1String("groupId")).toString());
    }
    emit signal_getGroupListSuccess(compact(object));
    // Comes after the records have been handed out, because applyGroupOwners only fills in group
    // models that exist and creates none.
    requestGroupOwners(withoutOwner);

    AppBackstageEvents *events = AppBackstageEvents::instance();
    // This block belongs to the first load after the flag was set. The flag is cleared here, so a
    // later refresh of the groups neither moves the progress bar nor requests the new-friend list
    // and the blacklist again.
    if (events->isDataInitPending) {
        emit events->initProgressBarValue(100, QStringLiteral("获取资料完成!"));
        events->isDataInitPending = false;
        ContactService::instance()->requestNewFriendList();
        ContactService::instance()->requestGetBlacklist();
    }
    const QString current = conversations->getCurrentConversationKey();
    // The returned model is not used; the call is made for its effect on the open conversation,
    // now that the group records have been handed out.
    if (!current.isEmpty())
        conversations->getMessageListModel(current);
}

// ---------------------------------------------------------------------------------------------
// Group details

QJsonObject GroupService::getGroupDetail(QString groupId)
{
    // The argument is passed to the conversation service unchanged, while the member lookup below
    // uses the group id taken from the model it returns.
    GroupModel *group = ConversationService::instance()->getConversationGroupInfo(groupId);
    if (!group) {
        qDebug() << "GroupService::getGroupDetail" << groupId << "- no such group conversation";
        return QJsonObject();
    }
    // The role from the group model and an empty memo are the starting values. They remain in the
    // answer when the user's own entry is not in the member cache.
    QJsonObject detail{{QStringLiteral("groupOwnerId"), group->getGroupOwnerId()},
                       {QStringLiteral("groupName"), group->getGroupName()},
                       {QStringLiteral("groupRemark"), group->getGroupRemark()},
                       {QStringLiteral("groupId"), group->getGroupId()},
                       {QStringLiteral("joinAuthType"), group->getJoinAuthType()},
                       {QStringLiteral("userPower"), group->getUserPower()},
                       {QStringLiteral("memoInGroup"), QString()},
                       {QStringLiteral("groupType"), group->getGroupType()}};
    {
        // The lock covers just the lookup and the reading of the member, since the pointer is only
        // to be used while the cache cannot change. The cached entry wins: if the model says role
        // 1 and the member list says 3, the detail reports 3.
        QMutexLocker locker(&m_mutex);
        if (const GroupMemberModel *self = d->firstMember(group->getGroupId(), ownUserId())) {
            detail.insert(QStringLiteral("userPower"), self->getUserPower());
            detail.insert(QStringLiteral("memoInGroup"), self->getMemoInGroup());
        }
    }
    qDebug().noquote() << "GroupService::getGroupDetail:jsonObject:" << LogText::ofValue(detail) << "userPower"
                       << detail.value(QLatin1String("userPower")).toInt();
    return detail;
}

// Asks for a single group by sending a list of one id. The answer arrives as getGroupInfoResponse,
// for failures too, so a page can wait for that one signal.
void GroupService::getGroupInfo(QString groupId)
{
    const QString request = compact(QJsonObject{{QStringLiteral("groupIdList"), QJsonArray{groupId}}});
    qDebug() << "GroupService::getGroupInfo::jsonObject:" << LogText::ofJson(request);
    m_bimMgr.getGroupsInfo(request.toStdString(),
                           BIMCommCallback(
                               [](int code, const char *error, const char *data, const void *) {
                                   const QByteArray text = bytesOf(data);
                                   qDebug()
                                       << "getGroupInfoCallback:" << code << textOf(error) << LogText::ofJson(text);
                                   GroupService *service = GroupService::instance();
                                   service->post([service, code, text] { service->applyGroupInfo(code, text); });
                               },
                               nullptr));
}

void GroupService::applyGroupInfo(int code, const QByteArray &data)
{
    QJsonObject object;
    // Parsing comes first so that fields sent along with an error code are kept in the reply.
    // "code" and "error" are then overwritten with the page's own values: -1 whatever the engine's
    // code was, and a text asking to wait for code 2 or one saying the user is not a member for
    // the rest.
    if (!parseObject(data, object) || code != 0) {
        object.insert(QStringLiteral("code"), -1);
        object.insert(QStringLiteral("error"),
                      code == 2 ? QStringLiteral("正在获取群信息,请稍候...") : QStringLiteral("您暂且不是该群成员!"));
        qWarning() << "GroupService::getGroupInfo failed, engine code" << code;
        emit getGroupInfoResponse(object);
        return;
    }
    ConversationService *conversations = ConversationService::instance();
    for (const QJsonValue &value : object.value(QLatin1String("groupIdList")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString groupId = entry.value(QLatin1String("groupId")).toString();
        // The model lives on the stack for one pass of the loop, and the signal carries its
        // address. A receiver must therefore take its values during the emit; a queued connection
        // would get a pointer to a dead object.
        GroupModel model;
        model.setGroupId(groupId);
        model.setGroupName(entry.value(QLatin1String("groupName")).toString());
        model.setGroupRemark(entry.value(QLatin1String("groupRemark")).toString());
        model.setGroupPhoto(entry.value(QLatin1String("groupPhoto")).toString());
        model.setGroupOwnerId(entry.value(QLatin1String("ownerId")).toString());
        // The numeric fields go through intOf because they may come as numbers or as text: 12 and
        // "12" both give 12, and a missing field gives 0.
        model.setGroupNumMember(intOf(entry.value(QLatin1String("memberNum"))));
        model.setJoinAuthType(intOf(entry.value(QLatin1String("applyJoinOption"))));
        model.setGroupIntroduction(entry.value(QLatin1String("introduction")).toString());
        model.setGroupType(intOf(entry.value(QLatin1String("groupType"))));
        model.setIsRemoved(intOf(entry.value(QLatin1String("delFlag"))) != 0);
        // The conversation service copies what it keeps of the model.
        emit conversations->signalUpdateGroupInfo(groupId, &model);
        // The group record holds no members, so each answered group also gets its member list
        // reloaded.
        getGroupMemberList(groupId);
    }
    // The success reply is the engine's object as it came; unlike the failure reply, it gets no
    // "code" added here.
    emit getGroupInfoResponse(object);
}

void GroupService::getGroupsInfo(QVector<QString> groupIds)
{
    QJsonArray ids;
    for (const QString &id : groupIds)
        ids.append(id);
    const QString request = compact(QJsonObject{{QStringLiteral("groupIdList"), ids}});
    qDebug() << "GroupService::getGroupsInfo::jsonObject:" << LogText::ofJson(request);
    // Sent with an empty callback: nothing in this class handles the answer, unlike getGroupInfo
    // and requestGroupOwners, which send the same kind of request.
    m_bimMgr.getGroupsInfo(request.toStdString(), BIMCommCallback());
}

void GroupService::requestGroupOwners(const QVector<QString> &groupIds)
{
    // Returns early so that no request with an empty id list goes to the engine.
    if (groupIds.isEmpty())
        return;
    QJsonArray ids;
    for (const QString &id : groupIds)
        ids.append(id);
    const QString request = compact(QJsonObject{{QStringLiteral("groupIdList"), ids}});
    qDebug() << "GroupService::requestGroupOwners" << LogText::ofJson(request);
    m_bimMgr.getGroupsInfo(request.toStdString(),
                           BIMCommCallback(
                               [](int code, const char *error, const char *data, const void *) {
                                   const QByteArray text = bytesOf(data);
                                   // A failure is only logged: the groups stay listed, with their
                                   // owner still empty, until a later load fills it.
                                   if (code != 0) {
                                       qWarning() << "GroupService: the groups' owners were not read, code" << code
                                                  << "error" << textOf(error);
                                       return;
                                   }
                                   GroupService *service = GroupService::instance();
                                   service->post([service, text] { service->applyGroupOwners(text); });
                               },
                               nullptr));
}

void GroupService::applyGroupOwners(const QByteArray &data)
{
    QJsonObject object;
    if (!parseObject(data, object)) {
        qWarning() << "GroupService: unreadable group records" << LogText::ofJson(data);
        return;
    }
    ConversationService *conversations = ConversationService::instance();
    for (const QJsonValue &value : object.value(QLatin1String("groupIdList")).toArray()) {
        const QJsonObject group = value.toObject();
        const QString ownerId = group.value(QLatin1String("ownerId")).toString();
        // Models are stored under the conversation key, so the plain group id is converted first.
        // A group whose conversation is gone by the time the answer arrives gives null and is
        // skipped.
        GroupModel *model = conversations->getConversationGroupInfo(
            groupConversationKey(group.value(QLatin1String("groupId")).toString()));
        // Writes only into an empty owner. The answer may be older than what the model holds by
        // now, for instance after a handover, and must not overwrite it.
        if (model && !ownerId.isEmpty() && model->getGroupOwnerId().isEmpty())
            model->setGroupOwnerId(ownerId);
    }
}

void GroupService::updateGroup(QString groupId, int updateGroupSetType, QString content)
{
    qDebug() << "GroupService::updateGroup" << groupId << updateGroupSetType << LogText::ofText(content);
    const QJsonObject request = updateGroupRequest(groupId, updateGroupSetType, content, clientType());
    // The request builder answers blank content with an empty object, so clearing the name field
    // sends nothing and shows no error.
    if (request.isEmpty())
        return;
    qDebug() << "GroupService::updateGroup:jsonObject:" << LogText::ofValue(request);
    m_bimMgr.updateGroupInfo(compact(request).toStdString(),
                             BIMCommCallback(
                                 [](int code, const char *error, const char *data, const void *) {
                                     const QByteArray text = bytesOf(data);
                                     qDebug() << "GroupService::updateGroupInfoCallback" << code << textOf(error)
                                              << LogText::ofJson(text);
                                     QJsonObject object;
                                     if (code != 0 || !parseObject(text, object)) {
                                         qWarning()
                                             << "GroupService: the group update failed, code" << code << textOf(error);
                                         return;
                                     }
                                     const QString groupId = object.value(QLatin1String("groupId")).toString();
                                     const QString name = object.value(QLatin1String("groupName")).toString();
                                     // What changed is read from the answer, not from the request.
                                     // After a rename the join option is absent and reads as 0, so
                                     // only updatedGroupName is emitted; an answer with option 2
                                     // and no name emits only sigUpdateJoinAuth. An option of 0 is
                                     // not announced.
                                     const int option = intOf(object.value(QLatin1String("applyJoinOption")));
                                     ConversationService *conversations = ConversationService::instance();
                                     if (!name.isEmpty())
                                         emit conversations->updatedGroupName(groupId, name);
                                     if (option > 0)
                                         emit conversations->sigUpdateJoinAuth(groupId, option);
                                 },
                                 nullptr));
}

void GroupService::updateGroupRemark(QString groupId, QString groupRemark)
{
    qDebug() << "updateGroupRemark,groupId: " << groupId << ",groupRemark: " << groupRemark;
    // The remark is sent only for a group that has a conversation here. The lookup needs the
    // conversation key, while the engine call below takes the plain group id.
    if (!ConversationService::instance()->getConversationGroupInfo(groupConversationKey(groupId))) {
        qWarning() << "GroupService::updateGroupRemark: no conversation of group" << groupId;
        return;
    }
    m_bimMgr.updateGroupRemark(groupId.toStdString(), groupRemark.toStdString(), remarkCompletion());
}

// ---------------------------------------------------------------------------------------------
// Group picture

namespace {

// What the progress of a group picture download needs, by value: no model outlives the request.
struct GroupPhotoDownload
{
    QString groupId;
    QString key;
};

void ossDownloadGroupPhotoCallback(uint32_t increment, int64_t transferred, int64_t total, void *userData)
{
    qDebug() << "ossDownloadGroupPhotoCallback:json:" << increment << transferred << total;
    // The engine reports progress repeatedly with the same userData, so the record must survive
    // until the last report. At 4096 of 10000 bytes the function returns and leaves it alone; at
    // 10000 of 10000 it goes on.
    if (transferred < total)
        return;
    // Takes ownership at the final report, so the record is deleted on every way out from here.
    // Doing this above the progress test would free it while further reports still point to it.
    std::unique_ptr<GroupPhotoDownload> download(static_cast<GroupPhotoDownload *>(userData));
    if (!download)
        return;
    qDebug() << "ossDownloadGroupPhotoCallback group:" << download->groupId << "key:" << download->key;
    ConversationService::instance()->slot_updatedGroupPhoto(download->groupId, download->key);
}

} // namespace

void GroupService::downloadGroupPhoto(QString conversationId, QString groupId, QString groupPhoto)
{
    qDebug() << "GroupService::downloadGroupPhoto:" << conversationId << groupId << groupPhoto;
    const QString folder = TivoraInfrastructure::instance()->getCurrentAccount().headDir;
    TivoraInfrastructure::makeDataFolder(folder);
    const QString appId = TivoraInfrastructure::instance()->getServerConfig().appId;
    // A reference that already contains the app id is used as it is; any other gets it as a folder
    // in front. With app id "app1", "head/a.png" becomes "app1/head/a.png", and "app1/head/a.png"
    // stays unchanged.
    const QString key = groupPhoto.contains(appId) ? groupPhoto : appId + QLatin1Char('/') + groupPhoto;
    // A reference that would name a file outside the folder is not fetched.
    const QString target = QFileInfo(key).isAbsolute() ? QString() : MediaPath::pathInside(folder, key);
    if (target.isEmpty()) {
        qWarning() << "GroupService::downloadGroupPhoto: the picture reference leaves the folder:" << groupPhoto;
        return;
    }
    // A file already on disk ends the call without a download, so slot_updatedGroupPhoto is not
    // called in that case.
    if (QFileInfo::exists(target))
        return;
    qDebug() << "GroupService::downloadGroupPhoto:bufferPath:" << target;
    // The engine gets the folder and the key separately; target serves only for the checks above.
    // The new record belongs to the callback from here on.
    m_bimMgr.downloadFile(key.toStdString(), folder.toStdString(), &ossDownloadGroupPhotoCallback,
                          new GroupPhotoDownload{groupId, key});
}

// ---------------------------------------------------------------------------------------------
// The composed picture of a new group

QString GroupService::composedGroupPhotoPath()
{
    const QString folder = TivoraInfrastructure::instance()->getCurrentAccount().tempDir;
    TivoraInfrastructure::makeDataFolder(folder);
    // The time in milliseconds keeps pictures composed one after another apart. Only the path is
    // built, after making the folder; the caller writes the file. At time 1700000000000 the name
    // is "group_1700000000000.png".
    return QStringLiteral("%1/group_%2.png").arg(folder).arg(QDateTime::currentMSecsSinceEpoch());
}

// The name depends on the content alone, so the same picture gets the same name wherever it is
// stored. An unreadable file gives an empty string, which callers must check for. The suffix is
// fixed and does not follow the file's real type.
QString GroupService::fileMd5Name(QString filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "GroupService::fileMd5Name: cannot read" << filePath << file.errorString();
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Reads from the open file in pieces, so the whole picture need not be held in memory.
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex()) + QStringLiteral(".png");
}

// ---------------------------------------------------------------------------------------------
// Invitation join flags

void GroupService::setJoinGroupStatus(QString msgId, bool isJoin)
{
    // Must be evaluated before the insert below, as it logs whether the message already had a flag
    // (BB) or gets its first one (AA).
    qDebug() << (m_joinGroupStatusHash.contains(msgId) ? "GroupService::setJoinGroupStatus::BB:"
                                                       : "GroupService::setJoinGroupStatus::AA:")
             << msgId << isJoin;
    // Replaces an earlier flag of the same message, so the last call counts.
    m_joinGroupStatusHash.insert(msgId, isJoin);
}

bool GroupService::isJoinGroup(QString groupId, QString msgId)
{
    qDebug() << "GroupService::isJoinGroup" << groupId << msgId;
    // A message without a stored flag counts as true, so only an explicit
    // setJoinGroupStatus(msgId, false) makes this false. The flags are kept by message id alone;
    // groupId is only logged.
    return m_joinGroupStatusHash.value(msgId, true);
}

// ---------------------------------------------------------------------------------------------
// Other slots

void GroupService::slot_getGroupMemberSuccess(QString jsonObjectStr)
{
    QJsonObject object;
    parseObject(jsonObjectStr.toUtf8(), object);
    emit signal_getGroupMemberSuccess(object);
}

void GroupService::slot_requestGetGroupInfoDone(QByteArray response)
{
    qDebug() << "GroupService::slot_requestGetGroupInfoDone" << LogText::ofJson(response);
    QJsonObject object;
    parseObject(response, object);
    const int code = intOf(object.value(QLatin1String("code")));
    // Builds a new, flat reply instead of passing the response on. It leaves through the same
    // signal as applyGroupInfo, so receivers of getGroupInfoResponse must cope with both shapes.
    QJsonObject reply{{QStringLiteral("code"), code}};
    if (code != 0) {
        reply.insert(QStringLiteral("error"), object.value(QLatin1String("error")));
    } else {
        const QJsonObject data = object.value(QLatin1String("data")).toObject();
        // toBool accepts only a JSON true; a missing field or a number such as 1 reads as false.
        const bool inGroup = data.value(QLatin1String("userIsInGroup")).toBool();
        // The member count sits one level deeper than the membership flag, in "item" inside
        // "data". A missing level yields an empty object, so the count becomes 0 rather than
        // failing.
        const int members = intOf(data.value(QLatin1String("item")).toObject().value(QLatin1String("groupNumMember")));
        qDebug() << "GroupService::slot_requestGetGroupInfoDone" << inGroup << members;
        reply.insert(QStringLiteral("userIsInGroup"), inGroup);
        reply.insert(QStringLiteral("groupNumMember"), members);
    }
    emit getGroupInfoResponse(reply);
}

void GroupService::slot_requestGetGroupInfoError(QString error)
{
    qWarning() << "GroupService::slot_requestGetGroupInfoError error: " << error;
}

void GroupService::slot_logout()
{
    qDebug() << "GroupService::slot_logout begin";
    // Held over all the clearing, so a reader on another thread does not find the lists gone while
    // the index still points at their members. Anything called under it must not lock m_mutex
    // again, since the mutex is not recursive.
    QMutexLocker locker(&m_mutex);
    d->m_joinGroupApplyListModel->clear();
    d->m_applyGroupId.clear();
    d->m_groupMemberHash.clear();
    // Has to be emptied together with m_groupMemberHash: its pointers refer to members of those
    // lists, and the next account must not find the previous one's members.
    d->m_memberIndex.clear();
    qDebug() << "GroupService::slot_logout end";
}
