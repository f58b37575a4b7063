#pragma once

// The steps the group handlers share: the own-action test, the group's conversation id, the group lookup, the
// group event message with its store and cache publication, the receipt, the last-received time, the error log,
// the member recount, reads and changes of the cache's models on the cache's thread, and the fixed event texts.

#include "cache/dao/chatmsgentity.h"
#include "cache/dao/conversationentity.h"
#include "cache/dao/groupentity.h"
#include "cache/dao/groupmemberentity.h"
#include "packet/basepacket.h"
#include "tivorainfrastructure.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TivoraRuntimeCache;

namespace tivoraSDK {
class GroupModel;
class GroupMemberModel;
} // namespace tivoraSDK

namespace Tivora::IM::groupsteps {

// The fixed texts of the group event messages.
namespace text {
inline QString joinedOpen()
{
    return QStringLiteral("[");
}
inline QString joinedClose()
{
    return QStringLiteral("]加入了群");
}
inline QString dismissed()
{
    return QStringLiteral("该群已经被解散!");
}
inline QString memberLeft()
{
    return QStringLiteral("[%1]退出本群");
}
inline QString adminRemoved()
{
    return QStringLiteral("[%1]将[%2]移出本群");
}
inline QString selfRemoved()
{
    return QStringLiteral("您将[%1]移出本群");
}
inline QString you()
{
    return QStringLiteral("您");
}
inline QString nameSeparator()
{
    return QStringLiteral("、");
}
inline QString applied()
{
    return QStringLiteral("[%1]申请加入本群!");
}
inline QString joinedBracketed()
{
    return QStringLiteral("[%1]加入了本群!");
}
inline QString joinedPlain()
{
    return QStringLiteral("%1加入了本群!");
}
inline QString selfJoined()
{
    return QStringLiteral("您成功加入本群，给大家打个招呼吧!");
}
inline QString selfAccepted()
{
    return QStringLiteral("您成功加入了本群，给大家打个招呼吧！");
}
inline QString invited()
{
    return QStringLiteral("已对%1发送入群邀请");
}
inline QString groupCard()
{
    return QStringLiteral("[群名片]");
}
inline QString powerOther()
{
    return QStringLiteral("%1 %2管理员");
}
inline QString powerSelf()
{
    return QStringLiteral("%1%2管理员");
}
inline QString powerGranted()
{
    return QStringLiteral("成为");
}
inline QString powerWithdrawn()
{
    return QStringLiteral("被取消");
}
inline QString ownerChanged()
{
    return QStringLiteral("群主已变更为%1");
}
inline QString ownerIsYou()
{
    return QStringLiteral("群主已变更为您");
}
inline QString renamed()
{
    return QStringLiteral("群名称修改为:%1");
}
inline QString joinModeChanged()
{
    return QStringLiteral("入群方式修改为:%1");
}
inline QString joinModeFree()
{
    return QStringLiteral("自由入群");
}
inline QString joinModeApproval()
{
    return QStringLiteral("审核入群");
}
} // namespace text

// The logged-in user as the handlers need it.
struct Me
{
    int id = 0;
    QString name;
    QString photo;
};
Me me();

// The result object of an answer: "code" and, when the server refused, "error". True when it refused.
bool refusedAnswer(const BasePacket &packet, QJsonObject &result);

// Whether the packet describes the current user's own action.
bool isOwnAction(const BasePacket &packet, const Me &self);

// "2__<own id>__<group id>".
QString groupConversationId(int ownId, int groupId);
// "1__<own id>__<user id>".
QString userConversationId(int ownId, int userId);

// The stored group row, groupId 0 when the group is not stored.
GroupEntity lookUpGroup(int groupId);

// The payload's JSON with "api" added, as compact text, or as an object.
QJsonObject withApi(const QJsonObject &payload, const QString &api);
QString compact(const QJsonObject &json);

// The two rows of a group event message.
struct GroupEvent
{
    ConversationEntity conversation;
    ChatMsgEntity message;
};

// A group event message of the packet in the group's conversation, sent by the current user under the given
// name and photo, read, state 3, with one unread count on the conversation.
GroupEvent groupEvent(const BasePacket &packet, const Me &self, int groupId, const QString &groupName,
                      const QString &groupPhoto, const QString &eventText, const QString &body,
                      const QString &senderName, const QString &senderPhoto);
// Stores both rows in one transaction.
bool storeEvent(const GroupEvent &event);
// Hands both rows to the runtime cache.
void publishEvent(const GroupEvent &event);

// The receipt of a handled push, with the handler's debug line.
void confirm(const char *handler, const QString &packetId, const QString &extra = QString());
// The time of the last received packet.
void markReceived(qint64 time);
// An error line to the debug output and the log, under title ("TivoraGroupManager" by default).
void logError(const char *file, int line, const char *function, const QString &message,
              const QString &title = QStringLiteral("TivoraGroupManager"));
#define TVGROUP_ERROR(...) ::Tivora::IM::groupsteps::logError(__FILE__, __LINE__, __FUNCTION__, __VA_ARGS__)

// Counts the group's live members, stores the count and, with toCache, hands it to the runtime cache.
void recount(int groupId, bool toCache);

// A time of the web API (ISO 8601 with milliseconds); invalid when it does not parse.
QDateTime readTime(const QJsonValue &value);
// A member as the web API describes it; numbers missing read as 0, texts as empty.
GroupMemberEntity memberFromJson(const QJsonObject &json);

// Ids as decimal texts, in order.
QList<QString> idTexts(const QList<int> &ids);

// What a handler reads of a cached group model: found is false without one.
struct GroupLook
{
    bool found = false;
    int groupId = 0;
    QString name;
    QString photo;
};
GroupLook lookAtGroupModel(int groupId);

// What a handler reads of a cached member or contact model.
struct PersonLook
{
    bool found = false;
    QString name;
    QString photo;
    QString memo;   // a member's memo in the group
    QString remark; // a contact's remark
    int userId = 0;
};
PersonLook lookAtMemberModel(int groupId, int userId);
PersonLook lookAtContactModel(int userId);

// Runs change on the cache's thread with the group's (or member's) model, when the cache still holds one.
void changeGroupModel(int groupId, std::function<void(tivoraSDK::GroupModel *)> change);
void changeMemberModel(int groupId, int userId, std::function<void(tivoraSDK::GroupMemberModel *)> change);
// Runs change on the cache's thread with the cache itself.
void onCache(std::function<void(TivoraRuntimeCache *)> change);

} // namespace Tivora::IM::groupsteps
