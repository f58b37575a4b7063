#include "models/fansitemmodel.h"

FansItemModel::FansItemModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int FansItemModel::rowCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return 0;
}

QVariant FansItemModel::data(const QModelIndex &index, int role) const
{
    Q_UNUSED(index)
    Q_UNUSED(role)
    return QVariant();
}
