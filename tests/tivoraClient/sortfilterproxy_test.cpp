#include "clienttest_support.h"

#include "model/conversationmodel.h"
#include "models/contactlistmodel.h"
#include "models/conversationlistmodel.h"
#include "models/conversationlistsortfilterproxymodel.h"

#include <QDateTime>
#include <QStandardItemModel>

#include <gtest/gtest.h>

using namespace tivora::test;

namespace {

constexpr int KeyRole = Qt::UserRole + 1;
constexpr int SecondRole = Qt::UserRole + 2;

// A source list whose rows carry a name (display) and one or two sort values.
class ProxyTest : public ::testing::Test
{
protected:
    void addRow(const QString &name, const QVariant &key, const QVariant &second = QVariant())
    {
        auto *row = new QStandardItem(name);
        if (key.isValid())
            row->setData(key, KeyRole);
        if (second.isValid())
            row->setData(second, SecondRole);
        source.appendRow(row);
    }
    QStringList order()
    {
        QStringList names;
        for (int row = 0; row < proxy.rowCount(); ++row)
            names << proxy.index(row, 0).data().toString();
        return names;
    }
    void sortBy(ConversationListSortFilterProxyModel::SortRoles roles, Qt::SortOrder order = Qt::AscendingOrder)
    {
        proxy.setSortRoles(roles);
        proxy.sort(0, order);
    }

    QStandardItemModel source;
    ConversationListSortFilterProxyModel proxy;
    std::unique_ptr<QAbstractItemModelTester> tester = attachTester(&proxy);
};

struct SortCase
{
    const char *name;
    QVariantList keys; // one per row, rows named r0, r1, ...
    Qt::SortOrder keyOrder;
    Qt::SortOrder sortOrder;
    QStringList expected;
};

void PrintTo(const SortCase &c, std::ostream *os)
{
    *os << c.name;
}

class SortTableTest : public ProxyTest, public ::testing::WithParamInterface<SortCase>
{};

TEST_P(SortTableTest, OrdersRowsByTheKey)
{
    const SortCase &c = GetParam();
    proxy.setSourceModel(&source);
    for (int i = 0; i < c.keys.size(); ++i)
        addRow(QStringLiteral("r%1").arg(i), c.keys.at(i));
    sortBy({{KeyRole, c.keyOrder}}, c.sortOrder);
    EXPECT_EQ(order(), c.expected);
}

const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);

INSTANTIATE_TEST_SUITE_P(
    Rules, SortTableTest,
    ::testing::Values(
        SortCase{"numbers", {10, 2, 33}, Qt::AscendingOrder, Qt::AscendingOrder, {"r1", "r0", "r2"}},
        SortCase{"descendingKey", {10, 2, 33}, Qt::DescendingOrder, Qt::AscendingOrder, {"r2", "r0", "r1"}},
        SortCase{
            "times", {t0.addSecs(60), t0, t0.addSecs(5)}, Qt::AscendingOrder, Qt::AscendingOrder, {"r1", "r2", "r0"}},
        // Texts with "#" go last in an ascending sort, wherever the "#" stands.
        SortCase{"hashLast",
                 {"zhang", "#abc", "li", "wa#ng", "an"},
                 Qt::AscendingOrder,
                 Qt::AscendingOrder,
                 {"r4", "r2", "r0", "r1", "r3"}},
        SortCase{"hashFirstForADescendingKey",
                 {"zhang", "#abc", "li"},
                 Qt::DescendingOrder,
                 Qt::AscendingOrder,
                 {"r1", "r0", "r2"}},
        SortCase{"boolsAsText", {true, false, true}, Qt::AscendingOrder, Qt::AscendingOrder, {"r1", "r0", "r2"}},
        // Missing values sort after present ones and keep their order among themselves.
        SortCase{"invalidLast",
                 {QVariant(), 5, QVariant(), 1},
                 Qt::AscendingOrder,
                 Qt::AscendingOrder,
                 {"r3", "r1", "r0", "r2"}}),
    [](const ::testing::TestParamInfo<SortCase> &info) { return std::string(info.param.name); });

TEST_F(ProxyTest, PinnedConversationsFirstThenNewestMessage)
{
    proxy.setSourceModel(&source);
    const QDateTime unpinned = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    addRow("old", unpinned, t0);
    addRow("pinnedEarly", t0.addSecs(10), t0);
    addRow("new", unpinned, t0.addSecs(100));
    addRow("pinnedLate", t0.addSecs(20), t0.addSecs(1));
    addRow("sameAsOld", unpinned, t0);
    sortBy({{KeyRole, Qt::AscendingOrder}, {SecondRole, Qt::AscendingOrder}}, Qt::DescendingOrder);
    EXPECT_EQ(order(), (QStringList{"pinnedLate", "pinnedEarly", "new", "old", "sameAsOld"}));
}

// A reset list is sorted from times read once per row; the order must be the one the rows' own times give,
// local, offset, UTC and invalid times mixed, and a later change is sorted from the rows again.
TEST(ConversationListProxyTest, AResetListSortsAsItsRowsTimesCompare)
{
    ConversationListModel source;
    ConversationListSortFilterProxyModel sortedAtReset;
    sortedAtReset.setSourceModel(&source);
    const ConversationListSortFilterProxyModel::SortRoles roles{
        {ConversationListModel::TopTimeRole, Qt::AscendingOrder},
        {ConversationListModel::LastMessageTimeRole, Qt::AscendingOrder}};
    sortedAtReset.setSortRoles(roles);
    sortedAtReset.sort(0, Qt::DescendingOrder);

    const qint64 base = 1711846800000LL; // a change of Europe's offset
    const QDateTime unpinned = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const QList<QPair<QDateTime, QDateTime>> times = {
        {unpinned, QDateTime::fromMSecsSinceEpoch(base + 5000, Qt::OffsetFromUTC, 7200)},
        {unpinned, QDateTime::fromMSecsSinceEpoch(base + 4000, Qt::UTC)},
        {unpinned, QDateTime::fromMSecsSinceEpoch(base + 4500)}, // local
        {unpinned, QDateTime()},                                 // invalid
        {QDateTime::fromMSecsSinceEpoch(base, Qt::OffsetFromUTC, 3600), QDateTime::fromMSecsSinceEpoch(base)},
        {QDateTime::fromMSecsSinceEpoch(base - 1), QDateTime::fromMSecsSinceEpoch(base + 9000, Qt::UTC)},
        {unpinned, QDateTime::fromMSecsSinceEpoch(base + 4000, Qt::OffsetFromUTC, -3600)},
    };
    QList<ConversationItem> rows;
    std::vector<std::unique_ptr<ConversationModel>> models;
    for (int i = 0; i < times.size(); ++i) {
        models.push_back(std::make_unique<ConversationModel>());
        ConversationItem row;
        row.conversationId = QStringLiteral("c%1").arg(i);
        row.topTime = times.at(i).first;
        row.lastMessageTime = times.at(i).second;
        row.conversationModel = models.back().get();
        rows.append(row);
    }
    source.resetRows(rows);

    const auto order = [](const QSortFilterProxyModel &proxy) {
        QStringList ids;
        for (int row = 0; row < proxy.rowCount(); ++row)
            ids << proxy.index(row, 0).data(ConversationListModel::ConversationIdRole).toString();
        return ids;
    };
    // The same rows sorted by a proxy set on the list afterwards, from the rows' own times.
    ConversationListSortFilterProxyModel sortedAfter;
    sortedAfter.setSourceModel(&source);
    sortedAfter.setSortRoles(roles);
    sortedAfter.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(order(sortedAtReset), order(sortedAfter));
    EXPECT_EQ(order(sortedAtReset).mid(0, 2), (QStringList{"c4", "c5"}));

    // A message moves a row after the reset: its new time counts, not the one read at the reset.
    source.getConversationList()[1].lastMessageTime = QDateTime::fromMSecsSinceEpoch(base + 20000, Qt::UTC);
    emit source.dataChanged(source.index(1), source.index(1));
    EXPECT_EQ(order(sortedAtReset).at(2), QStringLiteral("c1"));
}

TEST_F(ProxyTest, EqualOrMissingKeysKeepTheSourceOrder)
{
    proxy.setSourceModel(&source);
    addRow("a", 1);
    addRow("b", 1);
    addRow("c", 1);
    sortBy({});
    EXPECT_EQ(order(), (QStringList{"a", "b", "c"}));
    // A role the model does not have: no comparison claims an order.
    sortBy({{Qt::UserRole + 40, Qt::AscendingOrder}});
    EXPECT_EQ(order(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(proxy.sortRoles().size(), 1);
}

TEST_F(ProxyTest, FilterHidesRowsWhoseRoleHoldsTheValue)
{
    ContactListModel contacts;
    auto contactsTester = attachTester(&contacts);
    proxy.setSourceModel(&contacts);
    for (const auto &entry : {std::make_pair("robot", 3), std::make_pair("friend", 0), std::make_pair("bot2", 3)}) {
        Contact c;
        c.userId = entry.first;
        c.userName = entry.first;
        c.pinyinCode = entry.first;
        c.userType = entry.second;
        contacts.append(c);
    }
    proxy.setFilterRoleValue(ContactListModel::UserTypeRole, 3);
    proxy.setFilterEnabled(true);
    proxy.setFilterRole(ContactListModel::UserTypeRole);
    ASSERT_EQ(proxy.rowCount(), 1);
    EXPECT_EQ(proxy.index(0, 0).data(ContactListModel::UserIdRole).toString(), QStringLiteral("friend"));

    // New rows go through the same filter.
    Contact robot;
    robot.userId = "bot3";
    robot.userType = 3;
    contacts.append(robot);
    EXPECT_EQ(proxy.rowCount(), 1);

    // The switch alone re-filters nothing; the filter runs again on the next invalidation.
    proxy.setFilterEnabled(false);
    EXPECT_EQ(proxy.rowCount(), 1);
    proxy.invalidate();
    EXPECT_EQ(proxy.rowCount(), 4);
}

} // namespace
