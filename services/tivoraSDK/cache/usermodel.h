#pragma once

#include "tivorasdk_global.h"

#include <QObject>
#include <QString>

namespace tivoraSDK {

// The logged-in user. token is the login token the web API expects.
class TIVORASDK_EXPORT UserModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int userId READ getUserId WRITE setUserId NOTIFY userIdChanged)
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

    int getUserId() const { return m_userId; }
    QString getUserName() const { return m_userName; }
    QString getUserPhoto() const { return m_userPhoto; }
    QString getUserMobile() const { return m_userMobile; }
    int getSex() const { return m_sex; }
    QString getProvince() const { return m_province; }
    QString getCity() const { return m_city; }
    QString getUserSign() const { return m_userSign; }
    QString getToken() const { return m_token; }

public slots:
    void setUserId(int userId);
    void setUserName(const QString &userName);
    void setUserPhoto(const QString &userPhoto);
    void setUserMobile(const QString &userMobile);
    void setSex(int sex);
    void setProvince(const QString &province);
    void setCity(const QString &city);
    void setUserSign(const QString &userSign);
    void setToken(const QString &token);

signals:
    void userIdChanged(int userId);
    void userNameChanged(QString userName);
    void userPhotoChanged(QString userPhoto);
    void userMobileChanged(QString userMobile);
    void sexChanged(int sex);
    void provinceChanged(QString province);
    void cityChanged(QString city);
    void userSignChanged(QString userSign);
    void tokenChanged(QString token);

private:
    int m_userId = 0;
    QString m_userName;
    QString m_userPhoto;
    QString m_userMobile;
    int m_sex = 0;
    QString m_province;
    QString m_city;
    QString m_userSign;
    QString m_token;
};

} // namespace tivoraSDK
