/*
 * Checks how ContactListModel keeps its contacts, answers role numbers and announces changes to
 * views. Each test fills a fresh fixture model through direct calls or the model's own signals,
 * then reads it back through data(), column() or signal spies. Emitted on the GUI thread, the
 * update, remove, remark and clear signals act at once, while the append signal needs a turn of
 * the event loop; from a worker thread they take effect once the GUI thread handles events. Long
 * lists add a second state to watch: rows the model already holds but has not yet announced.
 */
#include "clienttest_support.h"

#include "models/contactlistmodel.h"

#include <gtest/gtest.h>

using namespace tivora::test;

namespace {

Contact contact(const QString &userId, const QString &name, const QString &remark = QString())
{
    Contact c;
    c.userId = userId;
    c.userName = name;
    c.remark = remark;
    return c;
}

class ContactListModelTest : public ::testing::Test
{
protected:
    // Goes by rowCount(), so it gives the rows already announced to views; while a long list is
    // still being told, the result is shorter than getContactList().
    QStringList column(int role)
    {
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values << model.data(model.index(row), role).toString();
        return values;
    }

    ContactListModel model;
    // Declared after the model so that it is destroyed first and does not outlive the model it
    // watches.
    std::unique_ptr<QAbstractItemModelTester> tester = attachTester(&model);
};

TEST_F(ContactListModelTest, RolesFollowTheFieldsAndSkip262)
{
    Contact c = contact("u1", "Alice", "Al");
    c.userType = 3;
    c.pinyinCode = "al";
    c.headPhoto = "a.png";
    c.extendTag = "tag";
    c.userChecked = true;
    c.userMobile = "139";
    c.userSex = 1;
    c.userSign = "hi";
    c.userArea = "north";
    c.relationType = 2;
    c.relationDelType = 5;
    model.append(c);

    const QModelIndex row = model.index(0);
    // Position i stands for role 257 + i: the empty QVariant at position 5 is the gap at 262, "Al"
    // at position 12 is 269, and the last value, 5, is 271.
    const QVariantList expected = {"Alice", "u1", 3,    "al",    "a.png", QVariant(), "tag", true,
                                   "139",   1,    "hi", "north", "Al",    2,          5};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(model.data(row, 257 + i), expected.at(i)) << "role " << 257 + i;
    EXPECT_FALSE(model.roleNames().contains(262));
    EXPECT_EQ(model.roleNames().value(269), QByteArray("userRemark"));
    // 272 is one past the last role. The sibling below asks for row 1 of a one-row model, which
    // gives an invalid index, and data() must answer that with an invalid value too.
    EXPECT_FALSE(model.data(row, 272).isValid());
    EXPECT_FALSE(model.data(model.index(0).sibling(1, 0), 257).isValid());
    EXPECT_EQ(model.rowCount(row), 0);
}

TEST_F(ContactListModelTest, AppendSignalIsQueuedEvenOnTheGuiThread)
{
    emit model.signal_append(contact("u1", "Alice"));
    EXPECT_FALSE(model.isExist("u1"));
    ASSERT_TRUE(waitUntil([&] { return model.isExist("u1"); }));
}

TEST_F(ContactListModelTest, DuplicateIdsUpdateAllRemoveFirstAndReadLast)
{
    model.append(contact("u1", "first"));
    model.append(contact("u2", "other"));
    model.append(contact("u1", "second"));

    // Appending does not merge equal ids, so "u1" now has rows 0 and 2. The look-up takes row 2,
    // an update writes both, and a removal takes row 0, which leaves u2 followed by the second u1.
    EXPECT_EQ(model.getContactByUserId("u1").userName, QStringLiteral("second"));
    EXPECT_TRUE(model.getContactByUserId("nobody").userId.isEmpty());

    emit model.signal_update(contact("u1", "renamed"));
    EXPECT_EQ(column(ContactListModel::UserNameRole), (QStringList{"renamed", "other", "renamed"}));

    emit model.signal_remove("u1");
    EXPECT_EQ(column(ContactListModel::UserIdRole), (QStringList{"u2", "u1"}));
}

TEST_F(ContactListModelTest, CheckedStatusAndRemarkReportTheirRows)
{
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setCheckedStatus("u1", true); // empty model: nothing
    EXPECT_EQ(changed.count(), 0);

    model.append(contact("u1", "Alice", "Al"));
    model.append(contact("u2", "Bob"));
    // Both calls for u2 are reported although the second changes nothing, and the unknown id is
    // not reported, which makes two notices.
    model.setCheckedStatus("u2", true);
    model.setCheckedStatus("u2", true);
    model.setCheckedStatus("nobody", true);
    EXPECT_EQ(changed.count(), 2) << "reported even when unchanged";
    EXPECT_TRUE(model.data(model.index(1), ContactListModel::UserCheckedRole).toBool());

    changed.clear();
    model.clearCheckedStatus();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model.data(model.index(1), ContactListModel::UserCheckedRole).toBool());

    changed.clear();
    emit model.signal_updateUserRemark("u1", "Al");
    EXPECT_EQ(changed.count(), 0) << "same remark";
    emit model.signal_updateUserRemark("u1", "Ally");
    ASSERT_EQ(changed.count(), 1);
    // Argument 2 of dataChanged is the list of changed roles; naming the remark alone spares views
    // a refresh of the whole row.
    EXPECT_EQ(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{ContactListModel::UserRemarkRole});
}

TEST_F(ContactListModelTest, SetContactListInsertsOnEmptyAndResetsOtherwise)
{
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setContactList({});
    model.setContactList({contact("u1", "a"), contact("u2", "b")});
    // The one insertion belongs to the second call: an empty list given to an empty model
    // announces nothing.
    EXPECT_EQ(inserted.count(), 1);
    model.setContactList({});
    EXPECT_EQ(model.rowCount(), 2) << "an empty list leaves the rows";
    model.setContactList({contact("u3", "c")});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(column(ContactListModel::UserIdRole), QStringList{"u3"});
    EXPECT_EQ(model.getContactList().size(), 1);
}

// A long list is the model's at once for every look-up; views are told of it a slice per turn of the event loop,
// and changes made meanwhile, to rows told or not yet told, all end up in the rows the views see.
TEST_F(ContactListModelTest, ALongListReachesViewsASliceAtATimeWithChangesMadeMeanwhileKept)
{
    // Two full slices and a rest of 7 rows, so the listing takes three insertions, the first of
    // them made inside setContactList().
    constexpr int kRows = ContactListModel::kSliceRows * 2 + 7;
    QList<Contact> list;
    for (int i = 0; i < kRows; ++i)
        list << contact(QStringLiteral("u%1").arg(i), QStringLiteral("n%1").arg(i));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.setContactList(list);
    EXPECT_EQ(model.rowCount(), ContactListModel::kSliceRows) << "the first slice at once";
    EXPECT_FALSE(model.isListed());
    const QString late = QStringLiteral("u%1").arg(kRows - 1);
    EXPECT_TRUE(model.isExist(late)) << "every row is there for look-ups";
    EXPECT_EQ(model.getContactByUserId(late).userName, QStringLiteral("n%1").arg(kRows - 1));
    EXPECT_EQ(model.getContactList().size(), kRows);

    // Changes to a told row and to rows still to be told, and an append, before the rest arrives.
    emit model.signal_update(contact("u1", "first"));
    emit model.signal_update(contact(late, "last"));
    emit model.signal_remove(QStringLiteral("u%1").arg(kRows - 2));
    emit model.signal_updateUserRemark(QStringLiteral("u%1").arg(kRows - 3), QStringLiteral("remark"));
    model.append(contact("new", "appended"));
    // The appended contact has to wait behind the rows still to be told, otherwise views would see
    // it ahead of them.
    EXPECT_EQ(model.rowCount(), ContactListModel::kSliceRows);

    ASSERT_TRUE(waitUntil([&] { return model.isListed(); }));
    EXPECT_EQ(model.rowCount(), kRows) << "less the one removed, with the one appended";
    EXPECT_EQ(inserted.count(), 3);
    // Removing the row at kRows - 2 moves the last contact up into that place, and the appended
    // one takes kRows - 1. The row at kRows - 3 stays where it was, with its new remark.
    const QStringList names = column(ContactListModel::UserNameRole);
    EXPECT_EQ(names.at(1), QStringLiteral("first"));
    EXPECT_EQ(names.at(kRows - 3), QStringLiteral("n%1").arg(kRows - 3));
    EXPECT_EQ(model.data(model.index(kRows - 3), ContactListModel::UserRemarkRole).toString(),
              QStringLiteral("remark"));
    EXPECT_EQ(names.at(kRows - 2), QStringLiteral("last"));
    EXPECT_EQ(names.last(), QStringLiteral("appended"));
    EXPECT_FALSE(model.isExist(QStringLiteral("u%1").arg(kRows - 2)));

    // A clear while slices are still due ends the listing.
    model.setContactList(list);
    emit model.signal_clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.isExist(late));
    settle(50);
    EXPECT_EQ(model.rowCount(), 0) << "no slice of the cleared list follows";
}

TEST_F(ContactListModelTest, WorkerThreadSignalsChangeRowsOnTheGuiThread)
{
    model.append(contact("u1", "a"));
    model.append(contact("u2", "b"));
    onWorkerThread([&] {
        emit model.signal_append(contact("u3", "c"));
        emit model.signal_update(contact("u1", "A"));
        emit model.signal_updateUserRemark("u2", "bee");
        emit model.signal_remove("u2");
    });
    // The four signals are queued in the order they were emitted, so once the removal shows, the
    // update and the remark before it have been applied as well.
    ASSERT_TRUE(waitUntil([&] { return model.isExist("u3") && !model.isExist("u2"); }));
    EXPECT_EQ(column(ContactListModel::UserNameRole), (QStringList{"A", "c"}));
    emit model.signal_clear();
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
