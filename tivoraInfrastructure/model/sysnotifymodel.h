/*
 * Declares a system notification whose values are all observable properties and which can also be
 * stored in a QVariant. Each property has a setter slot and a NOTIFY signal, and the copy
 * operations use those same setters. Listeners are thus informed in the same way whether one value
 * is set or the whole object is assigned.
 */
#pragma once

// One system notification; passed by value as a registered meta-type.
#include "model/enumclasses.h"
#include "tivorainfrastructure_global.h"

#include <QDateTime>
#include <QObject>
#include <QString>

// The user and group ids are ints here, while JoinGroupApplyModel keeps them as strings, so moving
// an id between the two needs a conversion.
class TIVORAINFRASTRUCTURE_EXPORT SysNotifyModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ getId WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QString msgId READ getMsgId WRITE setMsgId NOTIFY msgIdChanged)
    Q_PROPERTY(int userId READ getUserId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(int groupId READ getGroupId WRITE setGroupId NOTIFY groupIdChanged)
    Q_PROPERTY(int sysNotifyType READ getSysNotifyType WRITE setSysNotifyType NOTIFY sysNotifyTypeChanged)
    Q_PROPERTY(QDateTime sysNotifyTime READ getSysNotifyTime WRITE setSysNotifyTime NOTIFY sysNotifyTimeChanged)
    Q_PROPERTY(
        QString sysNotifyContent READ getSysNotifyContent WRITE setSysNotifyContent NOTIFY sysNotifyContentChanged)
    Q_PROPERTY(QString sysNotifyBody READ getSysNotifyBody WRITE setSysNotifyBody NOTIFY sysNotifyBodyChanged)
    Q_PROPERTY(int disableTime READ getDisableTime WRITE setDisableTime NOTIFY disableTimeChanged)
    Q_PROPERTY(int parentType READ getParentType WRITE setParentType NOTIFY parentTypeChanged)
    Q_PROPERTY(QString parentTypeName READ getParentTypeName WRITE setParentTypeName NOTIFY parentTypeNameChanged)
    Q_PROPERTY(int reportType READ getReportType WRITE setReportType NOTIFY reportTypeChanged)
    Q_PROPERTY(QString reportTypeName READ getReportTypeName WRITE setReportTypeName NOTIFY reportTypeNameChanged)
    Q_PROPERTY(bool isReaded READ getIsReaded WRITE setIsReaded NOTIFY isReadedChanged)

public:
    // The default argument makes this the default constructor that the meta-type declaration below
    // requires.
    explicit SysNotifyModel(QObject *parent = nullptr);
    // Both take over all values of other through the setters, announcing each change.
    SysNotifyModel(const SysNotifyModel &other);
    // Changes the values but not the parent or the connections of the target, so views stay
    // attached to it.
    SysNotifyModel &operator=(const SysNotifyModel &other);
    virtual ~SysNotifyModel();

    QString getId() const;
    QString getMsgId() const;
    int getUserId() const;
    int getGroupId() const;
    int getSysNotifyType() const;
    QDateTime getSysNotifyTime() const;
    QString getSysNotifyContent() const;
    QString getSysNotifyBody() const;
    int getDisableTime() const;
    int getParentType() const;
    QString getParentTypeName() const;
    int getReportType() const;
    QString getReportTypeName() const;
    bool getIsReaded() const;

signals:
    // During an assignment these signals arrive one at a time, and only for the fields that
    // differ: if just the content and the read flag differ, two are emitted.
    void idChanged(QString id);
    void msgIdChanged(QString msgId);
    void userIdChanged(int userId);
    void groupIdChanged(int groupId);
    void sysNotifyTypeChanged(int sysNotifyType);
    void sysNotifyTimeChanged(QDateTime sysNotifyTime);
    void sysNotifyContentChanged(QString sysNotifyContent);
    void sysNotifyBodyChanged(QString sysNotifyBody);
    void disableTimeChanged(int disableTime);
    void parentTypeChanged(int parentType);
    void parentTypeNameChanged(QString parentTypeName);
    void reportTypeChanged(int reportType);
    void reportTypeNameChanged(QString reportTypeName);
    void isReadedChanged(bool isReaded);

public slots:
    // Usable as targets of connections; each setter compares first, so chained models settle once
    // their values agree.
    void setId(QString id);
    void setMsgId(QString msgId);
    void setUserId(int userId);
    void setGroupId(int groupId);
    void setSysNotifyType(int sysNotifyType);
    void setSysNotifyTime(QDateTime sysNotifyTime);
    void setSysNotifyContent(QString sysNotifyContent);
    void setSysNotifyBody(QString sysNotifyBody);
    void setDisableTime(int disableTime);
    void setParentType(int parentType);
    void setParentTypeName(QString parentTypeName);
    void setReportType(int reportType);
    void setReportTypeName(QString reportTypeName);
    void setIsReaded(bool isReaded);

private:
    // Runs on a target that already exists or is under construction; members absent from its body
    // are not copied.
    void takeOver(const SysNotifyModel &other);

    QString m_id;
    QString m_msgId;
    // The ints start at 0, so 0 cannot be told apart from a value never set, and setting it first
    // emits nothing.
    int m_userId{0};
    int m_groupId{0};
    int m_sysNotifyType{0};
    // Invalid by default; check isValid() before formatting it.
    QDateTime m_sysNotifyTime;
    QString m_sysNotifyContent;
    QString m_sysNotifyBody;
    int m_disableTime{0};
    int m_parentType{0};
    QString m_parentTypeName;
    int m_reportType{0};
    QString m_reportTypeName;
    // A new notification counts as unread.
    bool m_isReaded{false};
};

// Must follow the complete class at global scope, and relies on the public default constructor,
// copy constructor and destructor. It lets QVariant hold a notification by value.
Q_DECLARE_METATYPE(SysNotifyModel)
