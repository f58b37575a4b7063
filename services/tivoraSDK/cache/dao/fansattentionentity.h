/*
 * Carries one FansAttention row between the database code and its callers, through plain accessors
 * that check nothing.
 */
#pragma once

#include "tivorasdk_global.h"

#include <QDateTime>
#include <QString>

#include <utility>

// One row of the FansAttention table of the contact database.
class TIVORASDK_EXPORT FansAttentionEntity
{
public:
    // The reference points into the entity, so it must not outlive it and it shows later changes
    // made by the setter.
    const int &userId() const { return m_userId; }
    void setUserId(const int &userId) { m_userId = userId; }
    const QString &userName() const { return m_userName; }
    void setUserName(const QString &userName) { m_userName = userName; }
    const QString &userPhoto() const { return m_userPhoto; }
    void setUserPhoto(const QString &userPhoto) { m_userPhoto = userPhoto; }
    int attentionType() const { return m_attentionType; }
    void setAttentionType(int attentionType) { m_attentionType = attentionType; }
    int attentionStatus() const { return m_attentionStatus; }
    void setAttentionStatus(int attentionStatus) { m_attentionStatus = attentionStatus; }
    QDateTime attentionTime() const { return m_attentionTime; }
    void setAttentionTime(QDateTime attentionTime) { m_attentionTime = std::move(attentionTime); }

private:
    // The integers need their explicit 0, as they would otherwise be indeterminate in a
    // default-made entity; the texts and the time start out null by themselves.
    int m_userId = 0;
    QString m_userName;
    QString m_userPhoto;
    int m_attentionType = 0;
    int m_attentionStatus = 0;
    QDateTime m_attentionTime;
};
