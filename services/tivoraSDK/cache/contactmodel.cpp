/*
 * Stores one user's profile and announces each value that really changes. The setters share one
 * pattern: assign compares and stores, and its result decides whether the signal is sent. The
 * member is written before the signal, so a slot that calls the getter already sees the new value.
 * Assignment from another contact runs through the same setters, which keeps bound views up to
 * date without replacing the object they watch.
 */
#include "cache/contactmodel.h"

#include "cache/modelsetter.h"

#include <QDebug>

namespace tivoraSDK {

using modelsetter::assign;

ContactModel::ContactModel(QObject *parent)
    : QObject(parent)
{}

ContactModel::~ContactModel()
{
    // QObject deletes its children, so a contact with a parent logs this when the parent is
    // destroyed.
    qDebug() << "ContactModel::~ContactModel()";
}

ContactModel &ContactModel::operator=(const ContactModel &other)
{
    // Prints true when the two objects differ and false for self-assignment, which then returns
    // without touching a value.
    qDebug() << "ContactModel::operator= bl:" << (this != &other);
    if (this == &other)
        return *this;
    // Signals go out between these calls, so a slot on userIdChanged sees the new id beside the
    // old name. A new field has to be added to this list by hand. The parent and the signal
    // connections stay those of this object.
    setUserId(other.m_userId);
    setUserName(other.m_userName);
    setUserPhoto(other.m_userPhoto);
    setUserPinyinCode(other.m_userPinyinCode);
    setSex(other.m_sex);
    setProvince(other.m_province);
    setCity(other.m_city);
    setMobile(other.m_mobile);
    setUserSign(other.m_userSign);
    setUserRemark(other.m_userRemark);
    setUserSource(other.m_userSource);
    setRelationType(other.m_relationType);
    setRelationDelType(other.m_relationDelType);
    setSourceGroup(other.m_sourceGroup);
    return *this;
}

void ContactModel::setUserId(int userId)
{
    if (assign(m_userId, userId))
        emit userIdChanged(m_userId);
}

void ContactModel::setUserName(const QString &userName)
{
    if (assign(m_userName, userName))
        emit userNameChanged(m_userName);
}

void ContactModel::setUserPhoto(const QString &userPhoto)
{
    if (assign(m_userPhoto, userPhoto))
        emit userPhotoChanged(m_userPhoto);
}

void ContactModel::setUserPinyinCode(const QString &userPinyinCode)
{
    if (assign(m_userPinyinCode, userPinyinCode))
        emit userPinyinCodeChanged(m_userPinyinCode);
}

void ContactModel::setUserRemark(const QString &userRemark)
{
    if (assign(m_userRemark, userRemark))
        emit userRemarkChanged(m_userRemark);
}

void ContactModel::setRelationType(int relationType)
{
    if (assign(m_relationType, relationType))
        emit relationTypeChanged(m_relationType);
}

void ContactModel::setRelationDelType(int relationDelType)
{
    if (assign(m_relationDelType, relationDelType))
        emit relationDelTypeChanged(m_relationDelType);
}

void ContactModel::setSex(int sex)
{
    if (assign(m_sex, sex))
        emit sexChanged(m_sex);
}

void ContactModel::setProvince(const QString &province)
{
    if (assign(m_province, province))
        emit provinceChanged(m_province);
}

void ContactModel::setCity(const QString &city)
{
    if (assign(m_city, city))
        emit cityChanged(m_city);
}

void ContactModel::setMobile(const QString &mobile)
{
    if (assign(m_mobile, mobile))
        emit mobileChanged(m_mobile);
}

void ContactModel::setUserSign(const QString &userSign)
{
    if (assign(m_userSign, userSign))
        emit userSignChanged(m_userSign);
}

void ContactModel::setUserSource(int userSource)
{
    if (assign(m_userSource, userSource))
        emit userSourceChanged(m_userSource);
}

void ContactModel::setSourceGroup(int sourceGroup)
{
    if (assign(m_sourceGroup, sourceGroup))
        emit sourceGroupChanged(m_sourceGroup);
}

void ContactModel::setDelFlag(int delFlag)
{
    // Assignment does not come through here: a contact with delFlag 1 that is assigned one with 0
    // stays at 1 until this setter is called.
    if (assign(m_delFlag, delFlag))
        emit delFlagChanged(m_delFlag);
}

} // namespace tivoraSDK
