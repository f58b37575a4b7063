#include "models/searchcontactmodel.h"

SearchContactModel::SearchContactModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int SearchContactModel::rowCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return 0;
}

QVariant SearchContactModel::data(const QModelIndex &index, int role) const
{
    Q_UNUSED(index)
    Q_UNUSED(role)
    return QVariant();
}
