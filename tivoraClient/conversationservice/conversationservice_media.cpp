// Picture, video and file messages: the local copies, compressed pictures, thumbnails and previews their bodies
// name, made off the GUI thread, and the engine's media sends, made in the order of the input.

#include "conversationservice/conversationsend.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/conversationtexts.h"
#include "conversationservice/conversationtimings.h"
#include "conversationservice/mediasend.h"
#include "conversationservice/messagebody.h"
#include "log/logtext.h"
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
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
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

// The lists in this and the next two functions are built on first use, and C++ guarantees one
// initialisation even when several threads arrive together, which matters because they are read on
// pool threads. The entries are lower case; prepareFileMessage lowers the suffix before it looks
// here.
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
    // The tests look for a part of the suffix, not for equality. "JPEG" becomes "jpeg" and gives
    // 1, while "webp" or an empty suffix passes all four tests and gives 255.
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

// Gives 32 hex digits, so a conversation key or a file name with any characters can serve as a
// folder or file name, and the same text leads back to the same files.
QString md5Of(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// The folders and names one body is built from.
struct MediaNames
{
    Account account;
    ServerConfig config;
    // Must stay declared before nameMd5: members are initialised in the order of their
    // declaration, and nameMd5 is made from info.fileName().
    QFileInfo info;
    QString fileMd5;
    QString conv;
    QString nameMd5;
    // The source's folder with its trailing "/".
    QString sourceFolder;

    // The source folder is cut after the last "/": "/a/b/c.png" has it at index 4, so the first 5
    // characters, "/a/b/", remain. Without any "/" the index is -1 and the folder is empty.
    MediaNames(const QString &filePath, const QString &itemKey)
        : account(TivoraInfrastructure::instance()->getCurrentAccount())
        , config(TivoraInfrastructure::instance()->getServerConfig())
        , info(filePath)
        , fileMd5(FileUtil::instance()->getFileMd5(filePath))
        , conv(md5Of(itemKey))
        , nameMd5(md5Of(info.fileName()))
        , sourceFolder(filePath.left(filePath.lastIndexOf(QLatin1Char('/')) + 1))
    {}

    // The suffix is what follows the last dot, so "x.tar.gz" keeps only "gz"; a name without a
    // suffix gives the hash with a dot at its end.
    QString digestName() const { return QStringLiteral("%1.%2").arg(fileMd5, info.suffix()); }
    // A path relative to the conversation's folder. prepareFileMessage puts the account's folder
    // and the hashed key in front of it to reach the same file on disk, so this form and the
    // folders used by the build methods have to change together.
    QString headPortrait(const QString &name) const
    {
        return QStringLiteral("%1/%2").arg(config.headPortraitFolder, name);
    }
};

// Asks the reader for the size without decoding the whole picture. An unreadable file gives -1 by
// -1, which expandedTo raises to 0 by 0, so no negative size gets into a message body.
QSize pictureSize(const QString &path)
{
    return QImageReader(path).size().expandedTo(QSize(0, 0));
}

// A file already at the target is kept as it is, even if the source has changed since. A failed
// copy is logged as a warning and the caller goes on.
void copyWhenMissing(const QString &from, const QString &to)
{
    if (!QFileInfo::exists(to) && !QFile::copy(from, to))
        sendingLog("copyWhenMissing", TivoraLog::Warn,
                   QStringLiteral("cannot copy %1 to %2").arg(LogText::ofPath(from), LogText::ofPath(to)));
}

// compressImg takes its limit as an int. A size of 3000000000 bytes is cut to 2147483647 instead
// of wrapping to a negative number.
int compressionLimit(qint64 size)
{
    return static_cast<int>(qMin<qint64>(size, std::numeric_limits<int>::max()));
}

} // namespace

// Describes the picture three times in the body: the original, the big image and the thumbnail,
// each with its bytes, size and path. False means that a compression produced no file; the body is
// then only partly filled and must not be sent.
bool ConversationService::buildImageBodyMsg(ImgBody &body, const QString &filePath, const QString &itemKey)
{
    const MediaNames names(filePath, itemKey);
    const QString chatFolder =
        QStringLiteral("%1/%2/%3").arg(names.account.imageDir, names.conv, names.config.chatFolder);
    TivoraInfrastructure::makeDataFolder(chatFolder);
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
    TivoraInfrastructure::makeDataFolder(thumbFolder);
    // A GIF keeps its bytes as the big image, through a copy under its hash name, and is not
    // passed to compressImg. Its thumbnail is a PNG made the way a video's is; the duration is
    // only there because the call wants somewhere to write it.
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

    // The limit is the file's own size, so the big image is not asked to be smaller than its
    // source. The result is a file name inside chatFolder, or empty on failure.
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
        // A picture of 300000 bytes gets a limit of 524288 and one of 2000000 bytes a limit of
        // 1048576; exactly 512000 still falls under the lower limit.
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

// Fills the body of a plain file and, for a picture or a video, adds a preview. An empty img()
// with a true result means that the file has no preview, which prepareFileMessage answers with an
// icon. False is returned only when a picture's preview could not be compressed.
bool ConversationService::buildFileBodyMsg(FileBody &body, const QString &filePath, const QString &itemKey)
{
    const MediaNames names(filePath, itemKey);
    const QString fileName = names.info.fileName();
    body.setFileId(QStringLiteral("%1/%2").arg(names.config.chatFolder, fileName));
    body.setFilePath(filePath);
    body.setFileSize(names.info.size());
    body.setFileName(fileName);
    // Records a path beside the source file; this method does not write a file there.
    body.setMd5FilePath(QStringLiteral("%1%2.%3").arg(names.sourceFolder, names.fileMd5, names.info.suffix()));

    // Goes by the name alone and does not read the file, so a picture without a known suffix is
    // treated as a file with no preview.
    const QString type = QMimeDatabase().mimeTypeForFile(filePath, QMimeDatabase::MatchExtension).name();
    const bool image = type.contains(QLatin1String("image/"));
    if (!image && !type.contains(QLatin1String("video/")))
        return true;
    const QString previewFolder =
        QStringLiteral("%1/%2/%3").arg(names.account.tempDir, names.conv, names.config.headPortraitFolder);
    if (image) {
        // The preview has the same limit for every picture, 524288 bytes, unlike the thumbnail of
        // a picture message, whose limit depends on the source's size.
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

// Has no failure result: if no thumbnail can be read, its measures go into the body as 0 and the
// video is still sent.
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
    // The height goes before the width here, the reverse of the setThumbnailImage calls.
    body.setVideoInfo(thumbPath, thumb.suffix(), thumbSize.height(), thumbSize.width(), thumb.size(),
                      names.sourceFolder + names.digestName(), names.info.suffix(), duration, fileName, filePath);
    // Comes after all the setters, as sendAsVideo reads msgBody() straight after this method
    // returns.
    body.buildMsgBody();
}

// Does the slow part of a media send on a pool thread: it writes files and returns everything by
// value, without touching a message model or the service's members. The result describes a missing
// file, a failed compression, or a picture, video or file ready for the engine; finishFileSend
// acts on it on the service's thread.
PreparedMedia ConversationService::prepareFileMessage(const QString &itemKey, const QString &toItemId, int chatMode,
                                                      const QString &filePath, bool isFile)
{
    PreparedMedia media;
    media.itemKey = itemKey;
    media.toItemId = toItemId;
    media.chatMode = chatMode;
    media.filePath = filePath;
    media.isFile = isFile;
    media.localFilePath = filePath;
    const QFileInfo info(filePath);
    media.exists = info.exists();
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const QString conv = md5Of(itemKey);
    const QString groupId = chatMode == ChatModeClass::GROUP ? toItemId : QString();
    // Completes a record with its sender and receiver and names the engine call for it. Paths that
    // return after failed() skip this, so they leave json and call as PreparedMedia starts them
    // and carry a failure text instead.
    const auto finish = [&](QJsonObject record, PreparedMedia::Call call) {
        record.insert(QStringLiteral("fromId"), account.userId);
        record.insert(QStringLiteral("toId"), toItemId);
        if (!groupId.isEmpty())
            record.insert(QStringLiteral("groupId"), groupId);
        media.json = QJsonDocument(record).toJson(QJsonDocument::Compact);
        media.call = call;
    };
    if (!media.exists) {
        // Listed failed as what it was put in as, and kept so as the record of a file that is not there.
        media.msgType = isFile ? MsgTypeClass::FILES : MsgTypeClass::IMAGE;
        media.msgContent =
            isFile ? ConversationTexts::fileSending().arg(info.fileName()) : ConversationTexts::imagePreview();
        media.thumbnailFilePath = isFile ? fileIconOf(info.suffix()) : QString();
        if (isFile) {
            FileBody body;
            body.setFileName(info.fileName());
            body.setFilePath(filePath);
            body.setFileSize(0);
            media.msgBody = QJsonArray{QJsonObject{
                {QStringLiteral("msgContent"),
                 QJsonObject{{QStringLiteral("fileSize"), 0}, {QStringLiteral("fileName"), info.fileName()}}}}};
            finish(body.toJson(), PreparedMedia::Call::None);
        } else {
            ImgBody body;
            body.setFileName(info.fileName());
            body.setFilePath(filePath);
            finish(body.toJson(), PreparedMedia::Call::None);
        }
        return media;
    }
    const auto failed = [&](const QString &what) {
        media.failure = QStringLiteral("%1 could not be compressed: %2").arg(what, LogText::ofPath(filePath));
    };
    // Serves a video recognised by its content and a video sent as a file. It replaces the type
    // and content set before but leaves the thumbnail path alone: the first caller sets it
    // afterwards, the second keeps the file's preview.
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
    // The type comes from the file's bytes and not its name, so a picture with a wrong suffix is
    // still handled as a picture. For a file the type stays empty, and both tests below fall
    // through to the file route.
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
    // Set before the body is built, so that a file whose preview fails is still listed as a file
    // with its name.
    media.msgType = MsgTypeClass::FILES;
    media.msgContent = ConversationTexts::fileSending().arg(info.fileName());
    if (!buildFileBodyMsg(body, filePath, itemKey)) {
        failed(QStringLiteral("the file's preview"));
        return media;
    }
    if (!body.img().isEmpty()) {
        media.thumbnailFilePath = QStringLiteral("%1/%2/%3").arg(account.tempDir, conv, body.img());
        // Needs a preview as well as a listed suffix. "clip.MP4" is lowered and goes as a video,
        // while "clip.webm" is not in the list and goes as a file that shows its preview.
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

// Entry for a new message: the null at the end makes finishFileSend create a model, where a resend
// passes the failed one.
void ConversationService::sendFileMessage(QString itemKey, QString toUserId, int chatMode, int chatType, QString path,
                                          bool isFile)
{
    if (itemKey.isEmpty()) {
        qDebug() << "ConversationService::sendFileMessage itemKey.isEmpty() is true";
        return;
    }
    queueFileSend(itemKey, toUserId, chatMode, chatType, path, isFile, nullptr);
}

// Queues the preparation and the send as one step of an input. With into set, the outcome goes to
// that failed message instead of a new one.
void ConversationService::queueFileSend(const QString &itemKey, const QString &toUserId, int chatMode, int chatType,
                                        const QString &path, bool isFile, MessageModel *into)
{
    // Made here, so the video library's object belongs to the GUI thread rather than to a preparation thread.
    VideoUtil::instance();
    const QPointer<MessageModel> target(into);
    // Remembers whether there was a target at all. A null target alone could mean a new message or
    // a failed one deleted in the meantime, and only the second must cancel the send.
    const bool retarget = into != nullptr;
    SendStep step;
    // prepare runs on a pool thread and returns the function that finishes the send on the
    // service's thread. The target is looked at only in that second part, so the pool never reads
    // the model.
    step.prepare = [this, itemKey, toUserId, chatMode, chatType, path, isFile, target,
                    retarget]() -> std::function<void()> {
        PreparedMedia media = prepareFileMessage(itemKey, toUserId, chatMode, path, isFile);
        media.chatType = chatType;
        return [this, media, target, retarget] {
            if (retarget && target.isNull()) // the failed message went meanwhile (logout, cache wipe)
                return;
            finishFileSend(media, target.data());
        };
    };
    queueSend(std::move(step));
}

// Puts the prepared values into a new or a failed model, makes the engine call and lists the
// outcome. It has to run on the service's thread, as it changes models, the table of failed sends
// and the current input.
void ConversationService::finishFileSend(const PreparedMedia &media, MessageModel *into)
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    MessageModel *model = into ? into
                               : newOwnMessage(account, media.itemKey, media.toItemId, media.chatMode, media.chatType,
                                               media.msgType, QDateTime::currentMSecsSinceEpoch());
    model->setIsSyncMsg(false);
    model->setIsReaded(true);
    model->setMsgType(static_cast<MsgTypeClass::MsgType>(media.msgType));
    model->setLocalFilePath(media.localFilePath);
    model->setMsgContent(media.msgContent);
    model->setThumbnailFilePath(media.thumbnailFilePath);
    model->setMsgBody(media.msgBody);
    // Holds a copy of the prepared values but uses only the source's data, so a resend prepares
    // the file again and notices if it has appeared or gone in the meantime.
    const auto resendFile = [this, media](MessageModel *failed) {
        queueFileSend(media.itemKey, media.toItemId, media.chatMode, media.chatType, media.filePath, media.isFile,
                      failed);
    };
    // Not sent: listed failed (or failed again) with its reason, sent again from the same file. Its record is kept
    // in the engine's store as failed, as the engine keeps a message it could not send, so that it is still
    // there after the program starts again.
    const auto notSent = [&](const QString &reason) {
        if (into) {
            failSend(media.itemKey, into->getMsgId(), reason);
            // Set again after failSend, so that the message can be resent after every failed
            // attempt and not just the first.
            m_failedSends[into->getLocalMsgId()].resend = resendFile;
            slot_UIAddLinkMessage(into);
            return;
        }
        formatMsgDate(model);
        model->setLocalMsgId(QUuid::createUuid().toString());
        keepFailedRecord(model->getLocalMsgId(), media.json, convTypeOf(media.chatMode));
        listFailedSend(model, reason, resendFile);
    };
    if (!media.exists) {
        sendingLog("sendFileMessage", TivoraLog::Error,
                   QStringLiteral("not sent, no such file: %1").arg(LogText::ofPath(media.filePath)));
        notSent(ConversationTexts::fileMissing());
        return;
    }

    QString msgId;
    if (media.call != PreparedMedia::Call::None) {
        const std::string json = media.json.toStdString();
        const Brevanto::IM::BIMConvType convType = convTypeOf(media.chatMode);
        PendingSends &table = PendingSends::instance();
        // The key is both the table's entry for this upload and the user data of the progress
        // callback, so it has to exist before the engine is called.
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
        sendingLog("sendFileMessage", TivoraLog::Debug,
                   QStringLiteral("sendFile:msgId:%1 %2").arg(msgId, LogText::ofJson(media.json)));
        // An empty id means that the engine did not take the message, so the entry made for its
        // transfer is removed before the message is listed as failed.
        if (msgId.isEmpty()) {
            table.remove(key);
            sendingLog("sendFileMessage", TivoraLog::Error,
                       QStringLiteral("the engine refused the media of %1: its record or a file cannot be read")
                           .arg(LogText::ofPath(media.filePath)));
        }
    } else {
        sendingLog("sendFileMessage", TivoraLog::Error, media.failure);
    }
    if (msgId.isEmpty()) {
        // Listed as failed under an id of its own, never under the empty id; no reason a person could act on.
        notSent(QString());
        return;
    }
    // Whatever was typed after this file in the same input leaves once the file's message was written.
    auto input = m_sendInputs.find(m_queuingInput);
    // m_queuingInput names the input whose step is running now. The hold is set only when further
    // steps are waiting; a file sent last has nothing to hold back.
    if (input != m_sendInputs.end() && !input->second.steps.empty()) {
        input->second.holdMsgId = msgId;
        // Starts the stall timer at once, so an upload that never reports progress cannot hold the
        // rest for ever.
        sendHoldProgress(msgId);
    }
    if (into) {
        // The failed message takes the new send under the engine's id; the page replaces its element.
        auto failed = m_failedSends.find(into->getLocalMsgId());
        if (failed != m_failedSends.end())
            failed->resend = nullptr; // stored by the engine now, whose resend serves
        // The stored row moves from the local id to the engine's id. The model itself keeps its
        // local id, which is the key of its entry in m_failedSends.
        replaceStoredRow(media.itemKey, into->getLocalMsgId(), msgId);
        into->setMsgId(msgId);
        into->setMsgState(MsgStateClass::SENDING);
        into->setMsgTime(QDateTime::currentMSecsSinceEpoch());
        slot_UIAddLinkMessage(into);
        return;
    }
    // A new message has no earlier row to match, so the engine's id serves as both of its ids.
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
    // Inside a running step or an open input, the new step joins that input and keeps its order.
    // Otherwise it gets a number of its own: with the counter at 4 the new input is 5. Zero stands
    // for no current input.
    const quint64 input = m_queuingInput ? m_queuingInput : ++m_nextSendInput;
    m_sendInputs[input].steps.push_back(std::move(step));
    runSendSteps(input);
}

// Runs one input's steps in their order and stops when a step needs preparation, when a sent file
// holds the rest back, or when none is left. It is called again after each of these waits, and
// inputs do not wait for one another.
void ConversationService::runSendSteps(quint64 input)
{
    auto it = m_sendInputs.find(input);
    if (it == m_sendInputs.end())
        return;
    while (!it->second.preparing && it->second.holdMsgId.isEmpty() && !it->second.steps.empty()) {
        // Taken out of the queue before it runs, since the step may itself queue more or clear all
        // inputs.
        SendStep step = std::move(it->second.steps.front());
        it->second.steps.pop_front();
        if (!step.prepare) {
            // The outer value is put back afterwards because steps can nest: a step that queues
            // another one enters this method again for the same input.
            const quint64 queuing = m_queuingInput;
            m_queuingInput = input;
            step.send();
            m_queuingInput = queuing;
            // The step may have called dropSendSteps, which destroys the entry, so the old
            // iterator must not be used again.
            it = m_sendInputs.find(input);
            if (it == m_sendInputs.end())
                return;
            continue;
        }
        // Set before the work goes to the pool, so that steps queued meanwhile wait in line and do
        // not overtake this one.
        it->second.preparing = true;
        // Compared when the preparation returns: dropSendSteps raises m_sendEpoch, so a result
        // from before it is thrown away.
        const quint64 epoch = m_sendEpoch;
        auto prepare = std::move(step.prepare);
        preparePool()->start([this, epoch, input, prepare] {
            std::function<void()> send = prepare();
            QMetaObject::invokeMethod(
                this,
                [this, epoch, input, send] {
                    if (epoch != m_sendEpoch)
                        return; // logged out meanwhile
                    auto at = m_sendInputs.find(input);
                    if (at == m_sendInputs.end())
                        return;
                    at->second.preparing = false;
                    const quint64 queuing = m_queuingInput;
                    m_queuingInput = input;
                    send();
                    m_queuingInput = queuing;
                    // Goes on with the rest. If the send has just set a hold, the loop ends at
                    // once and the remaining steps wait for endSendHold.
                    runSendSteps(input);
                },
                Qt::QueuedConnection);
        });
        return;
    }
    // An input that is still the current one keeps its entry even when empty, as more steps may
    // join it.
    if (input != m_queuingInput && !it->second.preparing && it->second.holdMsgId.isEmpty() &&
        it->second.steps.empty()) {
        // Every step of the input went out.
        delete it->second.stallTimer;
        // endSendHold queues its call to this method, so the timeout of the stall timer has
        // returned before the timer is deleted here.
        m_sendInputs.erase(it);
    }
}

// Called when a hold begins and again with each sign of progress of that message. Every call
// starts the timer afresh, so the hold ends only after a full interval without progress, not after
// a fixed time from the start.
void ConversationService::sendHoldProgress(const QString &msgId)
{
    if (msgId.isEmpty())
        return;
    for (auto &entry : m_sendInputs) {
        SendInput &input = entry.second;
        if (input.holdMsgId != msgId)
            continue;
        if (!input.stallTimer) {
            input.stallTimer = new QTimer(this);
            input.stallTimer->setSingleShot(true);
            // The handler keeps the input's number and not a reference to it; endSendHold looks
            // the number up again and does nothing if the input is gone.
            const quint64 id = entry.first;
            connect(input.stallTimer, &QTimer::timeout, this,
                    [this, id] { endSendHold(id, "its upload showed no progress"); });
        }
        input.stallTimer->start(ConversationTimings::instance().sendHoldStallMs);
    }
}

void ConversationService::releaseSendHold(const QString &msgId)
{
    if (msgId.isEmpty())
        return;
    // endSendHold erases nothing and queues the run of the remaining steps, which is what lets it
    // be called while this loop walks the map. Erasing an entry at once would break the loop.
    for (auto &entry : m_sendInputs) {
        if (entry.second.holdMsgId == msgId)
            endSendHold(entry.first, "its message reached its state or was paused");
    }
}

// Ends every hold when the connection is lost, as no upload would then report. The waiting steps
// are not dropped; they run and meet the engine's own answer.
void ConversationService::releaseAllSendHolds()
{
    for (auto &entry : m_sendInputs) {
        if (!entry.second.holdMsgId.isEmpty())
            endSendHold(entry.first, "the connection was lost");
    }
}

// Lets the rest of an input go on. An input that holds nothing is left alone, so a release that
// comes twice, or after a stall, starts nothing.
void ConversationService::endSendHold(quint64 input, const char *why)
{
    auto it = m_sendInputs.find(input);
    if (it == m_sendInputs.end() || it->second.holdMsgId.isEmpty())
        return;
    sendingLog("sendHold", TivoraLog::Debug,
               QStringLiteral("the rest of an input no longer waits for %1: %2")
                   .arg(it->second.holdMsgId, QLatin1String(why)));
    // Cleared now although the steps run later, so a further release in between finds no hold.
    it->second.holdMsgId.clear();
    if (it->second.stallTimer)
        it->second.stallTimer->stop();
    // Not from inside the state change that released it.
    QMetaObject::invokeMethod(
        this, [this, input] { runSendSteps(input); }, Qt::QueuedConnection);
}

// Forgets every input and its waiting steps. A preparation already on the pool cannot be stopped;
// it runs to its end, and the raised epoch makes runSendSteps ignore its result.
void ConversationService::dropSendSteps()
{
    ++m_sendEpoch;
    // The entries hold plain pointers to their timers, so the timers are deleted before the map is
    // cleared; deleting a null one does nothing.
    for (auto &entry : m_sendInputs)
        delete entry.second.stallTimer;
    m_sendInputs.clear();
    m_queuingInput = 0;
}
