// The runtime cache's contact and group paths: friends, groups, group members and the logged-in user, kept in
// step with the stored records.
#include "cache/dao/frienddao.h"
#include "cache/dao/groupdao.h"
#include "cache/dao/groupmemberdao.h"
#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/tivoracontactmanager.h"

#include <QDebug>
#include <QMutexLocker>
#include <QStringList>

using tivoraSDK::ContactModel;
using tivoraSDK::GroupMemberModel;
using tivoraSDK::GroupModel;

namespace {

// Copies a friend record onto a contact model through the model's setters. The user id is not
// among the values, so the caller must pass the model that belongs to that id; both callers get it
// from contactModelFor with the record's own id. Call it without the mutex held, as the setters
// must run outside it.
void applyFriendEntity(const FriendEntity &friendEntity, ContactModel &contact)
{
    contact.setUserName(friendEntity.userName());
    contact.setUserPhoto(friendEntity.userPhoto());
    contact.setUserPinyinCode(friendEntity.userPinyinCode());
    contact.setUserRemark(friendEntity.userRemark());
    contact.setUserSign(friendEntity.userSign());
    contact.setSex(friendEntity.sex());
    contact.setMobile(friendEntity.mobile());
    contact.setRelationType(friendEntity.relationType());
    contact.setRelationDelType(friendEntity.relationDelType());
    contact.setProvince(friendEntity.province());
    contact.setCity(friendEntity.city());
    contact.setUserSource(friendEntity.userSource());
    contact.setSourceGroup(friendEntity.sourceGroup());
    contact.setDelFlag(friendEntity.delFlag());
}

} // namespace

// ---- friends ----

void TivoraRuntimeCache::slot_setFriendEntityHash(const QList<FriendEntity> &friendEntityList)
{
    qDebug() << "TivoraRuntimeCache::setFriendEntityHash friendEntityList.count():" << friendEntityList.count();
    // An empty list changes nothing and announces nothing. A filled list is merged: friends
    // missing from it keep their record and model, and when an id occurs twice the later record
    // wins.
    if (friendEntityList.isEmpty())
        return;
    for (const FriendEntity &friendEntity : friendEntityList) {
        {
            // The lock covers the insert alone and ends with this block, because contactModelFor
            // locks for itself and the setters must not run under the mutex.
            QMutexLocker locker(&m_mutex);
            m_friendEntityHash.insert(friendEntity.userId(), friendEntity);
        }
        applyFriendEntity(friendEntity, *contactModelFor(friendEntity.userId()));
    }
    // Emitted after the loop, so a listener that looks up any friend of the list finds the new
    // values already in place.
    emit Tivora::IM::Client::instance()->contactManager().friendListChanged(friendEntityList);
}

void TivoraRuntimeCache::slot_updateContactModel(const FriendEntity &friendEntity)
{
    qDebug() << "TivoraRuntimeCache::slot_updateContactModel friendEntity.userName():" << friendEntity.userName()
             << friendEntity.relationType();
    // The result of contactModelFor is dereferenced unchecked, here and in
    // slot_setFriendEntityHash, so that method must never return null. getContactModel, by
    // contrast, can.
    applyFriendEntity(friendEntity, *contactModelFor(friendEntity.userId()));
}

void TivoraRuntimeCache::slot_updateBlackList(const int &friendId, const int &relationType)
{
    // A friend without a cached model is left alone; no model is made for it. With a model, a
    // cached type 3 and an incoming 0 give 0, while a cached 1 with an incoming 0, or any incoming
    // value other than 0, changes nothing.
    ContactModel *contact = getContactModel(friendId);
    qDebug() << "TivoraRuntimeCache::slot_updateBlackList" << friendId << relationType << (contact != nullptr);
    if (!contact)
        return;
    // Only a release from the blacklist of both sides is applied here.
    if (contact->getRelationType() == 3 && relationType == 0)
        contact->setRelationType(0);
}

void TivoraRuntimeCache::slot_updateGroupMemberName(const int &userId, const QString &userName)
{
    // Renaming takes two steps: the models are collected under the mutex and renamed after it is
    // released. A setter may notify code that calls back into a lookup, and that lookup needs the
    // same mutex.
    QList<GroupMemberModel *> renamed;
    {
        QMutexLocker locker(&m_mutex);
        // qAsConst keeps the loop from detaching the shared hash. A user cached in three of five
        // groups yields three models here, one per group.
        for (const QHash<int, GroupMemberModel *> &members : qAsConst(m_groupMemberModelHashList)) {
            if (GroupMemberModel *member = members.value(userId, nullptr))
                renamed << member;
        }
        // The cached friend record is edited in place, so this has to stay under the lock. The new
        // name is kept as the remark, and a user who is no cached friend is skipped.
        const auto friendEntity = m_friendEntityHash.find(userId);
        if (friendEntity != m_friendEntityHash.end())
            friendEntity->setUserRemark(userName);
    }
    for (GroupMemberModel *member : qAsConst(renamed))
        member->setUserName(userName);
}

// ---- groups ----

void TivoraRuntimeCache::applyGroupEntity(const GroupEntity &groupEntity)
{
    // All group paths end here, for a new group as for a known one. The pointer is used unchecked,
    // so groupModelFor must always deliver a model.
    GroupModel *group = groupModelFor(groupEntity.groupId());
    group->setGroupOwnerId(groupEntity.groupOwnerId());
    group->setGroupName(groupEntity.groupName());
    group->setGroupIntroduction(groupEntity.groupIntroduction());
    group->setGroupPhoto(groupEntity.groupPhoto());
    group->setGroupLabel(groupEntity.groupLabel());
    group->setGroupNumMember(groupEntity.groupNumMember());
    group->setGroupFrozenStatus(groupEntity.groupFrozenStatus());
    group->setGroupUnfrozenTime(groupEntity.groupUnfrozenTime());
    group->setGroupSecurityKey(groupEntity.groupSecurityKey());
    group->setGroupCreateTime(groupEntity.groupCreateTime());
    group->setJoinAuthType(groupEntity.joinAuthType());
    group->setIsDismiss(groupEntity.isDismiss());
    group->setUserPower(groupEntity.userPower());
    // A deleted group keeps its model in the cache and is only marked as removed, so pointers held
    // by a host stay valid.
    group->setIsRemoved(groupEntity.delFlag());
}

void TivoraRuntimeCache::slot_setGroupModel(const GroupEntity &groupEntity)
{
    qDebug() << "TivoraRuntimeCache::slot_updateGroupModel groupEntity.groupName():" << groupEntity.groupName();
    applyGroupEntity(groupEntity);
}

void TivoraRuntimeCache::slot_setGroupModelHash(const QList<GroupEntity> &groupEntityList)
{
    qDebug() << "TivoraRuntimeCache::setGroupEntityHash groupEntityList.count():" << groupEntityList.count();
    // Groups missing from the list are not dropped; their models keep the values they had.
    for (const GroupEntity &groupEntity : groupEntityList)
        applyGroupEntity(groupEntity);
}

void TivoraRuntimeCache::slot_updateGroupModelList(const GroupEntity &groupEntity,
                                                   const QList<GroupMemberEntity> &groupMemberEntityList,
                                                   const ConversationEntity &conversationEntity,
                                                   const ChatMsgEntity &chatMsgEntity)
{
    // The group comes first because storing members updates its member number through
    // slot_updateGroupNumber, which ignores a group without a model.
    applyGroupEntity(groupEntity);
    for (const GroupMemberEntity &member : groupMemberEntityList)
        slot_setGroupMemberModel(member, true);
    // The message goes last, once the group and its members have been handled, so that whatever it
    // announces finds them up to date.
    slot_addMessageModel(conversationEntity, chatMsgEntity);
}

void TivoraRuntimeCache::slot_updateGroupNumber(const int &groupId, const int &groupNumber)
{
    qDebug() << "TivoraRuntimeCache::slot_updateGroupNumber:" << groupId << groupNumber;
    // Changes the model only; a caller that wants the number stored must write it through
    // GroupDao, as loadGroupMembersFromStore does. An unknown group is ignored.
    if (GroupModel *group = getGroupModel(groupId))
        group->setGroupNumMember(groupNumber);
}

// ---- group members ----

QString TivoraRuntimeCache::memberDisplayName(const GroupMemberEntity &groupMemberEntity)
{
    // The first name that is not empty wins: the friend's remark, the member's memo in the group,
    // the friend's own name, then the member record's name. With no remark, the memo "Bo" and the
    // friend name "Robert", the result is "Bo". Each call reads the friend store, so keep it
    // outside the mutex.
    FriendDao friendDao;
    const FriendEntity friendEntity = friendDao.getFriendEntityById(groupMemberEntity.userId());
    for (const QString &name : {friendEntity.userRemark(), groupMemberEntity.memoInGroup(), friendEntity.userName()}) {
        if (!name.isEmpty())
            return name;
    }
    return groupMemberEntity.userName();
}

void TivoraRuntimeCache::applyMemberEntity(const GroupMemberEntity &groupMemberEntity, const QString &displayName,
                                           GroupMemberModel &model)
{
    model.setUserId(groupMemberEntity.userId());
    // The name comes from the caller, normally memberDisplayName, and not from the record, whose
    // userName is only the last choice.
    model.setUserName(displayName);
    model.setUserPhoto(groupMemberEntity.userPhoto());
    model.setGroupId(groupMemberEntity.groupId());
    model.setAuditUserId(groupMemberEntity.auditUserId());
    model.setRecommendByUser(groupMemberEntity.recommendByUser());
    model.setMemoInGroup(groupMemberEntity.memoInGroup());
    model.setUserPower(groupMemberEntity.userPower());
    model.setCreateTime(groupMemberEntity.createTime());
    model.setSex(groupMemberEntity.sex());
    model.setProvince(groupMemberEntity.province());
    model.setCity(groupMemberEntity.city());
    model.setMobile(groupMemberEntity.mobile());
    model.setUserSign(groupMemberEntity.userSign());
    model.setBirthday(groupMemberEntity.birthday());
    model.setFavorite(groupMemberEntity.favorite());
    model.setUserSource(groupMemberEntity.userSource());
    model.setSourceGroup(groupMemberEntity.sourceGroup());
    // Any flag other than 0 marks the member as removed, and 0 clears the mark again.
    // slot_setGroupMemberModel compares the old mark with the new flag to recognise a return.
    model.setIsRemoved(groupMemberEntity.delFlag() != 0);
}

void TivoraRuntimeCache::loadGroupMembersFromStore(int groupId)
{
    GroupMemberDao memberDao;
    const QList<GroupMemberEntity> stored = memberDao.getGroupMemberList(groupId);
    qDebug() << "TivoraRuntimeCache::slot_setGroupMemberModel::count:" << stored.count();
    // No stored members (none yet, or a store that cannot be read) says nothing about the group's size: the
    // stored and the shown count stay as they are, and the group's next member record loads it again.
    if (stored.isEmpty())
        return;
    for (const GroupMemberEntity &member : stored) {
        // A member already cached keeps its model and values, so pointers handed out earlier stay
        // valid.
        if (getGroupMemberModel(groupId, member.userId()))
            continue;
        auto *model = new GroupMemberModel(this);
        // The model is filled before it is stored, since lookups from other threads can find it as
        // soon as it is in the container.
        applyMemberEntity(member, memberDisplayName(member), *model);
        storeMemberModel(groupId, member.userId(), model, nullptr);
    }
    GroupDao groupDao;
    // The number is the count of stored records, not of models made here: with five records and
    // two members already cached, three models are made and both the store and the group model get
    // 5.
    groupDao.updateGroupNumber(groupId, stored.count());
    slot_updateGroupNumber(groupId, stored.count());
}

void TivoraRuntimeCache::slot_setGroupMemberModel(const GroupMemberEntity &groupMemberEntity)
{
    // Members arriving through this overload count as not local, so a join is announced.
    slot_setGroupMemberModel(groupMemberEntity, false);
}

void TivoraRuntimeCache::slot_setGroupMemberModel(const GroupMemberEntity &groupMemberEntity, bool isLocal)
{
    const int groupId = groupMemberEntity.groupId();
    const int userId = groupMemberEntity.userId();
    qDebug() << "TivoraRuntimeCache::slot_setGroupMemberModel groupMemberEntity.groupId():" << groupId
             << "userId():" << userId << "userPower():" << groupMemberEntity.userPower();

    // The first member record of a group the cache has not seen loads the whole group from the store.
    if (!hasMemberEntry(groupId)) {
        // The record passed in is not applied itself; its values reach the cache only through the
        // store, so it has to be saved there before this call. Nobody is announced on this path.
        loadGroupMembersFromStore(groupId);
        return;
    }

    const QString displayName = memberDisplayName(groupMemberEntity);
    GroupMemberModel *model = getGroupMemberModel(groupId, userId);
    bool joining = false;
    if (model) {
        // Must be read before applyMemberEntity overwrites the removed mark. A cached member
        // marked as removed whose record now has flag 0 is joining again; one that was never
        // removed is merely updated.
        joining = model->getIsRemoved() && groupMemberEntity.delFlag() == 0;
        model->setUserName(displayName);
        model->setUserPower(groupMemberEntity.userPower());
    } else if (groupMemberEntity.delFlag() != 0) {
        // The record of a member who has left, for a member the cache never held: nobody joins.
        qDebug() << "TivoraRuntimeCache::slot_setGroupMemberModel removed member not cached:" << groupId << userId;
        return;
    } else {
        joining = true;
        // The cache becomes the parent and so the owner, which requires this to run on the cache's
        // thread.
        model = new GroupMemberModel(this);
    }
    applyMemberEntity(groupMemberEntity, displayName, *model);

    // Plain updates end here, and so does a cached member whose record now says removed: the model
    // stays stored with its mark set.
    if (!joining)
        return;
    int memberCount = 0;
    // The member number is touched only when storeMemberModel returns true, and then takes the
    // count that call filled in.
    if (storeMemberModel(groupId, userId, model, &memberCount))
        slot_updateGroupNumber(groupId, memberCount);
    // Comes last, so listeners see the filled model and the updated number.
    if (!isLocal)
        emit addNewGroupMemember(model);
}

void TivoraRuntimeCache::slot_setGroupMemberHash(const QList<GroupMemberEntity> &groupMemberEntityList)
{
    if (groupMemberEntityList.isEmpty())
        return;
    qDebug() << "TivoraRuntimeCache::slot_setGroupMemberHash groupMemberEntityList.count():"
             << groupMemberEntityList.count();
    // If the first record makes its group load from the store, later records of that group find
    // the entry and take the update path.
    for (const GroupMemberEntity &member : groupMemberEntityList)
        slot_setGroupMemberModel(member, false);
}

// ---- the logged-in user ----

void TivoraRuntimeCache::slot_setCurrentUserModel(const tivoraSDK::UserModel &currentUserModel)
{
    // The model lives on the cache's thread: a caller on another one waits while the values are applied there.
    onCacheThread([this, &currentUserModel] { applyCurrentUser(currentUserModel); });
}

void TivoraRuntimeCache::applyCurrentUser(const tivoraSDK::UserModel &currentUserModel)
{
    qDebug() << "TivoraRuntimeCache::slot_setCurrentUserModel getUserPhoto:" << currentUserModel.getUserPhoto();
    // The values are copied into the one existing model, so a host bound to it sees the change
    // without fetching a new pointer.
    m_currentUserModel->setUserId(currentUserModel.getUserId());
    m_currentUserModel->setUserName(currentUserModel.getUserName());
    m_currentUserModel->setUserPhoto(currentUserModel.getUserPhoto());
    m_currentUserModel->setSex(currentUserModel.getSex());
    m_currentUserModel->setUserSign(currentUserModel.getUserSign());
    m_currentUserModel->setUserMobile(currentUserModel.getUserMobile());
    m_currentUserModel->setProvince(currentUserModel.getProvince());
    m_currentUserModel->setCity(currentUserModel.getCity());
    m_currentUserModel->setToken(currentUserModel.getToken());
}

void TivoraRuntimeCache::slot_setCurrentUserModelForLoginRecordEntity(
    const tivoraSDK::LoginRecordEntity &loginRecordEntity)
{
    qDebug() << "TivoraRuntimeCache::slot_setCurrentUserModel loginRecordEntity.userName:"
             << loginRecordEntity.userName();
    // There is no switch of thread here, unlike in slot_setCurrentUserModel, so this slot must be
    // run on the cache's thread.
    m_currentUserModel->setUserId(loginRecordEntity.userId());
    m_currentUserModel->setUserName(loginRecordEntity.userName());
    m_currentUserModel->setUserPhoto(loginRecordEntity.userPhoto());
    m_currentUserModel->setSex(loginRecordEntity.userSex());
    m_currentUserModel->setUserSign(loginRecordEntity.userSign());
    m_currentUserModel->setUserMobile(loginRecordEntity.userMobile());
    // "province.district.city": the first part and the last.
    const QStringList area = loginRecordEntity.userArea().split(QLatin1Char('.'), Qt::KeepEmptyParts);
    // "A.B.C" gives province A and city C, and "A.B" gives A and B. A text without a dot, even an
    // empty one, splits into a single part and leaves the previous province and city in place.
    if (area.size() >= 2) {
        m_currentUserModel->setProvince(area.first());
        m_currentUserModel->setCity(area.last());
    }
    m_currentUserModel->setToken(loginRecordEntity.token());
}
