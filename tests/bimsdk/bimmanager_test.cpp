// Engine start-up: configuration, context values, pools and the facade's own methods.
// Engine state is process-wide; every case runs in a process of its own (one ctest entry each).

#include "bimsdk/bimmanager.h"
#include "bimsdk/network/httpclient.h"
#include "bimsdk/sdkcontext.h"
#include "bimsdk/threadpool.h"
#include "logcapture.h"
#include "platform/objectstorage/objectstorageclient.h"
#include "servicetestsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace Brevanto::IM;

using servicetest::drain;

TEST(BIMManagerInit, BadJsonIsRefusedThenValidJsonStartsTheEngineOnce)
{
    // The capture is created ahead of the first init so that the lines written during the refused
    // call are there when contains() looks for them.
    tivora::test::LogCapture log;
    BIMManager manager;

    // The refusals have to come before the valid configuration, because engine state belongs to
    // the process: the same "{" that gives 1001 here gives 0 further down, once the engine is
    // running.
    EXPECT_EQ(manager.init("10000", "{"), 1001);
    EXPECT_TRUE(log.contains("[ERROR]"));
    EXPECT_TRUE(log.contains("BIMManager::init sdkConfig json error"));
    EXPECT_FALSE(ThreadPool::instance().isStarted()) << "a refused configuration starts nothing";
    EXPECT_EQ(manager.init("10000", ""), 1001);

    const std::string config = R"({"sdk_config_file_dir":"/tmp/data","sdk_config_web_api_host":"127.0.0.1:8080"})";
    ASSERT_EQ(manager.init("10000", config), 0);
    SdkContext &context = SdkContext::instance();
    EXPECT_EQ(context.fileDir(), "/tmp/data");
    EXPECT_EQ(context.webApiUrl(), "http://127.0.0.1:8080/");
    EXPECT_EQ(context.webPort(), 8080);
    EXPECT_EQ(context.webPathPrefix(), "v3");
    EXPECT_EQ(context.appId(), "10000");
    EXPECT_EQ(context.clientType(), 4);
    EXPECT_EQ(context.sdkVersion(), "3.0.0");
    EXPECT_EQ(manager.getLoginStatus(), kBIMLoginStatusNotConnected);
    EXPECT_EQ(context.mapResultCode(23001), 2002);
    EXPECT_TRUE(tivora::objectstorage::isSdkInitialized());

    // Each pool runs on one worker thread of its own, not on the caller's.
    WorkerPool *pools[] = {&ThreadPool::instance(), &CallbackThreadPool::instance(),
                           &OssUploadFileThreadPool::instance(), &OssDownloadFileThreadPool::instance()};
    // drain yields the id of the thread that ran the pool's work, so a value different from the
    // test's own id shows that the work left the calling thread.
    for (WorkerPool *pool : pools) {
        EXPECT_EQ(pool->workerCount(), 1u);
        EXPECT_NE(drain(*pool), std::this_thread::get_id());
    }

    // A second init with other arguments changes nothing and starts no worker.
    EXPECT_EQ(manager.init("20000", R"({"sdk_config_file_dir":"/elsewhere"})"), 0);
    // Text that does not parse is accepted here, since a running engine no longer judges the
    // configuration it is handed.
    EXPECT_EQ(manager.init("20000", "{"), 0);
    EXPECT_EQ(context.fileDir(), "/tmp/data");
    EXPECT_EQ(context.appId(), "10000");
    for (WorkerPool *pool : pools)
        EXPECT_EQ(pool->workerCount(), 1u);

    EXPECT_EQ(manager.uninit(), 0);
    // The pool must still run work handed to it after uninit, which is why drain is called again
    // rather than the worker count read.
    EXPECT_NE(drain(ThreadPool::instance()), std::this_thread::get_id()) << "uninit leaves the engine working";
}

TEST(BIMManagerInit, EmptyObjectSucceedsWithEmptyFolderAndLogsTheMissingHost)
{
    tivora::test::LogCapture log;
    BIMManager manager;
    ASSERT_EQ(manager.init("10000", "{}"), 0);
    EXPECT_EQ(SdkContext::instance().fileDir(), "");
    // With no host there is nothing to put a scheme in front of, so the URL is the closing slash
    // alone. The missing host is logged as an error but does not fail the start.
    EXPECT_EQ(SdkContext::instance().webApiUrl(), "/");
    EXPECT_TRUE(log.contains("[ERROR]"));
    EXPECT_TRUE(log.contains("sdk_config_web_api_host"));
    // The base URL line keeps its own wording.
    EXPECT_TRUE(log.contains(" BIMManager:: init:webApiUrl:/"));
}

TEST(BIMManagerInit, JsonThatIsNotAnObjectIsRefused)
{
    BIMManager manager;
    EXPECT_EQ(manager.init("10000", "[1,2]"), 1001);
    EXPECT_EQ(manager.init("10000", "\"text\""), 1001);
    // Reading stops at the end of the first complete object, so the trailing words do no harm.
    // This call starts the engine and therefore has to follow the two refusals.
    EXPECT_EQ(manager.init("10000", "{\"sdk_config_file_dir\":\"/d\"} trailing text"), 0);
    EXPECT_EQ(SdkContext::instance().fileDir(), "/d");
}

// The reader refuses values nested more than 1,000 levels deep by throwing; the engine turns that into the call's
// error and goes on.
TEST(BIMManagerInit, JsonNestedPastTheReadersLimitIsAnErrorAndTheProcessGoesOn)
{
    tivora::test::LogCapture log;
    // The brackets balance, so depth is the one thing wrong with this value: 1,200 levels against
    // a limit of 1,000.
    const std::string deep = std::string(1200, '[') + std::string(1200, ']');
    BIMManager manager;
    EXPECT_EQ(manager.init("10000", "{\"sdk_config_file_dir\":" + deep + "}"), 1001);
    EXPECT_TRUE(log.contains("[ERROR]"));
    EXPECT_TRUE(log.contains("stackLimit"));
    // Both shapes are tried before the engine has started: a message with one deep member, then a
    // text that is deep from its first character. Each must come back as false instead of letting
    // the exception out.
    EXPECT_FALSE(manager.saveLocalMessage(0, 2, "{\"msgId\":\"m\",\"msgBody\":" + deep + "}"));
    EXPECT_FALSE(manager.saveLocalMessage(1, 2, deep));
    // A plain configuration must still start the engine, which shows that the refused one left
    // nothing half done behind it.
    ASSERT_EQ(manager.init("10000", "{}"), 0);
    EXPECT_NE(drain(ThreadPool::instance()), std::this_thread::get_id());
}

TEST(BIMManagerInit, ObjectStorageSettingsDefaultToTheBuildKeysAndComeFromTheConfiguration)
{
    BIMManager manager;
    ASSERT_EQ(manager.init("10000", R"({"sdk_config_oss_endpoint":"oss.example.test","sdk_config_oss_bucket":"b1"})"),
              0);
    SdkContext &context = SdkContext::instance();
    EXPECT_EQ(context.ossAccessKeyId(), "Kq7VmZ2rNw8sHc3pXb6dYt1g");
    EXPECT_EQ(context.ossAccessKeySecret(), "Rb5nQw2kLp9sTd4vXz7cHm3fJy6gNa");
    EXPECT_EQ(context.ossEndpoint(), "oss.example.test");
    EXPECT_EQ(context.bucketName(), "b1");
    // The loop holds pointers to the context's client handles, hence the double dereference:
    // *client tests the handle itself and (*client)-> reaches the client. An endpoint and a bucket
    // are enough to be configured, as the keys have defaults.
    for (const auto *client :
         {&context.ossUploadClient(), &context.ossDownloadClient(), &context.ossThumbnailClient()}) {
        ASSERT_TRUE(*client);
        EXPECT_EQ((*client)->endpoint(), "oss.example.test");
        EXPECT_TRUE((*client)->isConfigured());
    }
}

TEST(BIMManagerInit, ConfiguredKeysReplaceTheDefaultsAndThePortDefaultsTo80)
{
    BIMManager manager;
    ASSERT_EQ(manager.init("10000", R"({"sdk_config_oss_key_id":"id2","sdk_config_oss_key_secret":"secret2",
                                        "sdk_config_web_api_host":"api.example.test"})"),
              0);
    EXPECT_EQ(SdkContext::instance().ossAccessKeyId(), "id2");
    EXPECT_EQ(SdkContext::instance().ossAccessKeySecret(), "secret2");
    // The host names no port, so 80 is assumed, and the URL is left without a port number.
    EXPECT_EQ(SdkContext::instance().webPort(), 80);
    EXPECT_EQ(SdkContext::instance().webApiUrl(), "http://api.example.test/");
}

TEST(BIMManagerInit, DeviceIdIsTheFirstUsableAdapterOrEmptyWithAnErrorLine)
{
    tivora::test::LogCapture log;
    std::vector<AdapterRecord> adapters;
    // The test lists the adapters itself so that its expectation follows the machine it runs on.
    // An empty list still returns 0, which is why the line logged for it ends in "error = 0".
    ASSERT_EQ(getMacAddress(adapters), 0);
    BIMManager manager;
    ASSERT_EQ(manager.init("10000", "{}"), 0);
    if (adapters.empty()) {
        EXPECT_EQ(SdkContext::instance().imei(), "");
        EXPECT_TRUE(log.contains("get mac address error = 0"));
    } else {
        EXPECT_EQ(SdkContext::instance().imei(), adapters.front().mac);
        EXPECT_NE(adapters.front().ip, "127.0.0.1");
    }
}

TEST(BIMManager, VersionUserIdAndHandles)
{
    BIMManager manager;
    EXPECT_STREQ(manager.getSDKVersion(), "3.0.0");
    EXPECT_EQ(manager.getLoginUserId(), "");
    BIMManager other;
    // Assigning from another handle and from a temporary must both leave a usable object. The
    // engine is then started through one handle and questioned through the other, before and after
    // which nobody is logged in.
    other = manager;
    other = BIMManager();
    ASSERT_EQ(manager.init("10000", "{}"), 0);
    EXPECT_STREQ(other.getSDKVersion(), "3.0.0");
    EXPECT_EQ(manager.getLoginUserId(), "");
}
