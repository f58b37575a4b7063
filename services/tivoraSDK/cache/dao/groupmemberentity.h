/*
 * Carries one group member between the table and its callers as plain fields, each with a getter
 * and a setter. Nothing is checked or linked here: a setter stores what it is given and touches no
 * other field. A fresh object holds zero numbers, null texts and invalid times, so an entity built
 * by hand needs both ids set before it can stand for a row.
 */
#pragma once

#include "tivorasdk_global.h"

#include <QDateTime>
#include <QString>

// One row of the GroupMember table of the contact database; a member is identified by userId and groupId
// together.
class TIVORASDK_EXPORT GroupMemberEntity
{
public:
    int userId() const { return m_userId; }
    void setUserId(const int &userId) { m_userId = userId; }
    QString userName() const { return m_userName; }
    void setUserName(const QString &userName) { m_userName = userName; }
    QString userPhoto() const { return m_userPhoto; }
    void setUserPhoto(const QString &userPhoto) { m_userPhoto = userPhoto; }
    int groupId() const { return m_groupId; }
    void setGroupId(int groupId) { m_groupId = groupId; }
    int auditUserId() const { return m_auditUserId; }
    void setAuditUserId(int auditUserId) { m_auditUserId = auditUserId; }
    int recommendByUser() const { return m_recommendByUser; }
    void setRecommendByUser(int recommendByUser) { m_recommendByUser = recommendByUser; }
    // The memo belongs to the row that GroupMemberDao::saveGroupMember() replaces whole, so saving
    // an entity with this left empty loses the memo stored before. To change some other field,
    // start from the stored row.
    QString memoInGroup() const { return m_memoInGroup; }
    void setMemoInGroup(const QString &memoInGroup) { m_memoInGroup = memoInGroup; }
    int userPower() const { return m_userPower; }
    void setUserPower(int userPower) { m_userPower = userPower; }
    QDateTime createTime() const { return m_createTime; }
    void setCreateTime(const QDateTime &createTime) { m_createTime = createTime; }
    int sex() const { return m_sex; }
    void setSex(int sex) { m_sex = sex; }
    QString province() const { return m_province; }
    void setProvince(const QString &province) { m_province = province; }
    QString city() const { return m_city; }
    void setCity(const QString &city) { m_city = city; }
    QString mobile() const { return m_mobile; }
    void setMobile(const QString &mobile) { m_mobile = mobile; }
    QString userSign() const { return m_userSign; }
    void setUserSign(const QString &userSign) { m_userSign = userSign; }
    QDateTime birthday() const { return m_birthday; }
    void setBirthday(const QDateTime &birthday) { m_birthday = birthday; }
    QString favorite() const { return m_favorite; }
    void setFavorite(const QString &favorite) { m_favorite = favorite; }
    // 0 is a live member, 1 one who has left or was removed. Since 0 is also the default, saving a
    // fresh entity over a flagged row puts that member back into the live lists and counts.
    int delFlag() const { return m_delFlag; }
    void setDelFlag(int delFlag) { m_delFlag = delFlag; }
    int userSource() const { return m_userSource; }
    void setUserSource(int userSource) { m_userSource = userSource; }
    int sourceGroup() const { return m_sourceGroup; }
    void setSourceGroup(int sourceGroup) { m_sourceGroup = sourceGroup; }

private:
    int m_userId = 0;
    QString m_userName;
    QString m_userPhoto;
    int m_groupId = 0;
    int m_auditUserId = 0;
    int m_recommendByUser = 0;
    QString m_memoInGroup;
    int m_userPower = 0;
    QDateTime m_createTime;
    int m_sex = 0;
    QString m_province;
    QString m_city;
    QString m_mobile;
    QString m_userSign;
    QDateTime m_birthday;
    QString m_favorite;
    int m_delFlag = 0;
    int m_userSource = 0;
    int m_sourceGroup = 0;
};
