/*
 * Keeps one user per row and places each new one by name when it is added. append does not look
 * for a listed userId, so a caller that wants no duplicates asks contains first. Each change is
 * announced to the views in the method that makes it.
 */
#include "models/fansitemmodel.h"

#include <algorithm>

FansItemModel::FansItemModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int FansItemModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_items.size();
}

QVariant FansItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size())
        return QVariant();
    const FansItem &item = m_items.at(index.row());
    switch (role) {
    case UserIdRole:
        return item.userId;
    case UserNameRole:
        return item.userName;
    case UserPhotoRole:
        return item.userPhoto;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> FansItemModel::roleNames() const
{
    static const QHash<int, QByteArray> names{
        {UserIdRole, "userId"}, {UserNameRole, "userName"}, {UserPhotoRole, "userPhoto"}};
    return names;
}

void FansItemModel::append(int userId, QString userName, QString userPhoto)
{
    const auto at = std::find_if(m_items.cbegin(), m_items.cend(),
                                 [&](const FansItem &item) { return !(item.userName < userName); });
    // Without a match, at equals cend() and the row is the list size, so the user goes last. With
    // "Anna" and "Carl" listed, "Bert" gets row 1 and "anna" row 2.
    const int row = static_cast<int>(at - m_items.cbegin());
    beginInsertRows(QModelIndex(), row, row);
    // The name may be moved only now, because the search above compares against it.
    m_items.insert(row, FansItem{userId, std::move(userName), std::move(userPhoto)});
    endInsertRows();
}

void FansItemModel::set(int row, int userId, QString userName, QString userPhoto)
{
    if (row < 0 || row >= m_items.size())
        return;
    m_items[row] = FansItem{userId, std::move(userName), std::move(userPhoto)};
    const QModelIndex changed = index(row, 0);
    // Naming the three roles limits the refresh to them; the row keeps its place even when the new
    // name sorts elsewhere.
    emit dataChanged(changed, changed, {UserIdRole, UserNameRole, UserPhotoRole});
}

void FansItemModel::remove(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_items.removeAt(row);
    endRemoveRows();
}

void FansItemModel::clear()
{
    // Avoids announcing the range 0 to -1, which is not valid.
    if (m_items.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_items.size() - 1);
    m_items.clear();
    endRemoveRows();
}

bool FansItemModel::contains(int userId) const
{
    return std::any_of(m_items.cbegin(), m_items.cend(), [&](const FansItem &item) { return item.userId == userId; });
}
