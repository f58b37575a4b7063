// Picture, video and file messages: the local copies, compressed pictures, thumbnails and previews their bodies
// name, made off the GUI thread, and the engine's media sends, made in the order of the input.

#include "conversationservice/conversationsend.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/conversationtexts.h"
#include "conversationservice/mediasend.h"
#include "conversationservice/messagebody.h"
#include "log/tivoralog.h"
#include "model/messagemodel.h"
#include "tivorainfrastructure.h"
#include "utils/fileutil.h"
#include "utils/imageutil.h"
#include "utils/videoutil.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QThreadPool>
#include <QUuid>
#include <QtDebug>

#include <limits>

namespace {

// Pictures up to this size are their own thumbnail; up to kMidPicture bytes the thumbnail is compressed to at
// most kMidLimit bytes, above to at most kLargeLimit.
constexpr qint64 kSmallPicture = 102400;
constexpr qint64 kMidPicture = 512000;
constexpr int kMidLimit = 524288;
constexpr int kLargeLimit = 1048576;

const QStringList &videoSuffixes()
{
    static const QStringList list = {"wmv", "avi", "dat", "asf", "mpeg", "mpg", "rm",  "rmvb", "ram",
                                     "flv", "mp4", "3gp", "mov", "divx", "dv",  "vob", "mkv"};
    return list;
}

const QStringList &textSuffixes()
{
    static const QStringList list = {"txt",  "h",    "hpp",  "m",   "c",   "cpp",  "sh",   "cmd",      "log",  "sql",
                                     "php",  "java", "jsp",  "asp", "htm", "html", "js",   "cs",       "as",   "css",
                                     "scss", "sass", "json", "tpl", "xml", "reg",  "bat",  "vbs",      "less", "py",
                                     "lua",  "erl",  "pl",   "ini", "inc", "inf",  "conf", "htaccess", "tsv"};
    return list;
}

const QStringList &archiveSuffixes()
{
    static const QStringList list = {"rar", "zip", "7z", "tar", "gz", "bz2", "xz", "iso", "cab", "wim", "lzh"};
    return list;
}

// The picture's format code by its suffix, first match wins.
int imageFormatOf(const QString &suffix)
{
    const QString lower = suffix.toLower();
    if (lower.contains(QLatin1String("jpg")) || lower.contains(QLatin1String("jpeg")))
        return 1;
    if (lower.contains(QLatin1String("gif")))
        return 2;
    if (lower.contains(QLatin1String("png")))
        return 3;
    if (lower.contains(QLatin1String("bmp")))
        return 4;
    return 255;
}

// The icon of a file that has no preview; the suffix as written, only the "mp3" test lowers it.
QString fileIconOf(const QString &suffix)
{
    if (suffix == QLatin1String("doc") || suffix == QLatin1String("docx"))
        return QStringLiteral("qrc:/images/file/ico_file_type_word.svg");
    if (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx"))
        return QStringLiteral("qrc:/images/file/ico_file_type_excel.svg");
    if (suffix == QLatin1String("pdf"))
        return QStringLiteral("qrc:/images/file/ico_file_type_pdf.svg");
    if (suffix == QLatin1String("ppt") || suffix == QLatin1String("pptx"))
        return QStringLiteral("qrc:/images/file/ico_file_type_ppt.svg");
    if (textSuffixes().contains(suffix))
        return QStringLiteral("qrc:/images/file/ico_file_type_txt.svg");
    if (archiveSuffixes().contains(suffix))
        return QStringLiteral("qrc:/images/file/ico_file_type_zip.svg");
    if (suffix.toLower() == QLatin1String("mp3"))
        return QStringLiteral("qrc:/images/file/ico_file_music.svg");
    return QStringLiteral("qrc:/images/file/ico_file_type_other.svg");
}

QString md5Of(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// The folders and names one body is built from.
struct MediaNames
{
    Account account;
    ServerConfig config;
    QFileInfo info;
    QString fileMd5;
    QString conv;
    QString nameMd5;
    // The source's folder with its trailing "/".
    QString sourceFolder;

    MediaNames(const QString &filePath, const QString &itemKey)
        : account(TivoraInfrastructure::instance()->getCurrentAccount())
        , config(TivoraInfrastructure::instance()->getServerConfig())
        , info(filePath)
        , fileMd5(FileUtil::instance()->getFileMd5(filePath))
        , conv(md5Of(itemKey))
        , nameMd5(md5Of(info.fileName()))
        , sourceFolder(filePath.left(filePath.lastIndexOf(QLatin1Char('/')) + 1))
    {}

    QString digestName() const { return QStringLiteral("%1.%2").arg(fileMd5, info.suffix()); }
    QString headPortrait(const QString &name) const
    {
        return QStringLiteral("%1/%2").arg(config.headPortraitFolder, name);
    }
};

QSize pictureSize(const QString &path)
{
    return QImageReader(path).size().expandedTo(QSize(0, 0));
}

void copyWhenMissing(const QString &from, const QString &to)
{
    if (!QFileInfo::exists(to) && !QFile::copy(from, to))
        sendingLog("copyWhenMissing", TivoraLog::Warn, QStringLiteral("cannot copy %1 to %2").arg(from, to));
}

int compressionLimit(qint64 size)
{
    return static_cast<int>(qMin<qint64>(size, std::numeric_limits<int>::max()));
}

} // namespace

bool ConversationService::buildImageBodyMsg(ImgBody &body, const QString &filePath, const QString &itemKey)
{
    const MediaNames names(filePath, itemKey);
    const QString chatFolder =
        QStringLiteral("%1/%2/%3").arg(names.account.imageDir, names.conv, names.config.chatFolder);
    QDir().mkpath(chatFolder);
    const QString fileName = names.info.fileName();
    const QString suffix = names.info.suffix();
    copyWhenMissing(filePath, chatFolder + QLatin1Char('/') + fileName);

    body.setImageFormat(imageFormatOf(suffix));
    body.setFilePath(filePath);
    body.setFileName(fileName);
    const QSize size = pictureSize(filePath);
    const qint64 fileSize = names.info.size();
    const QString digestCopy = chatFolder + QLatin1Char('/') + names.digestName();
    body.setOriginalImage(1, fileSize, size.width(), size.height(), digestCopy);

    const QString thumbFolder =
        QStringLiteral("%1/%2/%3").arg(names.account.imageDir, names.conv, names.config.headPortraitFolder);
    QDir().mkpath(thumbFolder);
    if (suffix.toLower().contains(QLatin1String("gif"))) {
        copyWhenMissing(filePath, digestCopy);
        body.setBigImage(2, fileSize, size.width(), size.height(), digestCopy);
        const QString thumbName = names.nameMd5 + QStringLiteral(".png");
        const QString thumbPath = thumbFolder + QLatin1Char('/') + thumbName;
        qint64 duration = 0;
        VideoUtil::instance()->getVideoThumb(filePath, thumbPath, duration);
        body.setThumbnailId(names.headPortrait(thumbName));
        const QSize thumbSize = pictureSize(thumbPath);
        body.setThumbnailImage(3, QFileInfo(thumbPath).size(), thumbSize.width(), thumbSize.height(), thumbPath);
        return true;
    }

    const QString big = ImageUtil::instance()->compressImg(compressionLimit(fileSize), filePath, chatFolder);
    if (big.isEmpty())
        return false;
    const QString bigPath = chatFolder + QLatin1Char('/') + big;
    body.setBigImage(2, QFileInfo(bigPath).size(), size.width(), size.height(), bigPath);

    QString thumbName;
    if (fileSize <= kSmallPicture) {
        thumbName = names.digestName();
        const QString thumbPath = thumbFolder + QLatin1Char('/') + thumbName;
        copyWhenMissing(filePath, thumbPath);
        body.setThumbnailImage(3, fileSize, size.width(), size.height(), thumbPath);
    } else {
        const int limit = fileSize <= kMidPicture ? kMidLimit : kLargeLimit;
        thumbName = ImageUtil::instance()->compressImg(limit, filePath, thumbFolder);
        if (thumbName.isEmpty())
            return false;
        const QString thumbPath = thumbFolder + QLatin1Char('/') + thumbName;
        const QSize thumbSize = pictureSize(thumbPath);
        body.setThumbnailImage(3, QFileInfo(thumbPath).size(), thumbSize.width(), thumbSize.height(), thumbPath);
    }
    body.setThumbnailId(names.headPortrait(thumbName));
    return true;
}

bool ConversationService::buildFileBodyMsg(FileBody &body, const QString &filePath, const QString &itemKey)
{
    const MediaNames names(filePath, itemKey);
    const QString fileName = names.info.fileName();
    body.setFileId(QStringLiteral("%1/%2").arg(names.config.chatFolder, fileName));
    body.setFilePath(filePath);
    body.setFileSize(names.info.size());
    body.setFileName(fileName);
    body.setMd5FilePath(QStringLiteral("%1%2.%3").arg(names.sourceFolder, names.fileMd5, names.info.suffix()));

    const QString type = QMimeDatabase().mimeTypeForFile(filePath, QMimeDatabase::MatchExtension).name();
    const bool image = type.contains(QLatin1String("image/"));
    if (!image && !type.contains(QLatin1String("video/")))
        return true;
    const QString previewFolder =
        QStringLiteral("%1/%2/%3").arg(names.account.tempDir, names.conv, names.config.headPortraitFolder);
    if (image) {
        const QString name = ImageUtil::instance()->compressImg(kMidLimit, filePath, previewFolder);
        if (name.isEmpty())
            return false;
        body.setImg(names.headPortrait(name));
        return true;
    }
    const QString previewName = QStringLiteral("%1.jpg").arg(names.nameMd5);
    qint64 duration = 0;
    VideoUtil::instance()->getVideoThumb(filePath, previewFolder + QLatin1Char('/') + previewName, duration);
    body.setImg(names.headPortrait(previewName));
    return true;
}

void ConversationService::buildVideoBodyMsg(VideoBody &body, const QString &filePath, const QString &itemKey)
{
    const MediaNames names(filePath, itemKey);
    const QString fileName = names.info.fileName();
    body.setFileId(QStringLiteral("%1/%2").arg(names.config.chatFolder, fileName));
    body.setVideoSize(names.info.size());
    const QString thumbName = QStringLiteral("%1.png").arg(names.nameMd5);
    const QString thumbPath = QStringLiteral("%1/%2/%3/%4")
                                  .arg(names.account.videoDir, names.conv, names.config.headPortraitFolder, thumbName);
    qint64 duration = 0;
    VideoUtil::instance()->getVideoThumb(filePath, thumbPath, duration);
    body.setPreviewId(names.headPortrait(thumbName));
    const QFileInfo thumb(thumbPath);
    const QSize thumbSize = pictureSize(thumbPath);
    body.setVideoInfo(thumbPath, thumb.suffix(), thumbSize.height(), thumbSize.width(), thumb.size(),
                      names.sourceFolder + names.digestName(), names.info.suffix(), duration, fileName, filePath);
    body.buildMsgBody();
}

PreparedMedia ConversationService::prepareFileMessage(const QString &itemKey, const QString &toItemId, int chatMode,
                                                      const QString &filePath, bool isFile)
{
    PreparedMedia media;
    media.itemKey = itemKey;
    media.toItemId = toItemId;
    media.chatMode = chatMode;
    media.filePath = filePath;
    media.localFilePath = filePath;
    const QFileInfo info(filePath);
    media.exists = info.exists();
    if (!media.exists)
        return media;
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const QString conv = md5Of(itemKey);
    const QString groupId = chatMode == ChatModeClass::GROUP ? toItemId : QString();
    const auto finish = [&](QJsonObject record, PreparedMedia::Call call) {
        record.insert(QStringLiteral("fromId"), account.userId);
        record.insert(QStringLiteral("toId"), toItemId);
        if (!groupId.isEmpty())
            record.insert(QStringLiteral("groupId"), groupId);
        media.json = QJsonDocument(record).toJson(QJsonDocument::Compact);
        media.call = call;
    };
    const auto failed = [&](const QString &what) {
        media.failure = QStringLiteral("%1 could not be compressed: %2").arg(what, filePath);
    };
    const auto sendAsVideo = [&] {
        VideoBody body;
        buildVideoBodyMsg(body, filePath, itemKey);
        media.msgType = MsgTypeClass::VIDEO;
        media.msgContent = ConversationTexts::videoSending().arg(info.fileName());
        media.msgBody = body.msgBody();
        finish(body.toJson(), PreparedMedia::Call::Video);
        return body;
    };

    QString type;
    if (!isFile)
        type = QMimeDatabase().mimeTypeForFile(filePath, QMimeDatabase::MatchContent).name();
    if (type.contains(QLatin1String("image/"))) {
        ImgBody body;
        media.msgType = type.contains(QLatin1String("image/gif")) ? MsgTypeClass::GIF : MsgTypeClass::IMAGE;
        media.msgContent = ConversationTexts::imagePreview();
        if (!buildImageBodyMsg(body, filePath, itemKey)) {
            failed(QStringLiteral("the picture"));
            return media;
        }
        media.thumbnailFilePath = QStringLiteral("%1/%2/%3").arg(account.imageDir, conv, body.thumbnailId());
        const QJsonObject record = body.toJson();
        media.msgBody = record.value(QStringLiteral("msgBody")).toArray();
        finish(record, PreparedMedia::Call::Image);
        return media;
    }
    if (type.contains(QLatin1String("video/"))) {
        const VideoBody body = sendAsVideo();
        media.thumbnailFilePath = QStringLiteral("%1/%2/%3").arg(account.videoDir, conv, body.previewId());
        return media;
    }

    // The file route, also for a picture source that names neither a picture nor a video.
    FileBody body;
    media.msgType = MsgTypeClass::FILES;
    media.msgContent = ConversationTexts::fileSending().arg(info.fileName());
    if (!buildFileBodyMsg(body, filePath, itemKey)) {
        failed(QStringLiteral("the file's preview"));
        return media;
    }
    if (!body.img().isEmpty()) {
        media.thumbnailFilePath = QStringLiteral("%1/%2/%3").arg(account.tempDir, conv, body.img());
        if (videoSuffixes().contains(info.suffix().toLower())) {
            // A video sent as a file goes as a video, with the file's preview as its thumbnail; the view plays
            // the source itself.
            sendAsVideo();
            return media;
        }
    } else {
        media.thumbnailFilePath = fileIconOf(info.suffix());
    }
    media.msgBody = QJsonArray{
        QJsonObject{{QStringLiteral("msgContent"), QJsonObject{{QStringLiteral("fileSize"), info.size()},
                                                               {QStringLiteral("fileName"), info.fileName()}}}}};
    finish(body.toJson(), PreparedMedia::Call::File);
    return media;
}

void ConversationService::sendFileMessage(QString itemKey, QString toUserId, int chatMode, int chatType, QString path,
                                          bool isFile)
{
    if (itemKey.isEmpty()) {
        qDebug() << "ConversationService::sendFileMessage itemKey.isEmpty() is true";
        return;
    }
    // Made here, so the video library's object belongs to the GUI thread rather than to a preparation thread.
    VideoUtil::instance();
    SendStep step;
    step.prepare = [this, itemKey, toUserId, chatMode, chatType, path, isFile]() -> std::function<void()> {
        PreparedMedia media = prepareFileMessage(itemKey, toUserId, chatMode, path, isFile);
        media.chatType = chatType;
        return [this, media] { finishFileSend(media); };
    };
    queueSend(std::move(step));
}

void ConversationService::finishFileSend(const PreparedMedia &media)
{
    if (!media.exists) {
        sendingLog("sendFileMessage", TivoraLog::Error,
                   QStringLiteral("not sent, no such file: %1").arg(media.filePath));
        emit sendMessageFailed(QString(), ConversationTexts::fileMissing());
        return;
    }
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    MessageModel *model = newOwnMessage(account, media.itemKey, media.toItemId, media.chatMode, media.chatType,
                                        media.msgType, QDateTime::currentMSecsSinceEpoch());
    model->setIsSyncMsg(false);
    model->setIsReaded(true);
    model->setLocalFilePath(media.localFilePath);
    model->setMsgContent(media.msgContent);
    model->setThumbnailFilePath(media.thumbnailFilePath);
    model->setMsgBody(media.msgBody);

    QString msgId;
    if (media.call != PreparedMedia::Call::None) {
        const std::string json = media.json.toStdString();
        const Brevanto::IM::BIMConvType convType = convTypeOf(media.chatMode);
        PendingSends &table = PendingSends::instance();
        const quintptr key = table.addTransfer(PendingSends::Kind::Upload, media.itemKey);
        msgId = table.send(key, [&] {
            void *userData = transferUserData(key);
            switch (media.call) {
            case PreparedMedia::Call::File:
                return QString::fromUtf8(m_bimMgr.sendFile(json, convType, &ossCloudProcessCallback, userData));
            case PreparedMedia::Call::Image:
                return QString::fromUtf8(m_bimMgr.sendImageFile(json, convType, &ossCloudProcessCallback, userData));
            case PreparedMedia::Call::Video:
                return QString::fromUtf8(m_bimMgr.sendVideoFile(json, convType, &ossCloudProcessCallback, userData));
            case PreparedMedia::Call::None:
                break;
            }
            return QString();
        });
        sendingLog("sendFileMessage", TivoraLog::Debug, QStringLiteral("sendFile:msgId:%1 %2").arg(msgId, media.json));
        if (msgId.isEmpty()) {
            table.remove(key);
            sendingLog("sendFileMessage", TivoraLog::Error,
                       QStringLiteral("the engine refused the media of %1: its record or a file cannot be read")
                           .arg(media.filePath));
        }
    } else {
        sendingLog("sendFileMessage", TivoraLog::Error, media.failure);
    }
    if (msgId.isEmpty()) {
        // Listed as failed under an id of its own, never under the empty id.
        msgId = QUuid::createUuid().toString();
        model->setMsgState(MsgStateClass::FAIL);
    } else {
        // Whatever was typed after this file leaves once the file's message was written.
        m_sendHoldMsgId = msgId;
    }
    model->setLocalMsgId(msgId);
    model->setMsgId(msgId);
    formatMsgDate(model);
    // Shown in the open chat by the listing itself.
    slot_addNewMessage(model);
}

// ---------------------------------------------------------------------------------------------------------------
// The order of the sends

void ConversationService::queueSend(SendStep step)
{
    m_sendSteps.push_back(std::move(step));
    runSendSteps();
}

void ConversationService::runSendSteps()
{
    while (!m_preparing && m_sendHoldMsgId.isEmpty() && !m_sendSteps.empty()) {
        SendStep step = std::move(m_sendSteps.front());
        m_sendSteps.pop_front();
        if (!step.prepare) {
            step.send();
            continue;
        }
        if (!m_preparePool) {
            m_preparePool = new QThreadPool(this);
            m_preparePool->setMaxThreadCount(1);
        }
        m_preparing = true;
        const quint64 epoch = m_sendEpoch;
        auto prepare = std::move(step.prepare);
        m_preparePool->start([this, epoch, prepare] {
            std::function<void()> send = prepare();
            QMetaObject::invokeMethod(
                this,
                [this, epoch, send] {
                    if (epoch != m_sendEpoch)
                        return; // logged out meanwhile
                    m_preparing = false;
                    send();
                    runSendSteps();
                },
                Qt::QueuedConnection);
        });
    }
}

void ConversationService::releaseSendHold(const QString &msgId)
{
    if (msgId.isEmpty() || msgId != m_sendHoldMsgId)
        return;
    m_sendHoldMsgId.clear();
    // Not from inside the state change that released it.
    QMetaObject::invokeMethod(this, &ConversationService::runSendSteps, Qt::QueuedConnection);
}

void ConversationService::dropSendSteps()
{
    ++m_sendEpoch;
    m_sendSteps.clear();
    m_preparing = false;
    m_sendHoldMsgId.clear();
}
