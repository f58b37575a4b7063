// The client facade and its managers, the message manager's unread total, and the download queue's list.
#include "cache/messagemodel.h"
#include "client/client.h"
#include "client/messageconfirmmanager.h"
#include "client/tivoracontactmanager.h"
#include "client/tivorafilemanager.h"
#include "client/tivoragroupmanager.h"
#include "client/tivoramessagemanager.h"
#include "client/tivorasysnotifymanager.h"
#include "client/tivorausermanager.h"
#include "qt_test_env.h"
#include "task/filedownloadqueue.h"

#include <QSignalSpy>
#include <QThread>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace Tivora::IM;

namespace {

TEST(SdkClientShell, TheClientAndItsManagersAreTheSameOnEveryCall)
{
    Client *client = Client::instance();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(Client::instance(), client);
    EXPECT_EQ(client->parent(), nullptr);
    EXPECT_EQ(&client->messageManager(), &Client::instance()->messageManager());
    EXPECT_EQ(&client->contactManager(), &Client::instance()->contactManager());

    // The managers are the client's children, made in this order, and the id request object after them.
    const std::vector<QObject *> managers{&client->messageConfirmManager(), &client->contactManager(),
                                          &client->groupManager(),          &client->messageManager(),
                                          &client->fileManager(),           &client->userManager(),
                                          &client->sysNotifyManager()};
    const QObjectList children = client->children();
    ASSERT_EQ(children.size(), int(managers.size()) + 1);
    for (size_t i = 0; i < managers.size(); ++i)
        EXPECT_EQ(children.at(int(i)), managers[i]) << managers[i]->metaObject()->className();
    EXPECT_STREQ(children.first()->metaObject()->className(), "Tivora::IM::MessageConfirmManager");
    EXPECT_STREQ(children.at(6)->metaObject()->className(), "Tivora::IM::TivoraSysNotifyManager");
    EXPECT_STREQ(children.last()->metaObject()->className(), "HttpSyncRequest");
}

TEST(SdkUnreadTotal, MovesBySignedAmountsNeverBelowZeroAndAnnouncesChangesOnly)
{
    TivoraMessageManager manager;
    QSignalSpy changes(&manager, &TivoraMessageManager::unreadMsgCountChanged);
    struct Step
    {
        int amount;
        int total;
    };
    for (const Step &step : {Step{-1, 0}, Step{3, 3}, Step{0, 3}, Step{-5, 0}, Step{2, 2}})
        EXPECT_EQ(manager.addUnreadMsgCount(step.amount), step.total) << step.amount;
    EXPECT_EQ(manager.getUnreadMsgCount(), 2);
    QList<int> announced;
    for (const QVariantList &arguments : qAsConst(changes))
        announced << arguments.first().toInt();
    EXPECT_EQ(announced, (QList<int>{3, 0, 2}));

    manager.setUnreadMsgCount(7);
    manager.setUnreadMsgCount(7);
    EXPECT_EQ(changes.count(), 4);
    EXPECT_EQ(manager.getUnreadMsgCount(), 7);
}

TEST(SdkUnreadTotal, CountingFromSeveralThreadsLosesNothing)
{
    TivoraMessageManager manager;
    constexpr int kThreads = 4;
    constexpr int kSteps = 2000;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([&manager] {
            for (int i = 0; i < kSteps; ++i) {
                manager.addUnreadMsgCount(2);
                manager.addUnreadMsgCount(-1);
            }
        }));
        threads.back()->start();
    }
    for (auto &thread : threads)
        ASSERT_TRUE(thread->wait(60000));
    EXPECT_EQ(manager.getUnreadMsgCount(), kThreads * kSteps);
}

TEST(SdkDownloadQueue, HandsOutWaitingModelsOldestFirstAndSkipsDeletedOnes)
{
    FileDownloadQueue *queue = FileDownloadQueue::intance();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(FileDownloadQueue::intance(), queue);
    EXPECT_EQ(queue->takeFileDownload(), nullptr);

    auto *gone = new tivoraSDK::MessageModel;
    tivoraSDK::MessageModel first;
    tivoraSDK::MessageModel second;
    queue->pushFileDownload(gone);
    queue->pushFileDownload(&first);
    queue->pushFileDownload(nullptr);
    queue->pushFileDownload(&second);
    delete gone; // cleared from the cache while it waited
    EXPECT_EQ(queue->takeFileDownload(), &first);
    EXPECT_EQ(queue->takeFileDownload(), &second);
    EXPECT_EQ(queue->takeFileDownload(), nullptr);
}

} // namespace
