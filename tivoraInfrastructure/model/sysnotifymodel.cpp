/*
 * Holds one system notification and copies it by replaying the setters. Both the copy constructor
 * and the assignment call takeOver(), which passes each stored value of the source to the matching
 * setter; a setter skips an equal value and otherwise stores it and emits its signal. Assigning to
 * a notification that is on display therefore updates its listeners field by field.
 */
#include "model/sysnotifymodel.h"

#include <QDebug>

SysNotifyModel::SysNotifyModel(QObject *parent)
    : QObject(parent)
{}

// The QObject base starts fresh without a parent, so the copy belongs to whoever created it.
SysNotifyModel::SysNotifyModel(const SysNotifyModel &other)
    : QObject(nullptr)
{
    // Nobody can be connected to an object still under construction, so the signals emitted here
    // reach no receiver. Fields equal to their defaults are skipped, which leaves the same value
    // in place.
    takeOver(other);
}

SysNotifyModel &SysNotifyModel::operator=(const SysNotifyModel &other)
{
    // Assigning an object to itself would change nothing, as each setter would find an equal
    // value; the check saves the comparisons.
    if (this != &other)
        takeOver(other);
    return *this;
}

// A field added to the class has to be added here too, or copies will lack it.
void SysNotifyModel::takeOver(const SysNotifyModel &other)
{
    // The order matters to listeners: a slot directly connected to idChanged runs now and sees the
    // new id beside the old content, type and read flag. Only after the last setter,
    // setIsReaded(), is the record consistent.
    setId(other.m_id);
    setMsgId(other.m_msgId);
    setUserId(other.m_userId);
    setGroupId(other.m_groupId);
    setSysNotifyType(other.m_sysNotifyType);
    setSysNotifyTime(other.m_sysNotifyTime);
    setSysNotifyContent(other.m_sysNotifyContent);
    setSysNotifyBody(other.m_sysNotifyBody);
    setDisableTime(other.m_disableTime);
    setParentType(other.m_parentType);
    setParentTypeName(other.m_parentTypeName);
    setReportType(other.m_reportType);
    setReportTypeName(other.m_reportTypeName);
    setIsReaded(other.m_isReaded);
}

SysNotifyModel::~SysNotifyModel() {}

QString SysNotifyModel::getId() const
{
    return m_id;
}

QString SysNotifyModel::getMsgId() const
{
    return m_msgId;
}

int SysNotifyModel::getUserId() const
{
    return m_userId;
}

int SysNotifyModel::getGroupId() const
{
    return m_groupId;
}

int SysNotifyModel::getSysNotifyType() const
{
    return m_sysNotifyType;
}

QDateTime SysNotifyModel::getSysNotifyTime() const
{
    return m_sysNotifyTime;
}

QString SysNotifyModel::getSysNotifyContent() const
{
    return m_sysNotifyContent;
}

QString SysNotifyModel::getSysNotifyBody() const
{
    return m_sysNotifyBody;
}

int SysNotifyModel::getDisableTime() const
{
    return m_disableTime;
}

int SysNotifyModel::getParentType() const
{
    return m_parentType;
}

QString SysNotifyModel::getParentTypeName() const
{
    return m_parentTypeName;
}

int SysNotifyModel::getReportType() const
{
    return m_reportType;
}

QString SysNotifyModel::getReportTypeName() const
{
    return m_reportTypeName;
}

bool SysNotifyModel::getIsReaded() const
{
    return m_isReaded;
}

void SysNotifyModel::setId(QString id)
{
    // QString treats null and empty as equal, so setting an empty id on a new notification emits
    // nothing.
    if (m_id == id)
        return;
    m_id = id;
    emit idChanged(id);
}

void SysNotifyModel::setMsgId(QString msgId)
{
    if (m_msgId == msgId)
        return;
    m_msgId = msgId;
    emit msgIdChanged(msgId);
}

void SysNotifyModel::setUserId(int userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    emit userIdChanged(userId);
}

void SysNotifyModel::setGroupId(int groupId)
{
    if (m_groupId == groupId)
        return;
    m_groupId = groupId;
    emit groupIdChanged(groupId);
}

void SysNotifyModel::setSysNotifyType(int sysNotifyType)
{
    if (m_sysNotifyType == sysNotifyType)
        return;
    m_sysNotifyType = sysNotifyType;
    emit sysNotifyTypeChanged(sysNotifyType);
}

void SysNotifyModel::setSysNotifyTime(QDateTime sysNotifyTime)
{
    // Two invalid times also compare equal, so copying a notification without a time emits no
    // signal here.
    if (m_sysNotifyTime == sysNotifyTime)
        return;
    m_sysNotifyTime = sysNotifyTime;
    emit sysNotifyTimeChanged(sysNotifyTime);
}

void SysNotifyModel::setSysNotifyContent(QString sysNotifyContent)
{
    if (m_sysNotifyContent == sysNotifyContent)
        return;
    m_sysNotifyContent = sysNotifyContent;
    emit sysNotifyContentChanged(sysNotifyContent);
}

void SysNotifyModel::setSysNotifyBody(QString sysNotifyBody)
{
    if (m_sysNotifyBody == sysNotifyBody)
        return;
    m_sysNotifyBody = sysNotifyBody;
    emit sysNotifyBodyChanged(sysNotifyBody);
}

void SysNotifyModel::setDisableTime(int disableTime)
{
    if (m_disableTime == disableTime)
        return;
    m_disableTime = disableTime;
    emit disableTimeChanged(disableTime);
}

// Leaves the parent type name as it is; type and name are set by separate calls, in takeOver()
// number first.
void SysNotifyModel::setParentType(int parentType)
{
    if (m_parentType == parentType)
        return;
    m_parentType = parentType;
    emit parentTypeChanged(parentType);
}

void SysNotifyModel::setParentTypeName(QString parentTypeName)
{
    if (m_parentTypeName == parentTypeName)
        return;
    m_parentTypeName = parentTypeName;
    emit parentTypeNameChanged(parentTypeName);
}

// Likewise independent of the report type name, so a slot on reportTypeChanged may still read the
// previous name.
void SysNotifyModel::setReportType(int reportType)
{
    if (m_reportType == reportType)
        return;
    m_reportType = reportType;
    emit reportTypeChanged(reportType);
}

void SysNotifyModel::setReportTypeName(QString reportTypeName)
{
    if (m_reportTypeName == reportTypeName)
        return;
    m_reportTypeName = reportTypeName;
    emit reportTypeNameChanged(reportTypeName);
}

void SysNotifyModel::setIsReaded(bool isReaded)
{
    // Marking a notification as read twice emits once; going back to unread emits again.
    if (m_isReaded == isReaded)
        return;
    m_isReaded = isReaded;
    emit isReadedChanged(isReaded);
}
