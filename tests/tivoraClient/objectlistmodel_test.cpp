/*
 * Tests a list model of QObject pointers: its bounds, its single role, removal with and without
 * deletion, and signals that change it from another thread. The model may list an object twice or
 * hold null, and it deletes objects only through clear_free() and signal_remove_free. The fixture
 * watches its four objects through QPointer, which turns null on deletion, so a test can see
 * exactly what was freed. A model tester is attached to the fixture's model for the whole of each
 * test.
 */
#include "clienttest_support.h"

#include "models/objectlistmodel.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <vector>

using namespace tivora::test;

namespace {

class ObjectListModelTest : public ::testing::Test
{
protected:
    ObjectListModelTest()
    {
        for (int i = 0; i < 4; ++i) {
            objects.push_back(new QObject);
            objects.back()->setObjectName(QStringLiteral("o%1").arg(i));
        }
    }
    ~ObjectListModelTest() override
    {
        // Objects a test has already freed read as null here, and deleting null does nothing. This
        // runs before the members are destroyed, so the model may still list deleted objects and
        // its destructor must not touch them.
        for (const QPointer<QObject> &object : objects)
            delete object.data();
    }

    // Reads the rows through data() as a view would, and writes "null" for an empty entry.
    QStringList names()
    {
        QStringList result;
        for (int row = 0; row < model.rowCount(); ++row) {
            QObject *object = model.data(model.index(row), ObjectListModel::ObjectModelRole).value<QObject *>();
            result << (object ? object->objectName() : QStringLiteral("null"));
        }
        return result;
    }

    std::vector<QPointer<QObject>> objects;
    ObjectListModel model;
    // Declared after the model, so it is built on a finished model and destroyed before it.
    std::unique_ptr<QAbstractItemModelTester> tester = attachTester(&model);
};

TEST_F(ObjectListModelTest, InsertKeepsToTheListBounds)
{
    model.insert(0, objects[0]);
    model.insert(model.cnt(), objects[1]); // appends
    // The count is 2 here, so 3 lies past the append position and is ignored, as is -1 below. Had
    // either been taken, o2 would show up more than once.
    model.insert(model.cnt() + 1, objects[2]);
    model.insert(-1, objects[2]);
    model.prepend(objects[3]);
    model.append(objects[2]);
    EXPECT_EQ(names(), (QStringList{"o3", "o0", "o1", "o2"}));

    model.replace(1, objects[1]);
    // The count is 4, so the last row is 3. Unlike insert(), replace() does not accept the count
    // itself as a position.
    model.replace(4, objects[0]);
    model.replace(-1, objects[0]);
    EXPECT_EQ(names(), (QStringList{"o3", "o1", "o1", "o2"}));

    EXPECT_EQ(model.at(-1), nullptr);
    EXPECT_EQ(model.at(model.cnt()), nullptr);
    EXPECT_EQ(model.at(3), objects[2].data());
    // 257 is Qt::UserRole + 1, the model's only role; 258 below stands for an unknown one.
    EXPECT_EQ(model.roleNames(), (QHash<int, QByteArray>{{257, "objectModelRole"}}));
    EXPECT_FALSE(model.data(model.index(0), 258).isValid());
    EXPECT_EQ(model.columnCount(model.index(0)), 1);
    EXPECT_EQ(model.rowCount(model.index(0)), 0) << "a row has no child rows";
}

TEST_F(ObjectListModelTest, EmptyModelAnswersNull)
{
    EXPECT_EQ(model.at(0), nullptr);
    EXPECT_FALSE(model.contains(objects[0]));
    model.remove(objects[0]);
    EXPECT_EQ(model.cnt(), 0);
}

TEST_F(ObjectListModelTest, SetDataReplacesWithoutTellingViews)
{
    model.append(objects[0]);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_FALSE(model.setData(model.index(0), QVariant::fromValue<QObject *>(objects[1]), 258));
    EXPECT_TRUE(model.setData(model.index(0), QVariant::fromValue<QObject *>(objects[1]), 257));
    EXPECT_EQ(model.at(0), objects[1].data());
    // The new object is in place, but no view is told, so one that is already showing the row has
    // no cause to read it again.
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ObjectListModelTest, RemoveTakesTheFirstOccurrenceOnly)
{
    model.append(objects[0]);
    model.append(objects[1]);
    model.append(objects[0]);
    model.remove(objects[0]);
    EXPECT_EQ(names(), (QStringList{"o1", "o0"}));
    EXPECT_TRUE(model.contains(objects[0]));
    EXPECT_FALSE(objects[0].isNull()) << "remove frees nothing";
}

TEST_F(ObjectListModelTest, ClearKeepsObjectsAndClearFreeDeletesEachOnce)
{
    model.reset({objects[0], nullptr, objects[1]});
    model.clear();
    EXPECT_EQ(model.cnt(), 0);
    for (const auto &object : objects)
        EXPECT_FALSE(object.isNull());

    // One object twice, a null entry and a child deleted with its parent: each is deleted exactly once.
    objects[3]->setParent(objects[2]);
    model.reset({objects[0], nullptr, objects[0], objects[2], objects[3]});
    // Deleting row by row would free objects[0] twice, and objects[3] again after its parent had
    // taken it along.
    model.clear_free();
    EXPECT_EQ(model.cnt(), 0);
    EXPECT_TRUE(objects[0].isNull());
    EXPECT_TRUE(objects[2].isNull());
    EXPECT_TRUE(objects[3].isNull());
    EXPECT_FALSE(objects[1].isNull());
}

TEST_F(ObjectListModelTest, RemoveFreeDeletesLaterAndOnlyWhenNoRowListsTheObject)
{
    model.reset({objects[0], objects[1], objects[0]});
    emit model.signal_remove_free(objects[0]);
    EXPECT_EQ(names(), (QStringList{"o1", "o0"}));
    // Carries out pending deleteLater() requests at once, without an event loop. None may be
    // pending for objects[0], as its second row still lists it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(objects[0].isNull()) << "still listed in another row";

    emit model.signal_remove_free(objects[1]);
    EXPECT_FALSE(objects[1].isNull()) << "deleted only when its thread's event loop runs";
    EXPECT_EQ(names(), QStringList{"o0"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(objects[1].isNull());
}

TEST_F(ObjectListModelTest, SignalsFromAWorkerThreadArriveOnTheModelThread)
{
    emit model.signal_append(objects[0]);
    EXPECT_EQ(model.cnt(), 1) << "emitted on the model's thread: the row is there at once";

    onWorkerThread([&] {
        emit model.signal_append(objects[1]);
        emit model.signal_prepend(objects[2]);
        emit model.signal_remove(objects[0]);
    });
    EXPECT_EQ(model.cnt(), 1) << "queued until the event loop runs";
    // In the order sent, o0 becomes o0 o1, then o2 o0 o1, then o2 o1. The count is already 2 after
    // the first step, so the wait also asks for o0 to be gone.
    ASSERT_TRUE(waitUntil([&] { return model.cnt() == 2 && !model.contains(objects[0]); }));
    EXPECT_EQ(names(), (QStringList{"o2", "o1"}));
}

TEST(ObjectListModelLifetimeTest, DestroyingTheModelLeavesItemsAlive)
{
    // Lives on the stack outside the model's scope, so it must outlast the model and must never be
    // deleted by it.
    QObject item;
    QPointer<QObject> watch(&item);
    {
        ObjectListModel model;
        model.append(&item);
    }
    EXPECT_FALSE(watch.isNull());
}

} // namespace
