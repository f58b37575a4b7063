// Message files end to end: the loopback IM server pushes or pages media messages whose thumbnails and files come
// from the loopback object storage, and an image message goes up through the upload queue before its frame. User
// 1001 is signed in; the cache runs on the test's thread.
#include "message_testsupport.h"

#include "cache/dao/chatmsgdao.h"
#include "cache/messagefiles.h"
#include "cache/messagemodel.h"
#include "client/tivorafilemanager.h"
#include "dao_contact_support.h"
#include "objectstoragepeer.h"
#include "task/filedownloadqueue.h"
#include "task/fileuploadqueue.h"
#include "task/messagereceivedqueue.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Tivora::IM::TivoraMessageManager;
using tivora::test::waitUntil;

namespace {

constexpr char kBucket[] = "media";
constexpr long long kFileTime = 1760000000000LL;
// Names users 1001 and 20002, so it fits only messages between those two; inFolder and the model
// lookups both rely on it.
const QString kConversation = QStringLiteral("1__1001__20002");

// The send time grows with the id, so message 1302 carries kFileTime + 1302. An offline record
// wrapping this frame must be given the same time.
std::string mediaFrame(long long id, const std::string &subType, const std::string &body)
{
    return tivora::test::chatFrame(tivora::test::chatHeader(id, 20002, 1001, kFileTime + id), subType, body);
}

class MessageFilesTest : public tivora::test::SdkImTest
{
protected:
    // The order matters: the storage has to be running before its base URL can go into the SDK's
    // settings, and those settings are in place before the file manager is initialized.
    void SetUp() override
    {
        SdkImTest::SetUp();
        ASSERT_TRUE(storage.start());
        storage.setCredentials("sdk-key", "sdk-storage-secret");
        // The key pair must match setCredentials above, and ossBucket must match kBucket, where
        // the tests put and look up their objects.
        tivora::test::useSdkServers(cacheFolder(), QStringLiteral("127.0.0.1"), peer.port(),
                                    QString::fromStdString(web.baseUrl()),
                                    "ossEndpoint=" + QByteArray::fromStdString(storage.baseUrl()) +
                                        "\nossKeyId=sdk-key\nossKeySecret=sdk-storage-secret\nossBucket=media\n");
        Tivora::IM::Client::instance()->fileManager().initialize();
        cache = TivoraRuntimeCache::instance();
        // A queued slot on this thread runs only when its posted events are delivered, so they are
        // flushed here to have the friend in the cache before receiving starts.
        emit cache->signal_setFriendEntityHash({tivora::test::friendOf(20002, "Ann")});
        QCoreApplication::sendPostedEvents();
        MessageReceivedQueue::intance()->startReceived();
    }

    // The member pointer picks the account folder: &Account::tempDir for thumbnails and images to
    // send, &Account::fileDir for downloaded files. The conversation's folder key comes between it
    // and the name.
    static QString inFolder(QString Account::*kind, const QString &name)
    {
        return TivoraInfrastructure::instance()->getCurrentAccount().*kind + "/" +
               tivoraSDK::messagefiles::folderKey(kConversation) + "/" + name;
    }
    // Asks the DAO again on each call, so a waitUntil condition sees a state change that an entity
    // fetched earlier would not show.
    static ChatMsgEntity stored(const QString &msgId) { return ChatMsgDao().getChatMsg(msgId); }

    tivora::peers::ObjectStoragePeer storage;
    TivoraRuntimeCache *cache = nullptr;
};

TEST_F(MessageFilesTest, ReceivedImagesAreShownWithTheirFetchedThumbnails)
{
    storage.putObject(kBucket, "online-small.png", "online thumbnail");
    storage.putObject(kBucket, "offline-small.png", "offline thumbnail");
    std::vector<tivora::peers::OfflineRecord> records;
    // The record repeats the time inside its frame, kFileTime + 1302.
    records.push_back({1003, kFileTime + 1302,
                       mediaFrame(1302, "img", R"({"smallId":"offline-small.png","id":"offline.png"})"), false});
    tivora::peers::serveOfflinePages(peer, records);
    connect();

    ASSERT_TRUE(peer.sendRaw(mediaFrame(1301, "img", R"({"smallId":"online-small.png","id":"online.png"})")));
    ASSERT_TRUE(peer.waitForFrame(1045, 15s).has_value());
    // Confirmed once stored; the thumbnail is fetched after.
    const QString thumbnail = inFolder(&Account::tempDir, "online-small.png");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(thumbnail); }));
    EXPECT_EQ(tivora::test::readAll(thumbnail), "online thumbnail");
    const ChatMsgEntity online = stored("1301");
    EXPECT_EQ(online.msgState(), 2);
    // The model is looked up by the entity's id(), not by message id 1301, so the stored entity
    // has to be read first. The assertion also guards the dereference below.
    ASSERT_TRUE(waitUntil([&] { return cache->getMessageModel(kConversation, online.id()) != nullptr; }));
    EXPECT_EQ(cache->getMessageModel(kConversation, online.id())->getThumbnailFilePath(),
              inFolder(&Account::tempDir, "online-small.png"));

    ASSERT_TRUE(messages().getOfflineMessageRequest(TivoraMessageManager::DownLoading));
    // An offline image is expected to end in state 4, where the pushed one has 2. The thumbnail is
    // read without another wait, so it must be on disk by the time this state is stored.
    ASSERT_TRUE(waitUntil([&] { return stored("1302").msgState() == 4; }));
    EXPECT_EQ(tivora::test::readAll(inFolder(&Account::tempDir, "offline-small.png")), "offline thumbnail");
    const ChatMsgEntity offline = stored("1302");
    EXPECT_TRUE(waitUntil([&] { return cache->getMessageModel(kConversation, offline.id()) != nullptr; }));
}

TEST_F(MessageFilesTest, APushedFileGetsItsThumbnailThenItsFile)
{
    storage.putObject(kBucket, "doc-preview.png", "preview");
    storage.putObject(kBucket, "doc-object", "the document");
    FileDownloadQueue::intance()->startDownload();
    connect();
    // "img" names the preview object and "id" the file object, while "fileName" gives the local
    // name: doc-object is saved as doc.pdf.
    ASSERT_TRUE(
        peer.sendRaw(mediaFrame(1311, "file", R"({"img":"doc-preview.png","id":"doc-object","fileName":"doc.pdf"})")));
    ASSERT_TRUE(peer.waitForFrame(1045, 15s).has_value());
    // State 3 is the only wait for the downloads; the preview, the file and the stored path are
    // all checked straight after it.
    ASSERT_TRUE(waitUntil([&] { return stored("1311").msgState() == 3; }));
    EXPECT_EQ(tivora::test::readAll(inFolder(&Account::tempDir, "doc-preview.png")), "preview");
    const QString file = inFolder(&Account::fileDir, "doc.pdf");
    EXPECT_EQ(tivora::test::readAll(file), "the document");
    EXPECT_EQ(stored("1311").localFilePath(), file);
}

TEST_F(MessageFilesTest, AnImageGoesUpBeforeItsFrame)
{
    // The two smaller images lie in the conversation's temp folder under the names the body gives
    // them; the source is found through the model's local file path instead.
    tivora::test::writeFile(inFolder(&Account::tempDir, "up-small.png"), "small");
    tivora::test::writeFile(inFolder(&Account::tempDir, "up-image.png"), "image");
    tivora::test::writeFile(cacheFolder() + "/source.png", "source");
    connect();
    auto *model = new tivoraSDK::MessageModel;
    model->setLocalMsgId(QStringLiteral("{up}"));
    model->setConversationId(kConversation);
    model->setFrom(1001);
    model->setTo(20002);
    model->setChatMode(ChatModeClass::ChatMode(1));
    // Type 3 must leave as subType "img", which the end of the test checks.
    model->setMsgType(MsgTypeClass::MsgType(3));
    model->setMsgBody({{"smallId", "up-small.png"}, {"id", "up-image.png"}, {"sourceImageCode", "up-source.png"}});
    model->setLocalFilePath(cacheFolder() + "/source.png");
    // The cache becomes the model's Qt parent, so the test does not delete it.
    model->setParent(cache);
    FileUploadQueue::intance()->startUpload();
    FileUploadQueue::intance()->pushFileUpload(model);

    // The frame leaves only once every object is up.
    std::optional<tivora::peers::ImFrame> frame;
    // The zero timeout makes each poll return at once, leaving the waiting to waitUntil instead of
    // blocking the test's thread inside waitForFrame.
    EXPECT_TRUE(waitUntil([&] { return (frame = peer.waitForFrame(1003, 0s)).has_value(); }));
    ASSERT_TRUE(frame.has_value());
    std::vector<std::string> puts;
    for (const auto &request : storage.requests())
        if (request.method == "PUT")
            puts.push_back(request.path);
    // Compares the whole list, so a missing, repeated or reordered upload fails. It is gathered
    // after the frame arrived, when all three must already be there.
    EXPECT_EQ(puts, (std::vector<std::string>{"/media/up-small.png", "/media/up-image.png", "/media/up-source.png"}));
    // The bytes of source.png must be stored under the name from sourceImageCode, not under the
    // local file's name.
    EXPECT_EQ(storage.object(kBucket, "up-source.png").value_or(""), "source");
    const QJsonObject body = bodyOf(*frame).value("data").toObject();
    EXPECT_EQ(body.value("subType").toString(), "img");
    EXPECT_EQ(body.value("body").toObject().value("sourceImageCode").toString(), "up-source.png");
}

} // namespace
