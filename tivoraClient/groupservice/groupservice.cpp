#include "groupservice/groupservice.h"

#include <QtDebug>

GroupService::GroupService(QObject *parent)
    : QObject(parent)
{}

GroupService *GroupService::instance()
{
    static GroupService *self = nullptr;
    if (!self)
        self = new GroupService;
    return self;
}

void GroupService::getMyGroupList()
{
    qDebug() << "GroupService::getMyGroupList: the group list is not loaded by this client yet";
}

void GroupService::searchKeyword(QString groupId, QString keyword)
{
    qDebug() << "GroupService::searchKeyword groupId:" << groupId << "keyword:" << keyword
             << "- the member search is not part of this client yet";
}

void GroupService::getGroupMemberList(QString groupId)
{
    qDebug() << "GroupService::getGroupMemberList" << groupId;
}

void GroupService::getGroupInfo(QString groupId)
{
    qDebug() << "GroupService::getGroupInfo" << groupId << "- group details are not loaded by this client yet";
}

QObject *GroupService::searchKeyGroupMember(QString groupId, QString keyword)
{
    qDebug() << "GroupService::searchKeyGroupMember" << groupId << keyword;
    return nullptr;
}

bool GroupService::isJoinGroup(QString groupId, QString msgId)
{
    Q_UNUSED(groupId)
    Q_UNUSED(msgId)
    return true;
}

void GroupService::agreeInviteJoinGroup(QString groupId, QString inviterId, QList<QString> userIdList,
                                        QString inviteSequence, QString msgId)
{
    qDebug() << "GroupService::agreeInviteJoinGroup" << groupId << inviterId << userIdList << inviteSequence << msgId
             << "- invitations are not handled by this client yet";
}

void GroupService::updateGroup(QString groupId, int updateGroupSetType, QString content)
{
    Q_UNUSED(content)
    qDebug() << "GroupService::updateGroup" << groupId << updateGroupSetType
             << "- group settings are not changed by this client yet";
}

void GroupService::slot_updateGroupMememberInfo(QString userId, QString newName, QString newPhoto)
{
    Q_UNUSED(userId)
    Q_UNUSED(newName)
    Q_UNUSED(newPhoto)
}

void GroupService::holdGroupMember(const QString &groupId, const QJsonObject &member)
{
    m_heldMembers.insert(groupId + QLatin1Char('/') + member.value(QStringLiteral("userId")).toString(), member);
}

QJsonObject GroupService::getGroupMemberModel(QString groupId, QString userId)
{
    return m_heldMembers.value(groupId + QLatin1Char('/') + userId);
}

void GroupService::slot_logout()
{
    m_heldMembers.clear();
}
