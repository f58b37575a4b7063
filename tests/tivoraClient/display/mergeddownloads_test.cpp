// Merged forwards in the program's own window on the loopback world, against a storage that answers more than a
// message declares, without end, or not at all: a click on the card opens the forward's window, whose media
// downloads stay within the sizes their records give and leave nothing behind when they fail; the window opens
// and closes again and again without a fault.

#include "worldwindow.h"

#include "model/enumclasses.h"
#include "task/jobdispatchservice.h"
#include "tivorainfrastructure.h"

#include "platform/downloads/downloadrule.h"

#include "fansforwardanswers.h"
#include "smallfilesystem.h"
#include "writtenwatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>

using tivora::peers::StorageFault;
using tivora::test::findItem;
using tivora::test::waitUntil;

namespace {

const char kStorageBucket[] = "tivora";
const QString kForwardSender = QStringLiteral("20016"); // 王芳

class MergedDownloads : public tivora::test::WorldWindowFixture
{
protected:
    QString ownId() const { return QString::fromStdString(login.account().userId); }

    // A message of the world's wire form from 王芳 to the account, in her chat.
    void pushFrom(const QString &msgId, int wireType, const QJsonObject &content)
    {
        static qint64 sequence = 70000;
        const QJsonObject body{{"msgId", msgId},
                               {"fromId", kForwardSender},
                               {"toId", ownId()},
                               {"msgTime", QDateTime::currentMSecsSinceEpoch()},
                               {"msgRandom", 4711},
                               {"msgSequence", ++sequence},
                               {"msgBody", QJsonArray{QJsonObject{{"msgContent", content}, {"msgType", wireType}}}}};
        ASSERT_TRUE(pipe.sendFrame(1103, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString()));
    }

    // The merged forward 王芳 sends: its card in her chat.
    void pushForward(const QString &msgId, int transmitId)
    {
        const QJsonObject data{{"multiMsgId", transmitId},
                               {"multiMsgType", 0},
                               {"title", QStringLiteral("王芳的聊天记录")},
                               {"content", QStringLiteral("王芳: 文件和图片")}};
        pushFrom(msgId, 255,
                 QJsonObject{{"ext", QJsonObject{{"command", "MergerMultiMsg"}}},
                             {"text", QStringLiteral("[聊天记录]")},
                             {"data", data}});
    }

    // One message of a bundle from 王芳: a file, or a picture with its original and its thumbnail, each declared at
    // the size given (null: none) and kept under keys that begin with the marker.
    Json::Value fileItem(const std::string &msgId, const std::string &marker, const Json::Value &declared) const
    {
        Json::Value file(Json::objectValue);
        file["text"] = "";
        file["fileName"] = marker + "-notes.txt";
        if (!declared.isNull())
            file["fileSize"] = declared;
        file["url"] = "Chat/" + marker + "-notes.txt"; // a file's url is its whole key
        return tivora::peers::transmitItem(msgId, kForwardSender.toStdString(), ownId().toStdString(), 1700000000000, 0,
                                           7, file);
    }
    Json::Value pictureItem(const std::string &msgId, const std::string &marker, const Json::Value &declared) const
    {
        Json::Value picture(Json::objectValue);
        picture["text"] = "";
        picture["fileName"] = marker + "-photo.png";
        for (const auto &[type, key] :
             {std::pair<int, std::string>{1, marker + "-photo.png"}, {3, marker + "-photo_small.png"}}) {
            Json::Value entry(Json::objectValue);
            entry["type"] = type;
            entry["url"] = "10000/Chat/" + key;
            if (!declared.isNull())
                entry["size"] = declared;
            picture["imageArray"].append(entry);
        }
        return tivora::peers::transmitItem(msgId, kForwardSender.toStdString(), ownId().toStdString(), 1700000001000, 0,
                                           4, picture);
    }

    void serveBundle(const std::vector<Json::Value> &messages)
    {
        Json::Value items(Json::arrayValue);
        for (const Json::Value &message : messages)
            items.append(message);
        web.setAnswer(tivora::peers::kTransmitMsgPath, tivora::peers::transmitAnswer(items));
    }

    // The storage's objects of a marker: the file, the picture and its thumbnail, answered with the fault.
    void storeObjects(const std::string &marker, std::size_t size, const std::optional<StorageFault> &fault)
    {
        for (const char *name : {"-notes.txt", "-photo.png", "-photo_small.png"}) {
            const std::string key = "Chat/" + marker + name;
            storage.putObject(kStorageBucket, key, std::string(size, 'm'));
            if (fault)
                storage.setFault(kStorageBucket, key, *fault);
        }
    }

    static QQuickWindow *forwardWindow()
    {
        for (QWindow *shown : QGuiApplication::topLevelWindows())
            if (shown->objectName() == QLatin1String("forwarHistoryMsgWindow") && shown->isVisible())
                return qobject_cast<QQuickWindow *>(shown);
        return nullptr;
    }

    // The card of the merged forward in the open chat, once it shows.
    QQuickItem *card() const
    {
        QQuickItem *found = shownItem(QStringLiteral("mergerMultiMsg"));
        return found && found->isVisible() && found->height() > 0 ? found : nullptr;
    }

    // A click on the card once the chat has come to rest with it in sight.
    void clickCard()
    {
        QPoint at;
        const bool resting = waitUntil([&] {
            QQuickItem *face = card() ? findItem(card(), QStringLiteral("messageCard")) : nullptr;
            const QPoint centre = face ? centreOf(face) : QPoint();
            const bool still = face && centre == at && window->contentItem()->contains(centre);
            at = centre;
            QTest::qWait(100);
            return still;
        });
        ASSERT_TRUE(resting) << "the card comes to rest in sight";
        click(at);
    }

    // Opens 王芳's chat, has her send the forward and opens its window from the card; the window once it shows its
    // rows.
    QQuickWindow *openForward(int rows)
    {
        EXPECT_TRUE(openConversation(QStringLiteral("王芳")));
        pushForward(QStringLiteral("fwd-card-%1").arg(++m_cards), 77);
        EXPECT_TRUE(waitUntil([&] { return card() != nullptr; })) << "the card shows in the chat";
        clickCard();
        QQuickWindow *forward = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (forward = forwardWindow()) != nullptr; })) << "the window opens";
        EXPECT_TRUE(forward && waitUntil([&] {
                        QQuickItem *list = findItem(forward->contentItem(), QStringLiteral("chatContainerList"));
                        return list && list->property("count").toInt() == rows;
                    }))
            << "its rows";
        return forward;
    }

    // Waits until no download of the messages runs any more.
    static bool downloadsEnded(const QStringList &msgIds)
    {
        return waitUntil(
            [&] {
                return std::all_of(msgIds.cbegin(), msgIds.cend(), [](const QString &msgId) {
                    return JobDispatchService::instance()->getTaskCount(msgId) == 0;
                });
            },
            30000);
    }

    // The user's media folders: the account's image, video and file folders lie in it.
    static QString mediaRoot()
    {
        return QFileInfo(TivoraInfrastructure::instance()->getCurrentAccount().imageDir).path();
    }

    // The files below the media folders whose names carry the marker.
    static QStringList filesOf(const std::string &marker)
    {
        QStringList found;
        QDirIterator walk(mediaRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString path = walk.next();
            if (QFileInfo(path).fileName().contains(QString::fromStdString(marker)))
                found << path;
        }
        return found;
    }

    static tivora::test::WrittenWatch::Filter named(const std::string &marker)
    {
        return [marker](const std::filesystem::path &path) {
            return path.filename().string().find(marker) != std::string::npos;
        };
    }

    std::size_t storageGetsOf(const std::string &marker) const
    {
        std::size_t count = 0;
        for (const auto &request : storage.requests())
            if (request.method == "GET" && request.path.find(marker) != std::string::npos)
                ++count;
        return count;
    }

    // The chat's body of the message with this id and object name; null while there is none.
    QQuickItem *bodyOf(const QString &objectName, const QString &msgId) const
    {
        for (QQuickItem *body : all(objectName))
            if (body->property("msgId").toString() == msgId)
                return body;
        return nullptr;
    }

private:
    int m_cards = 0;
};

// A merged forward's file and picture, each declared at 46 bytes, answered by the storage with a declared GiB and
// without end: each download stops within the bound of its declared size (at most 1 MiB written), fails, and leaves
// no file and no temporary.
TEST_F(MergedDownloads, AFileAndAPictureDeclaredAt46BytesWriteAtMostTheirBoundAndLeaveNothing)
{
    const std::string marker = "fwd46";
    storeObjects(marker, 46, std::nullopt);
    storage.setFault(kStorageBucket, "Chat/fwd46-notes.txt", StorageFault::longer(qint64(1) << 30));
    storage.setFault(kStorageBucket, "Chat/fwd46-photo.png", StorageFault::endless());
    storage.setFault(kStorageBucket, "Chat/fwd46-photo_small.png", StorageFault::longer(qint64(1) << 30));
    serveBundle({fileItem("fwd46-file", marker, 46), pictureItem("fwd46-picture", marker, 46)});

    tivora::test::WrittenWatch watch(mediaRoot().toStdString(), named(marker));
    QElapsedTimer clock;
    clock.start();
    QQuickWindow *forward = openForward(2);
    ASSERT_NE(forward, nullptr);
    ASSERT_TRUE(downloadsEnded({QStringLiteral("fwd46-file"), QStringLiteral("fwd46-picture")}));
    watch.stop();
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(storageGetsOf(marker), 3u) << "each was asked for";
    EXPECT_LE(watch.mostInOneFile(), 1u << 20);
    EXPECT_LE(watch.mostInAll(), 3u << 20);
    EXPECT_EQ(filesOf(marker), QStringList()) << "no file and no temporary is left";
    EXPECT_TRUE(tivora::test::saveScreenshot(forward, QStringLiteral("merged-forward-bounded.png")));
    std::printf("merged forward: at most %ju bytes in one file, %ju in all\n", watch.mostInOneFile(),
                watch.mostInAll());
}

// Pictures whose thumbnails the storage answers without end, one declared at 10^12 bytes, one at no size: the
// engine fetches thumbnails as the pictures arrive, with no click. The first is refused before any request, the
// second stops at the thumbnail's ceiling (2 MiB); neither leaves a file, and both pictures show their failure mark.
TEST_F(MergedDownloads, AThumbnailWritesAtMostItsKindsCeilingWhateverItsMessageDeclares)
{
    ASSERT_TRUE(openConversation(QStringLiteral("王芳")));
    const auto picture = [](const std::string &marker, const QJsonValue &declared) {
        QJsonArray forms;
        for (const auto &[type, name] : {std::pair<int, const char *>{1, "-big.png"}, {3, "-small.png"}}) {
            QJsonObject form{{"type", type}, {"url", QString::fromStdString("Chat/" + marker + name)}};
            if (type == 1)
                form.insert("size", 46);
            else if (!declared.isNull())
                form.insert("size", declared);
            forms.append(form);
        }
        return QJsonObject{{"fileName", QString::fromStdString(marker + "-big.png")}, {"imageArray", forms}};
    };
    for (const std::string marker : {"thumbhuge", "thumbnone"}) {
        storage.putObject(kStorageBucket, "Chat/" + marker + "-big.png", std::string(46, 'b'));
        storage.putObject(kStorageBucket, "Chat/" + marker + "-small.png", std::string(46, 's'));
        storage.setFault(kStorageBucket, "Chat/" + marker + "-small.png", StorageFault::endless());
    }
    tivora::test::WrittenWatch watch(mediaRoot().toStdString(), named("thumb"));
    ASSERT_NO_FATAL_FAILURE(pushFrom(QStringLiteral("thumb-huge"), 4, picture("thumbhuge", 1e12)));
    ASSERT_NO_FATAL_FAILURE(pushFrom(QStringLiteral("thumb-none"), 4, picture("thumbnone", QJsonValue())));
    for (const char *msgId : {"thumb-huge", "thumb-none"}) {
        ASSERT_TRUE(waitUntil(
            [&] {
                QQuickItem *body = bodyOf(QStringLiteral("imageBody"), QString::fromLatin1(msgId));
                return body && body->property("failed").toBool();
            },
            30000))
            << msgId << " shows its failure mark";
    }
    watch.stop();
    EXPECT_EQ(storageGetsOf("thumbhuge-small"), 0u) << "refused before any request";
    EXPECT_GE(storageGetsOf("thumbnone-small"), 1u);
    EXPECT_LE(watch.mostInOneFile(), std::uintmax_t(tivora::downloads::kCeilingSettings[4].defaultBytes));
    EXPECT_EQ(filesOf("thumbhuge-small"), QStringList());
    EXPECT_EQ(filesOf("thumbnone-small"), QStringList());
    EXPECT_TRUE(screenshot(QStringLiteral("thumbnail-ceiling.png")));
    std::printf("thumbnails: at most %ju bytes in one file\n", watch.mostInOneFile());
}

// The data folder on a small disk, filled until 67 MiB are free: a download whose bound and the 64 MiB reserve do not
// fit is refused before its request, in the merged forward's window as in the chat, whose file shows that it was not
// received (its failure mark); a small one that fits comes down, its file the user's alone.
class MergedDownloadsOnASmallDisk : public MergedDownloads
{
protected:
    void SetUp() override
    {
        if (!disk.usable())
            GTEST_SKIP() << disk.whyNot();
        MergedDownloads::SetUp();
    }

    void beforeStart() override { putDataFolderOn(QString::fromStdString(disk.str())); }

    tivora::test::SmallFileSystem disk{128u << 20};
};

TEST_F(MergedDownloadsOnASmallDisk, ADownloadThatDoesNotFitBesideTheReserveIsRefusedBeforeTheFirstByte)
{
    storeObjects("roomsmall", 46, std::nullopt);
    storeObjects("roombig", 46, std::nullopt);
    storage.putObject(kStorageBucket, "Chat/roomchat.bin", std::string(46, 'c'));
    serveBundle({fileItem("room-small", "roomsmall", 46), fileItem("room-big", "roombig", 20 << 20)});
    ASSERT_TRUE(disk.fill(67u << 20)) << "the disk fills until 67 MiB are free";

    QQuickWindow *forward = openForward(2);
    ASSERT_NE(forward, nullptr);
    ASSERT_TRUE(downloadsEnded({QStringLiteral("room-small"), QStringLiteral("room-big")}));
    EXPECT_EQ(storageGetsOf("roombig"), 0u) << "20 MiB and the reserve do not fit: not even asked for";
    const QStringList small = filesOf("roomsmall-notes.txt");
    ASSERT_EQ(small.size(), 1) << "46 bytes and the reserve fit";
    EXPECT_EQ(QFileInfo(small.first()).size(), 46);
    struct stat info
    {};
    ASSERT_EQ(::stat(QFile::encodeName(small.first()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(filesOf("roombig"), QStringList());
    forward->close();

    // The same file in the chat: fetched by the engine as it arrives, refused before its request, shown as not
    // received.
    window->requestActivate();
    ASSERT_NO_FATAL_FAILURE(
        pushFrom(QStringLiteral("room-chat"), 7,
                 QJsonObject{{"fileName", "roomchat.txt"}, {"url", "Chat/roomchat.bin"}, {"fileSize", 20 << 20}}));
    ASSERT_TRUE(waitUntil(
        [&] {
            QQuickItem *body = bodyOf(QStringLiteral("fileBody"), QStringLiteral("room-chat"));
            return body && body->property("failed").toBool();
        },
        30000))
        << "the chat's file shows its failure mark";
    EXPECT_EQ(storageGetsOf("roomchat"), 0u);
    EXPECT_EQ(filesOf("roomchat"), QStringList());
    EXPECT_TRUE(screenshot(QStringLiteral("download-no-room.png")));
}

// The forward's window opened twenty times from its card, its downloads refused, longer than declared or without end
// by turns: it opens with its rows each time, and the program never stops.
TEST_F(MergedDownloads, TheForwardsWindowOpensTwentyTimesWithRefusedAndBoundedDownloads)
{
    storeObjects("crash", 46, std::nullopt);
    serveBundle({fileItem("crash-file", "crash", 46), pictureItem("crash-picture", "crash", 46)});
    ASSERT_TRUE(openConversation(QStringLiteral("王芳")));
    ASSERT_NO_FATAL_FAILURE(pushForward(QStringLiteral("fwd-card-crash"), 77));
    ASSERT_TRUE(waitUntil([&] { return card() != nullptr; })) << "the card shows in the chat";

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Refused, longer than declared and without end, by turns.
        const StorageFault faults[] = {StorageFault::error(403), StorageFault::longer(qint64(1) << 30),
                                       StorageFault::endless()};
        for (const char *key : {"Chat/crash-notes.txt", "Chat/crash-photo.png", "Chat/crash-photo_small.png"})
            storage.setFault(kStorageBucket, key, faults[round % 3]);
        ASSERT_NO_FATAL_FAILURE(clickCard());
        QQuickWindow *forward = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (forward = forwardWindow()) != nullptr; })) << "the window opens";
        ASSERT_TRUE(waitUntil([&] {
            QQuickItem *list = findItem(forward->contentItem(), QStringLiteral("chatContainerList"));
            return list && list->property("count").toInt() == 2;
        })) << "its two messages";
        if (round == 0) {
            EXPECT_TRUE(tivora::test::saveScreenshot(forward, QStringLiteral("merged-forward-window.png")));
        }
        forward->close();
        ASSERT_TRUE(waitUntil([&] { return forwardWindow() == nullptr; }));
        window->requestActivate();
    }
}

} // namespace
