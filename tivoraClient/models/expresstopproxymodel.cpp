/*
 * Sorts the stickers by TopRole on request; reSort() goes through sort() on column 0, the only
 * column of the list.
 */
#include "models/expresstopproxymodel.h"

#include "models/customerexpressmodel.h"

#include <QtDebug>

ExpressTopProxyModel::ExpressTopProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(false);
    setSortRole(CustomerExpressModel::TopRole);
}

void ExpressTopProxyModel::sort(int column, Qt::SortOrder order)
{
    // Drops the cached row mapping first, so the sort works from the source rows as they are now.
    invalidate();
    QSortFilterProxyModel::sort(column, order);
}

void ExpressTopProxyModel::reSort(Qt::SortOrder order)
{
    sort(0, order);
}

bool ExpressTopProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    qDebug().noquote()
        << QStringLiteral("ExpressTopProxyModel::lessThan,left: %1,right: %2").arg(left.row()).arg(right.row());
    return QSortFilterProxyModel::lessThan(left, right);
}
