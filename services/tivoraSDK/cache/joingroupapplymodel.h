/*
 * Declares an observable record of one request to join a group: who applies, to which group, when,
 * through which channel, on whose recommendation and with what audit status. The setter slots
 * write the private fields, and the change signals let QML bindings follow. The applicant's and
 * the recommender's names are stored beside their ids as plain text, so neither is looked up or
 * refreshed when an id changes.
 */
#pragma once

#include "tivorasdk_global.h"

#include <QDateTime>
#include <QObject>
#include <QString>

namespace tivoraSDK {

// An application to join a group. The change of applyTime is announced as groupApplyTimeChanged.
class TIVORASDK_EXPORT JoinGroupApplyModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int userId READ getUserId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(int groupId READ getGroupId WRITE setGroupId NOTIFY groupIdChanged)
    Q_PROPERTY(QString userName READ getUserName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString userPhoto READ getUserPhoto WRITE setUserPhoto NOTIFY userPhotoChanged)
    Q_PROPERTY(int sex READ getSex WRITE setSex NOTIFY sexChanged)
    Q_PROPERTY(QDateTime applyTime READ getApplyTime WRITE setApplyTime NOTIFY groupApplyTimeChanged)
    Q_PROPERTY(int auditStatus READ getAuditStatus WRITE setAuditStatus NOTIFY auditStatusChanged)
    Q_PROPERTY(int comeFromChannel READ getComeFromChannel WRITE setComeFromChannel NOTIFY comeFromChannelChanged)
    Q_PROPERTY(int recommender READ getRecommender WRITE setRecommender NOTIFY recommenderChanged)
    Q_PROPERTY(QString recommenderName READ getRecommenderName WRITE setRecommenderName NOTIFY recommenderNameChanged)

public:
    // The parent, if given, owns the application and deletes it; a list that holds such objects
    // without being their parent must drop its pointers in time.
    explicit JoinGroupApplyModel(QObject *parent = nullptr);
    ~JoinGroupApplyModel() override;

    int getUserId() const { return m_userId; }
    int getGroupId() const { return m_groupId; }
    QString getUserName() const { return m_userName; }
    QString getUserPhoto() const { return m_userPhoto; }
    int getSex() const { return m_sex; }
    QDateTime getApplyTime() const { return m_applyTime; }
    int getAuditStatus() const { return m_auditStatus; }
    int getComeFromChannel() const { return m_comeFromChannel; }
    int getRecommender() const { return m_recommender; }
    QString getRecommenderName() const { return m_recommenderName; }

public slots:
    void setUserId(int userId);
    void setGroupId(int groupId);
    void setUserName(const QString &userName);
    void setUserPhoto(const QString &userPhoto);
    void setSex(int sex);
    void setApplyTime(const QDateTime &applyTime);
    void setAuditStatus(int auditStatus);
    void setComeFromChannel(int comeFromChannel);
    void setRecommender(int recommender);
    void setRecommenderName(const QString &recommenderName);

signals:
    // Each signal passes the new value but not which application it came from; a slot serving
    // several applications needs sender() or a capturing lambda.
    void userIdChanged(int userId);
    void groupIdChanged(int groupId);
    void userNameChanged(QString userName);
    void userPhotoChanged(QString userPhoto);
    void sexChanged(int sex);
    void groupApplyTimeChanged(QDateTime applyTime);
    void auditStatusChanged(int auditStatus);
    void comeFromChannelChanged(int comeFromChannel);
    void recommenderChanged(int recommender);
    void recommenderNameChanged(QString recommenderName);

private:
    int m_userId = 0;
    int m_groupId = 0;
    QString m_userName;
    QString m_userPhoto;
    int m_sex = 0;
    // Invalid until set, so applications without a time need separate handling when a list is
    // sorted by it.
    QDateTime m_applyTime;
    int m_auditStatus = 0;
    int m_comeFromChannel = 0;
    // Together with an empty name, 0 is the initial state, the same as for an application whose
    // recommender was never filled in.
    int m_recommender = 0;
    QString m_recommenderName;
};

} // namespace tivoraSDK
