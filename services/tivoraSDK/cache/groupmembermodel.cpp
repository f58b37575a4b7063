/*
 * Implements the change-notifying setters of a group member. Each setter hands its field and the
 * new value to modelsetter::assign and emits the field's signal only when that returns true. No
 * setter touches a second field, so filling in a member sends separate signals, and a listener may
 * see some fields new and others old until the last setter has run.
 */
#include "cache/groupmembermodel.h"

#include "cache/modelsetter.h"

#include <QDebug>

namespace tivoraSDK {

using modelsetter::assign;

GroupMemberModel::GroupMemberModel(QObject *parent)
    : QObject(parent)
{}

GroupMemberModel::~GroupMemberModel()
{
    // The fields are still alive in the destructor body. Both ids are logged because one user can
    // be in several groups, so neither id alone tells which membership object went away.
    qDebug() << "GroupMemberModel::~GroupMemberModel getGroupId:" << m_groupId;
    qDebug() << "GroupMemberModel::~GroupMemberModel getUserId:" << m_userId;
}

void GroupMemberModel::setUserId(int userId)
{
    // The signal carries the member and not the argument, so listeners receive what the object
    // holds. Directly connected slots run before the setter returns.
    if (assign(m_userId, userId))
        emit userIdChanged(m_userId);
}

void GroupMemberModel::setUserName(const QString &userName)
{
    if (assign(m_userName, userName))
        emit userNameChanged(m_userName);
}

void GroupMemberModel::setUserPhoto(const QString &userPhoto)
{
    if (assign(m_userPhoto, userPhoto))
        emit userPhotoChanged(m_userPhoto);
}

void GroupMemberModel::setGroupId(int groupId)
{
    if (assign(m_groupId, groupId))
        emit groupIdChanged(m_groupId);
}

void GroupMemberModel::setAuditUserId(int auditUserId)
{
    if (assign(m_auditUserId, auditUserId))
        emit auditUserIdChanged(m_auditUserId);
}

void GroupMemberModel::setRecommendByUser(int recommendByUser)
{
    if (assign(m_recommendByUser, recommendByUser))
        emit recommendByUserChanged(m_recommendByUser);
}

void GroupMemberModel::setMemoInGroup(const QString &memoInGroup)
{
    if (assign(m_memoInGroup, memoInGroup))
        emit memoInGroupChanged(m_memoInGroup);
}

// The value is taken without a range check here; keeping it to 0, 1 or 2 is up to the caller.
void GroupMemberModel::setUserPower(int userPower)
{
    if (assign(m_userPower, userPower))
        emit userPowerChanged(m_userPower);
}

void GroupMemberModel::setCreateTime(const QDateTime &createTime)
{
    if (assign(m_createTime, createTime))
        emit createTimeChanged(m_createTime);
}

void GroupMemberModel::setSex(int sex)
{
    if (assign(m_sex, sex))
        emit sexChanged(m_sex);
}

void GroupMemberModel::setProvince(const QString &province)
{
    if (assign(m_province, province))
        emit provinceChanged(m_province);
}

void GroupMemberModel::setCity(const QString &city)
{
    if (assign(m_city, city))
        emit cityChanged(m_city);
}

void GroupMemberModel::setMobile(const QString &mobile)
{
    if (assign(m_mobile, mobile))
        emit mobileChanged(m_mobile);
}

void GroupMemberModel::setUserSign(const QString &userSign)
{
    if (assign(m_userSign, userSign))
        emit userSignChanged(m_userSign);
}

void GroupMemberModel::setBirthday(const QDateTime &birthday)
{
    if (assign(m_birthday, birthday))
        emit birthdayChanged(m_birthday);
}

void GroupMemberModel::setFavorite(const QString &favorite)
{
    if (assign(m_favorite, favorite))
        emit favoriteChanged(m_favorite);
}

void GroupMemberModel::setUserSource(int userSource)
{
    if (assign(m_userSource, userSource))
        emit userSourceChanged(m_userSource);
}

void GroupMemberModel::setSourceGroup(int sourceGroup)
{
    if (assign(m_sourceGroup, sourceGroup))
        emit sourceGroupChanged(m_sourceGroup);
}

// Only the flag changes: name, photo and power stay readable, so a member who has left can still
// be displayed.
void GroupMemberModel::setIsRemoved(bool isRemoved)
{
    if (assign(m_isRemoved, isRemoved))
        emit isRemovedChanged(m_isRemoved);
}

} // namespace tivoraSDK
