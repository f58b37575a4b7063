/*
 * Carries one friend's profile and relation state between the contact database and its callers as
 * a plain copyable value. Setters store what they are given without checking or converting it, and
 * no field influences another, so keeping the values consistent is up to whoever fills the entity.
 */
#pragma once

#include "tivorasdk_global.h"

#include <QDateTime>
#include <QString>

// One row of the Friend table of the contact database. userId, relationType, relationDelType and sex are
// -1 until a row fills them. Relation codes: 0 neither, 1 the logged-in user, 2 the other user, 3 both.
class TIVORASDK_EXPORT FriendEntity
{
public:
    // The getters here return references into the entity, not copies: a kept reference shows the
    // value of a later setter call and dangles once the entity is gone. Copy the value if it must
    // outlive the entity, above all when the entity is a temporary.
    const int &userId() const { return m_userId; }
    void setUserId(const int &userId) { m_userId = userId; }
    const QString &userName() const { return m_userName; }
    void setUserName(const QString &userName) { m_userName = userName; }
    const QString &userPinyinCode() const { return m_userPinyinCode; }
    void setUserPinyinCode(const QString &userPinyinCode) { m_userPinyinCode = userPinyinCode; }
    const QString &userPhoto() const { return m_userPhoto; }
    void setUserPhoto(const QString &userPhoto) { m_userPhoto = userPhoto; }
    const QString &userRemark() const { return m_userRemark; }
    void setUserRemark(const QString &userRemark) { m_userRemark = userRemark; }
    const int &relationType() const { return m_relationType; }
    void setRelationType(const int &relationType) { m_relationType = relationType; }
    const int &relationDelType() const { return m_relationDelType; }
    void setRelationDelType(const int &relationDelType) { m_relationDelType = relationDelType; }
    const QDateTime &createTime() const { return m_createTime; }
    void setCreateTime(const QDateTime &createTime) { m_createTime = createTime; }
    const int &sex() const { return m_sex; }
    void setSex(const int &sex) { m_sex = sex; }
    const QString &province() const { return m_province; }
    void setProvince(const QString &province) { m_province = province; }
    const QString &city() const { return m_city; }
    void setCity(const QString &city) { m_city = city; }
    const QString &mobile() const { return m_mobile; }
    void setMobile(const QString &mobile) { m_mobile = mobile; }
    const QString &userSign() const { return m_userSign; }
    void setUserSign(const QString &userSign) { m_userSign = userSign; }
    const QDateTime &birthday() const { return m_birthday; }
    void setBirthday(const QDateTime &birthday) { m_birthday = birthday; }
    const QString &favorite() const { return m_favorite; }
    void setFavorite(const QString &favorite) { m_favorite = favorite; }
    const int &delFlag() const { return m_delFlag; }
    void setDelFlag(const int &delFlag) { m_delFlag = delFlag; }
    const int &userSource() const { return m_userSource; }
    void setUserSource(const int &userSource) { m_userSource = userSource; }
    const int &sourceGroup() const { return m_sourceGroup; }
    void setSourceGroup(const int &sourceGroup) { m_sourceGroup = sourceGroup; }

private:
    // Tells an entity that was never filled from a stored user; FriendDao's lookup by id reports a
    // miss with this value.
    int m_userId = -1;
    QString m_userName;
    QString m_userPinyinCode;
    QString m_userPhoto;
    QString m_userRemark;
    // -1 lies outside the codes 0 to 3, so "not filled" stays distinct from 0, "neither".
    int m_relationType = -1;
    int m_relationDelType = -1;
    QDateTime m_createTime;
    int m_sex = -1;
    QString m_province;
    QString m_city;
    QString m_mobile;
    QString m_userSign;
    QDateTime m_birthday;
    QString m_favorite;
    // A default entity reads as not deleted, so check userId before trusting this flag after a
    // lookup.
    int m_delFlag = 0;
    // Starts at 0, as does the field below, so an unset source cannot be told from a stored 0.
    int m_userSource = 0;
    int m_sourceGroup = 0;
};
