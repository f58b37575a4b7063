/*
 * Keeps the friend applications in a list and finds them by userId through rowOf, which the
 * append, update, remove and find paths share. append both adds and refreshes, so an applicant has
 * one row however often the application arrives. Status changes and removals come in through two
 * signals connected to private slots. Reading by role, in data() as in get(), goes through
 * fieldOf.
 */
#include "models/newfrienditemmodel.h"

#include <QtDebug>

namespace {

const QHash<int, QByteArray> &applyRoles()
{
    static const QHash<int, QByteArray> roles = {
        {NewFriendItemModel::UserIdRole, "userId"},           {NewFriendItemModel::UserNameRole, "userName"},
        {NewFriendItemModel::UserPhotoRole, "userPhoto"},     {NewFriendItemModel::UserNoteRole, "userNote"},
        {NewFriendItemModel::ApplyRemarkRole, "applyRemark"}, {NewFriendItemModel::AuditStatusRole, "auditStatus"},
        {NewFriendItemModel::ApplyTimeRole, "applyTime"},     {NewFriendItemModel::UserMobileRole, "userMobile"},
        {NewFriendItemModel::UserSexRole, "userSex"},         {NewFriendItemModel::UserSignRole, "userSign"},
        {NewFriendItemModel::UserAreaRole, "userArea"},
    };
    return roles;
}

// Maps a role to its field for both data() and get(). A new field needs a case here and an entry
// in applyRoles(), else get() leaves it out or returns it empty. As UserNameRole is 0, a view
// asking for Qt::DisplayRole gets the user name.
QVariant fieldOf(const FriendApplyItem &item, int role)
{
    switch (role) {
    case NewFriendItemModel::UserIdRole:
        return item.userId;
    case NewFriendItemModel::UserNameRole:
        return item.userName;
    case NewFriendItemModel::UserPhotoRole:
        return item.userPhoto;
    case NewFriendItemModel::UserNoteRole:
        return item.userNote;
    case NewFriendItemModel::ApplyRemarkRole:
        return item.applyRemark;
    case NewFriendItemModel::AuditStatusRole:
        return item.auditStatus;
    case NewFriendItemModel::ApplyTimeRole:
        return item.applyTime;
    case NewFriendItemModel::UserMobileRole:
        return item.userMobile;
    case NewFriendItemModel::UserSexRole:
        return item.userSex;
    case NewFriendItemModel::UserSignRole:
        return item.userSign;
    case NewFriendItemModel::UserAreaRole:
        return item.userArea;
    default:
        return QVariant();
    }
}

} // namespace

NewFriendItemModel::NewFriendItemModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Automatic connections: an emit on the model's thread runs the slot at once, one from another
    // thread queues it on the model's thread.
    connect(this, &NewFriendItemModel::signal_updateAuditStatus, this, &NewFriendItemModel::slot_updateAuditStatus);
    connect(this, &NewFriendItemModel::signal_removeUserId, this, &NewFriendItemModel::slot_removeUserId);
}

int NewFriendItemModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_items.size();
}

QVariant NewFriendItemModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= m_items.size())
        return QVariant();
    return fieldOf(m_items.at(row), role);
}

QHash<int, QByteArray> NewFriendItemModel::roleNames() const
{
    return applyRoles();
}

QVariantMap NewFriendItemModel::get(int row)
{
    // A row outside the list falls back to a default item, so the map always has all its keys:
    // texts are empty, numbers 0 and applyTime invalid.
    const FriendApplyItem item = row >= 0 && row < m_items.size() ? m_items.at(row) : FriendApplyItem();
    QVariantMap map;
    const QHash<int, QByteArray> &roles = applyRoles();
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), fieldOf(item, it.key()));
    return map;
}

void NewFriendItemModel::append(QString userId, QString userName, QString userPhoto, QString userNote,
                                QString applyRemark, int auditStatus, QDateTime applyTime, QString userMobile,
                                int userSex, QString userSign, QString userArea)
{
    // Filled by position, so the order must match the fields of FriendApplyItem. Many neighbours
    // are strings, and swapping two of them would still compile.
    const FriendApplyItem item{userId,    userName,   userPhoto, userNote, applyRemark, auditStatus,
                               applyTime, userMobile, userSex,   userSign, userArea};
    const int row = rowOf(userId);
    if (row >= 0) {
        // The whole row is replaced, including auditStatus, and stays where it is: with applicants
        // "7" and "9" listed, appending "7" again changes row 0 and the count stays 2.
        m_items[row] = item;
        const QModelIndex changed = index(row);
        // An empty role list tells views that any role may have changed.
        emit dataChanged(changed, changed, {});
        return;
    }
    beginInsertRows(QModelIndex(), m_items.size(), m_items.size());
    m_items.append(item);
    endInsertRows();
}

void NewFriendItemModel::clear()
{
    if (m_items.isEmpty())
        return;
    // Reached only with at least one row, so the last row is never -1.
    beginRemoveRows(QModelIndex(), 0, m_items.size() - 1);
    m_items.clear();
    endRemoveRows();
}

FriendApplyItem NewFriendItemModel::findByUserId(QString userId)
{
    const int row = rowOf(userId);
    // A default item has an empty userId, which lets the caller tell that nothing was found.
    return row >= 0 ? m_items.at(row) : FriendApplyItem();
}

void NewFriendItemModel::slot_updateAuditStatus(QString userId, int auditStatus)
{
    qDebug() << "NewFriendItemModel::updateAuditStatus" << userId;
    const int row = rowOf(userId);
    // The row may have gone by the time a queued signal arrives; the update then has no effect.
    if (row < 0)
        return;
    m_items[row].auditStatus = auditStatus;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {});
}

void NewFriendItemModel::slot_removeUserId(QString userId)
{
    qDebug() << "NewFriendItemModel::slot_removeUserId" << userId;
    const int row = rowOf(userId);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    // The row must leave the list between the two notifications, as views adjust their own row
    // numbers by them.
    m_items.removeAt(row);
    endRemoveRows();
}

// Gives the first row whose userId matches exactly, or -1. The result holds only until rows are
// next inserted or removed, so callers use it right away.
int NewFriendItemModel::rowOf(const QString &userId) const
{
    for (int row = 0; row < m_items.size(); ++row)
        if (m_items.at(row).userId == userId)
            return row;
    return -1;
}
