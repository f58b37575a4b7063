/*
 * Declares an observable record of one group as the logged-in user sees it. Part of it describes
 * the group itself, such as its name, owner and frozen state, and part the user's own relation to
 * it, such as the power held there and whether the user has left. Code that fills the object goes
 * through the setter slots, while QML and other listeners read the properties and are woken by the
 * change signals. Members are not held here; only their number is.
 */
#pragma once

#include "tivorasdk_global.h"

#include <QDateTime>
#include <QObject>
#include <QString>

namespace tivoraSDK {

// A group the logged-in user belongs or belonged to. userPower is the user's own power in it (0 member,
// 1 administrator, 2 owner); isRemoved tells that the user is no longer in it.
class TIVORASDK_EXPORT GroupModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int groupId READ getGroupId WRITE setGroupId NOTIFY groupIdChanged)
    Q_PROPERTY(int groupOwnerId READ getGroupOwnerId WRITE setGroupOwnerId NOTIFY groupOwnerIdChanged)
    Q_PROPERTY(QString groupName READ getGroupName WRITE setGroupName NOTIFY groupNameChanged)
    Q_PROPERTY(QString groupPhoto READ getGroupPhoto WRITE setGroupPhoto NOTIFY groupPhotoChanged)
    Q_PROPERTY(
        QString groupIntroduction READ getGroupIntroduction WRITE setGroupIntroduction NOTIFY groupIntroductionChanged)
    Q_PROPERTY(QString groupLabel READ getGroupLabel WRITE setGroupLabel NOTIFY groupLabelChanged)
    Q_PROPERTY(int groupNumMember READ getGroupNumMember WRITE setGroupNumMember NOTIFY groupNumMemberChanged)
    Q_PROPERTY(
        int groupFrozenStatus READ getGroupFrozenStatus WRITE setGroupFrozenStatus NOTIFY groupFrozenStatusChanged)
    Q_PROPERTY(QDateTime groupUnfrozenTime READ getGroupUnfrozenTime WRITE setGroupUnfrozenTime NOTIFY
                   groupUnfrozenTimeChanged)
    Q_PROPERTY(
        QString groupSecurityKey READ getGroupSecurityKey WRITE setGroupSecurityKey NOTIFY groupSecurityKeyChanged)
    Q_PROPERTY(QDateTime groupCreateTime READ getGroupCreateTime WRITE setGroupCreateTime NOTIFY groupCreateTimeChanged)
    Q_PROPERTY(int joinAuthType READ getJoinAuthType WRITE setJoinAuthType NOTIFY joinAuthTypeChanged)
    Q_PROPERTY(bool isDismiss READ getIsDismiss WRITE setIsDismiss NOTIFY isDismissChanged)
    Q_PROPERTY(int userPower READ getUserPower WRITE setUserPower NOTIFY userPowerChanged)
    Q_PROPERTY(int isNewApply READ getIsNewApply WRITE setIsNewApply NOTIFY isNewApplyChanged)
    Q_PROPERTY(int isAtMsg READ getIsAtMsg WRITE setIsAtMsg NOTIFY isAtMsgChanged)
    Q_PROPERTY(bool isRemoved READ getIsRemoved WRITE setIsRemoved NOTIFY isRemovedChanged)

public:
    // With a parent, the group is deleted when the parent is, so pointers kept elsewhere must not
    // outlive it. With none, its lifetime is in the hands of the creator.
    explicit GroupModel(QObject *parent = nullptr);
    ~GroupModel() override;

    // Reading has no side effects: no getter loads data, so an unset field simply gives its
    // initial value.
    int getGroupId() const { return m_groupId; }
    int getGroupOwnerId() const { return m_groupOwnerId; }
    QString getGroupName() const { return m_groupName; }
    QString getGroupPhoto() const { return m_groupPhoto; }
    QString getGroupIntroduction() const { return m_groupIntroduction; }
    QString getGroupLabel() const { return m_groupLabel; }
    int getGroupNumMember() const { return m_groupNumMember; }
    int getGroupFrozenStatus() const { return m_groupFrozenStatus; }
    QDateTime getGroupUnfrozenTime() const { return m_groupUnfrozenTime; }
    QString getGroupSecurityKey() const { return m_groupSecurityKey; }
    QDateTime getGroupCreateTime() const { return m_groupCreateTime; }
    int getJoinAuthType() const { return m_joinAuthType; }
    bool getIsDismiss() const { return m_isDismiss; }
    int getUserPower() const { return m_userPower; }
    int getIsNewApply() const { return m_isNewApply; }
    int getIsAtMsg() const { return m_isAtMsg; }
    bool getIsRemoved() const { return m_isRemoved; }

public slots:
    // Each slot doubles as the WRITE accessor of its property, so an assignment in QML and a call
    // from C++ take the same path and send the same signal.
    void setGroupId(int groupId);
    void setGroupOwnerId(int groupOwnerId);
    void setGroupName(const QString &groupName);
    void setGroupPhoto(const QString &groupPhoto);
    void setGroupIntroduction(const QString &groupIntroduction);
    void setGroupLabel(const QString &groupLabel);
    void setGroupNumMember(int groupNumMember);
    void setGroupFrozenStatus(int groupFrozenStatus);
    void setGroupUnfrozenTime(const QDateTime &groupUnfrozenTime);
    void setGroupSecurityKey(const QString &groupSecurityKey);
    void setGroupCreateTime(const QDateTime &groupCreateTime);
    void setJoinAuthType(int joinAuthType);
    void setIsDismiss(bool isDismiss);
    void setUserPower(int userPower);
    void setIsNewApply(int isNewApply);
    void setIsAtMsg(int isAtMsg);
    void setIsRemoved(bool isRemoved);

signals:
    // A binding on a property is evaluated again only when its signal is emitted. Code inside the
    // class that changed a field directly would leave the display stale, so changes go through the
    // setters.
    void groupIdChanged(int groupId);
    void groupOwnerIdChanged(int groupOwnerId);
    void groupNameChanged(QString groupName);
    void groupPhotoChanged(QString groupPhoto);
    void groupIntroductionChanged(QString groupIntroduction);
    void groupLabelChanged(QString groupLabel);
    void groupNumMemberChanged(int groupNumMember);
    void groupFrozenStatusChanged(int groupFrozenStatus);
    void groupUnfrozenTimeChanged(QDateTime groupUnfrozenTime);
    void groupSecurityKeyChanged(QString groupSecurityKey);
    void groupCreateTimeChanged(QDateTime groupCreateTime);
    void joinAuthTypeChanged(int joinAuthType);
    void isDismissChanged(bool isDismiss);
    void userPowerChanged(int userPower);
    void isNewApplyChanged(int isNewApply);
    void isAtMsgChanged(int isAtMsg);
    void isRemovedChanged(bool isRemoved);

private:
    // Starts at 0, like the owner id below, so two objects that have not been filled in cannot be
    // told apart by id.
    int m_groupId = 0;
    int m_groupOwnerId = 0;
    QString m_groupName;
    QString m_groupPhoto;
    QString m_groupIntroduction;
    QString m_groupLabel;
    int m_groupNumMember = 0;
    // Kept apart from m_groupUnfrozenTime: nothing here resets the status when that time has
    // passed, so code that reacts to the time has to set the status itself.
    int m_groupFrozenStatus = 0;
    // Invalid as long as no time has been set, so test isValid() before comparing it with the
    // current time.
    QDateTime m_groupUnfrozenTime;
    QString m_groupSecurityKey;
    QDateTime m_groupCreateTime;
    int m_joinAuthType = 0;
    // Describes the group, whereas m_isRemoved describes the logged-in user's place in it; either
    // can be true without the other.
    bool m_isDismiss = false;
    // The initial 0 means ordinary member, so controls bound to it offer no administrator or owner
    // rights before the real power is set.
    int m_userPower = 0;
    // An int, like m_isAtMsg below, so it can hold values beyond 0 and 1; QML treats 0 as false
    // and other values as true in a condition.
    int m_isNewApply = 0;
    int m_isAtMsg = 0;
    bool m_isRemoved = false;
};

} // namespace tivoraSDK
