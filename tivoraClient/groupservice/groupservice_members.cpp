// GroupService: the member cache, member search, the selection lists of the member editor and the
// join-application list.

#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "groupservice/grouprequests.h"
#include "groupservice/groupservice.h"
#include "groupservice/groupservice_p.h"
#include "models/contactlistmodel.h"
#include "models/objectlistmodel.h"

#include "log/logtext.h"
#include "model/joingroupapplymodel.h"
#include "pinyinutil.h"

#include <QMutexLocker>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QThread>
#include <QtDebug>

using Brevanto::IM::BIMCommCallback;
using namespace GroupRequests;
using namespace GroupServiceSupport;

namespace {

// Copies the row pointers of a list; the members still belong to the cache, so callers hold
// m_mutex while they use them. A null list gives an empty result. A row that is not a
// GroupMemberModel becomes null and keeps its place, which is why the loops over the result test
// for null.
QList<GroupMemberModel *> membersOf(ObjectListModel *list)
{
    QList<GroupMemberModel *> members;
    if (!list)
        return members;
    members.reserve(list->objectList().size());
    for (QObject *object : list->objectList())
        members.append(qobject_cast<GroupMemberModel *>(object));
    return members;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Loading

void GroupService::getGroupMemberList(QString groupId)
{
    // From another thread the call posts itself to the service's own thread and returns. The
    // second run passes this test, so the cache is emptied and the request sent from one thread
    // only.
    if (QThread::currentThread() != thread()) {
        post([this, groupId] { getGroupMemberList(groupId); });
        return;
    }
    qDebug() << "GroupService::getGroupMemberList groupId:" << groupId;
    {
        // The lock covers just the cache change and is released before the engine is called,
        // because handling the answer takes m_mutex again.
        QMutexLocker locker(&m_mutex);
        if (ObjectListModel *list = d->memberList(groupId)) {
            qDebug() << "GroupService::getGroupMemberList member" << list->cnt();
            // List and index are emptied together. The index holds pointers to the list's members,
            // and clearing one alone would let lookups find members that the list no longer shows.
            // Until the answer arrives the group reads as known but empty.
            list->clear();
            d->m_memberIndex[groupId].clear();
        } else {
            qDebug() << "GroupService::getGroupMemberList not member";
            // The empty list marks the group as asked for, which is what slot_addNewGroupMemember
            // checks before it accepts an answer.
            d->setMemberList(groupId, new ObjectListModel);
        }
    }
    m_bimMgr.getGroupMemberInfoList(groupId.toStdString(),
                                    BIMCommCallback(
                                        [](int code, const char *error, const char *data, const void *) {
                                            const QByteArray text = bytesOf(data);
                                            qDebug() << "getGroupMemberCallback:" << code << textOf(error)
                                                     << text.size() << "bytes";
                                            logData("getGroupMemberCallback", text);
                                            QJsonObject object;
                                            // An answer that does not parse ends here. The list
                                            // stays as empty as the request left it until the
                                            // members are requested again.
                                            if (!parseObject(text, object)) {
                                                qWarning() << "GroupService: a member list that is not JSON, code"
                                                           << code << textOf(error);
                                                return;
                                            }
                                            emit GroupService::instance()->addNewGroupMemember(object);
                                        },
                                        nullptr));
}

// Builds a complete new list from the answer and swaps it in under the lock, so readers see either
// the old members or all the new ones. The conversation service is told afterwards, outside the
// lock.
void GroupService::slot_addNewGroupMemember(QJsonObject jsonObject)
{
    const QString groupId = jsonObject.value(QLatin1String("groupId")).toString();
    qDebug() << "GroupService::slot_addNewGroupMemember:groupId:" << groupId;
    // Stays -1 when the answer is dropped and becomes 0 for an empty member list; neither is
    // passed on as a member number. An answer with three members gives 3, which is.
    int count = -1;
    {
        QMutexLocker locker(&m_mutex);
        // A group whose entry was removed by slot_deleteGroupMemberHashItem while the request was
        // under way fails this test, so a late answer does not bring it back.
        if (d->m_groupMemberHash.contains(groupId)) {
            const QJsonArray array = jsonObject.value(QLatin1String("groupMemberList")).toArray();
            auto *list = new ObjectListModel;
            QList<QObject *> members;
            members.reserve(array.size());
            for (const QJsonValue &value : array) {
                auto *member = new GroupMemberModel;
                fillMember(member, groupId, value.toObject());
                members.append(member);
            }
            list->reset(members);
            // The replaced list goes; its members stay alive for the search models that still list them.
            if (ObjectListModel *previous = d->memberList(groupId))
                previous->deleteLater();
            // Comes after the previous list has been looked up. In the other order memberList
            // would return the new list, and that one would be scheduled for deletion.
            d->setMemberList(groupId, list);
            count = list->cnt();
            qDebug() << "GroupService::slot_addNewGroupMemember add" << count << "members";
        } else {
            qDebug() << "GroupService::slot_addNewGroupMemember: group" << groupId << "was not asked for";
        }
    }
    // A group the user is in has at least the user: an empty answer is the engine's store before the members
    // were fetched, not a group without members (which the conversation service would flag as removed).
    if (count > 0) {
        // Emitted with m_mutex released, so a receiver that reads members back, for example
        // through getGroupMemberModel, does not run into a lock held here.
        emit ConversationService::instance()->signalUpdateGroupMemberNumber(groupId, count);
        ConversationService::instance()->slot_groupMembersLoaded(groupId);
    }
    // Sent for every answer, also for one that was empty or dropped above, so it tells receivers
    // that an answer came and not that the cache changed.
    emit signal_addGroupMemberSuccess(compact(jsonObject));
}

// Adds one member to the cache from a record, without asking the engine. It does not look for an
// earlier row of the same user, so a second call with the same record appends a second row.
void GroupService::holdGroupMember(const QString &groupId, const QJsonObject &member)
{
    QMutexLocker locker(&m_mutex);
    ObjectListModel *list = d->memberList(groupId);
    if (!list) {
        // Creating the list here also makes the group a known one, so later answers of the engine
        // are accepted for it.
        list = new ObjectListModel;
        d->setMemberList(groupId, list);
    }
    auto *model = new GroupMemberModel;
    model->setGroupId(groupId);
    model->setUserId(member.value(QLatin1String("userId")).toString());
    model->setUserName(member.value(QLatin1String("userName")).toString());
    model->setUserPhoto(member.value(QLatin1String("userPhoto")).toString());
    model->setUserPower(GroupRequests::intOf(member.value(QLatin1String("userPower"))));
    // The engine names the nickname in the group "groupMemberName".
    model->setMemoInGroup(member.value(QLatin1String("groupMemberName")).toString());
    // joinTime counts milliseconds since the epoch: 1000 is one second past midnight UTC on 1
    // January 1970.
    model->setCreateTime(
        QDateTime::fromMSecsSinceEpoch(GroupRequests::int64Of(member.value(QLatin1String("joinTime")))));
    list->append(model);
    // Listed and indexed under the same lock, because getAddGroupMemberToContactListModel reads
    // the index and the search methods read the list.
    d->indexMember(groupId, model);
}

// ---------------------------------------------------------------------------------------------
// Reading

QJsonObject GroupService::getGroupMemberModel(QString groupId, QString userId)
{
    // The record is built while the lock is held, so the caller gets values and no pointer into
    // the cache. An unknown group or user gives an empty object, whose fields read as empty
    // strings.
    QMutexLocker locker(&m_mutex);
    const GroupMemberModel *member = d->firstMember(groupId, userId);
    return member ? memberRecord(member) : QJsonObject();
}

// Matches the user name only, case-sensitively; the nickname is returned but not searched. An
// empty search key matches every member, and a group that is not cached gives an empty "data"
// array.
QJsonObject GroupService::getSearchGroupMember(QString groupId, QString searchKey)
{
    QJsonArray found;
    QMutexLocker locker(&m_mutex);
    const QList<GroupMemberModel *> members = membersOf(d->memberList(groupId));
    qDebug() << "GroupService::searchKeyGroupMember:listModel.size:" << members.size();
    for (const GroupMemberModel *member : members) {
        if (!member || !member->getUserName().contains(searchKey))
            continue;
        found.append(QJsonObject{{QStringLiteral("userId"), member->getUserId()},
                                 {QStringLiteral("userName"), member->getUserName()},
                                 {QStringLiteral("userPower"), member->getUserPower()},
                                 {QStringLiteral("memoInGroup"), member->getMemoInGroup()},
                                 {QStringLiteral("userSex"), member->getSex()},
                                 {QStringLiteral("userPhoto"), member->getUserPhoto()}});
    }
    return QJsonObject{{QStringLiteral("data"), found}};
}

// Answers through signalAtUserInfo instead of a return value. A group that is not cached sends no
// signal at all, while a cached group without a match sends an empty dataList.
void GroupService::searchKeyword(QString groupId, QString keyword)
{
    qDebug() << "GroupService::searchKeyword::" << groupId << keyword;
    QJsonArray found;
    {
        QMutexLocker locker(&m_mutex);
        ObjectListModel *list = d->memberList(groupId);
        if (!list)
            return;
        const QString own = ownUserId();
        for (const GroupMemberModel *member : membersOf(list)) {
            if (!member)
                continue;
            // The account mentions the others: in its place an owner or an administrator finds everybody.
            if (member->getUserId() == own) {
                const int power = member->getUserPower();
                // Power 3 is the owner and 2 an administrator. The entry for everybody is put
                // first wherever the user's own row stands, and the keyword is not applied to it.
                // Searching "an" in a group with Hannah gives everybody and Hannah to an
                // administrator, but just Hannah to a user with power 1.
                if (power == 2 || power == 3)
                    found.prepend(QJsonObject{{QStringLiteral("userId"), d->m_allMember.getUserId()},
                                              {QStringLiteral("userName"), d->m_allMember.getUserName()},
                                              {QStringLiteral("userPhoto"), d->m_allMember.getUserPhoto()},
                                              {QStringLiteral("memoInGroup"), QString()}});
                continue;
            }
            if (member->getUserName().contains(keyword))
                found.append(QJsonObject{{QStringLiteral("userId"), member->getUserId()},
                                         {QStringLiteral("userName"), member->getUserName()},
                                         {QStringLiteral("userPhoto"), member->getUserPhoto()},
                                         {QStringLiteral("memoInGroup"), member->getMemoInGroup()}});
        }
    }
    // Sent after the block above has released the lock, so receivers may call the service's
    // locking methods.
    emit signalAtUserInfo(QJsonObject{{QStringLiteral("dataList"), found}});
}

// Each group has one search model, refilled on every call, so a view that holds the pointer from
// an earlier call shows the new rows. The rows are all the cached members, whatever the keyword,
// and they are the cache's own objects, not copies.
ObjectListModel *GroupService::searchKeyGroupMember(QString groupId, QString keyword)
{
    Q_UNUSED(keyword)
    ObjectListModel *model = d->m_searchGroupMemberHash.value(groupId);
    if (model) {
        model->clear();
    } else {
        // The service is the parent and keeps the model for later calls; a caller must not delete
        // it.
        model = new ObjectListModel(this);
        d->m_searchGroupMemberHash.insert(groupId, model);
    }
    QMutexLocker locker(&m_mutex);
    const QList<GroupMemberModel *> members = membersOf(d->memberList(groupId));
    qDebug() << "GroupService::searchKeyGroupMember:listModel.size:" << members.size();
    for (GroupMemberModel *member : members)
        model->append(member);
    return model;
}

// Lists the members the user may pick for removal: never the user and never the owner, and
// administrators only if the user is the owner. A group that is not cached gives an object without
// memberList, whereas a group with nobody to remove gives an empty array.
QJsonObject GroupService::getRemoveGroupMemberToContactListModel(QString groupId)
{
    qDebug() << "GroupService::getRemoveGroupMemberToContactListModel groupId:" << groupId;
    QMutexLocker locker(&m_mutex);
    ObjectListModel *list = d->memberList(groupId);
    if (!list)
        return QJsonObject();
    const QString own = ownUserId();
    const GroupMemberModel *self = d->firstMember(groupId, own);
    // If the user's own row is not in the cache, the user counts as not being the owner, which
    // gives the shorter list.
    const bool owner = self && self->getUserPower() == 3;
    QJsonArray removable;
    for (const GroupMemberModel *member : membersOf(list)) {
        if (!member || member->getUserId() == own)
            continue;
        const int power = member->getUserPower();
        // With members of power 3, 2 and 1 besides the user, an administrator is offered just the
        // one with power 1. An owner is offered those with power 2 and 1.
        if (power == 3 || (!owner && power == 2))
            continue;
        // The editor shows the in-group nickname where there is one and files the row under its pinyin.
        const QString shown = member->getMemoInGroup().isEmpty() ? member->getUserName() : member->getMemoInGroup();
        removable.append(QJsonObject{{QStringLiteral("userId"), member->getUserId()},
                                     {QStringLiteral("userName"), member->getUserName()},
                                     {QStringLiteral("userRemark"), member->getMemoInGroup()},
                                     {QStringLiteral("headPhoto"), member->getUserPhoto()},
                                     {QStringLiteral("pinyinCode"), PinyinUtil::toPinyin(shown)}});
    }
    const QJsonObject result{{QStringLiteral("memberList"), removable}};
    qDebug() << "GroupService::getRemoveGroupMemberToContactListModel:jsonObject:" << LogText::ofValue(result);
    return result;
}

// Lists the contacts that are not yet in the group, under the same field names as the removal
// list. Here userRemark is the contact's remark, while the removal list puts the in-group nickname
// there.
QJsonObject GroupService::getAddGroupMemberToContactListModel(QString groupId)
{
    qDebug() << "GroupService::getAddGroupMemberToContactListModel groupId:" << groupId;
    // The members' ids, taken under the lock; the contacts are read without it.
    QSet<QString> members;
    {
        QMutexLocker locker(&m_mutex);
        if (!d->memberList(groupId))
            return QJsonObject();
        // The copy of the hash is implicitly shared, so taking it costs little. The ids alone
        // leave this block, and no member pointer is used after the lock is released.
        const QHash<QString, GroupMemberModel *> index = d->m_memberIndex.value(groupId);
        for (auto member = index.cbegin(); member != index.cend(); ++member)
            if (member.value())
                members.insert(member.key());
    }
    QJsonArray contacts;
    // Without a contact model the result still holds a memberList, which is then empty.
    if (QSortFilterProxyModel *model = ContactService::instance()->getContactFilterRobotModel()) {
        const QHash<int, QByteArray> roles = model->roleNames();
        // Finds the role number by its name, so the code does not depend on the numbers the
        // contact model uses. A name the model does not have gives -1.
        const auto roleOf = [&roles](const char *name) { return roles.key(QByteArray(name), -1); };
        const int userId = roleOf("userId");
        const int userName = roleOf("userName");
        const int userRemark = roleOf("userRemark");
        const int headPhoto = roleOf("headPhoto");
        const int pinyinCode = roleOf("pinyinCode");
        // Counts the rows of the proxy, so contacts removed by its filter are not offered.
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            // With members a and b and contacts b and c, just c is offered.
            if (members.contains(index.data(userId).toString()))
                continue;
            contacts.append(QJsonObject{{QStringLiteral("userId"), index.data(userId).toString()},
                                        {QStringLiteral("userName"), index.data(userName).toString()},
                                        {QStringLiteral("userRemark"), index.data(userRemark).toString()},
                                        {QStringLiteral("headPhoto"), index.data(headPhoto).toString()},
                                        {QStringLiteral("pinyinCode"), index.data(pinyinCode).toString()}});
        }
    }
    const QJsonObject result{{QStringLiteral("memberList"), contacts}};
    qDebug() << "GroupService::getAddGroupMemberToContactListModel:jsonObject:" << LogText::ofValue(result);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Keeping the cache in step

void GroupService::slot_deleteGroupMemberHashItem(QString groupId)
{
    qDebug() << "GroupService::slot_deleteGroupMemberHashItem groupId:" << groupId;
    QMutexLocker locker(&m_mutex);
    // Taking the list out of the hash also makes slot_addNewGroupMemember drop an answer that is
    // still under way. The list object is deleted later from the event loop, so code that is using
    // it in the current call can finish.
    if (ObjectListModel *list = d->m_groupMemberHash.take(groupId)) {
        list->clear();
        list->deleteLater();
    }
    // Removed under the same lock as the list, as its pointers lead to that list's members.
    d->m_memberIndex.remove(groupId);
}

// A user can be a member of several cached groups, so every list is searched and each matching row
// updated. Name and photo are both overwritten, even with empty values; the in-group nickname
// stays. The index needs no change because it is keyed by user id.
void GroupService::slot_updateGroupMememberInfo(QString userId, QString newName, QString newPhoto)
{
    if (QThread::currentThread() != thread()) {
        post([this, userId, newName, newPhoto] { slot_updateGroupMememberInfo(userId, newName, newPhoto); });
        return;
    }
    qDebug() << "slot_updateGroupMememberInfo" << userId << newName << newPhoto;
    QMutexLocker locker(&m_mutex);
    // qAsConst keeps the range loop from detaching the shared hash, which would copy it.
    for (ObjectListModel *list : qAsConst(d->m_groupMemberHash)) {
        for (GroupMemberModel *member : membersOf(list)) {
            if (!member || member->getUserId() != userId)
                continue;
            member->setUserName(newName);
            member->setUserPhoto(newPhoto);
            qDebug() << "slot_updateGroupMememberInfo:AA:" << userId << newName << newPhoto;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Join applications

void GroupService::requestJoinGroupApplyList(QString groupId)
{
    qDebug() << "GroupService::requestJoinGroupApplyList count1:" << groupId;
    // Stored before the request is sent, so that the answer can be compared with the group asked
    // for last.
    d->m_applyGroupId = groupId;
    // The old rows go at once, so the applications of the previous group are not shown while the
    // new ones load. If the request fails, the list stays empty.
    if (d->m_joinGroupApplyListModel->cnt() > 0)
        d->m_joinGroupApplyListModel->clear_free();
    m_bimMgr.getGroupApplyList(
        groupId.toStdString(),
        BIMCommCallback(
            [](int code, const char *error, const char *data, const void *) {
                const QByteArray text = bytesOf(data);
                qDebug() << "GroupService::getGroupApplyListCallback:" << code << textOf(error)
                         << LogText::ofJson(text);
                QJsonObject object;
                if (code != 0 || !parseObject(text, object)) {
                    qWarning() << "GroupService: the join applications were not loaded, code" << code << textOf(error);
                    return;
                }
                GroupService *service = GroupService::instance();
                // Posted because the slot creates objects and appends to a model that views may
                // show, which belongs on the GUI thread.
                service->post([service, object] { service->slot_requestJoinGroupApplyListDone(object); });
            },
            nullptr));
}

ObjectListModel *GroupService::getJoinGroupApplyListModel()
{
    return d->m_joinGroupApplyListModel;
}

void GroupService::slot_requestJoinGroupApplyListDone(QJsonObject jsonObject)
{
    qDebug() << "GroupService::slot_requestJoinGroupApplyListDone response: " << LogText::ofValue(jsonObject);
    const QString groupId = jsonObject.value(QLatin1String("groupId")).toString();
    // If group A is requested and then group B, A's answer finds B stored here and is dropped, so
    // A's applicants do not appear in B's list.
    if (groupId != d->m_applyGroupId) {
        qDebug() << "GroupService: join applications of group" << groupId << "arrived after group" << d->m_applyGroupId
                 << "was asked for; dropped";
        return;
    }
    for (const QJsonValue &value : jsonObject.value(QLatin1String("groupApplyList")).toArray()) {
        const QJsonObject entry = value.toObject();
        // Parented to the service, which therefore owns the row until it is deleted, for instance
        // by removeJoinGroupApply.
        auto *apply = new JoinGroupApplyModel(this);
        apply->setUserId(entry.value(QLatin1String("userId")).toString());
        apply->setGroupId(groupId);
        apply->setUserName(entry.value(QLatin1String("userName")).toString());
        apply->setUserPhoto(entry.value(QLatin1String("userPhoto")).toString());
        const QJsonValue time = entry.value(QLatin1String("applyTime"));
        // A missing or null applyTime leaves the row's time unset instead of converting a value
        // that is not there.
        if (!time.isUndefined() && !time.isNull())
            apply->setApplyTime(QDateTime::fromMSecsSinceEpoch(GroupRequests::int64Of(time)));
        // The key is spelled "approvStatus" in the engine's data and has to match it exactly.
        apply->setAuditStatus(GroupRequests::intOf(entry.value(QLatin1String("approvStatus"))));
        d->m_joinGroupApplyListModel->append(apply);
    }
    qDebug() << "GroupService::slot_requestJoinGroupApplyListDone d->m_joinGroupApplyListModel->cnt():"
             << d->m_joinGroupApplyListModel->cnt();
}

void GroupService::slot_requestJoinGroupApplyListError(QString error)
{
    qWarning() << "GroupService::slot_requestJoinGroupApplyListError error: " << error;
}

// Removes every row that has both ids, without asking the engine. Both are compared so that an
// application of the same user to another group stays.
void GroupService::removeJoinGroupApply(QString groupId, QString userId)
{
    qDebug() << "GroupService::removeJoinGroupApply userId:" << groupId << userId;
    ObjectListModel *list = d->m_joinGroupApplyListModel;
    // The loop runs over a copy of the row list, as remove below changes the model's own list.
    const QList<QObject *> rows = list->objectList();
    for (QObject *object : rows) {
        auto *apply = qobject_cast<JoinGroupApplyModel *>(object);
        if (apply && apply->getUserId() == userId && apply->getGroupId() == groupId) {
            // Taken out of the model before it is scheduled for deletion, so the model never holds
            // a pointer to a deleted row.
            list->remove(apply);
            apply->deleteLater();
        }
    }
    qDebug() << "GroupService::removeJoinGroupApply userId:" << list->cnt();
}
