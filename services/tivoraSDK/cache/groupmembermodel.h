/*
 * Declares an observable record of one person's membership in one group, for use from C++ and from
 * QML bindings. Every property joins a getter, a setter slot and a change signal around one
 * private field, and the meta-object system reaches the field through that trio. The object does
 * no loading, saving or locking of its own; whoever fills it calls the setters one by one, and the
 * listeners follow through the signals. The user id and group id together tell which membership it
 * describes.
 */
#pragma once

#include "tivorasdk_global.h"

#include <QDateTime>
#include <QObject>
#include <QString>

namespace tivoraSDK {

// One member of one group, shown under the name the member has for the logged-in user. userPower is the
// member's power (0 member, 1 administrator, 2 owner); isRemoved marks a member who has left.
class TIVORASDK_EXPORT GroupMemberModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int userId READ getUserId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(QString userName READ getUserName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString userPhoto READ getUserPhoto WRITE setUserPhoto NOTIFY userPhotoChanged)
    Q_PROPERTY(int groupId READ getGroupId WRITE setGroupId NOTIFY groupIdChanged)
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
    // A parent given here deletes the member along with itself; without one, the creator has to
    // see to its deletion. Being a QObject, a member cannot be copied and is passed by pointer.
    explicit GroupMemberModel(QObject *parent = nullptr);
    ~GroupMemberModel() override;

    // The getters return copies, so a value obtained earlier stays as it was when a setter runs
    // later. For QString and QDateTime the copy is cheap, as Qt shares the data until one side
    // changes.
    int getUserId() const { return m_userId; }
    QString getUserName() const { return m_userName; }
    QString getUserPhoto() const { return m_userPhoto; }
    int getGroupId() const { return m_groupId; }
    int getAuditUserId() const { return m_auditUserId; }
    int getRecommendByUser() const { return m_recommendByUser; }
    QString getMemoInGroup() const { return m_memoInGroup; }
    int getUserPower() const { return m_userPower; }
    QDateTime getCreateTime() const { return m_createTime; }
    int getSex() const { return m_sex; }
    QString getProvince() const { return m_province; }
    QString getCity() const { return m_city; }
    QString getMobile() const { return m_mobile; }
    QString getUserSign() const { return m_userSign; }
    QDateTime getBirthday() const { return m_birthday; }
    QString getFavorite() const { return m_favorite; }
    int getUserSource() const { return m_userSource; }
    int getSourceGroup() const { return m_sourceGroup; }
    bool getIsRemoved() const { return m_isRemoved; }

public slots:
    // As slots, the setters can be connected straight to a signal or invoked by name. They take no
    // lock, so calls and reads belong on one thread, normally the one the object lives in.
    void setUserId(int userId);
    void setUserName(const QString &userName);
    void setUserPhoto(const QString &userPhoto);
    void setGroupId(int groupId);
    void setAuditUserId(int auditUserId);
    void setRecommendByUser(int recommendByUser);
    void setMemoInGroup(const QString &memoInGroup);
    void setUserPower(int userPower);
    void setCreateTime(const QDateTime &createTime);
    void setSex(int sex);
    void setProvince(const QString &province);
    void setCity(const QString &city);
    void setMobile(const QString &mobile);
    void setUserSign(const QString &userSign);
    void setBirthday(const QDateTime &birthday);
    void setFavorite(const QString &favorite);
    void setUserSource(int userSource);
    void setSourceGroup(int sourceGroup);
    void setIsRemoved(bool isRemoved);

signals:
    // The name of each signal is repeated in the NOTIFY part of its property; rename both
    // together, or moc rejects the class. The arguments are types Qt's meta-type system already
    // knows, so queued connections work without registration.
    void userIdChanged(int userId);
    void userNameChanged(QString userName);
    void userPhotoChanged(QString userPhoto);
    void groupIdChanged(int groupId);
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

private:
    // Zero until setUserId is called; nothing else marks an object that has not been filled in
    // yet.
    int m_userId = 0;
    QString m_userName;
    QString m_userPhoto;
    int m_groupId = 0;
    int m_auditUserId = 0;
    int m_recommendByUser = 0;
    QString m_memoInGroup;
    // Starts at 0, the value of an ordinary member, so a member whose power has not been set looks
    // the same as one without special rights.
    int m_userPower = 0;
    // Default-constructed and therefore invalid until set; test isValid() before formatting or
    // comparing it.
    QDateTime m_createTime;
    int m_sex = 0;
    QString m_province;
    QString m_city;
    QString m_mobile;
    QString m_userSign;
    // Holds a full date and time, so it too is invalid, not some default day, as long as no
    // birthday has been set.
    QDateTime m_birthday;
    QString m_favorite;
    int m_userSource = 0;
    int m_sourceGroup = 0;
    // A new object counts as a present member until setIsRemoved(true) is called.
    bool m_isRemoved = false;
};

} // namespace tivoraSDK
