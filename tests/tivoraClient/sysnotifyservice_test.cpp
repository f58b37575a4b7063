/*
 * Drives the notification service the way producers do: models are posted from a worker thread
 * into its slot by queued calls, rows appear in the list model once the test thread's event loop
 * runs, and both a logout and a list request empty a filled list. The service is a shared
 * instance, so the count of 40 holds only if the list starts empty.
 */
#include "clienttest_support.h"

#include "models/objectlistmodel.h"
#include "services/sysnotifyservice.h"

#include <gtest/gtest.h>

using namespace tivora::test;

namespace {

SysNotifyModel notification(const QString &msgId)
{
    SysNotifyModel model;
    model.setId(msgId + QStringLiteral("-id"));
    model.setMsgId(msgId);
    return model;
}

class SysNotifyServiceTest : public ::testing::Test
{
protected:
    // A producer reaches the service as a push handler would: through a queued connection.
    void add(const SysNotifyModel &model)
    {
        // A queued call copies its argument, so the caller's temporary may be gone before the slot
        // runs.
        ASSERT_TRUE(QMetaObject::invokeMethod(service, "slot_addNewSysnotifyModel", Qt::QueuedConnection,
                                              Q_ARG(SysNotifyModel, model)));
    }
    QStringList msgIds()
    {
        QStringList ids;
        for (QObject *object : list->objectList())
            ids << qobject_cast<SysNotifyModel *>(object)->getMsgId();
        return ids;
    }

    SysNotifyService *service = SysNotifyService::instance();
    ObjectListModel *list = service->getSysNotifyModelList();
    std::unique_ptr<QAbstractItemModelTester> tester = attachTester(list);
};

TEST_F(SysNotifyServiceTest, NotificationsArriveInOrderAndLogoutEmptiesWithOneReset)
{
    service->requestSysNotifyModelList(); // empty: nothing happens
    onWorkerThread([&] {
        for (int i = 0; i < 40; ++i)
            add(notification(QStringLiteral("m%1").arg(i)));
    });
    ASSERT_TRUE(waitUntil([&] { return list->cnt() == 40; }));
    EXPECT_EQ(msgIds().first(), QStringLiteral("m0"));
    EXPECT_EQ(msgIds().last(), QStringLiteral("m39")) << "earlier rows stay valid while later ones are added";
    EXPECT_EQ(list->objectList().at(0)->thread(), QThread::currentThread());

    QSignalSpy reset(list, &QAbstractItemModel::modelReset);
    service->slot_logout();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(list->cnt(), 0);

    add(notification(QStringLiteral("after")));
    ASSERT_TRUE(waitUntil([&] { return list->cnt() == 1; }));
    service->requestSysNotifyModelList();
    // The spy has counted since before the logout: one reset there and one for this request on a
    // filled list.
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(list->cnt(), 0);
}

} // namespace
