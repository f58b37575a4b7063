// The library's entry functions and the client facade; request packets and receipts as the IM server sees them.
#include "message_testsupport.h"

#include "cache/dao/chatmsgdao.h"
#include "cache/tivoraruntimecache.h"
#include "client/client.h"
#include "client/messageconfirmmanager.h"
#include "client/tivoracontactmanager.h"
#include "client/tivorafilemanager.h"
#include "client/tivoragroupmanager.h"
#include "client/tivoramessagemanager.h"
#include "impeer.h"
#include "task/filedownloadqueue.h"
#include "task/fileuploadqueue.h"
#include "task/messagereceivedqueue.h"
#include "task/messagesendqueue.h"
#include "tivorainfrastructure.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Tivora::IM;
using tivora::peers::ImFrame;
using tivora::peers::ImHeader;
using tivora::test::waitUntil;

namespace {

// The entry functions run once per process: this is the only test that starts the library.
TEST(SdkEntry, StartsOnceAndShutdownReleasesObjectStorageOnly)
{
    // The checks depend on this order: everything up to the first InitSdk call needs a process in
    // which the library has not been started.
    EXPECT_FALSE(IsSdkInitialized());
    Client *client = Client::instance();
    TivoraFileManager &files = client->fileManager();
    // The counters are compared with their values at the start, so earlier use of the file manager
    // in the same process does not matter.
    const int released = files.releaseCount();
    ShutdownSdk();
    EXPECT_EQ(files.releaseCount(), released + 1);
    // The client still has its eight child objects after the shutdown, so references to its
    // managers, like files, stay usable.
    EXPECT_EQ(client->children().size(), 8);
    EXPECT_FALSE(IsSdkInitialized());

    const int initialized = files.initializeCount();
    InitSdk();
    EXPECT_TRUE(IsSdkInitialized());
    EXPECT_EQ(files.initializeCount(), initialized + 1);
    // InitSdk has to leave all four queue threads running, not just the object storage
    // initialised.
    EXPECT_TRUE(FileDownloadQueue::intance()->isRunning());
    EXPECT_TRUE(FileUploadQueue::intance()->isRunning());
    EXPECT_TRUE(MessageReceivedQueue::intance()->isRunning());
    EXPECT_TRUE(MessageSendQueue::instance()->isRunning());

    // A second start does nothing: the count stays at one above its first value, and the client
    // and its managers remain the same objects.
    InitSdk();
    EXPECT_EQ(files.initializeCount(), initialized + 1);
    EXPECT_EQ(Client::instance(), client);
    EXPECT_EQ(&Client::instance()->fileManager(), &files);
    EXPECT_EQ(&Client::instance()->messageManager(), &client->messageManager());
    EXPECT_EQ(&Client::instance()->groupManager(), &client->groupManager());
    EXPECT_EQ(&Client::instance()->messageConfirmManager(), &client->messageConfirmManager());

    // Called on the client directly, initialize and release are not held back by the started
    // state. Each count reaches two above its start: one from the entry function, one from here.
    // The release does not reset the started state either.
    client->initialize();
    client->release();
    EXPECT_EQ(files.initializeCount(), initialized + 2);
    EXPECT_EQ(files.releaseCount(), released + 2);
    EXPECT_TRUE(IsSdkInitialized());
}

using SdkRequestTest = tivora::test::SdkImTest;

TEST_F(SdkRequestTest, RequestsGoOutAsTheirPacketsCompactJson)
{
    AddFriendRequest apply;
    apply.setApplicantId(1001);
    apply.setApplicantName(QStringLiteral("小明"));
    AddFriendRequestPacket packet;
    packet.setId(QStringLiteral("777"));
    packet.setFrom(1001);
    packet.setTo(9);
    packet.setData(apply);
    // Handed over while no connection exists: the answer simply never comes.
    EXPECT_TRUE(Client::instance()->contactManager().addFriendRequest(packet));

    connect();
    EXPECT_TRUE(Client::instance()->contactManager().addFriendRequest(packet));
    ASSERT_TRUE(peer.waitForFrame(1015, 15s).has_value());
    // The pause gives a second copy time to arrive. Exactly one frame then shows that the packet
    // handed over before the connection was not kept and sent later.
    tivora::test::settle(100);
    const auto frames = framesOf(1015);
    ASSERT_EQ(frames.size(), 1u);
    // The packet's id is the string "777", while the header carries it as a number, so ids have to
    // be numeric text.
    EXPECT_EQ(frames[0].header.id, 777);
    EXPECT_EQ(frames[0].header.from, 1001);
    EXPECT_EQ(frames[0].header.to, 9);
    EXPECT_EQ(frames[0].body, QJsonDocument(packet.toJson()).toJson(QJsonDocument::Compact).toStdString());

    DismissGroupPacket dismiss;
    // Only the id is set; the expected body comes from the same packet's toJson, so the unset
    // fields are compared in whatever form it gives them.
    dismiss.setId(QStringLiteral("778"));
    EXPECT_TRUE(Client::instance()->groupManager().dismissGroupRequest(dismiss));
    const auto dismissed = peer.waitForFrame(1040, 15s);
    ASSERT_TRUE(dismissed.has_value());
    EXPECT_EQ(dismissed->body, QJsonDocument(dismiss.toJson()).toJson(QJsonDocument::Compact).toStdString());
}

TEST_F(SdkRequestTest, ReceiptCarriesTheConfirmedIdAndOnlyApiAndVersion)
{
    connect();
    Client::instance()->messageConfirmManager().sendMessageConfirm(QStringLiteral("123456"));
    const auto receipt = peer.waitForFrame(1045, 15s);
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(receipt->header.id, 123456);
    EXPECT_EQ(receipt->header.from, 1001);
    // Apart from the id and the sender, the header fields checked here stay zero.
    EXPECT_EQ(receipt->header.to, 0);
    EXPECT_EQ(receipt->header.appId, 0);
    EXPECT_EQ(receipt->header.reply, 0);
    EXPECT_EQ(receipt->header.chatMode, 0);
    EXPECT_EQ(receipt->header.chatType, 0);
    EXPECT_EQ(receipt->header.time, 0.0);
    // The version is read from the configuration, so the test holds for whichever one is set
    // there.
    const std::string version = TivoraInfrastructure::instance()->getServerConfig().protocolVersion.toStdString();
    // The whole body is compared, so any further field in the receipt fails the test.
    EXPECT_EQ(receipt->body, R"({"api":"MessageConfirm","version":")" + version + R"("})");

    // A new protocol version reaches the next receipt.
    tivora::test::editServerConfig([&version](QByteArray &ini) {
        ini.replace("protocolVersion=" + QByteArray::fromStdString(version), "protocolVersion=9.8.7");
    });
    // If the text to replace was not found, the file is unchanged and the old version is still
    // read. The test stops here then, before the receipt check could mislead.
    ASSERT_EQ(TivoraInfrastructure::instance()->getServerConfig().protocolVersion, "9.8.7");
    Client::instance()->messageConfirmManager().sendMessageConfirm(QStringLiteral("123457"));
    // The last argument skips the first receipt, which the peer still holds. The new id 123457
    // confirms that this is the second one.
    const auto next = peer.waitForFrame(1045, 15s, 1);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->header.id, 123457);
    EXPECT_EQ(next->body, R"({"api":"MessageConfirm","version":"9.8.7"})");
}

} // namespace
