/*
 * Holds the data of one group member and announces each change to it. Every setter follows the
 * same path: compare with the stored value, return if equal, store, then emit the matching signal.
 * The comparison keeps views from refreshing for nothing and ends the loop when two objects are
 * bound to each other. Storing before emitting matters too, because a directly connected slot that
 * calls the getter must already see the new value. No setter touches another field, so values that
 * belong together have to be set one by one.
 */
#include "model/groupmembermodel.h"

#include <QDebug>

GroupMemberModel::GroupMemberModel(QObject *parent)
    : QObject(parent)
{}

// Logs which member of which group is going away. The body runs before the fields are destroyed
// and before QObject emits destroyed(), so both ids are still readable; they are empty for an
// object that was never filled.
GroupMemberModel::~GroupMemberModel()
{
    qDebug() << "GroupMemberModel::~GroupMemberModel getGroupId:" << m_groupId;
    qDebug() << "GroupMemberModel::~GroupMemberModel getUserId:" << m_userId;
}

QString GroupMemberModel::getUserId() const
{
    return m_userId;
}

QString GroupMemberModel::getUserName() const
{
    return m_userName;
}

QString GroupMemberModel::getUserPhoto() const
{
    return m_userPhoto;
}

QString GroupMemberModel::getGroupId() const
{
    return m_groupId;
}

int GroupMemberModel::getAuditUserId() const
{
    return m_auditUserId;
}

int GroupMemberModel::getRecommendByUser() const
{
    return m_recommendByUser;
}

QString GroupMemberModel::getMemoInGroup() const
{
    return m_memoInGroup;
}

int GroupMemberModel::getUserPower() const
{
    return m_userPower;
}

QDateTime GroupMemberModel::getCreateTime() const
{
    return m_createTime;
}

int GroupMemberModel::getSex() const
{
    return m_sex;
}

QString GroupMemberModel::getProvince() const
{
    return m_province;
}

QString GroupMemberModel::getCity() const
{
    return m_city;
}

QString GroupMemberModel::getMobile() const
{
    return m_mobile;
}

QString GroupMemberModel::getUserSign() const
{
    return m_userSign;
}

QDateTime GroupMemberModel::getBirthday() const
{
    return m_birthday;
}

QString GroupMemberModel::getFavorite() const
{
    return m_favorite;
}

int GroupMemberModel::getUserSource() const
{
    return m_userSource;
}

int GroupMemberModel::getSourceGroup() const
{
    return m_sourceGroup;
}

bool GroupMemberModel::getIsRemoved() const
{
    return m_isRemoved;
}

// Changes the id alone. An object reused for another user keeps the previous name, photo and the
// rest until their own setters run.
void GroupMemberModel::setUserId(QString userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    emit userIdChanged(userId);
}

// QString treats a null and an empty string as equal, so passing an empty name to a new object
// emits nothing.
void GroupMemberModel::setUserName(QString userName)
{
    if (m_userName == userName)
        return;
    m_userName = userName;
    emit userNameChanged(userName);
}

void GroupMemberModel::setUserPhoto(QString userPhoto)
{
    if (m_userPhoto == userPhoto)
        return;
    m_userPhoto = userPhoto;
    emit userPhotoChanged(userPhoto);
}

void GroupMemberModel::setGroupId(QString groupId)
{
    if (m_groupId == groupId)
        return;
    m_groupId = groupId;
    emit groupIdChanged(groupId);
}

void GroupMemberModel::setAuditUserId(int auditUserId)
{
    if (m_auditUserId == auditUserId)
        return;
    m_auditUserId = auditUserId;
    emit auditUserIdChanged(auditUserId);
}

void GroupMemberModel::setRecommendByUser(int recommendByUser)
{
    if (m_recommendByUser == recommendByUser)
        return;
    m_recommendByUser = recommendByUser;
    emit recommendByUserChanged(recommendByUser);
}

void GroupMemberModel::setMemoInGroup(QString memoInGroup)
{
    if (m_memoInGroup == memoInGroup)
        return;
    m_memoInGroup = memoInGroup;
    emit memoInGroupChanged(memoInGroup);
}

// Takes the number as given, without a range check. On a new object, whose role is 0, setting 3
// emits once, a second 3 emits nothing, and going back to 0 emits again.
void GroupMemberModel::setUserPower(int userPower)
{
    if (m_userPower == userPower)
        return;
    m_userPower = userPower;
    emit userPowerChanged(userPower);
}

// QDateTime compares moments, not their notation: 12:00 UTC and 13:00 at UTC+1 are equal, so the
// second would neither replace the first nor emit.
void GroupMemberModel::setCreateTime(QDateTime createTime)
{
    if (m_createTime == createTime)
        return;
    m_createTime = createTime;
    emit createTimeChanged(createTime);
}

void GroupMemberModel::setSex(int sex)
{
    if (m_sex == sex)
        return;
    m_sex = sex;
    emit sexChanged(sex);
}

void GroupMemberModel::setProvince(QString province)
{
    if (m_province == province)
        return;
    m_province = province;
    emit provinceChanged(province);
}

void GroupMemberModel::setCity(QString city)
{
    if (m_city == city)
        return;
    m_city = city;
    emit cityChanged(city);
}

void GroupMemberModel::setMobile(QString mobile)
{
    if (m_mobile == mobile)
        return;
    m_mobile = mobile;
    emit mobileChanged(mobile);
}

void GroupMemberModel::setUserSign(QString userSign)
{
    if (m_userSign == userSign)
        return;
    m_userSign = userSign;
    emit userSignChanged(userSign);
}

void GroupMemberModel::setBirthday(QDateTime birthday)
{
    if (m_birthday == birthday)
        return;
    m_birthday = birthday;
    emit birthdayChanged(birthday);
}

void GroupMemberModel::setFavorite(QString favorite)
{
    if (m_favorite == favorite)
        return;
    m_favorite = favorite;
    emit favoriteChanged(favorite);
}

void GroupMemberModel::setUserSource(int userSource)
{
    if (m_userSource == userSource)
        return;
    m_userSource = userSource;
    emit userSourceChanged(userSource);
}

void GroupMemberModel::setSourceGroup(int sourceGroup)
{
    if (m_sourceGroup == sourceGroup)
        return;
    m_sourceGroup = sourceGroup;
    emit sourceGroupChanged(sourceGroup);
}

// Only flips the flag: the role stays as it was, and the object is neither deleted nor taken out
// of a list. Setting it back to false is also announced.
void GroupMemberModel::setIsRemoved(bool isRemoved)
{
    if (m_isRemoved == isRemoved)
        return;
    m_isRemoved = isRemoved;
    emit isRemovedChanged(isRemoved);
}
