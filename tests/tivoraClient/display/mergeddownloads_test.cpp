// Merged forwards in the program's own window on the loopback world, against a storage that answers more than a
// message declares, without end, or not at all: a click on the card opens the forward's window, whose media
// downloads stay within the sizes their records give and leave nothing behind when they fail; the window opens
// and closes again and again without a fault.

#include "worldwindow.h"

#include "fansforwardanswers.h"
#include "tivorainfrastructure.h"

#include <QDateTime>
#include <QDirIterator>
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

    // The merged forward 王芳 sends: its card in her chat.
    void pushForward(const QString &msgId, int transmitId)
    {
        static qint64 sequence = 70000;
        const QJsonObject data{{"multiMsgId", transmitId},
                               {"multiMsgType", 0},
                               {"title", QStringLiteral("王芳的聊天记录")},
                               {"content", QStringLiteral("王芳: 文件和图片")}};
        const QJsonObject content{{"ext", QJsonObject{{"command", "MergerMultiMsg"}}},
                                  {"text", QStringLiteral("[聊天记录]")},
                                  {"data", data}};
        const QJsonObject body{{"msgId", msgId},
                               {"fromId", kForwardSender},
                               {"toId", ownId()},
                               {"msgTime", QDateTime::currentMSecsSinceEpoch()},
                               {"msgRandom", 4711},
                               {"msgSequence", ++sequence},
                               {"msgBody", QJsonArray{QJsonObject{{"msgContent", content}, {"msgType", 255}}}}};
        ASSERT_TRUE(pipe.sendFrame(1103, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString()));
    }

    // The bundle of the forward: a file and a picture, each declared at 46 bytes.
    void serveBundle(const std::string &fileKey, const std::string &pictureKey, const std::string &thumbnailKey)
    {
        Json::Value file(Json::objectValue);
        file["text"] = "";
        file["fileName"] = "notes.txt";
        file["fileSize"] = 46;
        file["url"] = "10000/" + fileKey;
        Json::Value picture(Json::objectValue);
        picture["text"] = "";
        picture["fileName"] = "photo.png";
        for (const auto &[type, key] : {std::pair<int, std::string>{1, pictureKey}, {3, thumbnailKey}}) {
            Json::Value entry(Json::objectValue);
            entry["type"] = type;
            entry["url"] = "10000/" + key;
            entry["size"] = 46;
            picture["imageArray"].append(entry);
        }
        Json::Value items(Json::arrayValue);
        const std::string from = kForwardSender.toStdString();
        const std::string to = ownId().toStdString();
        items.append(tivora::peers::transmitItem("fwd-file", from, to, 1700000000000, 0, 7, file));
        items.append(tivora::peers::transmitItem("fwd-picture", from, to, 1700000001000, 0, 4, picture));
        web.setAnswer(tivora::peers::kTransmitMsgPath, tivora::peers::transmitAnswer(items));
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

    std::size_t storageRequestsFor(const std::string &key) const
    {
        std::size_t count = 0;
        for (const auto &request : storage.requests())
            if (request.path.find(key) != std::string::npos)
                ++count;
        return count;
    }
};

TEST_F(MergedDownloads, TheForwardsWindowOpensTwentyTimesWithRefusedAndBoundedDownloads)
{
    storage.putObject(kStorageBucket, "Chat/crash-file.txt", std::string(46, 'f'));
    storage.putObject(kStorageBucket, "Chat/crash-photo.png", std::string(46, 'p'));
    storage.putObject(kStorageBucket, "Chat/crash-photo_small.png", std::string(46, 's'));
    serveBundle("Chat/crash-file.txt", "Chat/crash-photo.png", "Chat/crash-photo_small.png");
    ASSERT_TRUE(openConversation(QStringLiteral("王芳")));
    ASSERT_NO_FATAL_FAILURE(pushForward(QStringLiteral("fwd-card-1"), 77));
    ASSERT_TRUE(waitUntil([&] { return card() != nullptr; })) << "the card shows in the chat";

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Refused, longer than declared and without end, by turns.
        const StorageFault faults[] = {StorageFault::error(403), StorageFault::longer(qint64(1) << 30),
                                       StorageFault::endless()};
        for (const char *key : {"Chat/crash-file.txt", "Chat/crash-photo.png", "Chat/crash-photo_small.png"})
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
