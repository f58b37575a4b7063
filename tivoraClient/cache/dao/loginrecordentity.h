/*
 * Holds one account's login data in memory, as plain values passed between the database code and
 * its callers. The setters store what they are given without checking it, and nothing here touches
 * the database. A new object describes no real account until the setters have filled it.
 */
#pragma once

// One row of the application database's LoginRecord table.

#include <QDateTime>
#include <QString>

class LoginRecordEntity
{
public:
    // Returns a copy, while the other text and date getters return references that live only as
    // long as this object and change with its setters.
    QString userId() const { return m_userId; }
    const QString &userName() const { return m_userName; }
    const QString &userPhoto() const { return m_userPhoto; }
    const QString &userMobile() const { return m_userMobile; }
    int userSex() const { return m_userSex; }
    const QString &userSign() const { return m_userSign; }
    const QString &userArea() const { return m_userArea; }
    const QString &token() const { return m_token; }
    const QDateTime &expiryDate() const { return m_expiryDate; }
    const QDateTime &lastLoginTime() const { return m_lastLoginTime; }
    // patronDesk's agent login name and password (the desk stores no password: see its LoginRecordDao).
    const QString &loginName() const { return m_loginName; }
    const QString &password() const { return m_password; }

    void setUserId(const QString &userId) { m_userId = userId; }
    void setUserName(const QString &userName) { m_userName = userName; }
    void setUserPhoto(const QString &userPhoto) { m_userPhoto = userPhoto; }
    void setUserMobile(const QString &userMobile) { m_userMobile = userMobile; }
    void setUserSex(int userSex) { m_userSex = userSex; }
    void setUserSign(const QString &userSign) { m_userSign = userSign; }
    void setUserArea(const QString &userArea) { m_userArea = userArea; }
    // Kept in memory only: saving the record does not write this value.
    void setToken(const QString &token) { m_token = token; }
    void setExpiryDate(const QDateTime &expiryDate) { m_expiryDate = expiryDate; }
    void setLastLoginTime(const QDateTime &lastLoginTime) { m_lastLoginTime = lastLoginTime; }
    void setLoginName(const QString &loginName) { m_loginName = loginName; }
    void setPassword(const QString &password) { m_password = password; }

private:
    // This default lets a caller tell a record that was never filled from one that was read.
    QString m_userId = QStringLiteral("0");
    QString m_userName;
    QString m_userPhoto;
    QString m_userMobile;
    int m_userSex = 0;
    QString m_userSign;
    QString m_userArea;
    QString m_token;
    // Both dates start invalid, so check isValid() before comparing or showing them.
    QDateTime m_expiryDate;
    QDateTime m_lastLoginTime;
    QString m_loginName;
    QString m_password;
};
