/*
 * Holds one account's login data as plain fields, without checks, between LoginRecordDao and its
 * callers. Getters for texts and times return references into the object, so a later setter call,
 * or the DAO refilling its held entity, changes what they show; copy a value that must outlast
 * that.
 */
#pragma once

#include "tivorasdk_global.h"

#include <QDateTime>
#include <QString>

namespace tivoraSDK {

// One row of the LoginRecord table of the application database: an account that has logged in on this
// machine.
class TIVORASDK_EXPORT LoginRecordEntity
{
public:
    int userId() const { return m_userId; }
    void setUserId(int userId) { m_userId = userId; }
    const QString &userName() const { return m_userName; }
    void setUserName(const QString &userName) { m_userName = userName; }
    const QString &userPhoto() const { return m_userPhoto; }
    void setUserPhoto(const QString &userPhoto) { m_userPhoto = userPhoto; }
    const QString &userMobile() const { return m_userMobile; }
    void setUserMobile(const QString &userMobile) { m_userMobile = userMobile; }
    int userSex() const { return m_userSex; }
    void setUserSex(int userSex) { m_userSex = userSex; }
    const QString &userSign() const { return m_userSign; }
    void setUserSign(const QString &userSign) { m_userSign = userSign; }
    const QString &userArea() const { return m_userArea; }
    void setUserArea(const QString &userArea) { m_userArea = userArea; }
    // Filled by a read when the row still has a token, but ignored by saveLoginRecord(), so a
    // token set here does not survive a save and a reload.
    const QString &token() const { return m_token; }
    void setToken(const QString &token) { m_token = token; }
    const QDateTime &expiryDate() const { return m_expiryDate; }
    void setExpiryDate(const QDateTime &expiryDate) { m_expiryDate = expiryDate; }
    // getLastLoginRecord() picks the row by this time, so it must be set before saving for the
    // account to count as the latest.
    const QDateTime &lastLoginTime() const { return m_lastLoginTime; }
    void setLastLoginTime(const QDateTime &lastLoginTime) { m_lastLoginTime = lastLoginTime; }

private:
    int m_userId = 0;
    QString m_userName;
    QString m_userPhoto;
    QString m_userMobile;
    int m_userSex = 0;
    QString m_userSign;
    QString m_userArea;
    QString m_token;
    QDateTime m_expiryDate;
    QDateTime m_lastLoginTime;
};

} // namespace tivoraSDK
