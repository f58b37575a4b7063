/*
 * Exercises the sticker list model through its signals and, for sorting, through the proxy on top
 * of it. Appends through signals are waited for, while updates and removals emitted on the GUI
 * thread are checked straight after the emit. The md5 decides whether a sticker is already listed
 * and which one a field update meets. Model testers stay attached to both models throughout, so a
 * wrongly announced row change can show up in any test.
 */
#include "clienttest_support.h"

#include "models/customerexpressmodel.h"
#include "models/expresstopproxymodel.h"

#include <gtest/gtest.h>

using namespace tivora::test;

namespace {

ExpressItem sticker(int faceId, const QString &md5, qint64 top)
{
    ExpressItem item;
    item.faceId = faceId;
    item.faceName = QStringLiteral("face%1").arg(faceId);
    item.originalMD5 = md5;
    item.top = top;
    return item;
}

class ExpressModelTest : public ::testing::Test
{
protected:
    // Members are built before this body runs, so proxyTester is already attached when the proxy
    // gets its source.
    ExpressModelTest() { proxy.setSourceModel(&model); }

    QStringList md5s()
    {
        QStringList values;
        for (int row = 0; row < model.rowCount(); ++row)
            values << model.data(model.index(row), CustomerExpressModel::OriginalMD5Role).toString();
        return values;
    }
    QList<int> proxyFaceIds()
    {
        QList<int> ids;
        for (int row = 0; row < proxy.rowCount(); ++row)
            ids << proxy.index(row, 0).data(CustomerExpressModel::FaceIdRole).toInt();
        return ids;
    }

    // The testers and spies refer to the models and must stay declared after them: destruction
    // runs in reverse, so the observers go first.
    CustomerExpressModel model;
    ExpressTopProxyModel proxy;
    std::unique_ptr<QAbstractItemModelTester> tester = attachTester(&model);
    std::unique_ptr<QAbstractItemModelTester> proxyTester = attachTester(&proxy);
    QSignalSpy appended{&model, &CustomerExpressModel::append_finished};
    QSignalSpy updated{&model, &CustomerExpressModel::update_finished};
};

TEST_F(ExpressModelTest, AppendSignalsSkipListedStickers)
{
    model.append(sticker(1, "m1", 0));
    emit model.signal_append(sticker(9, "m1", 0));
    // Lets anything queued run first, so that a count of 0 means no signal rather than one still
    // waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(appended.count(), 0);

    // Only face 2 is new: face 3 repeats m2 within the same list and face 4 repeats the listed m1,
    // although their face ids differ.
    emit model.signal_append(QList<ExpressItem>{sticker(2, "m2", 0), sticker(3, "m2", 0), sticker(4, "m1", 0)});
    ASSERT_TRUE(waitUntil([&] { return appended.count() == 1; }));
    EXPECT_EQ(md5s(), (QStringList{"m1", "m2"}));

    emit model.signal_append(QList<ExpressItem>{sticker(5, "m1", 0)});
    ASSERT_TRUE(waitUntil([&] { return appended.count() == 2; })) << "emitted even when nothing was added";

    model.append(sticker(6, "m1", 0));
    EXPECT_EQ(md5s(), (QStringList{"m1", "m2", "m1"})) << "a direct append does not look";
}

TEST_F(ExpressModelTest, RolesAndFieldUpdates)
{
    model.append(sticker(1, "m1", 5));
    EXPECT_EQ(model.data(model.index(0), CustomerExpressModel::TopRole).userType(), QMetaType::LongLong);
    EXPECT_FALSE(model.data(model.index(0), 270).isValid());
    EXPECT_EQ(model.roleNames().value(262), QByteArray("originalMD5"));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    emit model.signal_update(QStringLiteral("m1"), CustomerExpressModel::LocalThumbUrlRole, QStringLiteral("/t.png"));
    // 1 << 40 does not fit in 32 bits, so a top value narrowed to int on the way would fail the
    // check below.
    emit model.signal_update(QStringLiteral("m1"), CustomerExpressModel::TopRole, QVariant(qint64(1) << 40));
    EXPECT_EQ(model.getExpressList().at(0).localThumbUrl, QStringLiteral("/t.png"));
    EXPECT_EQ(model.getExpressList().at(0).top, qint64(1) << 40);
    EXPECT_EQ(changed.count(), 2);

    emit model.signal_update(QStringLiteral("m1"), 300, QVariant(1));
    EXPECT_EQ(updated.count(), 2) << "an unknown role reports nothing";
    emit model.signal_update(QStringLiteral("nobody"), CustomerExpressModel::WidthRole, QVariant(1));
    ASSERT_EQ(updated.count(), 3) << "a missing sticker still reports the role";
    EXPECT_EQ(updated.last().at(0).toInt(), int(CustomerExpressModel::WidthRole));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ExpressModelTest, RemoveAndClear)
{
    model.append(sticker(1, "m1", 0));
    model.append(sticker(2, "m2", 0));
    model.append(sticker(1, "m3", 0));
    // The number is a face id, not a row: row 1 holds m2, which stays. Only the first match goes,
    // as m3 also has face id 1 and is still listed.
    emit model.signal_remove(1);
    EXPECT_EQ(md5s(), (QStringList{"m2", "m3"}));
    emit model.signal_remove(QStringLiteral("m3"));
    EXPECT_EQ(md5s(), QStringList{"m2"});
    // An unknown md5 only has to pass without upsetting the testers; the clear that follows
    // empties the list in any case.
    emit model.signal_remove(QStringLiteral("nobody"));
    emit model.signal_clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ExpressModelTest, ProxyOrdersByTopOnlyWhenAskedTo)
{
    model.append(sticker(1, "m1", 10));
    model.append(sticker(2, "m2", 30));
    model.append(sticker(3, "m3", 20));
    proxy.reSort(Qt::DescendingOrder);
    EXPECT_EQ(proxyFaceIds(), (QList<int>{2, 3, 1}));

    ExpressItem raised = sticker(1, "m1", 99);
    emit model.signal_update(raised);
    // Replacing a whole sticker reports 0 in place of a role.
    EXPECT_EQ(updated.last().at(0).toInt(), 0);
    EXPECT_EQ(proxyFaceIds(), (QList<int>{2, 3, 1})) << "no dynamic sorting";
    proxy.reSort(Qt::DescendingOrder);
    EXPECT_EQ(proxyFaceIds(), (QList<int>{1, 2, 3}));
}

TEST_F(ExpressModelTest, WorkerThreadSignalsReachTheGuiThread)
{
    model.append(sticker(1, "m1", 0));
    onWorkerThread([&] {
        emit model.signal_append(sticker(2, "m2", 0));
        emit model.signal_update(QStringLiteral("m1"), CustomerExpressModel::FaceNameRole, QStringLiteral("renamed"));
        emit model.signal_remove(QStringLiteral("m1"));
    });
    // The row has to exist for the rename and be gone after the removal, so m2 alone remains once
    // all three signals have taken effect.
    ASSERT_TRUE(waitUntil([&] { return md5s() == QStringList{"m2"}; }));
}

} // namespace
