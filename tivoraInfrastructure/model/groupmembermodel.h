/*
 * Declares a group member as a Qt object whose values can be read, written and watched from C++ or
 * through the property system. Each property ties together a getter, a setter slot and a change
 * signal, and the setter is the one place where the stored value changes and the signal is sent.
 * An object starts with empty texts, zero numbers and unset times, and is then filled value by
 * value, each change being announced separately.
 */
#pragma once

// A member of a group; userPower holds the engine's role: 1 member, 2 administrator, 3 owner (0: no longer a
// member). The QML enumeration GroupUserPower numbers owner and administrator the other way round.
#include "model/enumclasses.h"
#include "tivorainfrastructure_global.h"

#include <QDateTime>
#include <QObject>
#include <QString>

// The property lines refer to the accessors and signals by name, so renaming one of those means
// changing its property line as well. QML bindings re-evaluate on the NOTIFY signal; a field
// written without emitting it would leave them showing the old value. Being a QObject, a member
// can't be copied and is handed around by pointer.
class TIVORAINFRASTRUCTURE_EXPORT GroupMemberModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString userId READ getUserId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(QString userName READ getUserName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString userPhoto READ getUserPhoto WRITE setUserPhoto NOTIFY userPhotoChanged)
    Q_PROPERTY(QString groupId READ getGroupId WRITE setGroupId NOTIFY groupIdChanged)
    Q_PROPERTY(int auditUserId READ getAuditUserId WRITE setAuditUserId NOTIFY auditUserIdChanged)
    Q_PROPERTY(int recommendByUser READ getRecommendByUser WRITE setRecommendByUser NOTIFY recommendByUserChanged)
    Q_PROPERTY(QString memoInGroup READ getMemoInGroup WRITE setMemoInGroup NOTIFY memoInGroupChanged)
    Q_PROPERTY(int userPower READ getUserPower WRITE setUserPower NOTIFY userPowerChanged)
    Q_PROPERTY(QDateTime createTime READ getCreateTime WRITE setCreateTime NOTIFY createTimeChanged)
    Q_PROPERTY(int sex READ getSex WRITE setSex NOTIFY sexChanged)
    Q_PROPERTY(QString province READ getProvince WRITE setProvince NOTIFY provinceChanged)
    Q_PROPERTY(QString city READ getCity WRITE setCity NOTIFY cityChanged)
    Q_PROPERTY(QString mobile READ getMobile WRITE setMobile NOTIFY mobileChanged)
    Q_PROPERTY(QString userSign READ getUserSign WRITE setUserSign NOTIFY userSignChanged)
    Q_PROPERTY(QDateTime birthday READ getBirthday WRITE setBirthday NOTIFY birthdayChanged)
    Q_PROPERTY(QString favorite READ getFavorite WRITE setFavorite NOTIFY favoriteChanged)
    Q_PROPERTY(int userSource READ getUserSource WRITE setUserSource NOTIFY userSourceChanged)
    Q_PROPERTY(int sourceGroup READ getSourceGroup WRITE setSourceGroup NOTIFY sourceGroupChanged)
    Q_PROPERTY(bool isRemoved READ getIsRemoved WRITE setIsRemoved NOTIFY isRemovedChanged)

public:
    // With a parent, the object is deleted together with it; without one, whoever created it must
    // see to its deletion.
    explicit GroupMemberModel(QObject *parent = nullptr);
    virtual ~GroupMemberModel();

    QString getUserId() const;
    QString getUserName() const;
    QString getUserPhoto() const;
    QString getGroupId() const;
    int getAuditUserId() const;
    int getRecommendByUser() const;
    QString getMemoInGroup() const;
    // Convert before comparing with GroupUserPower: role 2 corresponds to GroupAdmin, which is 3,
    // and role 3 to GroupOwner, which is 2. The values 0 and 1 mean the same in both.
    int getUserPower() const;
    QDateTime getCreateTime() const;
    int getSex() const;
    QString getProvince() const;
    QString getCity() const;
    QString getMobile() const;
    QString getUserSign() const;
    QDateTime getBirthday() const;
    QString getFavorite() const;
    int getUserSource() const;
    int getSourceGroup() const;
    bool getIsRemoved() const;

signals:
    // Sent only on a real change, with the new value as argument. Nothing is sent on connecting,
    // so a late receiver must read the getter first. The argument types are ones Qt can already
    // queue between threads without registration.
    void userIdChanged(QString userId);
    void userNameChanged(QString userName);
    void userPhotoChanged(QString userPhoto);
    void groupIdChanged(QString groupId);
    void auditUserIdChanged(int auditUserId);
    void recommendByUserChanged(int recommendByUser);
    void memoInGroupChanged(QString memoInGroup);
    void userPowerChanged(int userPower);
    void createTimeChanged(QDateTime createTime);
    void sexChanged(int sex);
    void provinceChanged(QString province);
    void cityChanged(QString city);
    void mobileChanged(QString mobile);
    void userSignChanged(QString userSign);
    void birthdayChanged(QDateTime birthday);
    void favoriteChanged(QString favorite);
    void userSourceChanged(int userSource);
    void sourceGroupChanged(int sourceGroup);
    void isRemovedChanged(bool isRemoved);

public slots:
    void setUserId(QString userId);
    void setUserName(QString userName);
    void setUserPhoto(QString userPhoto);
    void setGroupId(QString groupId);
    void setAuditUserId(int auditUserId);
    void setRecommendByUser(int recommendByUser);
    void setMemoInGroup(QString memoInGroup);
    void setUserPower(int userPower);
    void setCreateTime(QDateTime createTime);
    void setSex(int sex);
    void setProvince(QString province);
    void setCity(QString city);
    void setMobile(QString mobile);
    void setUserSign(QString userSign);
    void setBirthday(QDateTime birthday);
    void setFavorite(QString favorite);
    void setUserSource(int userSource);
    void setSourceGroup(int sourceGroup);
    void setIsRemoved(bool isRemoved);

private:
    QString m_userId;
    QString m_userName;
    QString m_userPhoto;
    QString m_groupId;
    // An int, whereas m_userId is a QString, so the two need a conversion before they can be
    // compared.
    int m_auditUserId{0};
    int m_recommendByUser{0};
    QString m_memoInGroup;
    // The initializers give the numbers a defined value for the first comparison in their setters.
    // A role of 0 can therefore also mean that it hasn't been filled in yet.
    int m_userPower{0};
    // Invalid until set; check isValid() before formatting or calculating with it.
    QDateTime m_createTime;
    int m_sex{0};
    QString m_province;
    QString m_city;
    QString m_mobile;
    QString m_userSign;
    QDateTime m_birthday;
    QString m_favorite;
    int m_userSource{0};
    int m_sourceGroup{0};
    bool m_isRemoved{false};
};
