/*
 * Carries one friend application as plain unchecked fields. A fresh object has zero numbers, null
 * texts, an invalid apply time and counts as unread. Some getters return copies and others
 * references into the object: the applicant's name and photo, the memo and the remark are
 * references, which a later setter call changes and which end with the entity.
 */
#pragma once

#include "tivorasdk_global.h"

#include <QDateTime>
#include <QString>

// One row of the NewFriendApply table of the contact database: another user's application to become the
// logged-in user's friend. The stores map fields to columns by name (the orders differ).
class TIVORASDK_EXPORT NewFriendApplyEntity
{
public:
    int applyUserId() const { return m_applyUserId; }
    void setApplyUserId(int applyUserId) { m_applyUserId = applyUserId; }
    const QString &applyUserName() const { return m_applyUserName; }
    void setApplyUserName(const QString &applyUserName) { m_applyUserName = applyUserName; }
    const QString &applyUserPhoto() const { return m_applyUserPhoto; }
    void setApplyUserPhoto(const QString &applyUserPhoto) { m_applyUserPhoto = applyUserPhoto; }
    int auditStatus() const { return m_auditStatus; }
    void setAuditStatus(int auditStatus) { m_auditStatus = auditStatus; }
    // Returned by value, like the province, city and source group texts, so the result stays as it
    // was when the entity is changed or destroyed.
    QDateTime applyTime() const { return m_applyTime; }
    void setApplyTime(const QDateTime &applyTime) { m_applyTime = applyTime; }
    const QString &friendMemo() const { return m_friendMemo; }
    void setFriendMemo(const QString &friendMemo) { m_friendMemo = friendMemo; }
    int friendSource() const { return m_friendSource; }
    void setFriendSource(int friendSource) { m_friendSource = friendSource; }
    int sex() const { return m_sex; }
    void setSex(int sex) { m_sex = sex; }
    QString province() const { return m_province; }
    void setProvince(const QString &province) { m_province = province; }
    QString city() const { return m_city; }
    void setCity(const QString &city) { m_city = city; }
    const QString &applyRemark() const { return m_applyRemark; }
    void setApplyRemark(const QString &applyRemark) { m_applyRemark = applyRemark; }
    bool isReaded() const { return m_isReaded; }
    void setIsReaded(bool isReaded) { m_isReaded = isReaded; }
    // Kept as text here, while GroupMemberEntity::sourceGroup() is an int; passing one to the
    // other needs a conversion and a decision about text that is not a number.
    QString sourceGroup() const { return m_sourceGroup; }
    void setSourceGroup(const QString &sourceGroup) { m_sourceGroup = sourceGroup; }
    QString sourceGroupName() const { return m_sourceGroupName; }
    void setSourceGroupName(const QString &sourceGroupName) { m_sourceGroupName = sourceGroupName; }

private:
    // Stays 0 until set, so an entity that was never filled can be told from one whose applicant
    // has a nonzero id.
    int m_applyUserId = 0;
    QString m_applyUserName;
    QString m_applyUserPhoto;
    int m_auditStatus = 0;
    QDateTime m_applyTime;
    QString m_friendMemo;
    int m_friendSource = 0;
    int m_sex = 0;
    QString m_province;
    QString m_city;
    QString m_applyRemark;
    bool m_isReaded = false;
    QString m_sourceGroup;
    QString m_sourceGroupName;
};
