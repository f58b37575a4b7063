/*
 * Publishes one user's profile fields and token as Qt properties, so that QML or widget code can
 * read, write and follow them by name. Each property is bound to a getter, a setter slot and a
 * change signal, and has one private member of its own type. As a QObject the model cannot be
 * copied: pages share one instance through a pointer.
 */
#pragma once

// The signed-in user as the pages show it.
#include "model/enumclasses.h"
#include "tivorainfrastructure_global.h"

#include <QObject>
#include <QString>

class TIVORAINFRASTRUCTURE_EXPORT UserModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString userId READ getUserId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(QString userName READ getUserName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString userPhoto READ getUserPhoto WRITE setUserPhoto NOTIFY userPhotoChanged)
    Q_PROPERTY(QString userMobile READ getUserMobile WRITE setUserMobile NOTIFY userMobileChanged)
    Q_PROPERTY(int sex READ getSex WRITE setSex NOTIFY sexChanged)
    Q_PROPERTY(QString province READ getProvince WRITE setProvince NOTIFY provinceChanged)
    Q_PROPERTY(QString city READ getCity WRITE setCity NOTIFY cityChanged)
    Q_PROPERTY(QString userSign READ getUserSign WRITE setUserSign NOTIFY userSignChanged)
    Q_PROPERTY(QString token READ getToken WRITE setToken NOTIFY tokenChanged)

public:
    explicit UserModel(QObject *parent = nullptr);
    virtual ~UserModel();

    QString getUserId() const;
    QString getUserName() const;
    QString getUserPhoto() const;
    QString getUserMobile() const;
    int getSex() const;
    QString getProvince() const;
    QString getCity() const;
    QString getUserSign() const;
    QString getToken() const;

signals:
    // A NOTIFY signal may carry at most one argument, and it must have the property's type; change
    // a property's type and its signal, getter, setter and member change with it.
    void userIdChanged(QString userId);
    void userNameChanged(QString userName);
    void userPhotoChanged(QString userPhoto);
    void userMobileChanged(QString userMobile);
    void sexChanged(int sex);
    void provinceChanged(QString province);
    void cityChanged(QString city);
    void userSignChanged(QString userSign);
    void tokenChanged(QString token);

public slots:
    void setUserId(QString userId);
    void setUserName(QString userName);
    void setUserPhoto(QString userPhoto);
    void setUserMobile(QString userMobile);
    void setSex(int sex);
    void setProvince(QString province);
    void setCity(QString city);
    void setUserSign(QString userSign);
    void setToken(QString token);

private:
    QString m_userId;
    QString m_userName;
    QString m_userPhoto;
    QString m_userMobile;
    // An int member has no value of its own until one is given, while the QString members start
    // out as null strings; hence the initializer here alone.
    int m_sex{0};
    QString m_province;
    QString m_city;
    QString m_userSign;
    QString m_token;
};
