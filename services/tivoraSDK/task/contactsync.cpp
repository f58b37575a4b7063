// The web phase of the data initialisation: one request for the changes of five contact lists, then one member
// request per synchronised group.
//
// Replies carry mobile numbers and group security keys, so nothing here traces a reply as it stands: the log
// and the debug stream get its code, error text, list sizes and times only.

#include "cache/dao/contactsyncrecordentity.h"
#include "cache/dao/conversationsettingdao.h"
#include "cache/dao/fansattentiondao.h"
#include "cache/dao/frienddao.h"
#include "cache/dao/groupdao.h"
#include "cache/dao/groupmemberdao.h"
#include "cache/dao/groupmembersyncrecordentity.h"
#include "cache/tivoraruntimecache.h"
#include "client/tivoragroupmanager_p.h"
#include "packet/jsonrules.h"
#include "task/appdatainit_p.h"
#include "task/filedownloadqueue.h"
#include "webapi/httpsyncrequest.h"

#include "pinyinutil.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace tivoraSDK::json;

namespace tivoraSDK::datainit {

namespace {

const QString kSyncing = QStringLiteral("同步用户数据");

// The five lists of the reply: the array's key, its time's key, and the item name its time is stored under.
struct ListKeys
{
    const char *items;
    const char *time;
};
// replySummary() and contactChangesOf() both read the reply through these pairs, so a key changed
// here changes for the trace and the stored data alike.
constexpr ListKeys kGroups{"myGroupItem", "myGroupGetTime"};
constexpr ListKeys kContacts{"contactsItem", "contactGetTime"};
constexpr ListKeys kStrangers{"strangersItem", "strangerGetTime"};
constexpr ListKeys kBlacklist{"myBlackItem", "myBlackGetTime"};
constexpr ListKeys kSettings{"msgSetItem", "msgItemSetGetTime"};

// Logs and reports the same value, so the log and the host's progress bar agree. In the log text
// only %1 is a marker and the last percent sign stays: 65 ends the record with "65%".
void progress(int value)
{
    DATAINIT_LOG_INFO(QStringLiteral("同步用户数据 %1%").arg(value));
    reportProgress(value, kSyncing);
}

// An empty body, broken JSON and a top-level array all come out as an empty object, because a
// document that holds no object returns one. Callers therefore need just isEmpty() to notice a
// failed request.
QJsonObject parseObject(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

// Compact form has no line breaks or padding, so the same text serves as the request body and as a
// single log line.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// What may be traced of a synchronisation reply.
QString replySummary(const QByteArray &body, const QJsonObject &reply)
{
    // With no object to read, the byte count is what still tells an empty answer from one that
    // could not be parsed.
    if (reply.isEmpty())
        return QStringLiteral("%1 bytes, no JSON object").arg(body.size());
    // When "data" is null or not an object this is an empty object, so the five lists are shown
    // with size 0 instead of failing.
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    QString text = QStringLiteral("code:%1 error:%2").arg(readNumber(reply, "code")).arg(readText(reply, "error"));
    for (const ListKeys &keys : {kGroups, kContacts, kStrangers, kBlacklist, kSettings}) {
        // A reply with two groups adds " myGroupItem:2 myGroupGetTime:" and the time. Names of
        // people or groups, numbers and keys stay out, as just the array's size is taken.
        text += QStringLiteral(" %1:%2 %3:%4")
                    .arg(QLatin1String(keys.items))
                    .arg(data.value(QLatin1String(keys.items)).toArray().size())
                    .arg(QLatin1String(keys.time), readText(data, keys.time));
    }
    return text;
}

// A photo that is an object key (no web or file address) is fetched into the Head folder in the background.
void queueHeadPhoto(const QString &photo)
{
    // The match is made anywhere in the text and is case-sensitive. A value such as "abc.jpg"
    // matches none of the three and goes to the download queue.
    if (photo.contains(QLatin1String("https://")) || photo.contains(QLatin1String("http://")) ||
        photo.contains(QLatin1String("file:///")))
        return;
    FileDownloadQueue::intance()->pushHeadPhotoDownload(photo);
}

// Reads a date only when the value is not null; otherwise the field keeps its default.
template<typename Set> void readDateIfSet(const QJsonObject &item, const char *key, Set set)
{
    // Only an explicit JSON null is left out. A missing key gives an undefined value, for which
    // isNull() is false, so set() is then called with whatever readTime() makes of it.
    const QJsonValue value = item.value(QLatin1String(key));
    if (!value.isNull())
        set(readTime(value));
}

// Pairs a list's new time with the item name that work() looks it up by in the next run. It is
// handed to the DAO along with the list it belongs to.
ContactSyncRecordEntity syncRecord(const char *itemName, const QString &time)
{
    ContactSyncRecordEntity record;
    record.setItemName(QLatin1String(itemName));
    record.setSyncDateTime(time);
    return record;
}

FriendEntity contactFromJson(const QJsonObject &item)
{
    FriendEntity contact;
    contact.setUserId(readNumber(item, "partnerUserId"));
    contact.setUserName(readText(item, "userName"));
    contact.setUserPhoto(readText(item, "photo"));
    contact.setUserRemark(readText(item, "partnerRemark"));
    // Reads the name and remark back from the entity, so both must be set before this line. The
    // remark wins: a contact named "Li" with the remark "Boss" gets the pinyin code of "Boss".
    contact.setUserPinyinCode(
        PinyinUtil::toPinyin(contact.userRemark().isEmpty() ? contact.userName() : contact.userRemark()));
    contact.setRelationType(readNumber(item, "linkType"));
    contact.setRelationDelType(readNumber(item, "linkDelType"));
    // The lambda refers to the local contact and is run before readDateIfSet() returns, so the
    // reference does not outlive it.
    readDateIfSet(item, "createTime", [&](const QDateTime &t) { contact.setCreateTime(t); });
    contact.setSex(readNumber(item, "sex"));
    contact.setProvince(readText(item, "province"));
    contact.setCity(readText(item, "city"));
    contact.setMobile(readText(item, "mobile"));
    contact.setUserSign(readText(item, "userSign"));
    readDateIfSet(item, "birthday", [&](const QDateTime &t) { contact.setBirthday(t); });
    contact.setFavorite(readText(item, "favorite"));
    // Stored as the number the server sent, unlike a group's delFlag, which becomes true for any
    // value other than 0.
    contact.setDelFlag(readNumber(item, "delFlag"));
    contact.setUserSource(readNumber(item, "friendSource"));
    contact.setSourceGroup(readNumber(item, "sourceGroup"));
    return contact;
}

GroupEntity groupFromJson(const QJsonObject &item)
{
    GroupEntity group;
    group.setGroupId(readNumber(item, "groupId"));
    group.setGroupOwnerId(readNumber(item, "groupOwnerId"));
    group.setGroupName(readText(item, "groupName"));
    group.setGroupPhoto(readText(item, "groupPhoto"));
    group.setGroupIntroduction(readText(item, "groupIntroduction"));
    group.setGroupLabel(readText(item, "groupLabel"));
    group.setGroupNumMember(readNumber(item, "groupNumMember"));
    group.setGroupFrozenStatus(readNumber(item, "groupFrozenStatus"));
    readDateIfSet(item, "groupUnfrozenTime", [&](const QDateTime &t) { group.setGroupGroupUnfrozenTime(t); });
    group.setGroupSecurityKey(readText(item, "groupSecurityKey"));
    readDateIfSet(item, "groupCreateTime", [&](const QDateTime &t) { group.setGroupCreateTime(t); });
    group.setJoinAuthType(readNumber(item, "joinAuthType"));
    group.setIsDismiss(readFlag(item, "isDismiss"));
    group.setUserPower(readNumber(item, "userPower"));
    // The entity keeps a bool here, so 1, 2 or any other non-zero number marks the group deleted.
    group.setDelFlag(readNumber(item, "delFlag") != 0);
    return group;
}

FansAttentionEntity strangerFromJson(const QJsonObject &item)
{
    FansAttentionEntity stranger;
    stranger.setUserId(readNumber(item, "strangerId"));
    stranger.setUserName(readText(item, "strangerName"));
    stranger.setUserPhoto(readText(item, "strangerPhoto"));
    // Fixed at 0 for strangers of this list; the reply's items are not asked for a type.
    stranger.setAttentionType(0);
    stranger.setAttentionStatus(readNumber(item, "attentionStatus"));
    // The entity has no creation time set here: the item's "createTime" becomes its attention
    // time.
    readDateIfSet(item, "createTime", [&](const QDateTime &t) { stranger.setAttentionTime(t); });
    return stranger;
}

// Who blacklisted whom after the server's "linkType", on the relation the record held. A relation that is not
// known yet (-1, a user the store does not hold) counts as none.
int blacklistRelation(int linkType, int relation)
{
    // Makes an unknown relation start from none, so a first entry gives 1 or 2 below. Left at -1,
    // it would match neither 0, 1 nor 2 and be returned unchanged.
    if (relation < 0)
        relation = 0;
    // The user did the blacklisting. Relations 0 and 1 give 1; 2, where the other had already
    // blacklisted the user, becomes 3 for both directions; 3 and other values stay. A repeated
    // entry therefore changes nothing.
    if (linkType == 1) {
        if (relation == 0 || relation == 1)
            return 1;
        return relation == 2 ? 3 : relation;
    }
    // The mirror case: 0 gives 2, 1 becomes 3 because both directions now hold, and 2 or 3 stay as
    // they are.
    if (linkType == 2) {
        if (relation == 0)
            return 2;
        return relation == 1 ? 3 : relation;
    }
    // Any other link type replaces the stored relation outright: a linkType of 0 turns even 3 into
    // 0.
    return linkType;
}

// The values are in the order of BlockedUser's members, which the braces rely on. The relation is
// not worked out here, because that needs the stored friend and reading the reply must not touch
// the store.
BlockedUser blockedFromJson(const QJsonObject &item)
{
    return {readNumber(item, "userId"), readText(item, "userName"), readText(item, "photo"),
            readNumber(item, "linkType")};
}

// A blacklist entry starts from the stored friend, so its remark, pinyin and delete marks stay as they are.
FriendEntity blacklisted(const BlockedUser &user)
{
    // Reads the store at the time of the call. syncContacts() saves the changed contacts first, so
    // an entry for one of them builds on its new record once that save has succeeded.
    FriendEntity blocked = FriendDao().getFriendEntityById(user.userId);
    // Sets the id even though the record was looked up by it, so that a user the store does not
    // hold gets one too.
    blocked.setUserId(user.userId);
    blocked.setUserName(user.userName);
    blocked.setUserPhoto(user.photo);
    // The argument is the relation still held from the store; the merged value then replaces it.
    blocked.setRelationType(blacklistRelation(user.linkType, blocked.relationType()));
    return blocked;
}

ConversationSettingEntity settingFromJson(const QJsonObject &item)
{
    ConversationSettingEntity setting;
    setting.setUserId(readNumber(item, "userId"));
    setting.setMsgItemId(readNumber(item, "msgItemId"));
    readDateIfSet(item, "topTime", [&](const QDateTime &t) { setting.setTopTime(t); });
    setting.setDoNotDisturb(readNumber(item, "doNotDisturb"));
    setting.setEndChat(readNumber(item, "endChat"));
    setting.setDelFlag(readNumber(item, "delFlag"));
    setting.setItemType(readNumber(item, "itemType"));
    // Built from the three fields set above, so it has to follow them. Item type 1, user 7 and
    // message item 42 give "1__7__42", and the same three values give the same id in a later
    // synchronisation.
    setting.setId(QStringLiteral("%1__%2__%3").arg(setting.itemType()).arg(setting.userId()).arg(setting.msgItemId()));
    return setting;
}

// Gives one entity per array element, in the array's order. An element that is not an object is
// mapped as an empty object, not left out. Callers name Entity themselves, as it cannot be deduced
// from the arguments.
template<typename Entity, typename Map> QList<Entity> mapItems(const QJsonArray &items, Map map)
{
    QList<Entity> list;
    list.reserve(items.size());
    for (const QJsonValue &item : items)
        list.append(map(item.toObject()));
    return list;
}

// Fetches and stores the whole member list of one group. The reply is kept only for the group that was asked:
// a reply naming another group is dropped, and so are items of another group.
void syncGroupMembers(HttpSyncRequest &http, const QUrl &url, int groupId)
{
    const QJsonObject body{{QStringLiteral("data"), QJsonObject{{QStringLiteral("groupId"), groupId},
                                                                {QStringLiteral("lastUpdateTime"), QString()}}}};
    const QString postData = compact(body);
    qDebug().noquote() << "AppDataInitTask::work responseData postData:" << postData;
    // The post blocks until the answer or the time-out. A failed request gives an empty object,
    // which groupMembersOf() turns down.
    const QJsonObject reply = parseObject(http.post(url, postData));
    QList<GroupMemberEntity> members;
    QString memberTime;
    // Ends the work for this group alone; the loop in syncContacts() goes on with the next one.
    if (!groupMembersOf(reply, groupId, members, memberTime)) {
        qDebug() << "AppDataInitTask::work GetMyGroupMemberListIncr skipped, groupId:" << groupId
                 << "code:" << readNumber(reply, "code") << "error:" << readText(reply, "error");
        return;
    }
    // With no members nothing is saved, and the group's synchronisation time is not recorded
    // either.
    if (members.isEmpty())
        return;
    for (const GroupMemberEntity &member : members)
        queueHeadPhoto(member.userPhoto());
    qDebug() << "v1.4/Contacts/GetMyGroupMemberListIncr:count:" << members.count();
    GroupMemberSyncRecordEntity record;
    record.setGroupId(groupId);
    record.setSyncDateTime(memberTime);
    GroupMemberDao().saveGroupMemberList(members, record);
}

} // namespace

// Runs in a fixed order: one request for the changes, then contacts, groups, strangers, blacklist
// and settings, then the members group by group. A list that cannot be stored does not stop those
// after it, so Completed says that the steps were gone through, not that each save succeeded.
// Progress moves on in the same way, whether or not a list had entries.
SyncEnd syncContacts(const Account &account, const ServerConfig &server, const SyncTimes &times)
{
    // One request object serves the changes and the member lists, so the posts run one after
    // another.
    HttpSyncRequest http;
    TivoraRuntimeCache *cache = TivoraRuntimeCache::instance();

    const QUrl url(server.apiBaseUrl + QStringLiteral("/v2.0/Contacts/GetImDataListIncr"));
    const QJsonObject request{
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("userId"), account.userId.toInt()},
                                             {QStringLiteral("myGroupLastUpdateTime"), times.myGroup},
                                             {QStringLiteral("contactLastUpdateTime"), times.contact},
                                             {QStringLiteral("strangerLastUpdateTime"), times.stranger},
                                             {QStringLiteral("myBlackLastUpdateTime"), times.myBlack},
                                             {QStringLiteral("myMsgItemSetLastUpdateTime"), times.msgItemSet}}}};
    const QString params = compact(request);
    const QByteArray body = http.post(url, params);
    const QJsonObject reply = parseObject(body);

    qDebug().noquote() << "AppDataInitTask::work responseData:" << replySummary(body, reply);
    // The parameters can be logged in full, as they hold the user id and five times and nothing
    // from a reply.
    DATAINIT_LOG_INFO(
        QStringLiteral("AppDataInitTask::work responseData url:%1 ,params: %2").arg(url.toString(), params));
    DATAINIT_LOG_INFO(QStringLiteral("同步用户数据 55%"));
    reportProgress(55, kSyncing);
    if (reply.isEmpty())
        return SyncEnd::NoReply;

    // A JSON null under "data" is what marks a refusal. The code and the error text go into the
    // report but are not tested here.
    if (reply.value(QStringLiteral("data")).isNull()) {
        const QString text = QStringLiteral("同步用户数据错误,code:%1,error:%2")
                                 .arg(readNumber(reply, "code"))
                                 .arg(readText(reply, "error"));
        qDebug().noquote() << text;
        DATAINIT_LOG_ERROR(text);
        return SyncEnd::Refused;
    }

    DATAINIT_LOG_INFO(QStringLiteral("AppDataInitTask::work responseJsonObject: %1").arg(replySummary(body, reply)));
    const ContactChanges changes = contactChangesOf(reply.value(QStringLiteral("data")).toObject());
    qDebug() << "responseJsonObject myGroupLastUpdateTime:" << changes.groupTime;
    qDebug() << "responseJsonObject contactLastUpdateTime:" << changes.contactTime;
    qDebug() << "responseJsonObject strangerLastUpdateTime:" << changes.strangerTime;
    qDebug() << "responseJsonObject myBlackLastUpdateTime:" << changes.blackTime;
    qDebug() << "responseJsonObject myMsgItemSetLastUpdateTime:" << changes.settingTime;
    qDebug() << "responseJsonObject myGroupItemArray.count():" << changes.groups.count();
    qDebug() << "responseJsonObject contactsItemArray.count():" << changes.contacts.count();
    qDebug() << "responseJsonObject strangersItemArray.count():" << changes.strangers.count();
    qDebug() << "responseJsonObject myBlackItemArray.count():" << changes.blocked.count();
    qDebug() << "responseJsonObject msgSetItemArray.count():" << changes.settings.count();
    progress(65);

    // An empty list is skipped together with its time, so the time stored earlier stays and the
    // next run sends it again. The same holds for the four lists below.
    if (!changes.contacts.isEmpty()) {
        for (const FriendEntity &contact : changes.contacts)
            queueHeadPhoto(contact.userPhoto());
        // The cache is told only after a successful save, so it does not get ahead of the store.
        // Groups and the blacklist follow the same rule.
        if (FriendDao().saveFriendList(changes.contacts, syncRecord("contactLastUpdateTime", changes.contactTime)))
            emit cache->signal_setFriendEntityHash(changes.contacts);
    }
    progress(75);

    const QList<GroupEntity> &groups = changes.groups;
    if (!groups.isEmpty()) {
        for (const GroupEntity &group : groups)
            queueHeadPhoto(group.groupPhoto());
        if (GroupDao().saveGroupList(groups, syncRecord("myGroupLastUpdateTime", changes.groupTime)))
            emit cache->signal_setGroupEntityHash(groups);
    }
    progress(85);

    if (!changes.strangers.isEmpty()) {
        for (const FansAttentionEntity &stranger : changes.strangers)
            queueHeadPhoto(stranger.userPhoto());
        // Strangers are only stored: no cache signal follows, and the result of the save does not
        // change the course of the run.
        FansAttentionDao().saveFansAttentionList(changes.strangers,
                                                 syncRecord("strangerLastUpdateTime", changes.strangerTime));
    }
    progress(95);

    if (!changes.blocked.isEmpty()) {
        // Has to come after the contacts are saved, because blacklisted() merges each entry into
        // the record the store holds at that moment.
        QList<FriendEntity> blocked;
        for (const BlockedUser &user : changes.blocked) {
            blocked.append(blacklisted(user));
            queueHeadPhoto(user.photo);
        }
        // Blacklisted users share the friend store and the cache signal with the contacts. Their
        // time goes under an item name of its own, so it does not overwrite the contacts' time.
        if (FriendDao().saveFriendList(blocked, syncRecord("myBlackLastUpdateTime", changes.blackTime)))
            emit cache->signal_setFriendEntityHash(blocked);
    }

    if (!changes.settings.isEmpty()) {
        ConversationSettingDao().saveConversationSettingList(
            changes.settings, syncRecord("myMsgItemSetLastUpdateTime", changes.settingTime));
    }

    qDebug() << "AppDataInitTask::work groupList.count():" << groups.count();
    const QUrl memberUrl(server.apiBaseUrl + QStringLiteral("/v1.4/Contacts/GetMyGroupMemberListIncr"));
    // Goes through the groups of this reply, whether or not they could be saved above and whatever
    // their delete flag says. Three groups mean three more blocking posts, so a long list
    // lengthens the run.
    for (const GroupEntity &group : groups)
        syncGroupMembers(http, memberUrl, group.groupId());

    DATAINIT_LOG_INFO(QStringLiteral("同步用户数据 100%"));
    return SyncEnd::Completed;
}

// A missing or mistyped list becomes an empty array and so an empty list, which syncContacts()
// then skips. The times are read even for empty lists, though they are stored only along with
// entries.
ContactChanges contactChangesOf(const QJsonObject &data)
{
    ContactChanges changes;
    changes.groupTime = readText(data, kGroups.time);
    changes.contactTime = readText(data, kContacts.time);
    changes.strangerTime = readText(data, kStrangers.time);
    changes.blackTime = readText(data, kBlacklist.time);
    changes.settingTime = readText(data, kSettings.time);
    const auto items = [&data](const ListKeys &keys) { return data.value(QLatin1String(keys.items)).toArray(); };
    changes.groups = mapItems<GroupEntity>(items(kGroups), groupFromJson);
    changes.contacts = mapItems<FriendEntity>(items(kContacts), contactFromJson);
    changes.strangers = mapItems<FansAttentionEntity>(items(kStrangers), strangerFromJson);
    changes.blocked = mapItems<BlockedUser>(items(kBlacklist), blockedFromJson);
    changes.settings = mapItems<ConversationSettingEntity>(items(kSettings), settingFromJson);
    return changes;
}

bool groupMembersOf(const QJsonObject &reply, int groupId, QList<GroupMemberEntity> &members, QString &syncTime)
{
    // Cleared first, so a false return leaves no members of an earlier call behind.
    members.clear();
    if (reply.isEmpty() || readNumber(reply, "code") != 0)
        return false;
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    // Set before the group is checked: a reply for another group returns false but has already
    // changed syncTime, so use it only after true.
    syncTime = readText(data, "myGroupMemberGetTime");
    const int replyGroup = readNumber(data, "groupId");
    // A group id of 0 counts as a reply that names no group and is accepted. When group 12 was
    // asked for, 0 and 12 pass and 15 is turned down.
    if (replyGroup != 0 && replyGroup != groupId) {
        qDebug() << "AppDataInitTask::work GetMyGroupMemberListIncr reply for group" << replyGroup
                 << "dropped, asked for" << groupId;
        return false;
    }
    for (const QJsonValue &item : data.value(QStringLiteral("items")).toArray()) {
        GroupMemberEntity member = Tivora::IM::groupsteps::memberFromJson(item.toObject());
        // A member without a group id takes the one asked for, and this must come before the
        // comparison or such members would be dropped. Asked for 12, an item with 0 is stored
        // under 12, while one with 15 is left out.
        if (member.groupId() == 0)
            member.setGroupId(groupId);
        if (member.groupId() != groupId) {
            qDebug() << "AppDataInitTask::work member" << member.userId() << "of group" << member.groupId()
                     << "dropped, asked for" << groupId;
            continue;
        }
        members.append(member);
    }
    // True also when no member was kept; the caller checks for an empty list itself.
    return true;
}

} // namespace tivoraSDK::datainit
