// GroupService: creating groups, joining, inviting, approving, removing and changing members, leaving,
// dismissing and handing groups over.

#include "conversationservice/conversationservice.h"
#include "groupservice/grouprequests.h"
#include "groupservice/groupservice.h"
#include "groupservice/groupservice_p.h"
#include "models/conversationlistmodel.h"
#include "models/objectlistmodel.h"

#include "log/logtext.h"
#include "log/tivoralog.h"
#include "tivorainfrastructure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRunnable>
#include <QThreadPool>
#include <QtDebug>

using Brevanto::IM::BIMCommCallback;
using namespace GroupRequests;
using namespace GroupServiceSupport;

namespace {

// A completion that hands code, error text and data to fn on the GUI thread.
BIMCommCallback onGuiThread(const char *name, std::function<void(int, const QString &, const QByteArray &)> fn)
{
    // The engine's pointers are turned into Qt strings before post, since fn runs later, when the
    // buffers behind them may be gone. The name is kept as a bare pointer, so callers must pass
    // text that outlives the request; the ones here pass string literals.
    return BIMCommCallback(
        [name, fn](int code, const char *error, const char *data, const void *) {
            const QByteArray text = bytesOf(data);
            const QString errorText = textOf(error);
            qDebug() << name << code << errorText << LogText::ofJson(text);
            logData(name, text);
            // The service is looked up again when the answer comes, and fn gets its values by
            // copy, so nothing here depends on the stack of the method that sent the request.
            GroupService::instance()->post([fn, code, errorText, text] { fn(code, errorText, text); });
        },
        nullptr);
}

// Quitting and dismissing succeed with these codes.
bool leftGroup(int code)
{
    return code == 0 || code == 50053 || code == 50069 || code == 50510;
}

// Adding and inviting members: a failure reaches the page with its code and text; a success reloads the group's
// members and information, then tells the page.
BIMCommCallback joinMembersCompletion()
{
    // Nothing of the request is captured, which lets addToGroup and inviteJoinGroup share this
    // completion; the group is taken from the answer instead.
    return onGuiThread("joinGroupMemberCallback", [](int code, const QString &error, const QByteArray &data) {
        GroupService *service = GroupService::instance();
        QJsonObject object;
        // A code of 0 with an answer that does not parse is a failure too. It is sent as -1,
        // because the page would read 0 as success; an engine code such as 7 goes through
        // unchanged.
        if (code != 0 || !parseObject(data, object)) {
            emit service->response_inviteJoinGroup(
                QJsonObject{{QStringLiteral("code"), code == 0 ? -1 : code}, {QStringLiteral("error"), error}});
            return;
        }
        const QString groupId = object.value(QLatin1String("groupId")).toString();
        // Both reloads are requested before the page is told, but they answer in their own time,
        // so the page must not count on fresh members when response_inviteJoinGroup arrives.
        service->getGroupMemberList(groupId);
        service->getGroupInfo(groupId);
        service->slot_inviteJoinGroupResult(QJsonObject{{QStringLiteral("code"), 0}});
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Creating

void GroupService::createGroupMember(QString groupName, QList<QString> userIdList, QString filePath,
                                     QString fileMd5Name)
{
    // With fewer than two ids nothing is sent and neither createGroupResult nor
    // response_createGroupMember follows, so a page that waits for an answer has to check the
    // count itself.
    if (userIdList.size() < 2)
        return;
    qDebug() << "createGroupMember:userIdList:" << userIdList.size() << filePath << fileMd5Name;
    // Configuration and account are read here, before the task starts; the worker then uses only
    // its captured copies, and a later change of account does not move the buffer folder under it.
    const ServerConfig server = TivoraInfrastructure::instance()->getServerConfig();
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    // The three parts are filled in by one arg call, so a percent sign with a digit inside one of
    // them is not taken for a placeholder. "/h", "app" and "pics" give "/h/app/pics".
    const QString bufferFolder =
        QStringLiteral("%1/%2/%3").arg(account.headDir, server.appId, server.headPortraitFolder);
    // The picture's name becomes the object name and a file in the buffer folder: one plain name only.
    const bool plainName = !fileMd5Name.isEmpty() && fileMd5Name == QFileInfo(fileMd5Name).fileName() &&
                           fileMd5Name != QLatin1String("..") && !fileMd5Name.contains(QLatin1Char('\\'));
    // Copying and uploading take their time: off the GUI thread, then the request is sent from there.
    m_uploadPool->start([this, groupName, userIdList, filePath, fileMd5Name, bufferFolder, plainName] {
        // The key stays empty when the name is refused or the upload returns nothing. Both cases
        // only warn: the group is still created, without a picture. For example "a/b.png" is
        // refused because its file name part is "b.png", while ".." equals its own file name part
        // and needs its separate test.
        QString key;
        if (plainName) {
            // The folder has to exist before the copy, since QFile::copy does not create missing
            // directories.
            TivoraInfrastructure::makeDataFolder(bufferFolder);
            const QString bufferFile = bufferFolder + QLatin1Char('/') + fileMd5Name;
            // QFile::copy does not overwrite, so a file already kept under this name is left as it
            // is and counts as present. A failed copy does not stop the upload, which reads the
            // original filePath and not the buffered file.
            if (!QFileInfo::exists(bufferFile) && !QFile::copy(filePath, bufferFile))
                qWarning() << "GroupService::createGroupMember: the picture was not kept in" << bufferFile;
            qDebug() << "GroupService::createGroupMember:bufferPath:" << bufferFolder << bufferFile;
            // The upload hands its key back as a return value, so this pool thread is held until
            // it ends.
            key = QString::fromStdString(m_bimMgr.uploadFile(filePath.toStdString(), fileMd5Name.toStdString()));
        } else {
            qWarning() << "GroupService::createGroupMember: a picture name that is not one plain name:" << fileMd5Name;
        }
        if (key.isEmpty())
            qWarning() << "GroupService::createGroupMember: the group picture was not uploaded; the group has none";
        // The request is sent only now because it has to carry the key. Going through post takes
        // the work back to the GUI thread. Both lambdas hold a bare this, so the service must
        // outlive the tasks in m_uploadPool.
        post([this, groupName, userIdList, filePath, key] { sendCreateGroup(groupName, userIdList, filePath, key); });
    });
}

// Second half of createGroupMember, run once the upload has ended. groupPhoto is the uploaded key,
// or empty when there is none, while filePath is still the local path of the picture.
void GroupService::sendCreateGroup(const QString &groupName, const QList<QString> &userIdList, const QString &filePath,
                                   const QString &groupPhoto)
{
    CreateGroupRequest request;
    request.setItems(userIdList);
    request.setGroupName(groupName);
    request.setOwnerId(ownUserId());
    request.setGroupPhoto(groupPhoto);
    request.setFilePath(filePath);
    // The type follows from the number of ids handed in. The owner is sent separately through
    // setOwnerId and is not added to that count here.
    request.setGroupType(CreateGroupRequest::groupTypeFor(userIdList.size()));
    m_bimMgr.createGroup(
        compact(request.toJson(clientType())).toStdString(),
        onGuiThread("app createGroupCallback", [](int code, const QString &error, const QByteArray &data) {
            GroupService::instance()->applyCreatedGroup(code, error, data);
        }));
}

// Each branch fills the same result object, and the signals at the end are emitted for success and
// failure alike, so a listener has to look at "code" first. The order of the tests matters: the
// answer is parsed only for code 0, and groupId is looked at only once parsing has filled the
// object.
void GroupService::applyCreatedGroup(int code, const QString &error, const QByteArray &data)
{
    QJsonObject object;
    QJsonObject result;
    if (code != 0) {
        result = QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("error"), error}};
    } else if (!parseObject(data, object)) {
        result = QJsonObject{{QStringLiteral("code"), -1}, {QStringLiteral("error"), error}};
    } else if (object.value(QLatin1String("groupId")).toString().isEmpty()) {
        // An answer that names no group made none the user could open.
        result = QJsonObject{{QStringLiteral("code"), -1},
                             {QStringLiteral("error"), QStringLiteral("the server's answer names no group")}};
    } else {
        const QString groupId = object.value(QLatin1String("groupId")).toString();
        // The server's groupPhoto is a name, made into a local path below the account's headDir:
        // "/h" and "x.png" give "/h/x.png".
        const QString photo = QStringLiteral("%1/%2").arg(TivoraInfrastructure::instance()->getCurrentAccount().headDir,
                                                          object.value(QLatin1String("groupPhoto")).toString());
        result = createdGroupRecord(groupConversationKey(groupId), object, photo);
        // The conversation side is told before the page gets its result, so that the entry for the
        // new group can be there when the page reacts. The key is read back from the record to
        // keep both under the same itemKey.
        emit ConversationService::instance()->signal_createGroupInfo(result.value(QLatin1String("itemKey")).toString(),
                                                                     result);
        getGroupMemberList(groupId);
    }
    // A record without a "code" entry reads as 0 here and therefore counts as success.
    if (result.value(QLatin1String("code")).toInt() != 0)
        qWarning() << "GroupService: the group was not created:" << LogText::ofValue(result);
    emit createGroupResult(result);
    emit response_createGroupMember(result);
}

void GroupService::slot_createGroupResult(QJsonObject jsonObject)
{
    qDebug() << "GroupService::slot_createGroupResult" << LogText::ofValue(jsonObject);
    // A failed result carries no group id or name to pass on, so it must stop here before the
    // conversation's name is updated.
    if (jsonObject.value(QLatin1String("code")).toInt() != 0)
        return;
    emit ConversationService::instance()->updatedGroupName(jsonObject.value(QLatin1String("groupId")).toString(),
                                                           jsonObject.value(QLatin1String("groupName")).toString());
}

// ---------------------------------------------------------------------------------------------
// Joining, inviting, approving

void GroupService::joinGroup(QString groupId, QString inviterId, int inviteSequence, QString joinGroupMessage)
{
    qDebug() << "GroupService::joinGroup groupId:" << groupId << "inviterId:" << inviterId
             << "joinGroupMessage:" << LogText::ofText(joinGroupMessage);
    // The joining user is the account's own id; the inviter and the invitation's sequence number
    // only accompany it.
    const QString request = compact(joinGroupRequest(groupId, inviterId, ownUserId(), inviteSequence));
    qDebug() << "GroupService::joinGroup:json:" << LogText::ofJson(request);
    m_bimMgr.confirmInviteJoinGroupApply(
        request.toStdString(),
        onGuiThread("joinGroupCallback", [](int code, const QString &error, const QByteArray &data) {
            QJsonObject object;
            const bool parsed = parseObject(data, object);
            // Code 0 with an unreadable answer becomes -1, and other codes are kept. When parsing
            // fails the three ids come out as empty strings, so a page cannot rely on them to find
            // the group of a failed request.
            QJsonObject result{{QStringLiteral("code"), code == 0 && !parsed ? -1 : code},
                               {QStringLiteral("groupId"), object.value(QLatin1String("groupId")).toString()},
                               {QStringLiteral("inviterId"), object.value(QLatin1String("inviterId")).toString()},
                               {QStringLiteral("joinUserId"), object.value(QLatin1String("joinUserId")).toString()}};
            if (code != 0 || !parsed)
                result.insert(QStringLiteral("error"), error);
            GroupService::instance()->slot_joinGroupResult(result);
        }));
}

void GroupService::joinGroupAccepted(QString groupId, QString userId, bool isAccepted)
{
    qDebug() << "GroupService::joinGroupAccepted isAccepted:" << groupId << userId << isAccepted;
    // One completion serves both accepting and refusing. It captures the ids and the decision, so
    // the page can match the answer to the application even when the server's data is unreadable.
    const BIMCommCallback completion =
        onGuiThread("joinGroupAcceptedCallback",
                    [groupId, userId, isAccepted](int code, const QString &error, const QByteArray &data) {
                        QJsonObject object;
                        const bool parsed = parseObject(data, object);
                        const int result = code == 0 && !parsed ? -1 : code;
                        // "auditStatus" repeats the decision that was asked for, 1 for accepting
                        // and 2 for refusing, also when the request failed. Only "code" tells
                        // whether it took effect.
                        QJsonObject answer{{QStringLiteral("groupId"), groupId},
                                           {QStringLiteral("userId"), userId},
                                           {QStringLiteral("code"), result},
                                           {QStringLiteral("auditStatus"), isAccepted ? 1 : 2}};
                        if (result != 0)
                            answer.insert(QStringLiteral("error"), error);
                        GroupService::instance()->slot_joinGroupAcceptedResult(answer);
                    });
    if (isAccepted)
        m_bimMgr.acceptGroupApply(groupId.toStdString(), userId.toStdString(), completion);
    else
        m_bimMgr.refuseGroupApply(groupId.toStdString(), userId.toStdString(), std::string(), completion);
}

void GroupService::addToGroup(QString groupId, QList<QString> userIdList)
{
    // An empty list is logged as an error and ends here: no request goes out and
    // response_inviteJoinGroup is not emitted.
    if (userIdList.isEmpty()) {
        TivoraLog::instance()->log("groupservice", "GroupService::addToGroup", __LINE__, TivoraLog::Error,
                                   QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("3.4.0"),
                                   QStringLiteral("apid_1025"),
                                   QStringLiteral("GroupService::addToGroup userIdList.count() is 0 "));
        return;
    }
    const QString request = compact(addMembersRequest(groupId, userIdList, clientType()));
    qDebug() << "GroupService::addToGroup:jsonObject:" << LogText::ofJson(request);
    // Adding reports through the same signal as inviting, response_inviteJoinGroup, so the page
    // cannot tell from the signal which of the two was answered.
    m_bimMgr.addUsersToGroup(request.toStdString(), joinMembersCompletion());
}

void GroupService::inviteJoinGroup(QString groupId, QString userId, QList<QString> userIdList)
{
    const QString request = compact(inviteRequest(groupId, userId, userIdList, clientType()));
    qDebug() << "GroupService::inviteJoinGroup:" << LogText::ofJson(request);
    m_bimMgr.inviteUserToGroup(request.toStdString(), joinMembersCompletion());
}

void GroupService::agreeInviteJoinGroup(QString groupId, QString inviterId, QList<QString> userIdList,
                                        QString inviteSequence, QString msgId)
{
    qDebug() << "GroupService::agreeInviteJoinGroup:" << groupId << inviterId << userIdList;
    const QString request = compact(agreeInviteRequest(groupId, inviterId, userIdList, inviteSequence, msgId));
    m_bimMgr.approveInviteJoinGroupApply(
        request.toStdString(),
        onGuiThread("GroupService::agreeInviteJoinGroupCallback", [msgId](int code, const QString &error,
                                                                          const QByteArray &data) {
            GroupService *service = GroupService::instance();
            QJsonObject object;
            const bool parsed = parseObject(data, object);
            // Unlike the other completions, this one gives the page -1 for every failure; the
            // engine's own code is found only in the warning below. With code 7 the page gets -1
            // and the log shows 7.
            const QJsonObject result =
                code != 0 || !parsed ? QJsonObject{{QStringLiteral("error"), error}, {QStringLiteral("code"), -1}}
                                     : QJsonObject{{QStringLiteral("groupId"), object.value(QLatin1String("groupId"))},
                                                   {QStringLiteral("code"), 0}};
            // Only an approval the server took answers the invitation: a refused one may be sent again.
            if (result.value(QLatin1String("code")).toInt() == 0) {
                // The message id named by the answer goes first; the id captured from the request
                // stands in when the answer has none, so the invitation can still be marked.
                const QString answered = object.value(QLatin1String("msgId")).toString();
                service->setJoinGroupStatus(answered.isEmpty() ? msgId : answered, false);
            } else {
                qWarning() << "GroupService::agreeInviteJoinGroup refused:" << code << error;
            }
            // Emitted for both outcomes, and after the status was set, so a page that reads the
            // invitation again on this signal finds it already marked.
            emit service->sigAgreeInviteJoinGroup(result);
        }));
}

// ---------------------------------------------------------------------------------------------
// Removing and changing members

void GroupService::removeGroupMember(QString groupId, QList<QString> userIdList)
{
    const QString request = compact(removeMembersRequest(groupId, userIdList, clientType()));
    qDebug() << "GroupService::removeGroupMember:jsonObject:" << LogText::ofJson(request);
    m_bimMgr.deleteGroupMember(
        request.toStdString(),
        onGuiThread("deleteGroupMemberCallback", [](int code, const QString &error, const QByteArray &data) {
            GroupService *service = GroupService::instance();
            QJsonObject object;
            if (code != 0 || !parseObject(data, object)) {
                emit service->requestRemoveGroupMembersResult(
                    QJsonObject{{QStringLiteral("code"), code == 0 ? -1 : code}, {QStringLiteral("error"), error}});
                return;
            }
            // The group's information is reloaded here and its member list in
            // slot_removeGroupMemberResult, so a removal needs both calls to bring the group up to
            // date.
            service->getGroupInfo(object.value(QLatin1String("groupId")).toString());
            service->slot_removeGroupMemberResult(object);
        }));
}

void GroupService::updateUserSetsInGroup(QString groupId, QString userId, int setType, QString content)
{
    qDebug() << "GroupService::updateUserSetsInGroup groupId:" << groupId << userId << "setType:" << setType
             << "content:" << LogText::ofText(content);
    const QString request = compact(memberSettingsRequest(groupId, userId, setType, content, clientType()));
    m_bimMgr.updateGroupMemberInfo(
        request.toStdString(),
        onGuiThread("updateGroupMemberCallback", [](int code, const QString &error, const QByteArray &data) {
            QJsonObject object;
            // A failure is only logged and no signal tells the page. Success is seen through the
            // reloaded member list, not through a result of its own.
            if (code != 0 || !parseObject(data, object)) {
                qWarning() << "GroupService: the member settings were not changed, code" << code << error;
                return;
            }
            GroupService::instance()->getGroupMemberList(object.value(QLatin1String("groupId")).toString());
        }));
}

void GroupService::slot_joinGroupResult(QJsonObject jsonObject)
{
    emit response_joinGroup(jsonObject);
}

void GroupService::slot_inviteJoinGroupResult(QJsonObject jsonObject)
{
    emit response_inviteJoinGroup(jsonObject);
}

void GroupService::slot_joinGroupAcceptedResult(QJsonObject jsonObject)
{
    qDebug().noquote() << "GroupService::slot_joinGroupAcceptedResult jsonObject:" << LogText::ofValue(jsonObject);
    emit response_joinGroupAccepted(jsonObject);
}

void GroupService::slot_joinGroupAcceptedResponse(QJsonObject jsonObject)
{
    Q_UNUSED(jsonObject)
}

void GroupService::slot_removeGroupMemberResult(QJsonObject jsonObject)
{
    const QString groupId = jsonObject.value(QLatin1String("groupId")).toString();
    qDebug() << "GroupService::slot_removeGroupMemberResult exitGroupPacket.code():" << groupId;
    // The page gets a small result of its own with code 0, not the server's object. It is sent
    // before the list is asked for again, so at this moment the cached list can still hold the
    // removed members.
    emit requestRemoveGroupMembersResult(
        QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("groupId"), groupId}});
    getGroupMemberList(groupId);
}

// ---------------------------------------------------------------------------------------------
// Leaving, dismissing, handing over

namespace {

// The completion of a quit or a dismissal: an accepted code removes the group's conversation; any other code
// reaches the page as a failure with the group's key.
BIMCommCallback leaveCompletion(const char *name, const QString &groupId)
{
    return onGuiThread(name, [groupId](int code, const QString &error, const QByteArray &data) {
        GroupService *service = GroupService::instance();
        QJsonObject object;
        const bool parsed = parseObject(data, object);
        // Both conditions are needed, because a success hands the parsed object on and its
        // receiver needs the group id in it. Code 50053 with a readable answer counts as left;
        // code 0 with an unreadable one falls through and is reported as -1.
        if (parsed && leftGroup(code)) {
            qDebug() << "groupService::dismissGroupCallback::jsonObject:" << LogText::ofValue(object);
            emit service->dismissGroupMemberResponse(object);
            return;
        }
        qWarning() << "GroupService: leaving group" << groupId << "failed, code" << code << error;
        // The key is built from the captured groupId, so the page learns which group failed even
        // if the answer could not be read.
        emit service->response_dismissGroup(
            QJsonObject{{QStringLiteral("code"), code == 0 ? -1 : code},
                        {QStringLiteral("error"), error},
                        {QStringLiteral("itemKey"), GroupService::groupConversationKey(groupId)}});
    });
}

} // namespace

void GroupService::exitGroup(QString groupId)
{
    qDebug() << "GroupService::exitGroup groupId:" << groupId;
    // Quitting shares its completion with dismissing, so a failed quit also reaches the page as
    // response_dismissGroup.
    m_bimMgr.quitGroup(groupId.toStdString(), leaveCompletion("groupService::quitGroupCallback:", groupId));
}

void GroupService::dismissGroup(QString groupId)
{
    qDebug() << "GroupService::dismissGroup groupId:" << groupId;
    m_bimMgr.dismissGroup(groupId.toStdString(), leaveCompletion("groupService::dismissGroupCallback:", groupId));
}

void GroupService::slot_dismissGroupMemberResponse(QJsonObject jsonObject)
{
    const QString key = groupConversationKey(jsonObject.value(QLatin1String("groupId")).toString());
    qDebug() << "GroupService::slot_dismissGroupMemberResponse:" << LogText::ofValue(jsonObject);
    ConversationService *conversations = ConversationService::instance();
    // The conversation is deleted only if it is in the list. The loop must end right after that,
    // since the deletion may change the very list being walked.
    for (const ConversationItem &item : conversations->conversationListModel()->getConversationList()) {
        qDebug() << "GroupService::slot_dismissGroupMemberResponse:conversationId:" << item.conversationId;
        if (item.conversationId == key) {
            conversations->deleteConversation(key);
            break;
        }
    }
    // Sent whether or not a conversation was found, so the page also closes a group that had no
    // entry in the list.
    emit response_dismissGroup(QJsonObject{
        {QStringLiteral("code"), 0}, {QStringLiteral("itemKey"), key}, {QStringLiteral("adminId"), ownUserId()}});
}

void GroupService::slot_exitGroupMemberResponse(QJsonObject jsonObject)
{
    qDebug() << "GroupService::slot_exitGroupMemberResponse exitGroupPacket.code():"
             << jsonObject.value(QLatin1String("code"));
}

// Lets an owner leave: picks a successor from the cached members, hands the group over and quits
// once the server has agreed. Without a successor the group is dismissed for everyone. A group
// whose list is not cached gives no successor either, so the member list must be loaded before
// this is called.
void GroupService::privateTransferGroup(QString groupId)
{
    QString candidate;
    {
        // The lock covers only the choice and the clearing. It is released before any engine call,
        // so a request is never started with m_mutex held.
        QMutexLocker locker(&m_mutex);
        if (ObjectListModel *list = d->memberList(groupId)) {
            QList<GroupMemberModel *> members;
            for (QObject *object : list->objectList())
                members.append(qobject_cast<GroupMemberModel *>(object));
            // The candidate is kept as a string, because the member objects must not be used after
            // the list is cleared.
            candidate = handoverCandidate(members, ownUserId());
            qDebug() << "GroupService::slot_dismissGroupMemberResponse:groupmemberId:" << candidate;
            list->clear();
            // The index holds plain pointers to the members of the list, so it has to be emptied
            // together with it, under the same lock; otherwise firstMember lookups could return
            // members the list has dropped.
            d->m_memberIndex[groupId].clear();
        }
    }
    if (candidate.isEmpty()) {
        dismissGroup(groupId);
        return;
    }
    m_bimMgr.transferGroupOwner(
        groupId.toStdString(), candidate.toStdString(),
        onGuiThread("GroupService::privateTransferGroupCallback:", [groupId](int code, const QString &error,
                                                                             const QByteArray &data) {
            GroupService *service = GroupService::instance();
            QJsonObject object;
            if (code == 0 && parseObject(data, object)) {
                // The id sits one level down: {"data":{"groupId":"g1"}} gives "g1". A missing
                // level yields an empty string instead of an error, and then the captured groupId
                // is used.
                const QString transferred =
                    object.value(QLatin1String("data")).toObject().value(QLatin1String("groupId")).toString();
                qDebug() << "privateTransferGroupCallback::groupId:" << transferred;
                // Quitting waits for the successful handover, so the owner does not leave a group
                // that has no new owner yet.
                service->exitGroup(transferred.isEmpty() ? groupId : transferred);
                return;
            }
            // The user stays the owner: the member list emptied for the choice comes back.
            qWarning() << "GroupService: group" << groupId << "was not handed over, code" << code << error;
            service->getGroupMemberList(groupId);
        }));
}

// Makes the same choice as privateTransferGroup but changes nothing, so a page can show the
// successor beforehand. An empty string means that the list is not cached or that nobody
// qualifies, the cases in which privateTransferGroup dismisses the group.
QString GroupService::handoverCandidateOf(QString groupId)
{
    QMutexLocker locker(&m_mutex);
    ObjectListModel *list = d->memberList(groupId);
    if (!list)
        return QString();
    QList<GroupMemberModel *> members;
    for (QObject *object : list->objectList())
        members.append(qobject_cast<GroupMemberModel *>(object));
    return handoverCandidate(members, ownUserId());
}

void GroupService::transferGroup(QString groupId, QString groupMemberId)
{
    qDebug() << "GroupService::transferGroup:" << groupId << groupMemberId;
    // The empty completion still writes code and error to the log through onGuiThread, but no
    // signal is emitted and no member list is reloaded, so the caller gets no result from here.
    m_bimMgr.transferGroupOwner(
        groupId.toStdString(), groupMemberId.toStdString(),
        onGuiThread("GroupService::transferGroupCallback:", [](int, const QString &, const QByteArray &) {}));
}
