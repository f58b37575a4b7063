/*
 * Carries one stranger's id, name, photo and delFlag value as a plain copyable object; setters
 * overwrite without checks, and getters return references into the object, so these stay valid
 * only while it lives and show later changes.
 */
#pragma once

#include "tivorasdk_global.h"

#include <QString>

// One row of the Stranger table of the contact database.
class TIVORASDK_EXPORT StrangerEntity
{
public:
    const int &userId() const { return m_userId; }
    void setUserId(const int &userId) { m_userId = userId; }
    const QString &userName() const { return m_userName; }
    void setUserName(const QString &userName) { m_userName = userName; }
    const QString &userPhoto() const { return m_userPhoto; }
    void setUserPhoto(const QString &userPhoto) { m_userPhoto = userPhoto; }
    const int &delFlag() const { return m_delFlag; }
    void setDelFlag(const int &delFlag) { m_delFlag = delFlag; }

private:
    int m_userId = 0;
    QString m_userName;
    QString m_userPhoto;
    int m_delFlag = 0;
};
