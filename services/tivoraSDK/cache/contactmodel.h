/*
 * Declares a QObject that makes one user's profile readable, writable and observable as Qt
 * properties. A write goes through a public slot, which stores the value and sends the matching
 * signal with it; bindings on the property then read the getter again. Because the object keeps
 * its identity while its values change, views can hold on to it and follow the signals.
 */
#pragma once

#include "tivorasdk_global.h"

#include <QObject>
#include <QString>

namespace tivoraSDK {

// A friend or another user whose profile is kept. delFlag 1 marks a former friend; relationType and
// relationDelType use the relation codes 0 neither, 1 the logged-in user, 2 the other user, 3 both.
class TIVORASDK_EXPORT ContactModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int userId READ getUserId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(QString userName READ getUserName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString userPhoto READ getUserPhoto WRITE setUserPhoto NOTIFY userPhotoChanged)
    Q_PROPERTY(QString userPinyinCode READ getUserPinyinCode WRITE setUserPinyinCode NOTIFY userPinyinCodeChanged)
    Q_PROPERTY(QString userRemark READ getUserRemark WRITE setUserRemark NOTIFY userRemarkChanged)
    Q_PROPERTY(int relationType READ getRelationType WRITE setRelationType NOTIFY relationTypeChanged)
    Q_PROPERTY(int relationDelType READ getRelationDelType WRITE setRelationDelType NOTIFY relationDelTypeChanged)
    Q_PROPERTY(int sex READ getSex WRITE setSex NOTIFY sexChanged)
    Q_PROPERTY(QString province READ getProvince WRITE setProvince NOTIFY provinceChanged)
    Q_PROPERTY(QString city READ getCity WRITE setCity NOTIFY cityChanged)
    Q_PROPERTY(QString mobile READ getMobile WRITE setMobile NOTIFY mobileChanged)
    Q_PROPERTY(QString userSign READ getUserSign WRITE setUserSign NOTIFY userSignChanged)
    Q_PROPERTY(int userSource READ getUserSource WRITE setUserSource NOTIFY userSourceChanged)
    Q_PROPERTY(int sourceGroup READ getSourceGroup WRITE setSourceGroup NOTIFY sourceGroupChanged)
    Q_PROPERTY(int delFlag READ getDelFlag WRITE setDelFlag NOTIFY delFlagChanged)

public:
    // With a parent, the parent deletes the contact; without one, the creator has to.
    explicit ContactModel(QObject *parent = nullptr);
    // Copies the other contact's values through the setters, so each changed value is announced; delFlag is
    // not copied (this contact keeps its own).
    ContactModel &operator=(const ContactModel &other);
    // QObject's destructor is virtual, so deleting through a QObject pointer ends here as well.
    ~ContactModel() override;

    // The getters return copies, so a caller's change to a returned string does not reach the
    // contact; changes have to go through the setters to be announced.
    int getUserId() const { return m_userId; }
    QString getUserName() const { return m_userName; }
    QString getUserPhoto() const { return m_userPhoto; }
    QString getUserPinyinCode() const { return m_userPinyinCode; }
    QString getUserRemark() const { return m_userRemark; }
    int getRelationType() const { return m_relationType; }
    int getRelationDelType() const { return m_relationDelType; }
    int getSex() const { return m_sex; }
    QString getProvince() const { return m_province; }
    QString getCity() const { return m_city; }
    QString getMobile() const { return m_mobile; }
    QString getUserSign() const { return m_userSign; }
    int getUserSource() const { return m_userSource; }
    int getSourceGroup() const { return m_sourceGroup; }
    int getDelFlag() const { return m_delFlag; }

public slots:
    // Setting the value already held sends nothing. Two contacts whose signals and setters are
    // connected to each other therefore settle after one round instead of calling each other
    // endlessly.
    void setUserId(int userId);
    void setUserName(const QString &userName);
    void setUserPhoto(const QString &userPhoto);
    void setUserPinyinCode(const QString &userPinyinCode);
    void setUserRemark(const QString &userRemark);
    void setRelationType(int relationType);
    void setRelationDelType(int relationDelType);
    void setSex(int sex);
    void setProvince(const QString &province);
    void setCity(const QString &city);
    void setMobile(const QString &mobile);
    void setUserSign(const QString &userSign);
    void setUserSource(int userSource);
    void setSourceGroup(int sourceGroup);
    void setDelFlag(int delFlag);

signals:
    // The signals pass their argument by value, so a slot that sets the property again does not
    // alter the argument seen by the slots after it.
    void userIdChanged(int userId);
    void userNameChanged(QString userName);
    void userPhotoChanged(QString userPhoto);
    void userPinyinCodeChanged(QString userPinyinCode);
    void userRemarkChanged(QString userRemark);
    void relationTypeChanged(int relationType);
    void relationDelTypeChanged(int relationDelType);
    void sexChanged(int sex);
    void provinceChanged(QString province);
    void cityChanged(QString city);
    void mobileChanged(QString mobile);
    void userSignChanged(QString userSign);
    void userSourceChanged(int userSource);
    void sourceGroupChanged(int sourceGroup);
    void delFlagChanged(int delFlag);

private:
    // Numbers start at 0 and strings start empty. On a fresh contact setUserId(0) therefore sends
    // no signal, while setUserId(7) sends userIdChanged(7).
    int m_userId = 0;
    QString m_userName;
    QString m_userPhoto;
    QString m_userPinyinCode;
    QString m_userRemark;
    // The code 3, both, is 1 and 2 together. A test for whether the logged-in user is involved has
    // to accept 1 and 3.
    int m_relationType = 0;
    int m_relationDelType = 0;
    int m_sex = 0;
    QString m_province;
    QString m_city;
    QString m_mobile;
    QString m_userSign;
    int m_userSource = 0;
    int m_sourceGroup = 0;
    // Starts at 0, so a new contact does not count as a former friend until setDelFlag(1) is
    // called.
    int m_delFlag = 0;
};

} // namespace tivoraSDK
