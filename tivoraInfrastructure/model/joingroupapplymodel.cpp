/*
 * Holds the values of one group application and tells listeners when one of them changes. Callers
 * write through the setters, which compare the new value with the stored one, store it when it
 * differs and then emit the matching signal; the getters hand back the stored member. No setter
 * touches a second field, so filling a record takes one setter call per value, and each value that
 * differs gives its own signal.
 */
#include "model/joingroupapplymodel.h"

#include <QDebug>

JoinGroupApplyModel::JoinGroupApplyModel(QObject *parent)
    : QObject(parent)
{}

JoinGroupApplyModel::~JoinGroupApplyModel()
{
    // Also printed when a parent object deletes this one as its child.
    qDebug() << "JoinGroupApplyModel::~JoinGroupApplyModel";
}

QString JoinGroupApplyModel::getUserId() const
{
    return m_userId;
}

QString JoinGroupApplyModel::getGroupId() const
{
    return m_groupId;
}

QString JoinGroupApplyModel::getUserName() const
{
    return m_userName;
}

QString JoinGroupApplyModel::getUserPhoto() const
{
    return m_userPhoto;
}

int JoinGroupApplyModel::getSex() const
{
    return m_sex;
}

QDateTime JoinGroupApplyModel::getApplyTime() const
{
    return m_applyTime;
}

int JoinGroupApplyModel::getAuditStatus() const
{
    return m_auditStatus;
}

int JoinGroupApplyModel::getComeFromChannel() const
{
    return m_comeFromChannel;
}

int JoinGroupApplyModel::getRecommender() const
{
    return m_recommender;
}

QString JoinGroupApplyModel::getRecommenderName() const
{
    return m_recommenderName;
}

void JoinGroupApplyModel::setUserId(QString userId)
{
    // A repeated value ends here without a signal. This also stops two models whose signals and
    // setters are connected to each other from calling back and forth endlessly.
    if (m_userId == userId)
        return;
    m_userId = userId;
    // Emitted after the store, so a directly connected slot that calls getUserId() already reads
    // the new id.
    emit userIdChanged(userId);
}

void JoinGroupApplyModel::setGroupId(QString groupId)
{
    if (m_groupId == groupId)
        return;
    m_groupId = groupId;
    emit groupIdChanged(groupId);
}

void JoinGroupApplyModel::setUserName(QString userName)
{
    if (m_userName == userName)
        return;
    m_userName = userName;
    emit userNameChanged(userName);
}

void JoinGroupApplyModel::setUserPhoto(QString userPhoto)
{
    if (m_userPhoto == userPhoto)
        return;
    m_userPhoto = userPhoto;
    emit userPhotoChanged(userPhoto);
}

void JoinGroupApplyModel::setSex(int sex)
{
    if (m_sex == sex)
        return;
    m_sex = sex;
    emit sexChanged(sex);
}

void JoinGroupApplyModel::setApplyTime(QDateTime applyTime)
{
    // QDateTime compares moments, not their notation: 12:00 UTC and 14:00 at UTC+2 count as equal,
    // so the stored notation stays.
    if (m_applyTime == applyTime)
        return;
    m_applyTime = applyTime;
    emit groupApplyTimeChanged(applyTime);
}

void JoinGroupApplyModel::setAuditStatus(int auditStatus)
{
    if (m_auditStatus == auditStatus)
        return;
    m_auditStatus = auditStatus;
    emit auditStatusChanged(auditStatus);
}

void JoinGroupApplyModel::setComeFromChannel(int comeFromChannel)
{
    if (m_comeFromChannel == comeFromChannel)
        return;
    m_comeFromChannel = comeFromChannel;
    emit comeFromChannelChanged(comeFromChannel);
}

// Leaves m_recommenderName alone; a caller that changes the recommender sets the name separately.
void JoinGroupApplyModel::setRecommender(int recommender)
{
    if (m_recommender == recommender)
        return;
    m_recommender = recommender;
    emit recommenderChanged(recommender);
}

void JoinGroupApplyModel::setRecommenderName(QString recommenderName)
{
    if (m_recommenderName == recommenderName)
        return;
    m_recommenderName = recommenderName;
    emit recommenderNameChanged(recommenderName);
}
