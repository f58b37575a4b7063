/*
 * Keeps the profile values and the token of one user and reports changes to them. Each setter
 * returns early on an equal value, otherwise stores the new one and emits its signal with that
 * value; the getters only read. A listener can therefore take a signal as proof of a real change.
 */
#include "model/usermodel.h"

#include <QDebug>

// The parent, if given, deletes this object with itself; otherwise the creator does.
UserModel::UserModel(QObject *parent)
    : QObject(parent)
{}

UserModel::~UserModel() {}

QString UserModel::getUserId() const
{
    return m_userId;
}

QString UserModel::getUserName() const
{
    return m_userName;
}

QString UserModel::getUserPhoto() const
{
    return m_userPhoto;
}

QString UserModel::getUserMobile() const
{
    return m_userMobile;
}

int UserModel::getSex() const
{
    return m_sex;
}

QString UserModel::getProvince() const
{
    return m_province;
}

QString UserModel::getCity() const
{
    return m_city;
}

QString UserModel::getUserSign() const
{
    return m_userSign;
}

QString UserModel::getToken() const
{
    return m_token;
}

void UserModel::setUserId(QString userId)
{
    // Changing the user id does not reset the other fields, so switching to another user means
    // setting each of them.
    if (m_userId == userId)
        return;
    m_userId = userId;
    emit userIdChanged(userId);
}

void UserModel::setUserName(QString userName)
{
    if (m_userName == userName)
        return;
    m_userName = userName;
    emit userNameChanged(userName);
}

void UserModel::setUserPhoto(QString userPhoto)
{
    if (m_userPhoto == userPhoto)
        return;
    m_userPhoto = userPhoto;
    emit userPhotoChanged(userPhoto);
}

void UserModel::setUserMobile(QString userMobile)
{
    if (m_userMobile == userMobile)
        return;
    m_userMobile = userMobile;
    emit userMobileChanged(userMobile);
}

void UserModel::setSex(int sex)
{
    if (m_sex == sex)
        return;
    m_sex = sex;
    emit sexChanged(sex);
}

// Does not clear the city; a caller that moves the user sets both.
void UserModel::setProvince(QString province)
{
    if (m_province == province)
        return;
    m_province = province;
    emit provinceChanged(province);
}

void UserModel::setCity(QString city)
{
    if (m_city == city)
        return;
    m_city = city;
    emit cityChanged(city);
}

void UserModel::setUserSign(QString userSign)
{
    if (m_userSign == userSign)
        return;
    m_userSign = userSign;
    emit userSignChanged(userSign);
}

void UserModel::setToken(QString token)
{
    if (m_token == token)
        return;
    m_token = token;
    // The token itself is the signal argument, so receivers need not call getToken().
    emit tokenChanged(token);
}
