/*
 * Supplies the steps that group packet handlers are built from, sends group requests, and looks up
 * groups and members over the web. A packet's data becomes one GroupEvent, a conversation plus a
 * message, which is stored first, then handed to the runtime cache by signal; a pushed packet is
 * confirmed only once its changes are stored. Cache models are touched only on the cache's thread:
 * reads come back as plain value copies, and changes are posted as functions. The web lookups
 * block their caller, and the reply parsers at the end fill an entity only when the reply's code
 * is 0.
 */
#include "client/tivoragroupmanager.h"

#include "cache/contactmodel.h"
#include "cache/dao/conversationdao.h"
#include "cache/dao/groupdao.h"
#include "cache/dao/groupmemberdao.h"
#include "cache/groupmembermodel.h"
#include "cache/groupmodel.h"
#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/messageconfirmmanager.h"
#include "client/packetlog.h"
#include "client/receivedtime.h"
#include "client/tivoragroupmanager_p.h"
#include "sdklog.h"
#include "task/filedownloadqueue.h"
#include "task/queuesupport.h"
#include "webapi/httpsyncrequest.h"
#include "webapi/webanswers.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QUrl>
#include <QUuid>

#include <atomic>

namespace Tivora::IM {

namespace groupsteps {

namespace {

// Nothing stops the handlers' cache reads early but the application going.
const std::atomic<bool> kNeverStopping{false};

// T needs a default constructor, because an empty T is handed along with the read. Return plain
// values from read, not model pointers, since the result is used on the calling thread while the
// models belong to the cache's thread.
template<typename T, typename F> T readCache(F read)
{
    return tivoraSDK::readOnCacheThread<T>(read, T{}, kNeverStopping);
}

} // namespace

// The account keeps its user id as text; an empty or non-numeric one becomes 0 here. Handlers take
// this once and pass it on, so one packet is handled under one identity.
Me me()
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    return {account.userId.toInt(), account.userName, account.userPhoto};
}

// Returns true when the server refused. The result is replaced, not extended, so a caller adds its
// own fields after this call. Code 0 gives {"code":0} and false; code 7 gives code 7 plus the
// error text and true.
bool refusedAnswer(const BasePacket &packet, QJsonObject &result)
{
    result = QJsonObject{{QStringLiteral("code"), packet.code()}};
    if (packet.code() == 0)
        return false;
    result.insert(QStringLiteral("error"), packet.error());
    return true;
}

// Compares user ids alone, so an action the same account took on another device counts as own too.
bool isOwnAction(const BasePacket &packet, const Me &self)
{
    return packet.from() == self.id;
}

// Own id 15 and group 40 give "2__15__40". The leading 2 is the chat mode groupEvent sets, and the
// own id keeps the conversations of two accounts apart. Stored rows are found by this text, so
// changing the format would cut them off from new messages.
QString groupConversationId(int ownId, int groupId)
{
    return QStringLiteral("%1__%2__%3").arg(2).arg(ownId).arg(groupId);
}

// Own id 15 and user 40 give "1__15__40"; the leading 1 keeps it distinct from the conversation
// with a group that has the same number.
QString userConversationId(int ownId, int userId)
{
    return QStringLiteral("%1__%2__%3").arg(1).arg(ownId).arg(userId);
}

// Reads the stored row, not the cache model that lookAtGroupModel sees; the two can differ while a
// posted cache change is still waiting.
GroupEntity lookUpGroup(int groupId)
{
    GroupDao groupDao;
    return groupDao.getGroupEntityById(groupId);
}

// Works on a copy, so the caller's payload stays as it was; an "api" entry already in it is
// overwritten.
QJsonObject withApi(const QJsonObject &payload, const QString &api)
{
    QJsonObject body = payload;
    body.insert(QStringLiteral("api"), api);
    return body;
}

QString compact(const QJsonObject &json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

// Builds both halves under the same conversation id, which ties the message to its conversation.
// For a group conversation the user id, name and photo fields hold those of the group. Nothing is
// stored or shown yet: that is left to storeEvent and publishEvent.
GroupEvent groupEvent(const BasePacket &packet, const Me &self, int groupId, const QString &groupName,
                      const QString &groupPhoto, const QString &eventText, const QString &body,
                      const QString &senderName, const QString &senderPhoto)
{
    const QString conversationId = groupConversationId(self.id, groupId);
    GroupEvent event;
    event.conversation.setId(conversationId);
    event.conversation.setUserId(groupId);
    event.conversation.setUserName(groupName);
    event.conversation.setUserPhoto(groupPhoto);
    event.conversation.setLastMessage(eventText);
    event.conversation.setLastMessageTime(packet.time());
    event.conversation.setLastMessageState(0);
    event.conversation.setUnreadCount(1);
    event.conversation.setChatMode(2);
    event.conversation.setChatType(0);

    // The local id is new on every call, while msgId repeats the packet's id. Build the event once
    // and use that same object for storing and publishing, or the shown message will carry another
    // id than the stored one.
    event.message.setId(QUuid::createUuid().toString());
    event.message.setMsgId(packet.id());
    event.message.setConversationId(conversationId);
    event.message.setGroupId(groupId);
    event.message.setTo(groupId);
    // The own id is set whatever packet.from() holds; a different sender shows only through the
    // name, photo and body the caller passes in.
    event.message.setFrom(self.id);
    event.message.setMsgType(QStringLiteral("cmd"));
    event.message.setMsgTime(packet.time());
    event.message.setMsgContent(eventText);
    event.message.setMsgBody(body);
    event.message.setIsSyncMsg(false);
    event.message.setMsgState(3);
    event.message.setIsReaded(true);
    event.message.setSenderName(senderName);
    event.message.setSenderPhoto(senderPhoto);
    return event;
}

// Conversation and message go down in one call. A handler that gets false must not go on to
// confirm the packet, since the receipt stands for stored changes.
bool storeEvent(const GroupEvent &event)
{
    return ConversationDao().saveChatMsg(event.conversation, event.message);
}

// Only announces the event and saves nothing, so it belongs after a successful storeEvent.
void publishEvent(const GroupEvent &event)
{
    emit TivoraRuntimeCache::instance()->signal_addMessageModel(event.conversation, event.message);
}

// Sends the receipt for a pushed packet, so it comes after the stores; the offline twins must not
// call it. The extra text goes only to the debug line.
void confirm(const char *handler, const QString &packetId, const QString &extra)
{
    qDebug().noquote() << QStringLiteral("%1 messageConfirm is true:").arg(QLatin1String(handler)) << extra
                       << tivoraSDK::traceTime();
    Client::instance()->messageConfirmManager().sendMessageConfirm(packetId);
}

void markReceived(qint64 time)
{
    tivoraSDK::ReceivedTime::instance().reached(time);
}

// The caller passes its own file, line and function, so the entry names the place of the failure
// and not this helper. The log call takes function before line, the reverse of the order here.
void logError(const char *file, int line, const char *function, const QString &message, const QString &title)
{
    qDebug().noquote() << message;
    TivoraLog::instance()->log(file, function, line, TivoraLog::Error, QStringLiteral("-"), QStringLiteral("-"),
                               QStringLiteral(TIVORA_SDK_VERSION), title, message);
}

// Counts the member rows afresh instead of adding or subtracting one, so handling the same join
// twice still gives the right number. Member rows must therefore be written or removed before this
// call. With toCache false the cached number stays as it is.
void recount(int groupId, bool toCache)
{
    const int total = GroupMemberDao().getGroupMemberTotal(groupId);
    GroupDao().updateGroupNumber(groupId, total);
    if (toCache)
        emit TivoraRuntimeCache::instance()->signal_updateGroupNumber(groupId, total);
}

// A null, missing or non-text value reads as empty text and gives an invalid QDateTime. Text
// without a zone suffix is taken as local time.
QDateTime readTime(const QJsonValue &value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// A missing key or a value of the wrong type gives 0 or empty text and is not reported; a number
// sent as text also reads as 0. Callers can thus take userId 0 as "no member". The photo comes
// from the key "photo", unlike the field it fills.
GroupMemberEntity memberFromJson(const QJsonObject &json)
{
    GroupMemberEntity member;
    member.setUserId(json.value(QStringLiteral("userId")).toInt());
    member.setUserName(json.value(QStringLiteral("userName")).toString());
    member.setUserPhoto(json.value(QStringLiteral("photo")).toString());
    member.setGroupId(json.value(QStringLiteral("groupId")).toInt());
    member.setAuditUserId(json.value(QStringLiteral("auditUserId")).toInt());
    member.setRecommendByUser(json.value(QStringLiteral("recommendByUser")).toInt());
    member.setMemoInGroup(json.value(QStringLiteral("memoInGroup")).toString());
    member.setUserPower(json.value(QStringLiteral("userPower")).toInt());
    member.setCreateTime(readTime(json.value(QStringLiteral("createTime"))));
    member.setSex(json.value(QStringLiteral("sex")).toInt());
    member.setProvince(json.value(QStringLiteral("province")).toString());
    member.setCity(json.value(QStringLiteral("city")).toString());
    member.setMobile(json.value(QStringLiteral("mobile")).toString());
    member.setUserSign(json.value(QStringLiteral("userSign")).toString());
    member.setBirthday(readTime(json.value(QStringLiteral("birthday"))));
    member.setFavorite(json.value(QStringLiteral("favorite")).toString());
    member.setDelFlag(json.value(QStringLiteral("delFlag")).toInt());
    member.setUserSource(json.value(QStringLiteral("userSource")).toInt());
    member.setSourceGroup(json.value(QStringLiteral("sourceGroup")).toInt());
    return member;
}

// Keeps order and duplicates, so entry i still belongs to id i.
QList<QString> idTexts(const QList<int> &ids)
{
    QList<QString> texts;
    for (int id : ids)
        texts.append(QString::number(id));
    return texts;
}

// Copies the fields while still on the cache's thread, so no model pointer leaves it. For a group
// that is not cached, found stays false and the other fields keep their defaults; test found
// before using them.
GroupLook lookAtGroupModel(int groupId)
{
    return readCache<GroupLook>([groupId](TivoraRuntimeCache *cache) {
        GroupLook look;
        if (const tivoraSDK::GroupModel *model = cache->getGroupModel(groupId)) {
            look.found = true;
            look.groupId = model->getGroupId();
            look.name = model->getGroupName();
            look.photo = model->getGroupPhoto();
        }
        return look;
    });
}

// Fills memo but not remark; lookAtContactModel does the reverse. Showing a name by the full order
// of preference therefore takes both looks.
PersonLook lookAtMemberModel(int groupId, int userId)
{
    return readCache<PersonLook>([groupId, userId](TivoraRuntimeCache *cache) {
        PersonLook look;
        if (const tivoraSDK::GroupMemberModel *model = cache->getGroupMemberModel(groupId, userId)) {
            look.found = true;
            look.userId = model->getUserId();
            look.name = model->getUserName();
            look.photo = model->getUserPhoto();
            look.memo = model->getMemoInGroup();
        }
        return look;
    });
}

PersonLook lookAtContactModel(int userId)
{
    return readCache<PersonLook>([userId](TivoraRuntimeCache *cache) {
        PersonLook look;
        if (const tivoraSDK::ContactModel *model = cache->getContactModel(userId)) {
            look.found = true;
            look.userId = model->getUserId();
            look.name = model->getUserName();
            look.photo = model->getUserPhoto();
            look.remark = model->getUserRemark();
        }
        return look;
    });
}

// On the cache's own thread the change runs before this returns; from another thread it is queued
// and runs later. It must therefore capture by value, and the caller cannot count on its effect
// right after the call.
void onCache(std::function<void(TivoraRuntimeCache *)> change)
{
    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();
    // Queued behind the cache signals emitted before, so changes land in the order the handler made them.
    QMetaObject::invokeMethod(
        cache, [cache, change] { change(cache); }, Qt::AutoConnection);
}

// The model is looked up when the change runs, not when it is posted. A model added by a signal
// emitted earlier can thus be found, and a group without a model by then is skipped silently.
void changeGroupModel(int groupId, std::function<void(tivoraSDK::GroupModel *)> change)
{
    onCache([groupId, change](TivoraRuntimeCache *cache) {
        if (tivoraSDK::GroupModel *model = cache->getGroupModel(groupId))
            change(model);
    });
}

// Looks the model up late, as changeGroupModel does; both ids are needed because a user has a
// separate member model in each group.
void changeMemberModel(int groupId, int userId, std::function<void(tivoraSDK::GroupMemberModel *)> change)
{
    onCache([groupId, userId, change](TivoraRuntimeCache *cache) {
        if (tivoraSDK::GroupMemberModel *model = cache->getGroupMemberModel(groupId, userId))
            change(model);
    });
}

} // namespace groupsteps

using namespace groupsteps;

namespace {

// A web lookup's reply as an object; empty when nothing arrived or it is not a JSON object.
QJsonObject postLookup(const QString &path, const QJsonObject &body, const char *function)
{
    const ServerConfig config = TivoraInfrastructure::instance()->getServerConfig();
    // Nothing is put between the two parts, so path has to bring its leading slash.
    const QUrl url(config.apiBaseUrl + path);
    HttpSyncRequest request;
    const QByteArray reply = request.post(url, compact(body));
    const QJsonObject json = QJsonDocument::fromJson(reply).object();
    // Only sizes are traced, as a reply can hold a group's security key.
    qDebug() << function << "responseData bytes:" << reply.size();
    qDebug() << function << "responseDataJsonObject.count:" << json.count();
    return json;
}

// Decides by the absence of a URL scheme anywhere in the text, case-sensitively: "head/7.png"
// counts as a key, a web or local file URL does not.
bool isObjectKey(const QString &photo)
{
    return !photo.contains(QLatin1String("https://")) && !photo.contains(QLatin1String("http://")) &&
           !photo.contains(QLatin1String("file:///"));
}

} // namespace

TivoraGroupManager::TivoraGroupManager(QObject *parent)
    : QObject(parent)
{}

// Like the five requests below, this only passes the packet on; no row or model changes here.
// Local state changes when the server's answer reaches the matching Received handler.
bool TivoraGroupManager::createGroupRequest(const CreateGroupRequestPacket &packet)
{
    return sendRequestPacket(packet);
}

bool TivoraGroupManager::updateGroupRequest(const UpdateGroupPacket &packet)
{
    return sendRequestPacket(packet);
}

bool TivoraGroupManager::joinGroupRequest(const JoinGroupPacket &packet)
{
    return sendRequestPacket(packet);
}

bool TivoraGroupManager::joinGroupAcceptedRequest(const JoinGroupAcceptedPacket &packet)
{
    return sendRequestPacket(packet);
}

bool TivoraGroupManager::exitGroupMemberRequest(const ExitGroupPacket &packet)
{
    return sendRequestPacket(packet);
}

bool TivoraGroupManager::dismissGroupRequest(const DismissGroupPacket &packet)
{
    return sendRequestPacket(packet);
}

// Asks the cache first and the database last. With remark "Bo", memo "Lead" and name "Robert" the
// result is "Bo"; without the remark it is "Lead", and without the memo "Robert". Each look is a
// separate trip to the cache's thread, so the call may wait.
QString TivoraGroupManager::getGroupMemberName(int groupId, int userId)
{
    const PersonLook member = lookAtMemberModel(groupId, userId);
    const PersonLook contact = lookAtContactModel(userId);
    // When both models exist, the contact gives only its remark; its name is used only if the
    // member has no model.
    if (member.found && contact.found) {
        if (!contact.remark.isEmpty())
            return contact.remark;
        return member.memo.isEmpty() ? member.name : member.memo;
    }
    if (member.found)
        return member.memo.isEmpty() ? member.name : member.memo;
    if (contact.found)
        return contact.remark.isEmpty() ? contact.name : contact.remark;
    GroupMemberDao groupMemberDao;
    const GroupMemberEntity row = groupMemberDao.getGroupMember(groupId, userId);
    // A row with userId 0 counts as not found.
    if (row.userId() > 0)
        return row.memoInGroup().isEmpty() ? row.userName() : row.memoInGroup();
    return QString();
}

// Failure is not returned: group is simply left untouched. Pass a fresh entity and check its
// groupId afterwards. As the web call blocks, keep this off threads that must stay responsive.
void TivoraGroupManager::getJoinGroupInfoSync(int groupId, GroupEntity &group)
{
    const Me self = me();
    const QJsonObject body{{QStringLiteral("data"), QJsonObject{{QStringLiteral("groupId"), groupId}}},
                           {QStringLiteral("from"), self.id}};
    const QJsonObject reply =
        postLookup(QStringLiteral("/v1.2/Group/GetGroup"), body, "TivoraGroupManager::getJoinGroupInfoSync");
    // The reply carries the group's security key: only its code and size are traced.
    qDebug() << "TivoraGroupManager::getJoinGroupInfoSync code:" << reply.value(QStringLiteral("code")).toInt()
             << "groupId:" << groupId;
    if (tivoraSDK::webanswers::groupOfReply(reply, group))
        qDebug() << "TivoraGroupManager::getJoinGroupInfoSync groupId:" << group.groupId();
}

void TivoraGroupManager::getJoinGroupMemberInfoSync(int groupId, int memberId, GroupMemberEntity &member)
{
    const Me self = me();
    // partnerId is the member being looked up, while userId and from are the signed-in user who
    // asks.
    const QJsonObject body{{QStringLiteral("data"), QJsonObject{{QStringLiteral("groupId"), groupId},
                                                                {QStringLiteral("partnerId"), memberId},
                                                                {QStringLiteral("userId"), self.id}}},
                           {QStringLiteral("from"), self.id}};
    const QJsonObject reply =
        postLookup(QStringLiteral("/v1.4/Group/GetMember"), body, "TivoraGroupManager::getJoinGroupMemberInfoSync");
    // On failure member stays as the caller passed it and no photo is queued.
    if (!tivoraSDK::webanswers::memberOfReply(reply, member))
        return;
    // A photo that is an object key is fetched into the Head folder.
    if (isObjectKey(member.userPhoto())) {
        qDebug() << "TivoraGroupManager::getJoinGroupMemberInfoSync pushHeadPhotoDownload:" << member.userPhoto();
        FileDownloadQueue::intance()->pushHeadPhotoDownload(member.userPhoto());
    }
}

} // namespace Tivora::IM

namespace tivoraSDK::webanswers {

// Expects the group under data.item and the membership flag beside it in data. True means the
// reply was accepted, not that a group was in it: without an item, groupId becomes 0.
bool groupOfReply(const QJsonObject &reply, GroupEntity &group)
{
    // The empty test has to stay: a missing code reads as 0, so a failed web call would otherwise
    // pass as success and overwrite group with blanks.
    if (reply.isEmpty() || reply.value(QStringLiteral("code")).toInt() != 0)
        return false;
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    const bool userIsInGroup = data.value(QStringLiteral("userIsInGroup")).toBool();
    const QJsonObject item = data.value(QStringLiteral("item")).toObject();
    group.setGroupId(item.value(QStringLiteral("groupId")).toInt());
    group.setGroupName(item.value(QStringLiteral("groupName")).toString());
    group.setGroupPhoto(item.value(QStringLiteral("groupPhoto")).toString());
    group.setGroupOwnerId(item.value(QStringLiteral("groupOwnerId")).toInt());
    group.setGroupIntroduction(item.value(QStringLiteral("groupIntroduction")).toString());
    group.setGroupLabel(item.value(QStringLiteral("groupLabel")).toString());
    group.setGroupNumMember(item.value(QStringLiteral("groupNumMember")).toInt());
    group.setGroupFrozenStatus(item.value(QStringLiteral("groupFrozenStatus")).toInt());
    // An explicit null keeps the time the entity already has. A missing key is not null to Qt, so
    // it sets an invalid time.
    if (!item.value(QStringLiteral("groupUnfrozenTime")).isNull())
        group.setGroupGroupUnfrozenTime(
            Tivora::IM::groupsteps::readTime(item.value(QStringLiteral("groupUnfrozenTime"))));
    group.setGroupSecurityKey(item.value(QStringLiteral("groupSecurityKey")).toString());
    if (!item.value(QStringLiteral("groupCreateTime")).isNull())
        group.setGroupCreateTime(Tivora::IM::groupsteps::readTime(item.value(QStringLiteral("groupCreateTime"))));
    group.setJoinAuthType(item.value(QStringLiteral("joinAuthType")).toInt());
    group.setIsDismiss(item.value(QStringLiteral("isDismiss")).toBool());
    group.setUserPower(item.value(QStringLiteral("userPower")).toInt());
    // A group the user is not in is marked deleted whatever the server's own flag says:
    // userIsInGroup false with delFlag 0 gives true, and only true with 0 gives false. A missing
    // userIsInGroup reads as false.
    group.setDelFlag(!userIsInGroup || item.value(QStringLiteral("delFlag")).toInt() != 0);
    return true;
}

// Leaves member untouched when it returns false, including for an empty reply, whose missing code
// would otherwise read as 0.
bool memberOfReply(const QJsonObject &reply, GroupMemberEntity &member)
{
    if (reply.isEmpty() || reply.value(QStringLiteral("code")).toInt() != 0)
        return false;
    const QJsonObject user = reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("user")).toObject();
    // Replaces the whole entity, so no earlier value survives. A reply without a user still
    // returns true but gives userId 0, the sign of a member the web API does not know.
    member = Tivora::IM::groupsteps::memberFromJson(user);
    // The member lookup gives no source.
    member.setUserSource(0);
    member.setSourceGroup(0);
    return true;
}

} // namespace tivoraSDK::webanswers
