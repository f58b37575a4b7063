// The new-friend and search-result models: their rows, roles and change notices.

#include "clienttest_support.h"

#include "models/newfrienditemmodel.h"
#include "models/searchcontactmodel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using tivora::test::attachTester;

// Builds the text fields from the name, so "Ann" gives "p-Ann", "note Ann" and "hi Ann". Time,
// mobile, sex, sign and area are fixed, which lets the role test compare against literals.
void appendApply(NewFriendItemModel &model, const QString &id, const QString &name, int status)
{
    model.append(id, name, "p-" + name, "note " + name, "hi " + name, status, QDateTime(QDate(2026, 1, 2), QTime(3, 4)),
                 "138", 2, "sign", "area");
}

TEST(NewFriendItemModel, AnApplicantAppendedTwiceKeepsItsPlaceWithTheLaterValues)
{
    NewFriendItemModel model;
    // Being declared after the model, the tester is destroyed before it.
    auto tester = attachTester(&model);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    appendApply(model, "a", "Ann", 0);
    appendApply(model, "b", "Bob", 0);
    appendApply(model, "a", "Anna", 2);

    ASSERT_EQ(model.rowCount(), 2);
    // Three appends give two insertions and one change, because the second "a" is recognised by
    // its id and written into row 0.
    EXPECT_EQ(inserted.count(), 2);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 0);
    // An empty role list in dataChanged means that any role may have changed, which suits a row
    // whose values are replaced as a whole.
    EXPECT_TRUE(changed.first().at(2).value<QVector<int>>().isEmpty());
    EXPECT_EQ(model.data(model.index(0), NewFriendItemModel::UserNameRole).toString(), "Anna");
    EXPECT_EQ(model.data(model.index(0), NewFriendItemModel::AuditStatusRole).toInt(), 2);
    EXPECT_EQ(model.findByUserId("a").userName, "Anna");
    // An unknown id gives a default item, so callers recognise a miss by the empty userId.
    EXPECT_TRUE(model.findByUserId("zz").userId.isEmpty());
}

TEST(NewFriendItemModel, RolesAreTheKeyRoleAndTheNumbersZeroToNine)
{
    NewFriendItemModel model;
    appendApply(model, "a", "Ann", 1);
    const QModelIndex row = model.index(0);
    struct Case
    {
        int role;
        const char *name;
        QVariant value;
    };
    // Roles 0 to 9 share their numbers with Qt's built-in roles: a view that asks for
    // Qt::DisplayRole, which is 0, gets the user name. Changing a number here changes what such
    // views show.
    const Case cases[] = {
        {256, "userId", "a"},
        {0, "userName", "Ann"},
        {1, "userPhoto", "p-Ann"},
        {2, "userNote", "note Ann"},
        {3, "applyRemark", "hi Ann"},
        {4, "auditStatus", 1},
        {5, "applyTime", QDateTime(QDate(2026, 1, 2), QTime(3, 4))},
        {6, "userMobile", "138"},
        {7, "userSex", 2},
        {8, "userSign", "sign"},
        {9, "userArea", "area"},
    };
    const QHash<int, QByteArray> names = model.roleNames();
    EXPECT_EQ(names.size(), 11);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names.value(c.role), QByteArray(c.name));
        EXPECT_EQ(model.data(row, c.role), c.value);
        EXPECT_EQ(model.get(0).value(c.name), c.value);
    }
    // 10 and 257 lie just past the two role ranges and -1 lies below them.
    for (int role : {10, 257, -1})
        EXPECT_FALSE(model.data(row, role).isValid()) << role;
    EXPECT_FALSE(model.data(model.index(1), 256).isValid());
}

TEST(NewFriendItemModel, GetOutsideTheRowsGivesTheDefaults)
{
    NewFriendItemModel model;
    appendApply(model, "a", "Ann", 1);
    // With one row, -1 and 1 are the nearest numbers outside the model on either side.
    for (int row : {-1, 1}) {
        const QVariantMap map = model.get(row);
        // The map keeps its 11 keys even without a row, so a reader finds each name with an empty,
        // zero or invalid value instead of a missing entry.
        EXPECT_EQ(map.size(), 11);
        EXPECT_EQ(map.value("userId").toString(), "");
        EXPECT_EQ(map.value("auditStatus").toInt(), 0);
        EXPECT_EQ(map.value("userSex").toInt(), 0);
        EXPECT_FALSE(map.value("applyTime").toDateTime().isValid());
    }
}

TEST(NewFriendItemModel, UpdatesAndRemovalsFromAnotherThreadReachTheRowQueued)
{
    NewFriendItemModel model;
    auto tester = attachTester(&model);
    appendApply(model, "a", "Ann", 0);
    appendApply(model, "b", "Bob", 0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Each signal is sent once for a listed id and once for an unknown one. The counts of one
    // change and one removal further down show that unknown ids raise no notice.
    tivora::test::onWorkerThread([&] {
        emit model.signal_updateAuditStatus("b", 2);
        emit model.signal_updateAuditStatus("nobody", 2);
        emit model.signal_removeUserId("a");
        emit model.signal_removeUserId("nobody");
    });
    EXPECT_EQ(model.rowCount(), 2) << "nothing changes before the GUI thread runs";
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 1);
    // Row 0 is now "b", because "a" in front of it was removed; its status 2 shows that the update
    // came through too.
    EXPECT_EQ(model.data(model.index(0), 256).toString(), "b");
    EXPECT_EQ(model.data(model.index(0), NewFriendItemModel::AuditStatusRole).toInt(), 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(removed.count(), 1);
}

TEST(NewFriendItemModel, ClearAnnouncesOnlyRowsThatExist)
{
    NewFriendItemModel model;
    auto tester = attachTester(&model);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Removing the rows of an empty model would announce the range 0 to -1, which is not valid for
    // beginRemoveRows(), so clear() has to stay silent here.
    model.clear();
    EXPECT_EQ(removed.count(), 0);
    appendApply(model, "a", "Ann", 0);
    appendApply(model, "b", "Bob", 0);
    model.clear();
    ASSERT_EQ(removed.count(), 1);
    // Arguments 1 and 2 are the first and last removed row: a single notice covers rows 0 to 1.
    EXPECT_EQ(removed.first().at(1).toInt(), 0);
    EXPECT_EQ(removed.first().at(2).toInt(), 1);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(SearchContactModel, RowsRolesAndClear)
{
    SearchContactModel model;
    auto tester = attachTester(&model);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.clear();
    EXPECT_EQ(removed.count(), 0) << "clearing an empty model is silent";

    SearchContactItem item;
    item.id = "u1";
    item.memberId = "hidden";
    item.remark = "R";
    item.name = "N";
    item.headPhoto = "H";
    item.chatMode = 1;
    item.sectionText = "S";
    item.userMobile = "M";
    item.tivoraId = "T";
    item.memberRemark = "MR";
    item.memberName = "MN";
    item.reserveField = "RF";
    item.chatType = 2;
    item.searchFocus = 3;
    model.append(item);
    // A default item is accepted as a row of its own, since append() does not ask for an id.
    model.append(SearchContactItem());
    EXPECT_EQ(inserted.count(), 2);
    ASSERT_EQ(model.rowCount(), 2);

    const QModelIndex row = model.index(0);
    // The order is that of the role numbers, not of the assignments above: 257 is the id, 261 the
    // mobile number, 262 the chat mode and 269 the member name. That makes 13 roles, with 256 and
    // 270 just outside them.
    const QVariantList expected = {"u1", "R", "N", "H", "M", 1, "S", 2, 3, "RF", "T", "MR", "MN"};
    const QList<QByteArray> names = {"id",       "remark",       "name",      "headPhoto",   "userMobile",
                                     "chatMode", "sectionText",  "chatType",  "searchFocus", "reserveField",
                                     "tivoraId", "memberRemark", "memberName"};
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(model.data(row, 257 + i), expected.at(i)) << 257 + i;
        EXPECT_EQ(model.roleNames().value(257 + i), names.at(i));
    }
    EXPECT_EQ(model.roleNames().size(), 13);
    EXPECT_FALSE(model.data(row, 270).isValid());
    EXPECT_FALSE(model.data(row, 256).isValid());
    // Two rows have the indexes 0 and 1, so index(2) is invalid and data() must return nothing.
    EXPECT_FALSE(model.data(model.index(2), 257).isValid());
    EXPECT_EQ(model.getSearchContactList().first().memberId, QStringLiteral("hidden")) << "kept without a role";

    model.clear();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
