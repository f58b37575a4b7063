/*
 * Implements the setters through which a group's data is changed and announced. They follow one
 * pattern: modelsetter::assign gets the field and the new value, and the matching signal goes out
 * when it returns true. Fields that belong together in meaning are still set and announced
 * separately, so the order in which a caller sets them is the order in which listeners learn of
 * them.
 */
#include "cache/groupmodel.h"

#include "cache/modelsetter.h"

#include <QDebug>

namespace tivoraSDK {

using modelsetter::assign;

GroupModel::GroupModel(QObject *parent)
    : QObject(parent)
{}

GroupModel::~GroupModel()
{
    // Logs only that a group object went away, without its id, so matching a log line to a
    // particular group needs other context.
    qDebug() << "GroupModel::~GroupModel";
}

void GroupModel::setGroupId(int groupId)
{
    if (assign(m_groupId, groupId))
        emit groupIdChanged(m_groupId);
}

void GroupModel::setGroupOwnerId(int groupOwnerId)
{
    if (assign(m_groupOwnerId, groupOwnerId))
        emit groupOwnerIdChanged(m_groupOwnerId);
}

void GroupModel::setGroupName(const QString &groupName)
{
    if (assign(m_groupName, groupName))
        emit groupNameChanged(m_groupName);
}

void GroupModel::setGroupPhoto(const QString &groupPhoto)
{
    if (assign(m_groupPhoto, groupPhoto))
        emit groupPhotoChanged(m_groupPhoto);
}

void GroupModel::setGroupIntroduction(const QString &groupIntroduction)
{
    if (assign(m_groupIntroduction, groupIntroduction))
        emit groupIntroductionChanged(m_groupIntroduction);
}

void GroupModel::setGroupLabel(const QString &groupLabel)
{
    if (assign(m_groupLabel, groupLabel))
        emit groupLabelChanged(m_groupLabel);
}

// The number is stored as given; nothing here counts GroupMemberModel objects, so the caller has
// to update it when members join or leave.
void GroupModel::setGroupNumMember(int groupNumMember)
{
    if (assign(m_groupNumMember, groupNumMember))
        emit groupNumMemberChanged(m_groupNumMember);
}

// Slots connected directly to this signal still read the old unfrozen time if the caller sets that
// afterwards; set the time first when they need both.
void GroupModel::setGroupFrozenStatus(int groupFrozenStatus)
{
    if (assign(m_groupFrozenStatus, groupFrozenStatus))
        emit groupFrozenStatusChanged(m_groupFrozenStatus);
}

void GroupModel::setGroupUnfrozenTime(const QDateTime &groupUnfrozenTime)
{
    if (assign(m_groupUnfrozenTime, groupUnfrozenTime))
        emit groupUnfrozenTimeChanged(m_groupUnfrozenTime);
}

void GroupModel::setGroupSecurityKey(const QString &groupSecurityKey)
{
    if (assign(m_groupSecurityKey, groupSecurityKey))
        emit groupSecurityKeyChanged(m_groupSecurityKey);
}

void GroupModel::setGroupCreateTime(const QDateTime &groupCreateTime)
{
    if (assign(m_groupCreateTime, groupCreateTime))
        emit groupCreateTimeChanged(m_groupCreateTime);
}

void GroupModel::setJoinAuthType(int joinAuthType)
{
    if (assign(m_joinAuthType, joinAuthType))
        emit joinAuthTypeChanged(m_joinAuthType);
}

// Does not set isRemoved or clear other fields; a caller that wants both flags has to set both.
void GroupModel::setIsDismiss(bool isDismiss)
{
    if (assign(m_isDismiss, isDismiss))
        emit isDismissChanged(m_isDismiss);
}

// This is the logged-in user's power alone; it is not derived from groupOwnerId, so a change of
// owner needs both setters.
void GroupModel::setUserPower(int userPower)
{
    if (assign(m_userPower, userPower))
        emit userPowerChanged(m_userPower);
}

void GroupModel::setIsNewApply(int isNewApply)
{
    if (assign(m_isNewApply, isNewApply))
        emit isNewApplyChanged(m_isNewApply);
}

void GroupModel::setIsAtMsg(int isAtMsg)
{
    if (assign(m_isAtMsg, isAtMsg))
        emit isAtMsgChanged(m_isAtMsg);
}

void GroupModel::setIsRemoved(bool isRemoved)
{
    if (assign(m_isRemoved, isRemoved))
        emit isRemovedChanged(m_isRemoved);
}

} // namespace tivoraSDK
