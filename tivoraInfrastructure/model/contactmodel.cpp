/*
 * Holds one contact's values behind getters and change-reporting setters. A setter first compares,
 * returns silently when the value is equal, and otherwise stores it and then emits it, so a
 * directly connected slot that calls the getter already reads the new value. Assignment runs
 * through these same setters, so listeners hear only of fields that really differ. Nothing here
 * locks, so reads and writes of one contact must stay on one thread.
 */
#include "model/contactmodel.h"

#include <QDebug>

ContactModel::ContactModel(QObject *parent)
    : QObject(parent)
{}

// Goes through the setters instead of copying members, which is what makes the signals fire. If
// two contacts differ only in the id, "7" against "9", assigning the second to the first emits
// userIdChanged("9") and nothing else. The QObject side of the target (parent, object name,
// connections) is untouched.
ContactModel &ContactModel::operator=(const ContactModel &other)
{
    qDebug() << "ContactModel::operator= bl:" << (this != &other);
    // A self-assignment would change nothing even without this return, because each setter would
    // find its value equal; it saves those comparisons.
    if (this == &other)
        return *this;
    // The id goes first, so slots run by the later signals already read the new id. Fields further
    // down still hold their old values at that moment: during userNameChanged, getMobile() returns
    // the former number.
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

ContactModel::~ContactModel()
{
    qDebug() << "ContactModel::~ContactModel()";
}

// Returns by value, so the caller's text does not change when a later setUserId() replaces the
// member; QString shares its data, which keeps the copy cheap.
QString ContactModel::getUserId() const
{
    return m_userId;
}

int ContactModel::getUserType() const
{
    return m_userType;
}

QString ContactModel::getUserName() const
{
    return m_userName;
}

QString ContactModel::getUserPhoto() const
{
    return m_userPhoto;
}

QString ContactModel::getUserPinyinCode() const
{
    return m_userPinyinCode;
}

QString ContactModel::getUserRemark() const
{
    return m_userRemark;
}

int ContactModel::getRelationType() const
{
    return m_relationType;
}

int ContactModel::getRelationDelType() const
{
    return m_relationDelType;
}

int ContactModel::getSex() const
{
    return m_sex;
}

QString ContactModel::getProvince() const
{
    return m_province;
}

QString ContactModel::getCity() const
{
    return m_city;
}

QString ContactModel::getMobile() const
{
    return m_mobile;
}

QString ContactModel::getUserSign() const
{
    return m_userSign;
}

int ContactModel::getUserSource() const
{
    return m_userSource;
}

int ContactModel::getSourceGroup() const
{
    return m_sourceGroup;
}

int ContactModel::getDelFlag() const
{
    return m_delFlag;
}

void ContactModel::setUserId(QString userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    emit userIdChanged(userId);
}

// Not reached from operator=, so the type needs its own call: a contact of type 0 assigned from
// one of type 2 still returns 0.
void ContactModel::setUserType(int userType)
{
    if (m_userType == userType)
        return;
    m_userType = userType;
    emit userTypeChanged(userType);
}

void ContactModel::setUserName(QString userName)
{
    if (m_userName == userName)
        return;
    m_userName = userName;
    emit userNameChanged(userName);
}

void ContactModel::setUserPhoto(QString userPhoto)
{
    if (m_userPhoto == userPhoto)
        return;
    m_userPhoto = userPhoto;
    emit userPhotoChanged(userPhoto);
}

void ContactModel::setUserPinyinCode(QString userPinyinCode)
{
    if (m_userPinyinCode == userPinyinCode)
        return;
    m_userPinyinCode = userPinyinCode;
    emit userPinyinCodeChanged(userPinyinCode);
}

// Independent of the name: neither setter touches the other field, and choosing which of the two
// to display is left to the reader.
void ContactModel::setUserRemark(QString userRemark)
{
    if (m_userRemark == userRemark)
        return;
    m_userRemark = userRemark;
    emit userRemarkChanged(userRemark);
}

// Any int is stored as given; there is no range check.
void ContactModel::setRelationType(int relationType)
{
    if (m_relationType == relationType)
        return;
    m_relationType = relationType;
    emit relationTypeChanged(relationType);
}

void ContactModel::setRelationDelType(int relationDelType)
{
    if (m_relationDelType == relationDelType)
        return;
    m_relationDelType = relationDelType;
    emit relationDelTypeChanged(relationDelType);
}

void ContactModel::setSex(int sex)
{
    if (m_sex == sex)
        return;
    m_sex = sex;
    emit sexChanged(sex);
}

void ContactModel::setProvince(QString province)
{
    if (m_province == province)
        return;
    m_province = province;
    emit provinceChanged(province);
}

void ContactModel::setCity(QString city)
{
    if (m_city == city)
        return;
    m_city = city;
    emit cityChanged(city);
}

void ContactModel::setMobile(QString mobile)
{
    if (m_mobile == mobile)
        return;
    m_mobile = mobile;
    emit mobileChanged(mobile);
}

void ContactModel::setUserSign(QString userSign)
{
    if (m_userSign == userSign)
        return;
    m_userSign = userSign;
    emit userSignChanged(userSign);
}

void ContactModel::setUserSource(int userSource)
{
    if (m_userSource == userSource)
        return;
    m_userSource = userSource;
    emit userSourceChanged(userSource);
}

void ContactModel::setSourceGroup(int sourceGroup)
{
    if (m_sourceGroup == sourceGroup)
        return;
    m_sourceGroup = sourceGroup;
    emit sourceGroupChanged(sourceGroup);
}

// Only records and reports the flag; no other field is reset and nothing is removed here.
void ContactModel::setDelFlag(int delFlag)
{
    if (m_delFlag == delFlag)
        return;
    m_delFlag = delFlag;
    emit delFlagChanged(delFlag);
}
