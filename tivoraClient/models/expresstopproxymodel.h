#pragma once

// Orders the stickers by their "top" stamp. Dynamic sorting is off: the order changes only on reSort().

#include <QSortFilterProxyModel>

class ExpressTopProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ExpressTopProxyModel(QObject *parent = nullptr);

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void reSort(Qt::SortOrder order);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
