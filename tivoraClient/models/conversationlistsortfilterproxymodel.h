#pragma once

// The proxy between the conversation and contact lists and their views: sorts by a list of roles, each with
// its own direction, and can hide the rows whose value in one role equals one value.
//
// Comparison per key: invalid values sort after valid ones (two invalid values are equal); numbers, characters
// and times by value; everything else as text, where a text containing "#" sorts after every text without
// one. A descending key swaps the two rows first, which reverses all of these for that key.

#include <QList>
#include <QPair>
#include <QSortFilterProxyModel>
#include <QVariant>

class ConversationListSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using SortRoles = QList<QPair<int, Qt::SortOrder>>;

    explicit ConversationListSortFilterProxyModel(QObject *parent = nullptr);

    // Neither re-sorts nor re-filters: callers call sort() or setFilterRole() afterwards.
    void setSortRoles(const SortRoles &sortRoles);
    SortRoles sortRoles() const;
    void setFilterRoleValue(int role, const QVariant &value);
    void setFilterEnabled(bool enabled);

protected:
    bool lessThan(const QModelIndex &sourceLeft, const QModelIndex &sourceRight) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    SortRoles m_sortRoles;
    int m_filterRole = 0;
    QVariant m_filterValue;
    bool m_filterEnabled = false;
};
