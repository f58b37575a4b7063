// GroupService: the engine's group events, and the completion of the user's remark on a group. Every handler
// copies the engine's text on the engine thread and does its work on the GUI thread.

#include "conversationservice/conversationservice.h"
#include "groupservice/grouprequests.h"
#include "groupservice/groupservice.h"
#include "groupservice/groupservice_p.h"

#include "bimsdk/bimcallback.h"
#include "log/logtext.h"

#include <QtDebug>

using Brevanto::IM::BIMCommCallback;
using namespace GroupRequests;
using namespace GroupServiceSupport;

// The handlers, friends of the service.
struct GroupEventHandlers
{
    // Parses the event on the engine thread and runs handle with it on the GUI thread; unparsable events are
    // logged and dropped.
    static void dispatch(const char *name, const char *json, std::function<void(const QJsonObject &)> handle)
    {
        // The pointer is turned into a QByteArray before anything else happens. The queued work
        // then receives the parsed object, so it never reads the engine's buffer after this call
        // has returned.
        const QByteArray text = bytesOf(json);
        logData(name, text);
        qDebug() << name << LogText::ofJson(text);
        QJsonObject object;
        if (!parseObject(text, object)) {
            qWarning() << "GroupService:" << name << "event that is not a JSON object:" << LogText::ofJson(text);
            return;
        }
        // Both captures are by value because handle and object are locals of this call, which may
        // have returned by the time the posted work runs.
        GroupService::instance()->post([handle, object] { handle(object); });
    }

    // Turns the event into a conversation record and announces it twice, first through the
    // conversation service and then as this service's own result. The record is built on the key
    // from groupConversationKey, which quit and dismissed use again to find the same conversation.
    static void created(const char *json)
    {
        dispatch("bimCreateGroupCallback", json, [](const QJsonObject &event) {
            GroupService *service = GroupService::instance();
            const QString groupId = event.value(QLatin1String("groupId")).toString();
            QJsonObject record = createdGroupRecord(GroupService::groupConversationKey(groupId), event,
                                                    event.value(QLatin1String("groupPhoto")).toString());
            // Only its owner owns a group it was put into.
            if (event.value(QLatin1String("ownerId")).toString() != ownUserId())
                record.insert(QStringLiteral("groupMemberRole"), 1);
            emit ConversationService::instance()->signal_createGroupInfo(
                record.value(QLatin1String("itemKey")).toString(), record);
            emit service->createGroupResult(record);
            // The request also opens the group's entry in the member cache. Without that entry
            // slot_addNewGroupMemember would drop the engine's answer.
            service->getGroupMemberList(groupId);
        });
    }

    // The same event reports the user leaving and somebody else leaving. Only the first deletes
    // the conversation. The members are requested again in both cases, because the cached list is
    // not edited row by row here.
    static void quit(const char *json)
    {
        dispatch("bimQuitGroupCallback", json, [](const QJsonObject &event) {
            const QString groupId = event.value(QLatin1String("groupId")).toString();
            if (event.value(QLatin1String("groupMemberId")).toString() == ownUserId())
                ConversationService::instance()->deleteConversation(GroupService::groupConversationKey(groupId));
            GroupService::instance()->getGroupMemberList(groupId);
        });
    }

    // An invitation changes nothing in the cache or the conversations: the empty handler leaves
    // just the logging and the parse check of dispatch.
    static void invited(const char *json)
    {
        dispatch("inviteGroupMemberCallback", json, [](const QJsonObject &) {});
    }

    // Applies a list of key and value pairs, each on its own, so one event can carry several
    // changes. With the items groupName = "Team" and ownerId = "u7" the loop first renames the
    // group to "Team" and then passes "u7" on as the owner. Items with other keys are passed over.
    static void updated(const char *json, const void *)
    {
        dispatch("updateGroupNameCallback", json, [](const QJsonObject &event) {
            const QString groupId = event.value(QLatin1String("groupId")).toString();
            ConversationService *conversations = ConversationService::instance();
            for (const QJsonValue &value : event.value(QLatin1String("standardItem")).toArray()) {
                const QString key = value.toObject().value(QLatin1String("key")).toString();
                const QString content = value.toObject().value(QLatin1String("value")).toString();
                // The key is matched by substring, so a longer key that contains groupName counts
                // as well. The two tests are separate ifs, not alternatives.
                if (key.contains(QLatin1String("groupName")))
                    conversations->slot_updatedGroupName(groupId, content);
                if (key.contains(QLatin1String("ownerId")))
                    conversations->slotUpdateGroupOwner(groupId, content);
            }
        });
    }

    static void dismissed(const char *json)
    {
        dispatch("bimDismissGroupCallback", json, [](const QJsonObject &event) {
            const QString key = GroupService::groupConversationKey(event.value(QLatin1String("groupId")).toString());
            ConversationService *conversations = ConversationService::instance();
            // The user's own group: its conversation goes. An owner id that merely contains the user's id is
            // another user.
            if (event.value(QLatin1String("ownerId")).toString() == ownUserId())
                conversations->deleteConversation(key);
            // Runs for every dismissed group, the user's own included. The flag true is the one
            // membersRemoved sets when the user is taken out of a group, and memberAdded sets it
            // back to false.
            conversations->slotUpdateGroupStatus(key, true);
        });
    }

    // The entries of memberList are plain user ids, compared whole with the user's own. The status
    // changes only if the user is among them, while the group info and the members are requested
    // again whoever was removed, even for an empty list.
    static void membersRemoved(const char *json)
    {
        dispatch("bimDeleteGroupMemberCallback", json, [](const QJsonObject &event) {
            const QString groupId = event.value(QLatin1String("groupId")).toString();
            const QString key = GroupService::groupConversationKey(groupId);
            const QString own = ownUserId();
            for (const QJsonValue &value : event.value(QLatin1String("memberList")).toArray()) {
                if (value.toString() == own)
                    ConversationService::instance()->slotUpdateGroupStatus(key, true);
            }
            GroupService *service = GroupService::instance();
            service->getGroupInfo(groupId);
            service->getGroupMemberList(groupId);
        });
    }

    // Handles a changed nickname and a changed role, which may come in one event as separate
    // items. A nickname is announced under the member's id and followed by a reload of the
    // members; a role leads to a new request for the group info.
    static void memberChanged(const char *json)
    {
        dispatch("bimModifyGroupMemberCallback", json, [](const QJsonObject &event) {
            GroupService *service = GroupService::instance();
            const QString groupId = event.value(QLatin1String("groupId")).toString();
            const QString memberId = event.value(QLatin1String("groupMemberId")).toString();
            for (const QJsonValue &value : event.value(QLatin1String("standardItem")).toArray()) {
                const QString key = value.toObject().value(QLatin1String("key")).toString();
                QString content = value.toObject().value(QLatin1String("value")).toString();
                if (key.contains(QLatin1String("groupMemberName"))) {
                    // An empty nickname means that the member's user name is shown again. It has
                    // to be read from the cache before getGroupMemberList below, which empties the
                    // group's list and index, so that a later lookup would give an empty name.
                    if (content.isEmpty())
                        content =
                            service->getGroupMemberModel(groupId, memberId).value(QLatin1String("userName")).toString();
                    emit ConversationService::instance()->signal_updateGroupContactName(memberId, content, QString());
                    // The members as the engine now keeps them, with the new nickname.
                    service->getGroupMemberList(groupId);
                }
                if (key.contains(QLatin1String("groupMemberRole")))
                    service->getGroupInfo(groupId);
            }
        });
    }

    // The group id comes as an argument of its own and the event's fields are not used. The JSON
    // must still parse, though, since dispatch drops the event otherwise and none of the work
    // below is done.
    static void memberAdded(const char *groupIdText, const char *json)
    {
        // Converted here, not in the handler, so that the lambda holds a QString and not the
        // engine's pointer.
        const QString groupId = textOf(groupIdText);
        qDebug() << "bimGroupAddedMemberCallback:" << groupId;
        dispatch("bimGroupAddedMemberCallback", json, [groupId](const QJsonObject &) {
            GroupService *service = GroupService::instance();
            service->getGroupMemberList(groupId);
            ConversationService::instance()->slotUpdateGroupStatus(GroupService::groupConversationKey(groupId), false);
            service->getGroupInfo(groupId);
        });
    }

    // A join application reached the engine (which stored it): the group's chat shows its banner at once. The
    // applications list only applicants the store knows, so the applicant's profile is fetched and stored.
    static void applied(const char *json)
    {
        dispatch("bimApplyJoinGroupCallback", json, [](const QJsonObject &event) {
            // An event without an applicant id asks for no profile, but the group is still marked
            // below.
            const std::string applicant = event.value(QLatin1String("groupMemberId")).toString().toStdString();
            if (!applicant.empty())
                Brevanto::IM::BIMManager().getUsersInfo({applicant}, Brevanto::IM::BIMCommCallback());
            // Set without waiting for the profile request, whose callback is a default one and
            // reports nothing back to this handler.
            ConversationService::instance()->setGroupNewApply(event.value(QLatin1String("groupId")).toString(), true);
        });
    }

    // Parses the event itself instead of going through dispatch, and hands just the two strings to
    // the GUI thread. It ends in the same conversation service signal as a successful
    // remarkCompletion, so receivers treat both sources of a remark alike.
    static void remarkSynchronised(const char *json, const void *)
    {
        const QByteArray text = bytesOf(json);
        qDebug() << "bimSyncUpdateGroupRemarkCallback,json:" << LogText::ofJson(text);
        QJsonObject event;
        if (!parseObject(text, event)) {
            qWarning() << "bimSyncUpdateGroupRemarkCallback,parse json error: " << LogText::ofJson(text);
            return;
        }
        const QString groupId = event.value(QLatin1String("groupId")).toString();
        const QString remark = event.value(QLatin1String("groupRemark")).toString();
        qDebug() << "bimSyncUpdateGroupRemarkCallback,groupId:" << groupId << ",groupRemark:" << remark;
        // Told from the GUI thread, where the services' receivers run.
        GroupService::instance()->post(
            [groupId, remark] { emit ConversationService::instance()->sigUpdateGroupRemark(groupId, remark); });
    }
};

namespace GroupServiceSupport {

// The handlers are static functions and carry no object pointer; they reach the service through
// GroupService::instance() when an event arrives.
void registerEventHandlers()
{
    using namespace Brevanto::IM;
    BIMSetCreatedGroupCallback(&GroupEventHandlers::created);
    BIMSetQuitGroupCallback(&GroupEventHandlers::quit);
    BIMSetInviteGroupMemberCallback(&GroupEventHandlers::invited);
    // The second argument comes back to the handler as its last parameter, which updated and
    // remarkSynchronised leave unnamed and unused, so null is enough.
    BIMSetUpdateGroupCallback(&GroupEventHandlers::updated, nullptr);
    BIMSetDismissGroupCallback(&GroupEventHandlers::dismissed);
    BIMSetDeleteGroupMemberCallback(&GroupEventHandlers::membersRemoved);
    BIMSetModifyGroupMemberCallback(&GroupEventHandlers::memberChanged);
    BIMSetGroupAddedMemberCallback(&GroupEventHandlers::memberAdded);
    BIMSetApplyJoinGroupCallback(&GroupEventHandlers::applied);
    BIMSetUpdateRemarkCallback(&GroupEventHandlers::remarkSynchronised, nullptr);
}

// Maps the engine's answer to one of three results. Code -2 gives -2; any other non-zero code, or
// code 0 with data that does not parse, gives -1; code 0 with a JSON object gives 0, after the new
// remark has been announced.
BIMCommCallback remarkCompletion()
{
    return BIMCommCallback(
        [](int code, const char *error, const char *data, const void *) {
            const QByteArray text = bytesOf(data);
            // The code fills %1 first, then one arg call fills %2 and %3 together. A "%3" inside
            // the error text is therefore printed as it stands and not replaced by the data.
            qDebug() << QStringLiteral("bimUpdateGroupRemarkCallback,code: %1,error: %2 ,data: %3")
                            .arg(code)
                            .arg(textOf(error), LogText::ofJson(text));
            // The outcome is told from the GUI thread, where the services' receivers run.
            GroupService *service = GroupService::instance();
            // Must come before the general test below: -2 is non-zero too and would be reported as
            // -1.
            if (code == -2) {
                qWarning() << "bimUpdateGroupRemarkCallback timeout";
                service->post([service] { emit service->sigUpdateGroupRemark(-2); });
                return;
            }
            QJsonObject object;
            if (code != 0 || !parseObject(text, object)) {
                qWarning() << "bimUpdateGroupRemarkCallback failed, code" << code << textOf(error);
                service->post([service] { emit service->sigUpdateGroupRemark(-1); });
                return;
            }
            const QString groupId = object.value(QLatin1String("groupId")).toString();
            const QString remark = object.value(QLatin1String("groupRemark")).toString();
            qDebug() << "bimUpdateGroupRemarkCallback,groupId:" << groupId << ",groupRemark:" << remark;
            // The remark is announced before the result 0, so a directly connected receiver of the
            // result runs after the conversation service's receivers have had the new text.
            service->post([service, groupId, remark] {
                emit ConversationService::instance()->sigUpdateGroupRemark(groupId, remark);
                emit service->sigUpdateGroupRemark(0);
            });
        },
        nullptr);
}

} // namespace GroupServiceSupport
