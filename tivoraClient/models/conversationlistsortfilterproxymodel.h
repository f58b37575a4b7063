#pragma once

// The proxy between the conversation and contact lists and their views: sorts by a list of roles, each with
// its own direction, and can hide the rows whose value in one role equals one value.
//
// Comparison per key: invalid values sort after valid ones (two invalid values are equal); numbers, characters
// and times by value; everything else as text, where a text containing "#" sorts after every text without
// one. A descending key swaps the two rows first, which reverses all of these for that key.

#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QSortFilterProxyModel>
#include <QString>
#include <QVariant>
#include <QVector>

class ConversationListModel;

class ConversationListSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using SortRoles = QList<QPair<int, Qt::SortOrder>>;

    explicit ConversationListSortFilterProxyModel(QObject *parent = nullptr);
    ~ConversationListSortFilterProxyModel() override;

    void setSourceModel(QAbstractItemModel *sourceModel) override;

    // Neither re-sorts nor re-filters: callers call sort() or setFilterRole() afterwards.
    void setSortRoles(const SortRoles &sortRoles);
    SortRoles sortRoles() const;
    void setFilterRoleValue(int role, const QVariant &value);
    void setFilterEnabled(bool enabled);

    // The order of two texts of a key, as the proxy sorts them: negative, zero or positive. A text containing "#"
    // comes after every text without one; two such texts are equal.
    static int compareTexts(const QString &a, const QString &b, Qt::CaseSensitivity cs, bool localeAware);

protected:
    bool lessThan(const QModelIndex &sourceLeft, const QModelIndex &sourceRight) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    // The values one filterAcceptsRow call writes to the debug stream.
    struct FilterLine
    {
        int row = 0;
        QString parent; // the parent index as the debug stream shows it, when it is valid
        bool withValue = false;
        QVariant value;
        int role = 0;
        QVariant filterValue;
    };
    // The lines of one filtering or sorting pass (each row filtered, each pair of texts compared) go to the debug
    // stream in blocks, made on the log's thread, once the pass is over (at the next turn of the event loop).
    void writeFilterLines();
    void scheduleDebugLines() const;

    SortRoles m_sortRoles;
    int m_filterRole = 0;
    QVariant m_filterValue;
    bool m_filterEnabled = false;
    // The conversation list when it is the source: its times are compared without going through QVariant.
    const ConversationListModel *m_conversations = nullptr;
    // While the proxy sorts the rows of a reset source, each row's two times as milliseconds, read once in row
    // order: a sort of many rows otherwise reads every time from its own heap block again at each comparison.
    struct RowTimes
    {
        qint64 topTime = 0;
        qint64 lastMessageTime = 0;
        bool read = false; // false: a time that compares otherwise (invalid, or local with its own rule)
    };
    QVector<RowTimes> m_resetTimes;
    QMetaObject::Connection m_resetStarts;
    QMetaObject::Connection m_resetEnds;
    mutable QVector<FilterLine> m_filterLines;
    mutable QVector<QPair<QString, QString>> m_pendingLines; // the texts compared
};
