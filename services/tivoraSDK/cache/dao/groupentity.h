/*
 * Carries one group's data, together with the logged-in user's standing in it, between the contact
 * database and its callers as a plain copyable value. Setters store what they are given unchecked,
 * and no field is derived from another; the member count, for one, is whatever was last set.
 */
#pragma once

#include "tivorasdk_global.h"

#include <QDateTime>
#include <QString>

// One row of the GroupList table of the contact database. userPower is the logged-in user's power in the
// group (0 member, 1 administrator, 2 owner); delFlag is kept in the INTEGER column as 0 or 1.
class TIVORASDK_EXPORT GroupEntity
{
public:
    // Most getters return references into the entity, so a kept reference follows later setter
    // calls and must not outlive the entity. isDismiss, userPower and delFlag return copies
    // instead.
    const int &groupId() const { return m_groupId; }
    void setGroupId(const int &groupId) { m_groupId = groupId; }
    const int &groupOwnerId() const { return m_groupOwnerId; }
    void setGroupOwnerId(const int &groupOwnerId) { m_groupOwnerId = groupOwnerId; }
    const QString &groupName() const { return m_groupName; }
    void setGroupName(const QString &groupName) { m_groupName = groupName; }
    const QString &groupPhoto() const { return m_groupPhoto; }
    void setGroupPhoto(const QString &groupPhoto) { m_groupPhoto = groupPhoto; }
    const QString &groupIntroduction() const { return m_groupIntroduction; }
    void setGroupIntroduction(const QString &groupIntroduction) { m_groupIntroduction = groupIntroduction; }
    const QString &groupLabel() const { return m_groupLabel; }
    void setGroupLabel(const QString &groupLabel) { m_groupLabel = groupLabel; }
    const int &groupNumMember() const { return m_groupNumMember; }
    void setGroupNumMember(const int &groupNumMember) { m_groupNumMember = groupNumMember; }
    const int &groupFrozenStatus() const { return m_groupFrozenStatus; }
    void setGroupFrozenStatus(const int &groupFrozenStatus) { m_groupFrozenStatus = groupFrozenStatus; }
    const QDateTime &groupUnfrozenTime() const { return m_groupUnfrozenTime; }
    // Sets the field read by groupUnfrozenTime(), despite the doubled word in the name; GroupDao
    // calls it under this name when reading a row.
    void setGroupGroupUnfrozenTime(const QDateTime &groupUnfrozenTime) { m_groupUnfrozenTime = groupUnfrozenTime; }
    const QString &groupSecurityKey() const { return m_groupSecurityKey; }
    void setGroupSecurityKey(const QString &groupSecurityKey) { m_groupSecurityKey = groupSecurityKey; }
    const QDateTime &groupCreateTime() const { return m_groupCreateTime; }
    void setGroupCreateTime(const QDateTime &groupCreateTime) { m_groupCreateTime = groupCreateTime; }
    const int &joinAuthType() const { return m_joinAuthType; }
    void setJoinAuthType(const int &joinAuthType) { m_joinAuthType = joinAuthType; }
    bool isDismiss() const { return m_isDismiss; }
    void setIsDismiss(bool isDismiss) { m_isDismiss = isDismiss; }
    int userPower() const { return m_userPower; }
    void setUserPower(const int &userPower) { m_userPower = userPower; }
    bool delFlag() const { return m_delFlag; }
    void setDelFlag(bool delFlag) { m_delFlag = delFlag; }

private:
    // 0 stands for "no group": GroupDao's lookup by id returns an entity with this id when the
    // group is not stored, so test it before using the other fields.
    int m_groupId = 0;
    int m_groupOwnerId = 0;
    QString m_groupName;
    QString m_groupPhoto;
    QString m_groupIntroduction;
    QString m_groupLabel;
    int m_groupNumMember = 0;
    int m_groupFrozenStatus = 0;
    QDateTime m_groupUnfrozenTime;
    QString m_groupSecurityKey;
    QDateTime m_groupCreateTime;
    int m_joinAuthType = 0;
    bool m_isDismiss = false;
    // The default is also the code of an ordinary member, so an unset power cannot be told from a
    // stored one.
    int m_userPower = 0;
    // False by default, so saving an entity without setting it stores the group as not deleted.
    bool m_delFlag = false;
};
