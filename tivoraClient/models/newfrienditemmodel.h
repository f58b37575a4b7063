#pragma once

// The friend applications the signed-in user received, one row per applicant, in display order.
//
// Every change runs on the GUI thread. Code on other threads changes a row through signal_updateAuditStatus or
// signal_removeUserId, which reach the slots queued.

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

struct FriendApplyItem
{
    QString userId; // the row key
    QString userName;
    QString userPhoto;
    QString userNote;
    QString applyRemark;
    int auditStatus = 0; // 2 accepted, 3 refused; other values as the engine reports them
    QDateTime applyTime;
    QString userMobile;
    int userSex = 0;
    QString userSign;
    QString userArea;
};

class NewFriendItemModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The field roles are the plain numbers 0 to 9 that QML already reads; only the key role is Qt::UserRole.
    enum FansItemRole
    {
        UserIdRole = Qt::UserRole,
        UserNameRole = 0,
        UserPhotoRole,
        UserNoteRole,
        ApplyRemarkRole,
        AuditStatusRole,
        ApplyTimeRole,
        UserMobileRole,
        UserSexRole,
        UserSignRole,
        UserAreaRole,
    };
    Q_ENUM(FansItemRole)

    explicit NewFriendItemModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row as a map of the eleven role names; a row outside the list gives the defaults.
    Q_INVOKABLE QVariantMap get(int row);
    // Updates the row of userId in place (one dataChanged), else appends a row.
    Q_INVOKABLE void append(QString userId, QString userName, QString userPhoto, QString userNote, QString applyRemark,
                            int auditStatus, QDateTime applyTime, QString userMobile, int userSex, QString userSign,
                            QString userArea);
    // Removes every row; nothing is announced when there is none.
    Q_INVOKABLE void clear();
    // A copy of the row of userId, or a default item.
    FriendApplyItem findByUserId(QString userId);

signals:
    void signal_updateAuditStatus(QString userId, int auditStatus);
    void signal_removeUserId(QString userId);

private slots:
    void slot_updateAuditStatus(QString userId, int auditStatus);
    void slot_removeUserId(QString userId);

private:
    int rowOf(const QString &userId) const;

    QList<FriendApplyItem> m_items;
};
