/*
 * Declares a QObject that opens a contact's fields to Qt's property system, so that QML bindings
 * and C++ code can read, write and follow them. Each property is backed by a member, a getter, a
 * setter slot and a notify signal that must stay in step. A new field needs all of these, plus a
 * line in operator= if assignment is to carry it.
 */
#pragma once

// A friend or other contact of the contact lists.
#include "model/enumclasses.h"
#include "tivorainfrastructure_global.h"

#include <QObject>
#include <QString>

// QObject disables copying, so a contact cannot be copy-constructed or kept by value in a Qt
// container; it is handled by pointer, and its data moves through the operator= declared below.
class TIVORAINFRASTRUCTURE_EXPORT ContactModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString userId READ getUserId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(int userType READ getUserType WRITE setUserType NOTIFY userTypeChanged)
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
    // With a parent, the contact is deleted along with that parent; without one, its creator has
    // to see to its deletion.
    explicit ContactModel(QObject *parent = nullptr);
    // Copies the contact data property by property, announcing each change; the type and
    // delete flag of this object stay as they are.
    ContactModel &operator=(const ContactModel &other);
    virtual ~ContactModel();

    QString getUserId() const;
    int getUserType() const;
    QString getUserName() const;
    QString getUserPhoto() const;
    QString getUserPinyinCode() const;
    QString getUserRemark() const;
    int getRelationType() const;
    int getRelationDelType() const;
    int getSex() const;
    QString getProvince() const;
    QString getCity() const;
    QString getMobile() const;
    QString getUserSign() const;
    int getUserSource() const;
    int getSourceGroup() const;
    int getDelFlag() const;

signals:
    // The signals carry the new value but not whose it is, so a receiver that follows several
    // contacts has to tell them apart by the connection or the sender. They fire on changes only;
    // whoever connects later must read the getters for the current state.
    void userIdChanged(QString userId);
    void userTypeChanged(int userType);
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

public slots:
    // As slots, the setters can be connected straight to another contact's signals. Connecting two
    // contacts both ways does not loop: A emits "x", B stores and emits it, and A finds it equal
    // and stops.
    void setUserId(QString userId);
    void setUserType(int userType);
    void setUserName(QString userName);
    void setUserPhoto(QString userPhoto);
    void setUserPinyinCode(QString userPinyinCode);
    void setUserRemark(QString userRemark);
    void setRelationType(int relationType);
    void setRelationDelType(int relationDelType);
    void setSex(int sex);
    void setProvince(QString province);
    void setCity(QString city);
    void setMobile(QString mobile);
    void setUserSign(QString userSign);
    void setUserSource(int userSource);
    void setSourceGroup(int sourceGroup);
    void setDelFlag(int delFlag);

private:
    // Starts as a null string, which QString compares equal to an empty one, so giving a fresh
    // contact an empty id emits nothing.
    QString m_userId;
    // The numbers start at 0 so that the setter's first comparison reads a defined value; setting
    // 0 on a new contact is therefore silent.
    int m_userType{0};
    QString m_userName;
    QString m_userPhoto;
    QString m_userPinyinCode;
    QString m_userRemark;
    int m_relationType{0};
    int m_relationDelType{0};
    int m_sex{0};
    QString m_province;
    QString m_city;
    QString m_mobile;
    QString m_userSign;
    int m_userSource{0};
    int m_sourceGroup{0};
    int m_delFlag{0};
};
