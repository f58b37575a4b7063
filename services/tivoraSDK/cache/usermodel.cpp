#include "cache/usermodel.h"

#include "cache/modelsetter.h"

namespace tivoraSDK {

using modelsetter::assign;

UserModel::UserModel(QObject *parent)
    : QObject(parent)
{}

void UserModel::setUserId(int userId)
{
    if (assign(m_userId, userId))
        emit userIdChanged(m_userId);
}

void UserModel::setUserName(const QString &userName)
{
    if (assign(m_userName, userName))
        emit userNameChanged(m_userName);
}

void UserModel::setUserPhoto(const QString &userPhoto)
{
    if (assign(m_userPhoto, userPhoto))
        emit userPhotoChanged(m_userPhoto);
}

void UserModel::setUserMobile(const QString &userMobile)
{
    if (assign(m_userMobile, userMobile))
        emit userMobileChanged(m_userMobile);
}

void UserModel::setSex(int sex)
{
    if (assign(m_sex, sex))
        emit sexChanged(m_sex);
}

void UserModel::setProvince(const QString &province)
{
    if (assign(m_province, province))
        emit provinceChanged(m_province);
}

void UserModel::setCity(const QString &city)
{
    if (assign(m_city, city))
        emit cityChanged(m_city);
}

void UserModel::setUserSign(const QString &userSign)
{
    if (assign(m_userSign, userSign))
        emit userSignChanged(m_userSign);
}

void UserModel::setToken(const QString &token)
{
    if (assign(m_token, token))
        emit tokenChanged(m_token);
}

} // namespace tivoraSDK
