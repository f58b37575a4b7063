// The file manager against the loopback object storage, which checks every request's signature: uploads of
// every message kind in their order, the existence check, progress on the model's own thread, downloads into the
// user's folders, file messages of the same name, refused keys and names, and release and start again. User 1001
// is signed in with real databases in the sandbox home.
#include "sdk_db_fixture.h"
#include "wire_testsupport.h"

#include "cache/dao/chatmsgdao.h"
#include "cache/messagefiles.h"
#include "cache/messagemodel.h"
#include "client/client.h"
#include "client/tivorafilemanager.h"
#include "log/logtext.h"
#include "objectstoragepeer.h"
#include "utils/imageutil.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using Tivora::IM::TivoraFileManager;
using tivora::peers::ObjectStoragePeer;
using tivora::peers::StorageFault;
using tivora::test::waitUntil;
using tivoraSDK::MessageModel;

namespace {

// Drives TivoraFileManager's uploads and downloads over HTTP and compares three views of each
// transfer: the returned bool, the requests and objects held by the storage peer, and the files
// and log records left on disk. The fixture starts the peer, writes its address and keys into the
// deployment file, signs the user in and then calls initialize(). A test that rewrites the
// deployment file calls initialize() again before its next transfer. The model() helper supplies
// the message whose type and body decide which keys are used, and inFolder() gives the path where
// a file is expected. Objects, requests and downloaded files accumulate within a test, so several
// checks depend on the steps before them.
constexpr char kBucket[] = "media";
constexpr char kKeyId[] = "sdk-key";
constexpr char kSecret[] = "sdk-storage-secret";
// The middle part is the user that SetUp signs in; folderKey() derives the per-conversation folder
// from this same id, so paths and models agree.
const QString kConversation = QStringLiteral("1__1001__20002");

class FileManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: useStorage() writes the peer's base URL into the deployment file, and
        // initialize() comes last, when configuration, account and databases are in place. A fatal
        // failure here makes gtest skip the test body.
        ASSERT_TRUE(storage.start());
        storage.setCredentials(kKeyId, kSecret);
        useStorage(kSecret);
        tivora::test::signIn(QStringLiteral("1001"));
        ASSERT_TRUE(tivora::test::prepareUserDatabases());
        files().initialize();
    }

    // The deployment file names the storage peer (as the client start-up writes its keys).
    void useStorage(const char *secret)
    {
        // The secret is a parameter so that a test can write one that differs from what the peer
        // was given by setCredentials().
        tivora::test::useSdkServers(cacheFolder(), QString(), 0, QStringLiteral("http://127.0.0.1:1"),
                                    "ossEndpoint=" + QByteArray::fromStdString(storage.baseUrl()) + "\nossKeyId=" +
                                        kKeyId + "\nossKeySecret=" + secret + "\nossBucket=" + kBucket + "\n");
    }

    // The manager belongs to the Client singleton and outlives the fixture, so SetUp initializes
    // it anew for each test.
    static TivoraFileManager &files() { return Tivora::IM::Client::instance()->fileManager(); }
    static Account account() { return TivoraInfrastructure::instance()->getCurrentAccount(); }
    static QString folderKey() { return tivoraSDK::messagefiles::folderKey(kConversation); }
    static QString inFolder(const QString &kindFolder, const QString &name)
    {
        // Temp, image, video and file folders share one layout: the kind's folder, then the
        // conversation's folder, then the name.
        return kindFolder + "/" + folderKey() + "/" + name;
    }
    QString cacheFolder() const { return QString::fromStdString(m_cache.path().string()); }

    // A model of the conversation, owned by the test.
    MessageModel *model(int msgType, const QJsonObject &body, const QString &localFilePath = QString(),
                        const QString &localMsgId = QStringLiteral("{m}"))
    {
        // The parent keeps the model alive until the fixture goes, so tests hold plain pointers.
        // The local file path is what an upload sends as the message's own file; the download
        // tests leave it empty.
        auto *m = new MessageModel(&owner);
        m->setLocalMsgId(localMsgId);
        m->setConversationId(kConversation);
        m->setMsgType(MsgTypeClass::MsgType(msgType));
        m->setMsgBody(body);
        m->setLocalFilePath(localFilePath);
        return m;
    }

    // The keys the storage was asked to store, in order.
    std::vector<std::string> putKeys() const
    {
        // HEAD requests are left out, so the list shows what was really sent. The bucket prefix is
        // cut: "/media/s3.png" gives "s3.png". A path shorter than the prefix would make substr
        // throw.
        std::vector<std::string> keys;
        for (const auto &request : storage.requests())
            if (request.method == "PUT")
                keys.push_back(request.path.substr(std::string("/media/").size()));
        return keys;
    }

    // The marker keeps an absent object apart from an empty one and shows up readably in a failed
    // comparison.
    std::string object(const std::string &key) const { return storage.object(kBucket, key).value_or("<none>"); }

    // Declaration order counts: log is built from cacheFolder(), which reads m_cache, so m_cache
    // must come before it. Destruction runs backwards, so owner deletes the models first, while
    // the storage and folders still exist.
    tivora::test::HomeSandbox sandbox;
    tivora::test::TempDir m_cache;
    tivora::test::LogCapture log{cacheFolder()};
    ObjectStoragePeer storage;
    QObject owner;
};

TEST_F(FileManagerTest, TheConfigurationNamesTheStorageAndTheSecretIsNeverWritten)
{
    const ServerConfig config = TivoraInfrastructure::instance()->getServerConfig();
    EXPECT_EQ(config.fileServer_Endpoint.toStdString(), storage.baseUrl());
    EXPECT_EQ(config.fileServer_AccessKeyId, kKeyId);
    EXPECT_EQ(config.fileServer_AccessKeySecret, kSecret);
    EXPECT_EQ(config.fileServer_BucketName, kBucket);

    tivora::test::writeFile(inFolder(account().tempDir, "p.png"), "p");
    // Standard output is captured as well as the log, because the secret must be missing from
    // both, after a transfer that works and one that fails.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(files().uploadFile(inFolder(account().tempDir, "p.png"), "p.png"));
    EXPECT_FALSE(files().downloadFile("missing.png", account().headDir));
    const std::string out = testing::internal::GetCapturedStdout();
    const QString everything = log.everything() + QString::fromStdString(out);
    // This line proves that the settings were logged at all; without it the next check would also
    // pass on an empty log.
    EXPECT_TRUE(everything.contains("serverConfig.fileServer_AccessKeySecret: ***"));
    EXPECT_FALSE(everything.contains(kSecret));
}

TEST_F(FileManagerTest, MessagesUploadTheirObjectsInOrder)
{
    // One message and the PUTs expected from it. An empty puts list also means that the upload
    // must return false.
    struct Case
    {
        const char *name;
        int msgType;
        const char *body;
        std::vector<std::string> temp; // pictures in the Temp conversation folder
        std::vector<std::string> puts;
    };
    // Pictures come from the Temp folder, and the last key receives the message's own file. Every
    // expected key differs between the rows, because objects stay in the storage and a present one
    // would not be put again. In the last row gone.png is never written to Temp, so nothing is
    // sent although i7.png is there. A text message has nothing to upload and counts as false.
    const Case cases[] = {
        {"image",
         3,
         R"({"smallId":"s3.png","id":"i3.png","sourceImageCode":"o3.png"})",
         {"s3.png", "i3.png"},
         {"s3.png", "i3.png", "o3.png"}},
        {"gif",
         12,
         R"({"smallId":"s12.gif","id":"i12.gif","sourceImageCode":"o12.gif"})",
         {"s12.gif", "i12.gif"},
         {"s12.gif", "i12.gif", "o12.gif"}},
        {"video", 4, R"({"previewId":"v4.jpg","id":"v4.mp4"})", {"v4.jpg"}, {"v4.jpg", "v4.mp4"}},
        {"file with picture",
         5,
         R"({"img":"f5.png","id":"f5.bin","fileName":"a.pdf"})",
         {"f5.png"},
         {"f5.png", "f5.bin"}},
        {"file", 5, R"({"img":"","id":"f6.bin","fileName":"b.pdf"})", {}, {"f6.bin"}},
        {"text", 0, R"({"text":"x"})", {}, {}},
        {"missing small thumbnail",
         3,
         R"({"smallId":"gone.png","id":"i7.png","sourceImageCode":"o7.png"})",
         {"i7.png"},
         {}},
    };
    for (const Case &c : cases) {
        // Cleared per row so that putKeys() lists this message's uploads only.
        storage.clearRequests();
        for (const std::string &picture : c.temp)
            tivora::test::writeFile(inFolder(account().tempDir, QString::fromStdString(picture)),
                                    QByteArray::fromStdString("picture " + picture));
        const QString own = cacheFolder() + "/own-" + c.name;
        tivora::test::writeFile(own, "the message's own file");
        MessageModel *m = model(c.msgType, QJsonDocument::fromJson(QByteArray(c.body)).object(), own);
        testing::internal::CaptureStdout();
        EXPECT_EQ(files().uploadFileMessageModel(m), !c.puts.empty()) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(putKeys(), c.puts) << c.name;
        for (const std::string &key : c.puts) {
            // Each key is new to the storage, so the existence check has to report NoSuchKey
            // before the PUT; that report is looked for on standard output.
            EXPECT_NE(out.find("TivoraFileManager::checkUploadFileExist HeadObject fail:NoSuchKey"), std::string::npos);
            EXPECT_NE(object(key), "<none>") << key;
        }
        if (!c.puts.empty()) {
            EXPECT_EQ(object(c.puts.back()), "the message's own file") << c.name;
        }
    }
    // The record gives the missing picture's path by its length, not the path.
    const QString gone = inFolder(account().tempDir, "gone.png");
    EXPECT_TRUE(log.waitForRecord("thumbnailPath:'" + LogText::ofPath(gone).toUtf8() + "' is not exists"));
    // Asked only after the wait above has found the record, so an absent path cannot be explained
    // by a record still on its way.
    EXPECT_TRUE(log.recordsContaining(gone.toUtf8()).isEmpty());
}

TEST_F(FileManagerTest, PresentObjectsAreNotSentAgainAndFailuresStopTheMessage)
{
    tivora::test::writeFile(inFolder(account().tempDir, "s.png"), "small");
    tivora::test::writeFile(inFolder(account().tempDir, "i.png"), "image");
    tivora::test::writeFile(cacheFolder() + "/source.png", "source");
    const QJsonObject body{{"smallId", "s.png"}, {"id", "i.png"}, {"sourceImageCode", "o.png"}};

    // An object already there is answered by one HEAD and not put again.
    storage.putObject(kBucket, "s.png", "already");
    EXPECT_TRUE(files().uploadFile(inFolder(account().tempDir, "s.png"), "s.png"));
    ASSERT_EQ(storage.requests().size(), 1u);
    EXPECT_EQ(storage.requests()[0].method, "HEAD");
    EXPECT_EQ(object("s.png"), "already");

    // A failing second picture: the first stays, the message fails.
    storage.putObject(kBucket, "s.png", "already");
    storage.setFault(kBucket, "i.png", StorageFault::error(500));
    // The three pictures are handled in turn: s.png is already there and keeps its content, i.png
    // meets the 500, and o.png is therefore not attempted.
    EXPECT_FALSE(files().uploadFileMessageModel(model(3, body, cacheFolder() + "/source.png")));
    EXPECT_EQ(object("s.png"), "already");
    EXPECT_EQ(object("o.png"), "<none>");
    EXPECT_TRUE(log.waitForRecord("TivoraFileManager::sendImageFile 3 localFilePath:"));
    // i.png is uploaded again below; with the fault still set, that failure would not have to come
    // from the signature.
    storage.clearFault(kBucket, "i.png");

    // A wrong secret: refused by the storage, with its code in the report.
    useStorage("not-the-secret");
    // The peer still expects kSecret while the deployment file now holds another one; the manager
    // is started again to take it up.
    files().initialize();
    EXPECT_FALSE(files().uploadFile(inFolder(account().tempDir, "i.png"), "i.png"));
    EXPECT_TRUE(log.waitForRecord("code:SignatureDoesNotMatch"));
}

TEST_F(FileManagerTest, ProgressReachesTheModelOnItsThreadOncePerPercent)
{
    MessageModel *m = model(5, {});
    QSignalSpy changes(m, &MessageModel::processValueChanged);
    // The callbacks receive this as their untyped last argument, so a test can call them directly
    // without a transfer.
    TivoraFileManager::ProgressTarget target;
    target.model = m;
    struct Step
    {
        std::int64_t transfered;
        std::int64_t total;
        int value;
        int announced;
    };
    // The value is the whole percentage, cut and not rounded: 250 of 1000 is 25, and 259 of 1000
    // is 25.9 and stays 25. A repeated percentage gives no second signal. A total of 0 must not be
    // divided by and leaves 25 in place. 1000 of 1000 gives 100 and the second signal.
    for (const Step &step : {Step{250, 1000, 25, 1}, Step{250, 1000, 25, 1}, Step{259, 1000, 25, 1}, Step{5, 0, 25, 1},
                             Step{1000, 1000, 100, 2}}) {
        TivoraFileManager::sendFileProgressCallback(10, step.transfered, step.total, &target);
        EXPECT_EQ(m->getProcessValue(), step.value) << step.transfered << "/" << step.total;
        EXPECT_EQ(changes.count(), step.announced) << step.transfered << "/" << step.total;
    }
    // Both callbacks have to accept a null target; the signal count stays at 2.
    TivoraFileManager::downloadFileProgressCallback(10, 1, 1000, nullptr);
    TivoraFileManager::sendFileProgressCallback(10, 1, 1000, nullptr);
    EXPECT_EQ(changes.count(), 2);

    // An upload on another thread: the model changes on its own thread.
    const QString own = cacheFolder() + "/big.bin";
    tivora::test::writeFile(own, QByteArray(3 * 1024 * 1024, 'x'));
    MessageModel *sent = model(5, QJsonObject{{"id", "big.bin"}, {"img", ""}}, own);
    std::vector<QThread *> threads;
    // A direct connection runs the lambda in the thread that emits, so it records where the model
    // was changed. A queued one would report the owner's thread whatever the emitter was.
    QObject::connect(
        sent, &MessageModel::processValueChanged, &owner, [&threads] { threads.push_back(QThread::currentThread()); },
        Qt::DirectConnection);
    // Written by the worker and read by the waiting test thread, hence atomic; -1 means that the
    // upload has not returned yet.
    std::atomic<int> result{-1};
    std::thread worker([&] { result = files().uploadFileMessageModel(sent) ? 1 : 0; });
    EXPECT_TRUE(waitUntil([&] { return result != -1; }));
    worker.join();
    // Progress handed to the model's thread may still be queued when the worker ends. Delivering
    // it here lets the value reach 100 before it is read.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(sent->getProcessValue(), 100);
    // The loop below would pass without checking anything if no change had been seen.
    ASSERT_FALSE(threads.empty());
    for (QThread *thread : threads)
        EXPECT_EQ(thread, QThread::currentThread());
}

TEST_F(FileManagerTest, DownloadsLandInTheirKindFolders)
{
    // Each object's content names its key, so a downloaded file tells which object was fetched.
    for (const char *key : {"o.png", "i.png", "g.gif", "gs.gif", "v.mp4", "f.bin", "s.png", "p.jpg"})
        storage.putObject(kBucket, key, std::string("object ") + key);
    const Account a = account();
    struct Case
    {
        int msgType;
        QJsonObject body;
        QString path;
        std::string content;
    };
    // An image takes its sourceImageCode and falls back to id when that is empty. A GIF takes id
    // even with a sourceImageCode present, and a video takes id, not previewId. A file is fetched
    // by id but stored under its fileName: f.bin lands as report.pdf.
    const Case files_[] = {
        {3, {{"sourceImageCode", "o.png"}, {"id", "i.png"}}, inFolder(a.imageDir, "o.png"), "object o.png"},
        {3, {{"sourceImageCode", ""}, {"id", "i.png"}}, inFolder(a.imageDir, "i.png"), "object i.png"},
        {12, {{"sourceImageCode", "o.png"}, {"id", "g.gif"}}, inFolder(a.imageDir, "g.gif"), "object g.gif"},
        {4, {{"id", "v.mp4"}, {"previewId", "p.jpg"}}, inFolder(a.videoDir, "v.mp4"), "object v.mp4"},
        {5, {{"id", "f.bin"}, {"fileName", "report.pdf"}}, inFolder(a.fileDir, "report.pdf"), "object f.bin"},
    };
    for (const Case &c : files_) {
        EXPECT_TRUE(files().downloadFileMessageModel(model(c.msgType, c.body, QString(), QString()))) << c.msgType;
        EXPECT_EQ(tivora::test::readAll(c.path).toStdString(), c.content) << c.path.toStdString();
    }

    // The two thumbnail forms of an animated image: its "id" for the model, its "smallId" for the entity.
    const QJsonObject gif{{"id", "g.gif"}, {"smallId", "gs.gif"}};
    EXPECT_TRUE(files().downloadThumbnaiFileMessageModel(model(12, gif)));
    EXPECT_EQ(tivora::test::readAll(inFolder(a.tempDir, "g.gif")), "object g.gif");
    // The entity carries its type as the word "gif" and its body as JSON text, where the model has
    // the number 12 and an object.
    ChatMsgEntity entity;
    entity.setId("{e}");
    entity.setConversationId(kConversation);
    entity.setMsgType("gif");
    entity.setMsgBody(QString::fromUtf8(QJsonDocument(gif).toJson(QJsonDocument::Compact)));
    EXPECT_TRUE(files().downloadThumbnaiFileChatMsgEntity(entity));
    EXPECT_EQ(tivora::test::readAll(inFolder(a.tempDir, "gs.gif")), "object gs.gif");

    // No picture, or one already there: true without a request.
    storage.clearRequests();
    EXPECT_TRUE(files().downloadThumbnaiFileMessageModel(model(5, {{"img", ""}, {"id", "f.bin"}})));
    // gs.gif is in Temp because the entity's download above put it there, so this step relies on
    // that one.
    EXPECT_TRUE(files().downloadThumbnaiFileMessageModel(model(3, {{"smallId", "gs.gif"}})));
    EXPECT_TRUE(storage.requests().empty());

    // A head photo: the folder chain is made.
    const QString heads = cacheFolder() + "/deep/er/heads";
    // None of the three folders exists beforehand.
    EXPECT_TRUE(files().downloadFile("s.png", heads));
    EXPECT_EQ(tivora::test::readAll(heads + "/s.png"), "object s.png");

    // A missing object: false with its report; the message file only when an earlier one is complete.
    EXPECT_FALSE(files().downloadFile("none.png", heads));
    EXPECT_FALSE(files().downloadThumbnaiFileMessageModel(model(3, {{"smallId", "none.png"}})));
    EXPECT_FALSE(files().downloadFileMessageModel(model(3, {{"id", "none.png"}})));
    EXPECT_TRUE(log.waitForRecord("TivoraFileManager::downloadFile fail code:NoSuchKey"));
    EXPECT_TRUE(log.waitForRecord("TivoraFileManager::downloadThumbnaiFileMessageModel code:NoSuchKey"));
    storage.putObject(kBucket, "i.png", "newer");
    storage.setFault(kBucket, "i.png", StorageFault::drop());
    // i.png was fetched completely by the table above. The transfer now breaks off, yet the call
    // returns true and the older content has to survive instead of "newer" or a part of it.
    EXPECT_TRUE(files().downloadFileMessageModel(model(3, {{"id", "i.png"}})));
    EXPECT_EQ(tivora::test::readAll(inFolder(a.imageDir, "i.png")), "object i.png");
    // A dropped transfer leaves neither the file nor a temporary one.
    EXPECT_FALSE(files().downloadThumbnaiFileMessageModel(model(3, {{"smallId", "i.png"}})));
    EXPECT_FALSE(QFileInfo::exists(inFolder(a.tempDir, "i.png")));
    // The pattern matches the name itself and anything appended to it, which covers a temporary
    // file named after the target.
    EXPECT_TRUE(QDir(a.tempDir + "/" + folderKey()).entryList({"i.png*"}, QDir::Files).isEmpty());
}

// A file message announces 46 bytes and the storage answers with 1 GiB (declared, streamed), or a message that
// announces nothing is answered with more than the ceiling (unannouncedDownloadMaxBytes): the download fails at once
// and leaves neither the file nor a temporary one. A file of its announced size comes down.
TEST_F(FileManagerTest, AFileLongerThanItsMessageAnnouncesIsNotWritten)
{
    tivora::test::useSdkServers(cacheFolder(), QString(), 0, QStringLiteral("http://127.0.0.1:1"),
                                "ossEndpoint=" + QByteArray::fromStdString(storage.baseUrl()) + "\nossKeyId=" + kKeyId +
                                    "\nossKeySecret=" + kSecret + "\nossBucket=" + kBucket +
                                    "\nunannouncedDownloadMaxBytes=65536\n");
    files().initialize();
    storage.putObject(kBucket, "long.bin", std::string(46, 'n'));
    storage.setFault(kBucket, "long.bin", StorageFault::longer(qint64(1) << 30));
    // 100000 bytes lie above the ceiling of 65536 configured here, which the second and third rows
    // rely on.
    storage.putObject(kBucket, "plain.bin", std::string(100000, 'p'));
    struct Case
    {
        const char *name;
        QJsonObject body;
        bool written;
    };
    // The first row declares 46 bytes but is answered with 1 GiB. The second declares no size, so
    // the ceiling of 65536 applies to its 100000 bytes. The third declares exactly 100000 and is
    // written, which shows that the ceiling does not limit a file whose size was announced.
    const Case cases[] = {
        {"announced at 46", {{"id", "long.bin"}, {"fileName", "long.txt"}, {"fileSize", 46}}, false},
        {"announced as none, above the ceiling", {{"id", "plain.bin"}, {"fileName", "plain.txt"}}, false},
        {"announced at its size", {{"id", "plain.bin"}, {"fileName", "sized.txt"}, {"fileSize", 100000}}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has its own file name, so an earlier row's file cannot be taken for this one's.
        const QString path = inFolder(account().fileDir, c.body.value("fileName").toString());
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(files().downloadFileMessageModel(model(5, c.body, QString(), QString())), c.written);
        // Bounds the time as well as the result: the refusal must not wait for an endless stream
        // of data.
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_EQ(QFileInfo::exists(path), c.written) << path.toStdString();
        // Hidden files are listed too, so a leftover "name.something" is found whether or not its
        // name starts with a dot.
        EXPECT_TRUE(QDir(QFileInfo(path).path())
                        .entryList({QFileInfo(path).fileName() + ".*"}, QDir::Files | QDir::Hidden)
                        .isEmpty());
    }
    EXPECT_TRUE(log.waitForRecord("TivoraFileManager::downloadFileMessageModel code:ClientError:100008"));
}

TEST_F(FileManagerTest, AHeadPhotoIsFetchedOnceIntoTheHeadFolder)
{
    storage.putObject(kBucket, "HeadPortrait/me.png", "my face");
    const QString local = account().headDir + "/me.png";
    // Only the key's last part names the local file: "HeadPortrait/me.png" becomes me.png in the
    // head folder, and the answer is its file URL.
    const QString url = tivoraSDK::ImageUtil::instance()->getFullPhotoUrl("HeadPortrait/me.png");
    EXPECT_EQ(url, QUrl::fromLocalFile(local).toString());
    EXPECT_EQ(tivora::test::readAll(local), "my face");
    storage.clearRequests();
    EXPECT_EQ(tivoraSDK::ImageUtil::instance()->getFullPhotoUrl("HeadPortrait/me.png"), url);
    EXPECT_EQ(tivoraSDK::ImageUtil::instance()->getFullPhotoUrl("HeadPortrait/gone.png"),
              "qrc:/images/ico_default_head.svg");
    // The one request belongs to gone.png, so the repeated call for me.png was served from disk.
    // The failed fetch yields the built-in default picture.
    ASSERT_EQ(storage.requests().size(), 1u);
    EXPECT_EQ(storage.requests()[0].path, "/media/HeadPortrait/gone.png");
}

TEST_F(FileManagerTest, TwoFilesOfOneNameKeepTheirOwnPlaces)
{
    storage.putObject(kBucket, "first.bin", "first");
    storage.putObject(kBucket, "second.bin", "second");
    // Rows for both messages are stored first, because the downloads record their chosen paths
    // there and the test reads them back by id.
    ChatMsgDao dao;
    for (const char *id : {"{first}", "{second}"}) {
        ChatMsgEntity row;
        row.setId(id);
        row.setConversationId(kConversation);
        row.setMsgType("file");
        ASSERT_TRUE(dao.saveChatMsg(row));
    }
    MessageModel *first = model(5, {{"id", "first.bin"}, {"fileName", "a.pdf"}}, QString(), "{first}");
    MessageModel *second = model(5, {{"id", "second.bin"}, {"fileName", "a.pdf"}}, QString(), "{second}");
    EXPECT_TRUE(files().downloadFileMessageModel(first));
    // a.pdf already belongs to the first message, so the second has to move to a(1).pdf instead of
    // overwriting it.
    EXPECT_TRUE(files().downloadFileMessageModel(second));
    const QString firstPath = inFolder(account().fileDir, "a.pdf");
    const QString secondPath = inFolder(account().fileDir, "a(1).pdf");
    EXPECT_EQ(tivora::test::readAll(firstPath), "first");
    EXPECT_EQ(tivora::test::readAll(secondPath), "second");
    // The path must agree in the database row and in the model.
    EXPECT_EQ(ChatMsgDao().getChatMsgById("{first}").localFilePath(), firstPath);
    EXPECT_EQ(ChatMsgDao().getChatMsgById("{second}").localFilePath(), secondPath);
    EXPECT_EQ(first->getLocalFilePath(), firstPath);
    EXPECT_EQ(second->getLocalFilePath(), secondPath);

    // A repeated download goes back to the message's own recorded place: a.pdf is replaced, and
    // a(1).pdf of the other message is untouched.
    storage.putObject(kBucket, "first.bin", "first, changed");
    EXPECT_TRUE(files().downloadFileMessageModel(first));
    EXPECT_EQ(tivora::test::readAll(firstPath), "first, changed");
    EXPECT_EQ(tivora::test::readAll(secondPath), "second");
}

TEST_F(FileManagerTest, HostileKeysAndNamesRequestAndWriteNothing)
{
    // A real object stands behind "x", so a key such as "./x" or "../x" that was tidied up instead
    // of refused would succeed and be noticed.
    storage.putObject(kBucket, "x", "x");
    const QString outside = sandbox.home + "/.bashrc";
    // Parent steps, a backslash, an empty key, a dot part and an empty part between slashes are
    // refused alike by head download, thumbnail download and upload.
    for (const char *key : {"../x", "a/../../b", "a\\b", "", "./x", "a//b"}) {
        EXPECT_FALSE(files().downloadFile(key, account().headDir)) << key;
        EXPECT_FALSE(files().downloadThumbnaiFileMessageModel(model(3, {{"smallId", key}}))) << key;
        EXPECT_FALSE(files().uploadFile(cacheFolder() + "/deploy/server.ini", key)) << key;
    }
    // The key is valid here and only the name is hostile. "../../.bashrc" is cut to ".bashrc",
    // while ".." leaves no usable file name and fails.
    EXPECT_TRUE(files().downloadFileMessageModel(model(5, {{"id", "x"}, {"fileName", "../../.bashrc"}})));
    EXPECT_FALSE(files().downloadFileMessageModel(model(5, {{"id", "x"}, {"fileName", ".."}})));
    EXPECT_FALSE(QFileInfo::exists(outside));
    // Only the valid key may have reached the storage; none of the refused ones may show up as a
    // request.
    for (const auto &request : storage.requests())
        EXPECT_EQ(request.path, "/media/x") << request.method;
    // The name's last part stays inside the conversation folder.
    EXPECT_EQ(tivora::test::readAll(inFolder(account().fileDir, ".bashrc")), "x");
}

TEST_F(FileManagerTest, ReleaseEndsTransfersUntilTheNextStart)
{
    storage.putObject(kBucket, "slow.bin", "slow");
    storage.setFault(kBucket, "slow.bin", StorageFault::slow(3000ms));
    std::atomic<int> result{-1};
    std::thread worker([&] { result = files().downloadFile("slow.bin", account().headDir) ? 1 : 0; });
    // Waiting until the peer has seen the request makes release() meet a transfer under way, not
    // one that has yet to begin.
    ASSERT_TRUE(storage.waitForRequests(1, 15s));
    files().release();
    EXPECT_TRUE(waitUntil([&] { return result != -1; }));
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(QFileInfo::exists(account().headDir + "/slow.bin"));

    storage.clearFault(kBucket, "slow.bin");
    storage.clearRequests();
    // The fault is gone, so this failure comes from the released state alone, and no request may
    // leave.
    EXPECT_FALSE(files().downloadFile("slow.bin", account().headDir));
    EXPECT_TRUE(storage.requests().empty());

    // The same call succeeds after a new start, which shows that release() is not final.
    files().initialize();
    EXPECT_TRUE(files().downloadFile("slow.bin", account().headDir));
    EXPECT_EQ(tivora::test::readAll(account().headDir + "/slow.bin"), "slow");
}

} // namespace
