/*
 * Implements the setters of a join application. Each one passes its field through
 * modelsetter::assign and emits the field's signal when that returns true. The object only records
 * the application: changing the audit status here informs listeners but sends nothing and admits
 * nobody to the group.
 */
#include "cache/joingroupapplymodel.h"

#include "cache/modelsetter.h"

#include <QDebug>

namespace tivoraSDK {

using modelsetter::assign;

JoinGroupApplyModel::JoinGroupApplyModel(QObject *parent)
    : QObject(parent)
{}

JoinGroupApplyModel::~JoinGroupApplyModel()
{
    qDebug() << "JoinGroupApplyModel::~JoinGroupApplyModel";
}

void JoinGroupApplyModel::setUserId(int userId)
{
    if (assign(m_userId, userId))
        emit userIdChanged(m_userId);
}

void JoinGroupApplyModel::setGroupId(int groupId)
{
    if (assign(m_groupId, groupId))
        emit groupIdChanged(m_groupId);
}

void JoinGroupApplyModel::setUserName(const QString &userName)
{
    if (assign(m_userName, userName))
        emit userNameChanged(m_userName);
}

void JoinGroupApplyModel::setUserPhoto(const QString &userPhoto)
{
    if (assign(m_userPhoto, userPhoto))
        emit userPhotoChanged(m_userPhoto);
}

void JoinGroupApplyModel::setSex(int sex)
{
    if (assign(m_sex, sex))
        emit sexChanged(m_sex);
}

void JoinGroupApplyModel::setApplyTime(const QDateTime &applyTime)
{
    // This signal's name differs from the pattern of the other setters; the header's NOTIFY entry
    // uses the same name, and the two have to be renamed together.
    if (assign(m_applyTime, applyTime))
        emit groupApplyTimeChanged(m_applyTime);
}

void JoinGroupApplyModel::setAuditStatus(int auditStatus)
{
    if (assign(m_auditStatus, auditStatus))
        emit auditStatusChanged(m_auditStatus);
}

void JoinGroupApplyModel::setComeFromChannel(int comeFromChannel)
{
    if (assign(m_comeFromChannel, comeFromChannel))
        emit comeFromChannelChanged(m_comeFromChannel);
}

// Leaves recommenderName as it was, so a caller that changes the recommender sets the name too, or
// the old name stays on display beside the new id.
void JoinGroupApplyModel::setRecommender(int recommender)
{
    if (assign(m_recommender, recommender))
        emit recommenderChanged(m_recommender);
}

void JoinGroupApplyModel::setRecommenderName(const QString &recommenderName)
{
    if (assign(m_recommenderName, recommenderName))
        emit recommenderNameChanged(m_recommenderName);
}

} // namespace tivoraSDK
