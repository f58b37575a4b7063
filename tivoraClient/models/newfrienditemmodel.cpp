#include "models/newfrienditemmodel.h"

NewFriendItemModel::NewFriendItemModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int NewFriendItemModel::rowCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return 0;
}

QVariant NewFriendItemModel::data(const QModelIndex &index, int role) const
{
    Q_UNUSED(index)
    Q_UNUSED(role)
    return QVariant();
}
