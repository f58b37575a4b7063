/*
 * Holds the data of one group and tells receivers when a value changes. The setters compare first,
 * then store, then emit: an equal value ends the call silently, and a slot that runs during the
 * signal finds the new value in the getter. The signal passes on the setter's argument rather than
 * rereading the field, so if a slot sets the same property again, receivers later in the outer
 * emission still get the earlier value. The fields are independent, and no setter derives or
 * checks one from another.
 */
#include "model/groupmodel.h"

#include <QDebug>

GroupModel::GroupModel(QObject *parent)
    : QObject(parent)
{}

// Logs no id, so the message shows that a group object was destroyed but not which one.
GroupModel::~GroupModel()
{
    qDebug() << "GroupModel::~GroupModel";
}

QString GroupModel::getGroupId() const
{
    return m_groupId;
}

QString GroupModel::getGroupOwnerId() const
{
    return m_groupOwnerId;
}

QString GroupModel::getGroupName() const
{
    return m_groupName;
}

QString GroupModel::getGroupRemark() const
{
    return m_groupRemark;
}

QString GroupModel::getGroupPhoto() const
{
    return m_groupPhoto;
}

QString GroupModel::getGroupIntroduction() const
{
    return m_groupIntroduction;
}

QString GroupModel::getGroupLabel() const
{
    return m_groupLabel;
}

int GroupModel::getGroupNumMember() const
{
    return m_groupNumMember;
}

int GroupModel::getGroupFrozenStatus() const
{
    return m_groupFrozenStatus;
}

QDateTime GroupModel::getGroupUnfrozenTime() const
{
    return m_groupUnfrozenTime;
}

QString GroupModel::getGroupSecurityKey() const
{
    return m_groupSecurityKey;
}

QDateTime GroupModel::getGroupCreateTime() const
{
    return m_groupCreateTime;
}

int GroupModel::getJoinAuthType() const
{
    return m_joinAuthType;
}

bool GroupModel::getIsDismiss() const
{
    return m_isDismiss;
}

int GroupModel::getUserPower() const
{
    return m_userPower;
}

int GroupModel::getIsNewApply() const
{
    return m_isNewApply;
}

bool GroupModel::getIsAtMsg() const
{
    return m_isAtMsg;
}

bool GroupModel::getIsRemoved() const
{
    return m_isRemoved;
}

int GroupModel::getGroupType() const
{
    return m_groupType;
}

// The other values stay as they are when the id changes; reusing the object for another group
// means setting each of them again.
void GroupModel::setGroupId(QString groupId)
{
    if (m_groupId == groupId)
        return;
    m_groupId = groupId;
    emit groupIdChanged(groupId);
}

void GroupModel::setGroupOwnerId(QString groupOwnerId)
{
    if (m_groupOwnerId == groupOwnerId)
        return;
    m_groupOwnerId = groupOwnerId;
    emit groupOwnerIdChanged(groupOwnerId);
}

void GroupModel::setGroupName(QString groupName)
{
    if (m_groupName == groupName)
        return;
    m_groupName = groupName;
    emit groupNameChanged(groupName);
}

// Takes a reference to the caller's string, while the signal carries the text by value, so
// receivers work with their own copy.
void GroupModel::setGroupRemark(const QString &groupRemark)
{
    if (m_groupRemark == groupRemark)
        return;
    m_groupRemark = groupRemark;
    emit groupRemarkChanged(groupRemark);
}

void GroupModel::setGroupPhoto(QString groupPhoto)
{
    if (m_groupPhoto == groupPhoto)
        return;
    m_groupPhoto = groupPhoto;
    emit groupPhotoChanged(groupPhoto);
}

void GroupModel::setGroupIntroduction(QString groupIntroduction)
{
    if (m_groupIntroduction == groupIntroduction)
        return;
    m_groupIntroduction = groupIntroduction;
    emit groupIntroductionChanged(groupIntroduction);
}

void GroupModel::setGroupLabel(QString groupLabel)
{
    if (m_groupLabel == groupLabel)
        return;
    m_groupLabel = groupLabel;
    emit groupLabelChanged(groupLabel);
}

// Stores the count it is given; nothing here counts member objects, so whoever learns of a join or
// a leave has to update it.
void GroupModel::setGroupNumMember(int groupNumMember)
{
    if (m_groupNumMember == groupNumMember)
        return;
    m_groupNumMember = groupNumMember;
    emit groupNumMemberChanged(groupNumMember);
}

// Doesn't touch the unfrozen time. A caller that changes both emits two signals, and between them
// a receiver sees the new status beside the old time.
void GroupModel::setGroupFrozenStatus(int groupFrozenStatus)
{
    if (m_groupFrozenStatus == groupFrozenStatus)
        return;
    m_groupFrozenStatus = groupFrozenStatus;
    emit groupFrozenStatusChanged(groupFrozenStatus);
}

// Equality is by moment in time, so the same moment written in another time zone counts as
// unchanged and the stored form stays.
void GroupModel::setGroupUnfrozenTime(QDateTime groupUnfrozenTime)
{
    if (m_groupUnfrozenTime == groupUnfrozenTime)
        return;
    m_groupUnfrozenTime = groupUnfrozenTime;
    emit groupUnfrozenTimeChanged(groupUnfrozenTime);
}

void GroupModel::setGroupSecurityKey(QString groupSecurityKey)
{
    if (m_groupSecurityKey == groupSecurityKey)
        return;
    m_groupSecurityKey = groupSecurityKey;
    emit groupSecurityKeyChanged(groupSecurityKey);
}

void GroupModel::setGroupCreateTime(QDateTime groupCreateTime)
{
    if (m_groupCreateTime == groupCreateTime)
        return;
    m_groupCreateTime = groupCreateTime;
    emit groupCreateTimeChanged(groupCreateTime);
}

void GroupModel::setJoinAuthType(int joinAuthType)
{
    if (m_joinAuthType == joinAuthType)
        return;
    m_joinAuthType = joinAuthType;
    emit joinAuthTypeChanged(joinAuthType);
}

// Records the state only; the object lives on and keeps its other values.
void GroupModel::setIsDismiss(bool isDismiss)
{
    if (m_isDismiss == isDismiss)
        return;
    m_isDismiss = isDismiss;
    emit isDismissChanged(isDismiss);
}

void GroupModel::setUserPower(int userPower)
{
    if (m_userPower == userPower)
        return;
    m_userPower = userPower;
    emit userPowerChanged(userPower);
}

// An int rather than a flag, so a step from 1 to 2 is a change and is announced, although both are
// non-zero.
void GroupModel::setIsNewApply(int isNewApply)
{
    if (m_isNewApply == isNewApply)
        return;
    m_isNewApply = isNewApply;
    emit isNewApplyChanged(isNewApply);
}

void GroupModel::setIsAtMsg(bool isAtMsg)
{
    if (m_isAtMsg == isAtMsg)
        return;
    m_isAtMsg = isAtMsg;
    // The signal's parameter is an int, so receivers get 1 for true and 0 for false.
    emit isAtMsgChanged(static_cast<int>(isAtMsg));
}

void GroupModel::setIsRemoved(bool isRemoved)
{
    if (m_isRemoved == isRemoved)
        return;
    m_isRemoved = isRemoved;
    emit isRemovedChanged(isRemoved);
}

// The type starts as PublicGroup, which is 1: setting 1 on a new object emits nothing, while
// setting 3, ChatRoom, emits once.
void GroupModel::setGroupType(int groupType)
{
    if (m_groupType == groupType)
        return;
    m_groupType = groupType;
    emit groupTypeChanged(groupType);
}
