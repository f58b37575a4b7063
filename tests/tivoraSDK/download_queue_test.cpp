// The download queue: head photos before thumbnails before files, one after the other without a pause; what
// each outcome does to the model and the stored message; deleted models; the start; the logout. The transfers are
// the file manager's, which fail here: no object-storage client is started.
#include "qt_test_env.h"
#include "sdk_db_fixture.h"
#include "wire_testsupport.h"

#include "accountevents.h"
#include "cache/dao/chatmsgdao.h"
#include "cache/messagemodel.h"
#include "sdktimings.h"
#include "task/filedownloadqueue.h"
#include "task/fileuploadqueue.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using tivora::test::waitUntil;
using tivoraSDK::MessageModel;

namespace {

class DownloadQueueTest : public tivora::test::SdkDatabaseTest
{
protected:
    void SetUp() override
    {
        TivoraInfrastructure::setCacheDataPath(sandbox.home + "/data");
        SdkDatabaseTest::SetUp();
        tivoraSDK::sdkTimings().queuePoll = 1500ms;
        tivora::test::clearCapturedQtMessages();
        m_previous = qInstallMessageHandler(tivora::test::captureQtMessage);
    }
    void TearDown() override { qInstallMessageHandler(m_previous); }

    // The transfers the file manager was asked for, in order.
    QStringList transfers() const
    {
        QStringList found;
        for (const QString &message : tivora::test::capturedQtMessages()) {
            for (const char *name : {"downloadFile fileName:", "downloadThumbnaiFileMessageModel getLocalMsgId:",
                                     "downloadFileMessageModel getLocalMsgId:"})
                if (message.startsWith(QLatin1String("TivoraFileManager::") + name))
                    found.append(QString(name).section(QLatin1Char(' '), 0, 0));
        }
        return found;
    }

    std::unique_ptr<MessageModel> storedModel(const QString &msgId, int state)
    {
        ChatMsgEntity row;
        row.setId("{" + msgId + "}");
        row.setMsgId(msgId);
        row.setConversationId(QStringLiteral("1__10001__20002"));
        row.setMsgType(QStringLiteral("file"));
        row.setMsgState(state);
        EXPECT_TRUE(ChatMsgDao().saveChatMsg(row));
        auto model = std::make_unique<MessageModel>();
        model->setMsgId(msgId);
        model->setMsgState(MsgStateClass::MsgState(state));
        return model;
    }

    QtMessageHandler m_previous = nullptr;
};

TEST_F(DownloadQueueTest, TakesHeadPhotosThenThumbnailsThenFilesWithoutAPause)
{
    FileDownloadQueue *queue = FileDownloadQueue::intance();
    auto file = storedModel("m-file", 2);
    auto thumbnail = storedModel("m-thumb", 1);
    auto deleted = storedModel("m-gone", 2);
    queue->pushFileDownload(file.get());
    queue->pushFileDownload(deleted.get());
    queue->pushThumbnaiDownload(thumbnail.get());
    queue->pushHeadPhotoDownload(QStringLiteral("HeadPortrait/a.jpg"));
    deleted.reset();
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(transfers().isEmpty()); // nothing before the start

    // A poll far longer than the wait below: the three are taken only if no poll is slept between them.
    tivoraSDK::sdkTimings().queuePoll = 60s;
    QElapsedTimer clock;
    clock.start();
    queue->startDownload();
    ASSERT_TRUE(waitUntil([&] { return transfers().size() >= 3; }));
    EXPECT_LT(clock.elapsed(), tivoraSDK::sdkTimings().queuePoll.count());
    ASSERT_TRUE(waitUntil([&] { return file->getProcessValue() == 100 && thumbnail->getProcessValue() == 100; }));
    EXPECT_EQ(transfers(),
              (QStringList{"downloadFile", "downloadThumbnaiFileMessageModel", "downloadFileMessageModel"}));

    // A thumbnail ends in state 4 whatever its outcome; a failed file is failed in the model and the store.
    EXPECT_EQ(int(thumbnail->getMsgState()), 4);
    EXPECT_EQ(int(file->getMsgState()), -1);
    EXPECT_EQ(ChatMsgDao().getChatMsg("m-file").msgState(), -1);
    EXPECT_EQ(ChatMsgDao().getChatMsg("m-gone").msgState(), 2); // the deleted model was skipped
}

TEST_F(DownloadQueueTest, ALogoutDropsWhatWaits)
{
    FileDownloadQueue *queue = FileDownloadQueue::intance();
    auto file = storedModel("m-file", 2);
    queue->pushFileDownload(file.get());
    queue->pushHeadPhotoDownload(QStringLiteral("a.jpg"));
    emit AccountEvents::instance()->logout();
    waitUntil([] { return false; }, 100);
    queue->startDownload();
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(transfers().isEmpty());
    EXPECT_TRUE(queue->isRunning());
}

// An upload that fails fails its message by the local id (it has no server id yet); a null push is refused.
TEST_F(DownloadQueueTest, AFailedUploadFailsTheMessageByItsLocalId)
{
    FileUploadQueue *queue = FileUploadQueue::intance();
    queue->pushFileUpload(nullptr);
    EXPECT_EQ(queue->waitingCount(), 0);

    ChatMsgEntity row;
    row.setId(QStringLiteral("{up-1}"));
    row.setConversationId(QStringLiteral("1__10001__20002"));
    row.setMsgType(QStringLiteral("file"));
    row.setMsgState(1);
    ASSERT_TRUE(ChatMsgDao().saveChatMsg(row));
    MessageModel model;
    model.setLocalMsgId(QStringLiteral("{up-1}"));
    queue->pushFileUpload(&model);
    queue->startUpload();
    ASSERT_TRUE(waitUntil([&] { return int(model.getMsgState()) == -1; }));
    EXPECT_EQ(ChatMsgDao().getChatMsgById("{up-1}").msgState(), -1);
    EXPECT_EQ(transfers(), QStringList());
}

// A logout drops the uploads that wait; the queue goes on with later ones.
TEST_F(DownloadQueueTest, ALogoutDropsTheWaitingUploads)
{
    FileUploadQueue *queue = FileUploadQueue::intance();
    MessageModel first;
    first.setLocalMsgId(QStringLiteral("{up-2}"));
    MessageModel second;
    second.setLocalMsgId(QStringLiteral("{up-3}"));
    queue->pushFileUpload(&first);
    queue->pushFileUpload(&second);
    EXPECT_EQ(queue->waitingCount(), 2);
    emit AccountEvents::instance()->logout();
    ASSERT_TRUE(waitUntil([&] { return queue->waitingCount() == 0; }));
    EXPECT_TRUE(queue->isRunning());

    tivoraSDK::sdkTimings().queuePoll = 10ms;
    queue->startUpload();
    MessageModel later;
    later.setLocalMsgId(QStringLiteral("{up-4}"));
    queue->pushFileUpload(&later);
    ASSERT_TRUE(waitUntil([&] { return int(later.getMsgState()) == -1; }));
    EXPECT_NE(int(first.getMsgState()), -1);
    EXPECT_NE(int(second.getMsgState()), -1);
}

} // namespace
