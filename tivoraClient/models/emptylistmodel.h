#pragma once

// A list model without rows, the base of the list models whose rows and roles join them with their pages.

#include <QAbstractListModel>

class EmptyListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit EmptyListModel(QObject *parent = nullptr)
        : QAbstractListModel(parent)
    {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        Q_UNUSED(parent)
        return 0;
    }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        Q_UNUSED(index)
        Q_UNUSED(role)
        return QVariant();
    }
};
