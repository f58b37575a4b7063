/*
 * Declares a group application as a set of Qt properties, so that QML and other users of the
 * meta-object system can read, write and watch each value by name. Each property is backed by one
 * private member, a getter, a setter that is also a slot, and a change signal. Writing a property
 * runs its setter, which decides whether the signal is sent.
 */
#pragma once

// An application to join a group.
#include "model/enumclasses.h"
#include "tivorainfrastructure_global.h"

#include <QDateTime>
#include <QObject>
#include <QString>

// QObject forbids copying and this class adds no copy constructor, so instances are handed around
// by pointer.
class TIVORAINFRASTRUCTURE_EXPORT JoinGroupApplyModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString userId READ getUserId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(QString groupId READ getGroupId WRITE setGroupId NOTIFY groupIdChanged)
    Q_PROPERTY(QString userName READ getUserName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString userPhoto READ getUserPhoto WRITE setUserPhoto NOTIFY userPhotoChanged)
    Q_PROPERTY(int sex READ getSex WRITE setSex NOTIFY sexChanged)
    Q_PROPERTY(QDateTime applyTime READ getApplyTime WRITE setApplyTime NOTIFY groupApplyTimeChanged)
    Q_PROPERTY(int auditStatus READ getAuditStatus WRITE setAuditStatus NOTIFY auditStatusChanged)
    Q_PROPERTY(int comeFromChannel READ getComeFromChannel WRITE setComeFromChannel NOTIFY comeFromChannelChanged)
    Q_PROPERTY(int recommender READ getRecommender WRITE setRecommender NOTIFY recommenderChanged)
    Q_PROPERTY(QString recommenderName READ getRecommenderName WRITE setRecommenderName NOTIFY recommenderNameChanged)

public:
    // With a parent, Qt deletes the object together with that parent; with nullptr the creator has
    // to delete it.
    explicit JoinGroupApplyModel(QObject *parent = nullptr);
    virtual ~JoinGroupApplyModel();

    QString getUserId() const;
    QString getGroupId() const;
    QString getUserName() const;
    QString getUserPhoto() const;
    int getSex() const;
    QDateTime getApplyTime() const;
    int getAuditStatus() const;
    int getComeFromChannel() const;
    int getRecommender() const;
    QString getRecommenderName() const;

signals:
    void userIdChanged(QString userId);
    void groupIdChanged(QString groupId);
    void userNameChanged(QString userName);
    void userPhotoChanged(QString userPhoto);
    void sexChanged(int sex);
    // The NOTIFY signal of applyTime; its name does not follow the property name, so C++
    // connections must spell it this way.
    void groupApplyTimeChanged(QDateTime applyTime);
    void auditStatusChanged(int auditStatus);
    void comeFromChannelChanged(int comeFromChannel);
    void recommenderChanged(int recommender);
    void recommenderNameChanged(QString recommenderName);

public slots:
    // As slots these can be connected straight to a change signal with the same argument type, for
    // example to mirror one model into another.
    void setUserId(QString userId);
    void setGroupId(QString groupId);
    void setUserName(QString userName);
    void setUserPhoto(QString userPhoto);
    void setSex(int sex);
    void setApplyTime(QDateTime applyTime);
    void setAuditStatus(int auditStatus);
    void setComeFromChannel(int comeFromChannel);
    void setRecommender(int recommender);
    void setRecommenderName(QString recommenderName);

private:
    QString m_userId;
    QString m_groupId;
    QString m_userName;
    QString m_userPhoto;
    // Starts at 0, so setSex(0) on a new object emits nothing, while setSex(1) does.
    int m_sex{0};
    // Invalid until setApplyTime() stores a valid time.
    QDateTime m_applyTime;
    int m_auditStatus{0};
    int m_comeFromChannel{0};
    int m_recommender{0};
    QString m_recommenderName;
};
