/*
 * Declares a group as a Qt object for C++ code and for QML, which reads it through its properties.
 * A write goes through the setter slot, which updates the private field and sends the change
 * signal that bindings listen to; reads return the stored value without any work. There is no
 * signal for the object as a whole, so filling a group sends one signal for each value that
 * differs from its default, and receivers may see it half filled in between.
 */
#pragma once

// A group. userPower holds the user's role as the engine gives it: 1 member, 2 administrator, 3 owner (0: no
// longer a member; the QML enumeration GroupUserPower numbers owner and administrator the other way round);
// groupType a GroupUserPowerClass::GroupChatType value.
#include "model/enumclasses.h"
#include "tivorainfrastructure_global.h"

#include <QDateTime>
#include <QObject>
#include <QString>

// The getters return copies, so changing a returned string or time leaves the group untouched; the
// setter is the way in. The object itself can't be copied, since QObject forbids it, and lists or
// receivers therefore share one instance by pointer and see the same values.
class TIVORAINFRASTRUCTURE_EXPORT GroupModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString groupId READ getGroupId WRITE setGroupId NOTIFY groupIdChanged)
    Q_PROPERTY(QString groupOwnerId READ getGroupOwnerId WRITE setGroupOwnerId NOTIFY groupOwnerIdChanged)
    Q_PROPERTY(QString groupName READ getGroupName WRITE setGroupName NOTIFY groupNameChanged)
    Q_PROPERTY(QString groupRemark READ getGroupRemark WRITE setGroupRemark NOTIFY groupRemarkChanged)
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
    Q_PROPERTY(bool isAtMsg READ getIsAtMsg WRITE setIsAtMsg NOTIFY isAtMsgChanged)
    Q_PROPERTY(bool isRemoved READ getIsRemoved WRITE setIsRemoved NOTIFY isRemovedChanged)
    Q_PROPERTY(int groupType READ getGroupType WRITE setGroupType NOTIFY groupTypeChanged)

public:
    // A parent takes over deletion and must live in the same thread as the new object. Without a
    // parent the creator stays responsible for it.
    explicit GroupModel(QObject *parent = nullptr);
    virtual ~GroupModel();

    QString getGroupId() const;
    QString getGroupOwnerId() const;
    QString getGroupName() const;
    QString getGroupRemark() const;
    QString getGroupPhoto() const;
    QString getGroupIntroduction() const;
    QString getGroupLabel() const;
    int getGroupNumMember() const;
    int getGroupFrozenStatus() const;
    QDateTime getGroupUnfrozenTime() const;
    QString getGroupSecurityKey() const;
    QDateTime getGroupCreateTime() const;
    int getJoinAuthType() const;
    bool getIsDismiss() const;
    // A test for 2 or above picks out owner and administrator in both numberings, but a test for
    // exactly 2 or exactly 3 gives opposite answers. Compare with GroupTypeClass::GroupRole here,
    // not with GroupUserPower.
    int getUserPower() const;
    int getIsNewApply() const;
    bool getIsAtMsg() const;
    bool getIsRemoved() const;
    int getGroupType() const;

signals:
    // Each is emitted by its own setter after the field is updated. Defaults are never announced,
    // so a receiver reads the current values once when it connects.
    void groupIdChanged(QString groupId);
    void groupOwnerIdChanged(QString groupOwnerId);
    void groupNameChanged(QString groupName);
    void groupRemarkChanged(QString groupRemark);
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
    // Carries an int although the property is a bool; a slot taking a bool can still be connected,
    // since Qt converts the argument.
    void isAtMsgChanged(int isAtMsg);
    void isRemovedChanged(bool isRemoved);
    void groupTypeChanged(int groupType);

public slots:
    // As slots they can be connected directly to a signal with a matching argument, and called by
    // name through the meta-object.
    void setGroupId(QString groupId);
    void setGroupOwnerId(QString groupOwnerId);
    void setGroupName(QString groupName);
    void setGroupRemark(const QString &groupRemark);
    void setGroupPhoto(QString groupPhoto);
    void setGroupIntroduction(QString groupIntroduction);
    void setGroupLabel(QString groupLabel);
    void setGroupNumMember(int groupNumMember);
    void setGroupFrozenStatus(int groupFrozenStatus);
    void setGroupUnfrozenTime(QDateTime groupUnfrozenTime);
    void setGroupSecurityKey(QString groupSecurityKey);
    void setGroupCreateTime(QDateTime groupCreateTime);
    void setJoinAuthType(int joinAuthType);
    void setIsDismiss(bool isDismiss);
    void setUserPower(int userPower);
    void setIsNewApply(int isNewApply);
    void setIsAtMsg(bool isAtMsg);
    void setIsRemoved(bool isRemoved);
    void setGroupType(int groupType);

private:
    QString m_groupId;
    QString m_groupOwnerId;
    QString m_groupName;
    QString m_groupRemark;
    QString m_groupPhoto;
    QString m_groupIntroduction;
    QString m_groupLabel;
    // Zero is the starting value and not a counted result, so it can't be told apart from a count
    // that hasn't been set.
    int m_groupNumMember{0};
    int m_groupFrozenStatus{0};
    // Default-constructed and thus invalid until a time is set, which isValid() reveals; the
    // creation time below starts the same way.
    QDateTime m_groupUnfrozenTime;
    QString m_groupSecurityKey;
    QDateTime m_groupCreateTime;
    int m_joinAuthType{0};
    bool m_isDismiss{false};
    int m_userPower{0};
    int m_isNewApply{0};
    bool m_isAtMsg{false};
    bool m_isRemoved{false};
    // Starts at 1, not 0, because GroupChatType has no value 0; a group whose type is never set
    // reads as public. GroupTypeClass::CreateGroupType uses the same numbers from 1 to 5, so a
    // type passes between the two enumerations unchanged, unlike a role.
    int m_groupType{GroupUserPowerClass::PublicGroup};
};
