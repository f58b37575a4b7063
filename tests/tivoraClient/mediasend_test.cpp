// Picture, video and file messages through the real engine against the pipeline and object-storage peers:
// the bodies their preparation builds, the order they leave in with the texts around them, their progress and
// final states, failed and refused uploads, pausing a video, re-fetching media, and the user card's name rule.

#include "clienttest_support.h"
#include "contactservice/contactservice.h"
#include "conversationsend_fixture.h"
#include "conversationservice/conversationsend.h"
#include "conversationservice/conversationtimings.h"
#include "conversationservice/inputboxhtml.h"
#include "conversationservice/mediapath.h"
#include "conversationservice/mediasend.h"
#include "model/messagemodel.h"
#include "models/contact.h"
#include "models/objectlistmodel.h"
#include "shell/appbackstageevents.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <thread>

using tivora::test::waitUntil;

namespace {

QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image;
}

// A JPEG of exactly size bytes: a small picture and bytes after its end, which decoders ignore.
QByteArray jpegOfSize(qint64 size)
{
    QByteArray bytes = encoded(noise(64, 48), "JPG", 90);
    bytes.append(QByteArray(static_cast<int>(size - bytes.size()), '\0'));
    return bytes;
}

// A 16 x 12 GIF of two colours (Qt reads GIFs but cannot write them): every pixel code follows a clear code,
// so the LZW codes stay three bits wide.
QByteArray gif()
{
    const int width = 16;
    const int height = 12;
    QByteArray bytes("GIF89a");
    const auto word = [&](int value) {
        bytes.append(static_cast<char>(value & 0xff));
        bytes.append(static_cast<char>(value >> 8));
    };
    word(width);
    word(height);
    bytes.append("\x81\x00\x00", 3); // a global table of four colours
    bytes.append("\xff\x00\x00\x00\x00\xff\x00\x00\x00\x00\x00\x00", 12);
    bytes.append(',');
    word(0);
    word(0);
    word(width);
    word(height);
    bytes.append('\0');
    bytes.append('\x02'); // minimum code size
    QByteArray data;
    quint32 buffer = 0;
    int bits = 0;
    const auto code = [&](quint32 value) {
        buffer |= value << bits;
        bits += 3;
        while (bits >= 8) {
            data.append(static_cast<char>(buffer & 0xff));
            buffer >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < width * height; ++i) {
        code(4);                       // clear
        code((i / width) % 2 ? 1 : 0); // stripes
    }
    code(5); // end
    if (bits > 0)
        data.append(static_cast<char>(buffer & 0xff));
    for (int at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        bytes.append(static_cast<char>(block.size()));
        bytes.append(block);
    }
    bytes.append('\0');
    bytes.append(';');
    return bytes;
}

QString md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

class MediaSendTest : public tivora::test::AccountFolderSendFixture
{
protected:
    void SetUp() override
    {
        AccountFolderSendFixture::SetUp();
        files = QString::fromStdString(sources.str());
    }

    QString file(const QString &name, const QByteArray &bytes) const
    {
        const QString path = files + QLatin1Char('/') + name;
        EXPECT_TRUE(tivora::test::writeFile(path, bytes));
        return path;
    }

    static QString fileImage(const QString &path)
    {
        return QStringLiteral("<img src=\"%1\" />").arg(InputBoxHtml::fileSource(path).toHtmlEscaped());
    }

    // The message records the engine wrote to one conversation command, in order.
    std::vector<QJsonObject> records(std::uint16_t command) const { return written(command); }

    bool stored(const std::string &key) const { return storage.object("tivora", key).has_value(); }

    QString conv(const QString &itemKey) const { return md5Hex(itemKey.toUtf8()); }

    Account account() const { return TivoraInfrastructure::instance()->getCurrentAccount(); }

    tivora::test::TempDir sources;
    QString files;
};

} // namespace

// Text, file, text from one input leave in that order: the second text waits until the file's message is
// written. The file reaches the storage peer under its digest name, its progress reaches the listed model on
// the GUI thread, and it turns SUCCESS only on the server's acknowledgement.
TEST_F(MediaSendTest, TextFileTextLeaveInOrderAndTheFileIsSentOnlyOnItsAcknowledgement)
{
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    const QByteArray content(300000, 'x');
    const QString path = file(QStringLiteral("notes #1 100%.TXT"), content);
    service()->initItemKey(0, 0, QStringLiteral("u2"));
    QThread *progressThread = nullptr;
    QObject context;
    QObject::connect(
        service(), &ConversationService::sigUploadProcess, &context, [&] { progressThread = QThread::currentThread(); },
        Qt::DirectConnection);
    QSignalSpy progress(service(), &ConversationService::sigUploadProcess);
    QSignalSpy shown(service(), &ConversationService::signalUIAddMessage);

    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
                               html(QStringLiteral("<p>before") + fileImage(path) + QStringLiteral("after</p>")), {});
    ASSERT_TRUE(waitUntil([&] { return records(1103).size() >= 3; }));
    const std::vector<QJsonObject> sent = records(1103);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(contentOf(sent.at(0)).value("text").toString(), QStringLiteral("before"));
    EXPECT_EQ(sent.at(1).value("msgBody").toArray().first().toObject().value("msgType").toInt(), 7);
    EXPECT_EQ(contentOf(sent.at(1)).value("fileName").toString(), QStringLiteral("notes #1 100%.TXT"));
    EXPECT_EQ(contentOf(sent.at(2)).value("text").toString(), QStringLiteral("after"));
    EXPECT_TRUE(stored("Chat/" + md5Hex(content).toStdString() + ".TXT"));
    EXPECT_EQ(storage.object("tivora", "Chat/" + md5Hex(content).toStdString() + ".TXT").value_or(""),
              content.toStdString());

    MessageModel *message = listed(QStringLiteral("0_u1_u2"), QStringLiteral("[文件]notes #1 100%.TXT"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getMsgType(), MsgTypeClass::FILES);
    EXPECT_EQ(message->getMsgId(), sent.at(1).value("msgId").toString());
    EXPECT_EQ(message->getLocalFilePath(), path);
    EXPECT_EQ(message->getThumbnailFilePath(), QStringLiteral("qrc:/images/file/ico_file_type_other.svg"))
        << "TXT in capitals is not in the text list";
    ASSERT_TRUE(waitUntil([&] { return message->getMsgState() == MsgStateClass::SUCCESS; }));
    ASSERT_GE(progress.count(), 1);
    EXPECT_EQ(progress.last().at(0).toString(), message->getMsgId());
    EXPECT_EQ(progress.last().at(1).toInt(), 100);
    EXPECT_EQ(message->getProcessValue(), 100);
    EXPECT_EQ(progressThread, qApp->thread());
    int shownFile = 0;
    for (const QList<QVariant> &arguments : shown)
        shownFile += arguments.at(0).toJsonObject().value("msgId").toString() == message->getMsgId();
    EXPECT_EQ(shownFile, 1) << "shown in the open chat once";
    EXPECT_TRUE(waitUntil([] { return PendingSends::instance().size() == 0; })) << "the upload ended with its message";
}

// A file whose upload hangs holds back only the later parts of its own input: a text to another friend leaves
// at once, and the text after the file leaves once the upload has shown no progress for the stall bound, or at
// once when the connection is lost.
TEST_F(MediaSendTest, AHangingUploadHoldsOnlyItsOwnInputUntilTheStallBoundOrALostConnection)
{
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    ConversationTimings &timings = ConversationTimings::instance();
    const int stall = timings.sendHoldStallMs;
    timings.sendHoldStallMs = 1500;
    const QByteArray content(40000, 'h');
    const QString path = file(QStringLiteral("big.bin"), content);
    storage.setFault("tivora", "Chat/" + md5Hex(content).toStdString() + ".bin",
                     tivora::peers::StorageFault::slow(std::chrono::seconds(8)));
    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
                               html(QStringLiteral("<p>") + fileImage(path) + QStringLiteral("after the file</p>")),
                               {});
    ASSERT_TRUE(waitUntil([&] { return listed(QStringLiteral("0_u1_u2"), QStringLiteral("[文件]big.bin")); }));
    service()->sendHtmlMessage(QStringLiteral("0_u1_u3"), QStringLiteral("u3"), 0, 0,
                               html(QStringLiteral("<p>to another friend</p>")), {});
    ASSERT_TRUE(waitUntil([&] { return records(1103).size() >= 1; }));
    EXPECT_EQ(contentOf(records(1103).front()).value("text").toString(), QStringLiteral("to another friend"));
    EXPECT_EQ(records(1103).size(), 1u) << "the text after the file waits for its upload";

    ASSERT_TRUE(waitUntil([&] { return records(1103).size() >= 2; }, 6000)) << "the stall bound ends the wait";
    EXPECT_EQ(contentOf(records(1103).at(1)).value("text").toString(), QStringLiteral("after the file"));
    MessageModel *message = listed(QStringLiteral("0_u1_u2"), QStringLiteral("[文件]big.bin"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getMsgState(), MsgStateClass::SENDING) << "the upload itself goes on";

    // A lost connection ends the wait at once.
    timings.sendHoldStallMs = stall;
    const QByteArray second(40000, 'i');
    const QString secondPath = file(QStringLiteral("big2.bin"), second);
    storage.setFault("tivora", "Chat/" + md5Hex(second).toStdString() + ".bin",
                     tivora::peers::StorageFault::slow(std::chrono::seconds(8)));
    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
                               html(QStringLiteral("<p>") + fileImage(secondPath) + QStringLiteral("offline</p>")), {});
    ASSERT_TRUE(waitUntil([&] { return listed(QStringLiteral("0_u1_u2"), QStringLiteral("[文件]big2.bin")); }));
    AppBackstageEvents::instance()->setIsOnline(true);
    AppBackstageEvents::instance()->setIsOnline(false);
    EXPECT_TRUE(waitUntil([&] { return records(1103).size() >= 3; }, 3000)) << "the text left without waiting";
    EXPECT_EQ(contentOf(records(1103).back()).value("text").toString(), QStringLiteral("offline"));
    AppBackstageEvents::instance()->setIsOnline(true);
    storage.clearFault("tivora", "Chat/" + md5Hex(content).toStdString() + ".bin");
    storage.clearFault("tivora", "Chat/" + md5Hex(second).toStdString() + ".bin");
}

// Without the acknowledgement the uploaded file stays SENDING; the upload's last report does not make it sent.
TEST_F(MediaSendTest, AnUploadedFileStaysSendingUntilTheServerAcknowledgesIt)
{
    const QString path = file(QStringLiteral("report.pdf"), QByteArray(2000, 'p'));
    QSignalSpy progress(service(), &ConversationService::sigUploadProcess);
    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
                               html(QStringLiteral("<p>") + fileImage(path) + QStringLiteral("</p>")), {});
    ASSERT_TRUE(waitUntil([&] { return records(1103).size() >= 1; }));
    MessageModel *message = listed(QStringLiteral("0_u1_u2"), QStringLiteral("[文件]report.pdf"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getThumbnailFilePath(), QStringLiteral("qrc:/images/file/ico_file_type_pdf.svg"));
    waitUntil([] { return false; }, 300);
    EXPECT_GE(progress.count(), 1);
    EXPECT_EQ(message->getMsgState(), MsgStateClass::SENDING);

    ASSERT_TRUE(pipe.sendRaw(tivora::peers::pipelineMessageAck(1046, message->getMsgId().toStdString(), "0_u1_u2")));
    ASSERT_TRUE(waitUntil([&] { return message->getMsgState() == MsgStateClass::SUCCESS; }));
}

// A missing file stays in the chat, failed with "文件不存在!", and goes out into its row once it is there again;
// a picture whose thumbnail the engine cannot read is refused with an empty id and listed FAIL under an id of its
// own.
TEST_F(MediaSendTest, AMissingFileStaysFailedUntilItIsThereAndARefusedPictureFailsUnderItsOwnId)
{
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    QSignalSpy failed(service(), &ConversationService::sendMessageFailed);
    const QString gone = files + QStringLiteral("/gone.txt");
    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
                               html(QStringLiteral("<p>") + fileImage(gone) + QStringLiteral("</p>")), {});
    ASSERT_TRUE(waitUntil([&] { return failed.count() >= 1; }));
    EXPECT_EQ(failed.at(0).at(1).toString(), QStringLiteral("文件不存在!"));
    MessageModel *missing = listed(QStringLiteral("0_u1_u2"), QStringLiteral("[文件]gone.txt"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(failed.at(0).at(0).toString(), missing->getLocalMsgId());
    EXPECT_EQ(missing->getMsgState(), MsgStateClass::FAIL);
    EXPECT_EQ(missing->getLocalFilePath(), gone);
    EXPECT_EQ(service()->getSendFailReason(missing->getLocalMsgId()), QStringLiteral("文件不存在!"));

    file(QStringLiteral("gone.txt"), QByteArray(100, 'g'));
    service()->resendMessage(missing->getLocalMsgId(), QStringLiteral("u2"), 0, MsgTypeClass::FILES);
    ASSERT_TRUE(waitUntil([&] { return records(1103).size() >= 1; }));
    EXPECT_EQ(contentOf(records(1103).front()).value("fileName").toString(), QStringLiteral("gone.txt"));
    EXPECT_EQ(missing->getMsgId(), records(1103).front().value("msgId").toString());
    EXPECT_TRUE(waitUntil([&] { return missing->getMsgState() == MsgStateClass::SUCCESS; }));
    EXPECT_EQ(service()->messageList(QStringLiteral("0_u1_u2"))->objectList().size(), 1);

    // GIF by its content, but no frame the video library can read: no thumbnail for the engine to open.
    const QString broken = file(QStringLiteral("broken.gif"), QByteArray("GIF89a") + QByteArray(64, '\x01'));
    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
                               html(QStringLiteral("<p>") + fileImage(broken) + QStringLiteral("</p>")), {});
    ASSERT_TRUE(waitUntil([&] { return listed(QStringLiteral("0_u1_u2"), QStringLiteral("[图片]")) != nullptr; }));
    MessageModel *message = listed(QStringLiteral("0_u1_u2"), QStringLiteral("[图片]"));
    EXPECT_EQ(message->getMsgType(), MsgTypeClass::GIF);
    EXPECT_EQ(message->getMsgState(), MsgStateClass::FAIL);
    EXPECT_TRUE(message->getMsgId().startsWith('{')) << qPrintable(message->getMsgId());
    EXPECT_EQ(message->getLocalMsgId(), message->getMsgId());
    waitUntil([] { return false; }, 800); // the engine's late (0, 0, 0) for the unreadable file
    EXPECT_EQ(message->getMsgState(), MsgStateClass::FAIL);
    EXPECT_EQ(PendingSends::instance().size(), 0);
}

// An upload the storage refuses is tried again once the engine's resend timer runs and then given up: the
// message fails, and what was typed after it is still sent.
TEST_F(MediaSendTest, AFailedUploadFailsItsMessageAndReleasesTheTextAfterIt)
{
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    const QByteArray content(5000, 'f');
    const QString path = file(QStringLiteral("data.zip"), content);
    storage.setFault("tivora", "Chat/" + md5Hex(content).toStdString() + ".zip", tivora::peers::StorageFault::error());
    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
                               html(QStringLiteral("<p>") + fileImage(path) + QStringLiteral("after</p>")), {});
    ASSERT_TRUE(waitUntil([&] { return listed(QStringLiteral("0_u1_u2"), QStringLiteral("[文件]data.zip")); }));
    MessageModel *message = listed(QStringLiteral("0_u1_u2"), QStringLiteral("[文件]data.zip"));
    EXPECT_EQ(message->getThumbnailFilePath(), QStringLiteral("qrc:/images/file/ico_file_type_zip.svg"));
    ASSERT_TRUE(waitUntil([&] { return message->getMsgState() == MsgStateClass::FAIL; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return records(1103).size() >= 1; }));
    EXPECT_EQ(contentOf(records(1103).front()).value("text").toString(), QStringLiteral("after"));
    EXPECT_EQ(records(1103).size(), 1u) << "the failed file's message was never written";
}

// The bodies of the three routes: folders, digests, thumbnails by size, format codes and icons.
TEST_F(MediaSendTest, PreparationBuildsEachKindsBodyWithItsThumbnailsIconsAndFormats)
{
    const QString key = QStringLiteral("1_u1_g1");
    const QString imageChat = QStringLiteral("%1/%2/Chat").arg(account().imageDir, conv(key));
    const QString imageThumbs = QStringLiteral("%1/%2/HeadPortrait").arg(account().imageDir, conv(key));

    struct PictureCase
    {
        qint64 size;
        bool plainCopy;
    };
    for (const PictureCase &c : {PictureCase{102400, true}, PictureCase{102401, false}, PictureCase{512000, false},
                                 PictureCase{512001, false}}) {
        SCOPED_TRACE(c.size);
        const QByteArray bytes = jpegOfSize(c.size);
        const QString path = file(QStringLiteral("pic%1.JPEG").arg(c.size), bytes);
        const PreparedMedia media = ConversationService::prepareFileMessage(key, QStringLiteral("g1"), 1, path, false);
        EXPECT_EQ(media.call, PreparedMedia::Call::Image);
        EXPECT_EQ(media.msgType, MsgTypeClass::IMAGE);
        EXPECT_EQ(media.msgContent, QStringLiteral("[图片]"));
        const QJsonObject record = QJsonDocument::fromJson(media.json).object();
        EXPECT_EQ(record.value("groupId").toString(), QStringLiteral("g1"));
        EXPECT_EQ(record.value("toId").toString(), QStringLiteral("g1"));
        const QJsonObject content = contentOf(record);
        EXPECT_EQ(content.value("imageFormat").toInt(), 1);
        const QJsonArray images = content.value("imageArray").toArray();
        ASSERT_EQ(images.size(), 3);
        EXPECT_EQ(images.at(0).toObject().value("url").toString(),
                  imageChat + QStringLiteral("/%1.JPEG").arg(md5Hex(bytes)));
        EXPECT_EQ(images.at(0).toObject().value("width").toInt(), 64);
        EXPECT_TRUE(QFileInfo::exists(images.at(1).toObject().value("url").toString()));
        EXPECT_EQ(images.at(1).toObject().value("width").toInt(), 64) << "the source's size";
        const QString thumb = images.at(2).toObject().value("url").toString();
        EXPECT_EQ(media.thumbnailFilePath, thumb);
        EXPECT_TRUE(thumb.startsWith(imageThumbs + QLatin1Char('/')));
        if (c.plainCopy) {
            EXPECT_EQ(thumb, imageThumbs + QStringLiteral("/%1.JPEG").arg(md5Hex(bytes)));
            EXPECT_EQ(tivora::test::readAll(thumb), bytes);
        } else {
            EXPECT_EQ(QImageReader(thumb).size(), QSize(32, 24)) << "compressed";
            EXPECT_LE(QFileInfo(thumb).size(), c.size <= 512000 ? 524288 : 1048576);
        }
        EXPECT_TRUE(QFileInfo::exists(imageChat + QStringLiteral("/pic%1.JPEG").arg(c.size))) << "the kept copy";
    }

    // A GIF: the GIF route with a digest copy as its big image. A GIF named .png: typed GIF by content but
    // built as an ordinary picture with the PNG code.
    const QByteArray gifBytes = gif();
    const PreparedMedia animated = ConversationService::prepareFileMessage(
        key, QStringLiteral("g1"), 1, file(QStringLiteral("a.gif"), gifBytes), false);
    EXPECT_EQ(animated.msgType, MsgTypeClass::GIF);
    const QJsonObject animatedContent = contentOf(QJsonDocument::fromJson(animated.json).object());
    EXPECT_EQ(animatedContent.value("imageFormat").toInt(), 2);
    EXPECT_EQ(animatedContent.value("imageArray").toArray().at(1).toObject().value("url").toString(),
              imageChat + QStringLiteral("/%1.gif").arg(md5Hex(gifBytes)));
    const PreparedMedia named = ConversationService::prepareFileMessage(key, QStringLiteral("g1"), 1,
                                                                        file(QStringLiteral("b.png"), gifBytes), false);
    EXPECT_EQ(named.msgType, MsgTypeClass::GIF);
    const QJsonObject namedContent = contentOf(QJsonDocument::fromJson(named.json).object());
    EXPECT_EQ(namedContent.value("imageFormat").toInt(), 3);
    // The tiny picture is smaller than any JPEG of it: its big image is the picture itself, under its digest.
    EXPECT_EQ(namedContent.value("imageArray").toArray().at(1).toObject().value("url").toString(),
              imageChat + QStringLiteral("/%1.png").arg(md5Hex(gifBytes)))
        << "not the GIF route, not made larger";

    // The file route: icons by suffix as written, a GIF keeps FILES with a JPEG preview, a picture source that
    // is no picture goes as a file.
    struct FileCase
    {
        const char *name;
        bool isFile;
        int msgType;
        const char *thumbnail; // an icon, or the folder a preview lies in
    };
    const QString previews = QStringLiteral("%1/%2/HeadPortrait/").arg(account().tempDir, conv(key));
    const FileCase cases[] = {
        {"a.TXT", true, MsgTypeClass::FILES, "qrc:/images/file/ico_file_type_other.svg"},
        {"a.txt", true, MsgTypeClass::FILES, "qrc:/images/file/ico_file_type_txt.svg"},
        {"a.MP3", true, MsgTypeClass::FILES, "qrc:/images/file/ico_file_music.svg"},
        {"a.docx", true, MsgTypeClass::FILES, "qrc:/images/file/ico_file_type_word.svg"},
        {"a.tar", true, MsgTypeClass::FILES, "qrc:/images/file/ico_file_type_zip.svg"},
        {"plain.dat.bin", false, MsgTypeClass::FILES, "qrc:/images/file/ico_file_type_other.svg"},
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromUtf8(c.name), "some text");
        const PreparedMedia media =
            ConversationService::prepareFileMessage(key, QStringLiteral("g1"), 0, path, c.isFile);
        EXPECT_EQ(media.call, PreparedMedia::Call::File);
        EXPECT_EQ(media.msgType, c.msgType);
        EXPECT_EQ(media.thumbnailFilePath, QString::fromUtf8(c.thumbnail));
        EXPECT_EQ(media.msgContent, QStringLiteral("[文件]") + QFileInfo(path).fileName());
        const QJsonObject record = QJsonDocument::fromJson(media.json).object();
        EXPECT_FALSE(record.contains("groupId")) << "chat mode 0";
        const QJsonObject content = contentOf(record);
        EXPECT_EQ(content.value("url").toString(),
                  QStringLiteral("%1/%2.%3").arg(files, md5Hex("some text"), QFileInfo(path).suffix()));
        EXPECT_EQ(content.value("fileId").toString(), QStringLiteral("Chat/") + QFileInfo(path).fileName());
        EXPECT_EQ(media.msgBody.first().toObject().value("msgContent").toObject().value("fileSize").toInt(), 9);
    }
    const PreparedMedia gifFile = ConversationService::prepareFileMessage(
        key, QStringLiteral("g1"), 0, file(QStringLiteral("c.gif"), gifBytes), true);
    EXPECT_EQ(gifFile.msgType, MsgTypeClass::FILES);
    EXPECT_TRUE(gifFile.thumbnailFilePath.startsWith(previews)) << qPrintable(gifFile.thumbnailFilePath);
    EXPECT_TRUE(gifFile.thumbnailFilePath.endsWith(".gif")) << "the preview is the GIF itself, smaller than a JPEG";

    // A file that is not there: no send, and the record it is kept as when it fails.
    const PreparedMedia missing =
        ConversationService::prepareFileMessage(key, QStringLiteral("g1"), 0, files + QStringLiteral("/no"), true);
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.call, PreparedMedia::Call::None);
    const QJsonObject missingRecord = QJsonDocument::fromJson(missing.json).object();
    EXPECT_EQ(missingRecord.value("msgBody").toArray().first().toObject().value("msgType").toInt(),
              MsgTypeClass::FILES);
    EXPECT_EQ(contentOf(missingRecord).value("fileName").toString(), QStringLiteral("no"));
    EXPECT_EQ(missingRecord.value("toId").toString(), QStringLiteral("g1"));
}

#ifdef TIVORA_FFMPEG
// A video sent as a file goes as a video with the file's preview and keeps its source as the local path; a
// video upload paused by its id (the storage slow) stays SENDING through the engine's report of the pause,
// resumes and turns SUCCESS on the acknowledgement.
TEST_F(MediaSendTest, AVideoGoesAsAVideoAndAPausedUploadStaysSendingAndResumes)
{
    const QString video = files + QStringLiteral("/clip.mp4");
    ASSERT_EQ(tivora::test::makeTestVideo(QStringLiteral(TIVORA_FFMPEG), video), QString());
    const PreparedMedia asFile =
        ConversationService::prepareFileMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, video, true);
    EXPECT_EQ(asFile.call, PreparedMedia::Call::Video);
    EXPECT_EQ(asFile.msgType, MsgTypeClass::VIDEO);
    EXPECT_EQ(asFile.localFilePath, video);
    EXPECT_TRUE(asFile.thumbnailFilePath.startsWith(account().tempDir)) << "the file route's preview";
    const QJsonObject content = contentOf(QJsonDocument::fromJson(asFile.json).object());
    EXPECT_EQ(content.value("videoFormat").toString(), QStringLiteral("mp4"));
    EXPECT_EQ(content.value("videoSecond").toInt(), 4);
    EXPECT_EQ(content.value("thumbWidth").toInt(), 160);

    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    const QByteArray bytes = tivora::test::readAll(video);
    const std::string videoKey = "Chat/" + md5Hex(bytes).toStdString() + ".mp4";
    storage.setFault("tivora", videoKey, tivora::peers::StorageFault::slow(std::chrono::milliseconds(2000)));
    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
                               html(QStringLiteral("<p>") + fileImage(video) + QStringLiteral("</p>")), {});
    ASSERT_TRUE(waitUntil([&] { return listed(QStringLiteral("0_u1_u2"), QStringLiteral("[视频]clip.mp4")); }));
    MessageModel *message = listed(QStringLiteral("0_u1_u2"), QStringLiteral("[视频]clip.mp4"));
    EXPECT_EQ(message->getMsgType(), MsgTypeClass::VIDEO);
    EXPECT_EQ(message->getLocalFilePath(), video);
    ASSERT_TRUE(waitUntil([&] {
        for (const auto &request : storage.requests())
            if (request.path.find(videoKey) != std::string::npos && request.method != "HEAD")
                return true;
        return false;
    })) << "the video's upload began (after the engine asked whether it is stored)";
    EXPECT_FALSE(service()->stopUploadVideo(message->getMsgId(), true));
    waitUntil([] { return false; }, 1500); // the engine's (0, 0, 0) for the pause
    EXPECT_EQ(message->getMsgState(), MsgStateClass::SENDING) << "paused, not failed";
    EXPECT_EQ(records(1103).size(), 0u);

    storage.clearFault("tivora", videoKey);
    EXPECT_TRUE(service()->stopUploadVideo(message->getMsgId(), false));
    ASSERT_TRUE(waitUntil([&] { return message->getMsgState() == MsgStateClass::SUCCESS; }));
    EXPECT_TRUE(stored(videoKey));
    EXPECT_EQ(records(1103).size(), 1u) << "one copy of the video message";
}
#endif

// ossCloudProcessCallback from an engine-like thread: progress and states follow the table, on the GUI thread.
TEST_F(MediaSendTest, ProgressReportsFollowTheTableOnTheGuiThread)
{
    auto *listedMessage = new MessageModel;
    listedMessage->setMsgId(QStringLiteral("m1"));
    listedMessage->setLocalMsgId(QStringLiteral("m1"));
    listedMessage->setConversationId(QStringLiteral("0_u1_u2"));
    listedMessage->setMsgState(MsgStateClass::SENDING);
    listedMessage->setIsSelfMsg(true);
    service()->slot_addNewMessage(listedMessage);
    ASSERT_EQ(listed(QStringLiteral("0_u1_u2"), QString()), listedMessage);

    struct Case
    {
        const char *name;
        PendingSends::Kind kind;
        quint32 increment;
        qint64 transferred;
        qint64 total;
        int progress; // -1: none
        int state;    // -1: unchanged
    };
    const Case cases[] = {
        {"999 of 1000", PendingSends::Kind::Upload, 999, 999, 1000, 99, -1},
        {"1 of 3", PendingSends::Kind::Upload, 1, 1, 3, 33, -1},
        {"an upload's last report", PendingSends::Kind::Upload, 0, 1000, 1000, 100, -1},
        {"a total of 0", PendingSends::Kind::Upload, 5, 0, 0, -1, -1},
        {"nothing started", PendingSends::Kind::Upload, 0, 0, 0, -1, MsgStateClass::FAIL},
        {"a download's last report", PendingSends::Kind::Download, 0, 100, 100, 100, MsgStateClass::SUCCESS},
        {"a failed download", PendingSends::Kind::Download, 0, -1, 0, -1, MsgStateClass::FAIL},
    };
    PendingSends &table = PendingSends::instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        listedMessage->setMsgState(MsgStateClass::SENDING);
        QSignalSpy progress(service(), &ConversationService::sigUploadProcess);
        QSignalSpy status(service(), &ConversationService::sigUpdateMessageStatus);
        quintptr key = table.addTransfer(c.kind, QStringLiteral("0_u1_u2"), QStringLiteral("m1"));
        if (c.kind == PendingSends::Kind::Upload)
            table.send(key, [] { return QStringLiteral("m1"); });
        QThread *stateThread = nullptr;
        QObject context;
        QObject::connect(
            listedMessage, &MessageModel::msgStateChanged, &context, [&] { stateThread = QThread::currentThread(); },
            Qt::DirectConnection);
        std::thread engine(
            [&] { ossCloudProcessCallback(c.increment, c.transferred, c.total, transferUserData(key)); });
        engine.join();
        // A report under a key nobody holds changes nothing.
        ossCloudProcessCallback(0, 0, 0, transferUserData(key + 1000));
        waitUntil([] { return false; }, 50);
        if (c.progress < 0) {
            EXPECT_EQ(progress.count(), 0);
        } else {
            ASSERT_EQ(progress.count(), 1);
            EXPECT_EQ(progress.at(0).at(1).toInt(), c.progress);
            EXPECT_EQ(listedMessage->getProcessValue(), c.progress);
        }
        if (c.state < 0) {
            EXPECT_EQ(status.count(), 0);
            EXPECT_EQ(listedMessage->getMsgState(), MsgStateClass::SENDING);
        } else {
            ASSERT_EQ(status.count(), 2) << "without and with the conversation";
            EXPECT_EQ(status.at(0).at(2).toInt(), c.state);
            EXPECT_EQ(status.at(1).at(0).toString(), QStringLiteral("0_u1_u2"));
            EXPECT_EQ(listedMessage->getMsgState(), c.state);
            EXPECT_EQ(stateThread, qApp->thread());
            if (c.state == MsgStateClass::FAIL) {
                EXPECT_FALSE(table.find(key).has_value()) << "a failure ends the transfer";
            }
        }
        table.remove(key);
    }

    // The two fetch operations call the engine by type; a text calls nothing.
    const std::size_t before = storage.requests().size();
    const int entries = table.size();
    service()->receiveAgainMessage(QStringLiteral("0_u1_u2"), QStringLiteral("m1"), MsgTypeClass::TEXT);
    service()->receiveAgainDownloadFile(QStringLiteral("0_u1_u2"), QStringLiteral("m1"), MsgTypeClass::TEXT);
    service()->receiveAgainMessage(QStringLiteral("0_u1_u2"), QString(), MsgTypeClass::FILES);
    EXPECT_EQ(table.size(), entries);
    EXPECT_EQ(storage.requests().size(), before);
}

// Re-fetching a sent file: the download form finds it on disk, the re-download form asks the storage again.
TEST_F(MediaSendTest, FetchingASentFileAgainCallsTheEngineByItsType)
{
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    const QByteArray content(4000, 'd');
    const QString path = file(QStringLiteral("doc.txt"), content);
    service()->sendHtmlMessage(QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
                               html(QStringLiteral("<p>") + fileImage(path) + QStringLiteral("</p>")), {});
    ASSERT_TRUE(waitUntil([&] { return listed(QStringLiteral("0_u1_u2"), QStringLiteral("[文件]doc.txt")); }));
    MessageModel *message = listed(QStringLiteral("0_u1_u2"), QStringLiteral("[文件]doc.txt"));
    ASSERT_TRUE(waitUntil([&] { return message->getMsgState() == MsgStateClass::SUCCESS; }));

    QSignalSpy status(service(), &ConversationService::sigUpdateMessageStatus);
    const std::size_t before = storage.requests().size();
    service()->receiveAgainMessage(QStringLiteral("0_u1_u2"), message->getMsgId(), MsgTypeClass::FILES);
    ASSERT_TRUE(storage.waitForRequests(before + 1, std::chrono::seconds(10)));
    EXPECT_EQ(storage.requests().at(before).method, "GET");
    ASSERT_TRUE(waitUntil([&] { return status.count() >= 2; }));
    EXPECT_EQ(status.at(0).at(1).toString(), message->getMsgId());
    EXPECT_EQ(status.at(0).at(2).toInt(), MsgStateClass::SUCCESS);
}

// A sticker after a large picture: the picture is prepared off the GUI thread, which stays free, and the
// sticker's file is looked at only when its turn comes (it is written after the input was handed over).
TEST_F(MediaSendTest, PreparationRunsOffTheGuiThreadAndAStickerIsLookedAtInItsTurn)
{
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    const QByteArray pictureBytes = encoded(noise(2400, 1800), "PNG");
    const QString picture = file(QStringLiteral("large.png"), pictureBytes);
    ExpressItem sticker;
    sticker.faceId = 3;
    sticker.originalUrl = QStringLiteral("10000/face/late.png");
    sticker.originalMD5 = QStringLiteral("late5");
    const QString stickerPath = MediaPath::facePath(sticker.originalUrl);
    ASSERT_FALSE(stickerPath.isEmpty());
    QSignalSpy failed(service(), &ConversationService::sendMessageFailed);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);

    service()->sendHtmlMessage(
        QStringLiteral("0_u1_u2"), QStringLiteral("u2"), 0, 0,
        html(QStringLiteral("<p>") + fileImage(picture) +
             QStringLiteral("<img src=\"%1\" /></p>").arg(InputBoxHtml::stickerSource(sticker).toHtmlEscaped())),
        {});
    EXPECT_EQ(service()->messageList(QStringLiteral("0_u1_u2")), nullptr) << "nothing prepared on this thread";
    ASSERT_TRUE(tivora::test::writeFile(stickerPath, encoded(noise(4, 4), "PNG")));
    ASSERT_TRUE(waitUntil([&] { return records(1103).size() >= 2; }, 30000));
    EXPECT_GT(ticks, 5) << "the GUI thread ran while the picture was prepared";
    const std::vector<QJsonObject> sent = records(1103);
    EXPECT_EQ(sent.at(0).value("msgBody").toArray().first().toObject().value("msgType").toInt(), 4);
    EXPECT_EQ(sent.at(1).value("msgBody").toArray().first().toObject().value("msgType").toInt(), 2);
    EXPECT_EQ(failed.count(), 0) << "the sticker was found in its turn";
    // The picture's original under its digest, its big image and its thumbnail.
    EXPECT_TRUE(stored("Chat/" + md5Hex(pictureBytes).toStdString() + ".png"));
    EXPECT_EQ(storage.objectCount(), 3u);

    // The sticker of a stored message fetched for a view: on disk already, its state follows the report.
    ASSERT_TRUE(waitUntil([&] {
        MessageModel *sent = listed(QStringLiteral("0_u1_u2"), QStringLiteral("[表情]"));
        return sent && sent->getMsgState() == MsgStateClass::SUCCESS;
    }));
    QSignalSpy status(service(), &ConversationService::sigUpdateMessageStatus);
    const QString stickerId = sent.at(1).value("msgId").toString();
    service()->receiveDownloadFace(QStringLiteral("0_u1_u2"), stickerId, sticker.originalUrl);
    ASSERT_TRUE(waitUntil([&] { return status.count() >= 2; }));
    EXPECT_EQ(status.at(0).at(0).toString(), QString()) << "the report's own signal";
    EXPECT_EQ(status.at(0).at(1).toString(), stickerId);
    EXPECT_EQ(status.at(0).at(2).toInt(), MsgStateClass::SUCCESS);
}

// The card's name is the contact's remark when it has one, else the user name; an unknown user sends nothing.
TEST_F(MediaSendTest, ACardCarriesTheRemarkBeforeTheName)
{
    tivora::peers::acknowledgeMessages(pipe, 1103, 1046);
    Contact remarked;
    remarked.userId = QStringLiteral("c1");
    remarked.userName = QStringLiteral("Name");
    remarked.remark = QStringLiteral("Remark");
    remarked.headPhoto = QStringLiteral("c1.png");
    Contact plain;
    plain.userId = QStringLiteral("c2");
    plain.userName = QStringLiteral("Plain");
    ContactService::instance()->slot_addSeachFriend(remarked);
    ContactService::instance()->slot_addSeachFriend(plain);
    const QJsonArray target{QJsonObject{{"itemKeys", "0_u1_u2"}, {"chatModes", 0}, {"chatTypes", 0}, {"id", "u2"}}};
    service()->sendCardMessage(QStringLiteral("nobody"), target);
    service()->sendCardMessage(QStringLiteral("c1"), target);
    service()->sendCardMessage(QStringLiteral("c2"), target);
    ASSERT_TRUE(waitUntil([&] { return records(1103).size() >= 2; }));
    const std::vector<QJsonObject> sent = records(1103);
    ASSERT_EQ(sent.size(), 2u);
    const QJsonObject first = contentOf(sent.at(0)).value("data").toObject();
    EXPECT_EQ(first.value("userId").toString(), QStringLiteral("c1"));
    EXPECT_EQ(first.value("name").toString(), QStringLiteral("Remark"));
    EXPECT_EQ(first.value("photo").toString(), QStringLiteral("c1.png"));
    EXPECT_EQ(contentOf(sent.at(1)).value("data").toObject().value("name").toString(), QStringLiteral("Plain"));
}
