/*
 * Fills a MessageModel from the JSON of a pushed or stored message. wireType and firstContent take
 * the type and content out of the first body element, and applyTypeRules picks the rule for that
 * type, which sets the model's type, file paths and state. The source in the Context decides much
 * of the outcome: pushed media get an arrival state, while stored messages may point to the user's
 * own local file. A false result means the message is not to be shown. The path helpers build
 * names only, and the engine's files have to lie where they say.
 */
#include "conversationservice/receivedmessage.h"

#include "conversationservice/mediapath.h"
#include "platform/filenames/plainfilename.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtDebug>

namespace ReceivedMessage {

namespace {

// First page, further page and history all count as stored.
bool isStored(Source source)
{
    return source != Source::Pushed;
}

// The user's own stored send names its local file in "filePath"; it counts only while that file is there.
QString ownFilePath(const QJsonObject &content, bool selfMessage, const Context &context)
{
    // An empty result tells applyImage and applyNamedMedia to work out the engine's download path
    // instead. A pushed message gets there even when the user sent it, since its path may come
    // from another device.
    if (!selfMessage || !isStored(context.source) || !content.contains(QStringLiteral("filePath")))
        return QString();
    const QString path = content.value(QStringLiteral("filePath")).toString();
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

// The state of a pushed media message: being fetched with auto-download, waiting for the user otherwise.
void setArrivalState(MessageModel &model, const Context &context)
{
    // Stored messages keep the state the model already has.
    if (context.source == Source::Pushed)
        model.setMsgState(context.autoDownload ? MsgStateClass::RECEIVE : MsgStateClass::UnDownload);
}

bool applyFace(MessageModel &model, const QJsonObject &content, const Context &context)
{
    // The sticker is JSON text inside the content, as FaceBody::toJson writes it, so it needs a
    // parse of its own. Both early returns come before the first setter, so a dropped sticker
    // leaves the model unchanged.
    const QString data = content.value(QStringLiteral("data")).toString();
    if (data.isEmpty()) {
        qWarning() << "sticker message without data dropped:" << model.getMsgId();
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8(), &error);
    // An array is valid JSON too and parses without an error, hence the extra isObject test.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning() << "sticker message with unreadable data dropped:" << model.getMsgId() << error.error
                   << error.errorString();
        return false;
    }
    const QJsonObject face = document.object().value(QStringLiteral("data")).toObject();
    const QString originalUrl = face.value(QStringLiteral("originalUrl")).toString();
    const QString thumbUrl = face.value(QStringLiteral("thumbUrl")).toString();
    const QJsonObject size{{QStringLiteral("width"), face.value(QStringLiteral("width")).toInt()},
                           {QStringLiteral("height"), face.value(QStringLiteral("height")).toInt()}};
    model.setMsgType(MsgTypeClass::FACE);
    switch (context.source) {
    case Source::Pushed:
        // The sticker views fetch by key: the fields keep the keys.
        model.setThumbnailFilePath(thumbUrl);
        // Without auto-download the local path is not set, so only the thumbnail key is there to
        // fetch by.
        if (context.autoDownload) {
            model.setMsgState(MsgStateClass::RECEIVE);
            model.setLocalFilePath(originalUrl);
        } else {
            model.setMsgState(MsgStateClass::UnDownload);
        }
        model.setExtData(QString::fromUtf8(QJsonDocument(size).toJson()));
        break;
    case Source::FirstPage:
    case Source::FurtherPage: {
        model.setThumbnailFilePath(thumbUrl);
        model.setLocalFilePath(originalUrl);
        // The fields keep the keys, and the face folder is consulted only for the state. When the
        // file is missing, the state stays as the model had it.
        const QString file = MediaPath::facePath(originalUrl);
        if (!file.isEmpty() && QFileInfo::exists(file))
            model.setMsgState(MsgStateClass::SUCCESS);
        // A further page leaves the model's ext data as it is.
        if (context.source == Source::FirstPage)
            model.setExtData(QString::fromUtf8(QJsonDocument(size).toJson()));
        break;
    }
    case Source::History:
        // The history page shows files: the sticker's files in the face folder.
        model.setLocalFilePath(MediaPath::facePath(originalUrl));
        model.setThumbnailFilePath(MediaPath::facePath(thumbUrl));
        break;
    }
    return true;
}

void applyImage(MessageModel &model, const QJsonObject &content, bool selfMessage, const Context &context)
{
    // GIFs and still pictures share one wire type; imageFormat 2 makes the model a GIF, and any
    // other or missing value an IMAGE.
    model.setMsgType(content.value(QStringLiteral("imageFormat")).toInt() == 2 ? MsgTypeClass::GIF
                                                                               : MsgTypeClass::IMAGE);
    const QString folder = context.imageFolder + QLatin1Char('/') + context.digest;
    const QString fileName = content.value(QStringLiteral("fileName")).toString();
    const QString ownFile = ownFilePath(content, selfMessage, context);
    // The source picture wins in either order: listed as 2 then 1, the source overwrites the big
    // one; listed as 1 then 2, the big one finds local already filled and is skipped.
    QString local;
    for (const QJsonValue &value : content.value(QStringLiteral("imageArray")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString url = entry.value(QStringLiteral("url")).toString();
        switch (entry.value(QStringLiteral("type")).toInt()) {
        case 1: // the source picture: it overrides a big picture listed before it
            if (!ownFile.isEmpty()) {
                local = ownFile;
            } else {
                // Two places are recorded: the path under the readable file name, and below it the
                // path made from the url alone. History does not set the second.
                local = namedMediaPath(folder, context.chatFolder, fileName, url);
                if (context.source != Source::History)
                    model.setLocalMd5FilePath(MediaPath::pathInside(folder, url));
            }
            break;
        case 2: // the big picture, only while no source picture was listed
            if (local.isEmpty())
                local = !ownFile.isEmpty() ? ownFile : keyedMediaPath(folder, url, context.appId);
            break;
        // The thumbnail comes from the engine's folder even when the user's own file serves as the
        // picture.
        case 3:
            model.setThumbnailFilePath(keyedMediaPath(folder, url, context.appId));
            break;
        default:
            break;
        }
    }
    // Set even when no usable entry was found, so an old path in the model is replaced by an empty
    // one.
    model.setLocalFilePath(local);
    setArrivalState(model, context);
}

// A video or a file: its own stored send, else its place in the conversation folder.
void applyNamedMedia(MessageModel &model, const QJsonObject &content, bool selfMessage, const Context &context,
                     const QString &baseFolder, const QString &keyName)
{
    // With base folder /v, digest ab, chat folder c and name a.mp4, the path is /v/ab/c/a.mp4. If
    // the name is not plain and the key is /k/x, it is /v/ab/k/x.
    const QString folder = baseFolder + QLatin1Char('/') + context.digest;
    const QString key = content.value(keyName).toString();
    const QString ownFile = ownFilePath(content, selfMessage, context);
    if (!ownFile.isEmpty()) {
        model.setLocalFilePath(ownFile);
    } else {
        model.setLocalFilePath(
            namedMediaPath(folder, context.chatFolder, content.value(QStringLiteral("fileName")).toString(), key));
        if (context.source != Source::History)
            model.setLocalMd5FilePath(MediaPath::pathInside(folder, key));
    }
    setArrivalState(model, context);
}

} // namespace

// The same item key always gives the same 32 lowercase hex digits, which can serve as a folder
// name whatever characters the key holds. A change here would lead to other folder names for
// existing conversations.
QString conversationDigest(const QString &itemKey)
{
    return QString::fromLatin1(QCryptographicHash::hash(itemKey.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString namedMediaPath(const QString &conversationFolder, const QString &chatFolder, const QString &fileName,
                       const QString &key)
{
    // The name comes from the message, so it is used only if it is a plain file name; otherwise
    // the key names the file. pathInside checks either result again and gives an empty path for
    // one that would leave the folder.
    if (tivora::filenames::isPlainFileName(fileName.toStdString()))
        return MediaPath::pathInside(conversationFolder, chatFolder + QLatin1Char('/') + fileName);
    return MediaPath::pathInside(conversationFolder, key);
}

// Unlike namedMediaPath, this drops the key up to and including the application id: with id 77,
// the key b77/a/p.png gives a/p.png inside the folder.
QString keyedMediaPath(const QString &conversationFolder, const QString &key, const QString &appId)
{
    return MediaPath::pathForKey(conversationFolder, key, appId);
}

// The type may arrive as a number or as text, so 4 and "4" both give 4. A missing or unreadable
// type gives 0.
int bodyWireType(const QJsonObject &firstBody)
{
    const QJsonValue type = firstBody.value(QStringLiteral("msgType"));
    return type.isString() ? type.toString().toInt() : type.toInt();
}

QJsonObject bodyContent(const QJsonObject &firstBody)
{
    return firstBody.value(QStringLiteral("msgContent")).toObject();
}

// Only the first element counts. With no msgBody or an empty one, at(0) gives an undefined value,
// which turns into an empty object and so into type 0.
int wireType(const QJsonObject &record)
{
    return bodyWireType(record.value(QStringLiteral("msgBody")).toArray().at(0).toObject());
}

QJsonObject firstContent(const QJsonObject &record)
{
    return bodyContent(record.value(QStringLiteral("msgBody")).toArray().at(0).toObject());
}

// False comes back in two cases, a sticker without readable data and a typing notice; the caller
// should then drop the message. The content must belong to the same body element as wireType.
bool applyTypeRules(MessageModel &model, int wireType, const QJsonObject &content, bool selfMessage,
                    const Context &context)
{
    switch (wireType) {
    case MsgTypeClass::FACE:
        return applyFace(model, content, context);
    case MsgTypeClass::IMAGE:
        applyImage(model, content, selfMessage, context);
        return true;
    case MsgTypeClass::VOICE:
        model.setMsgType(MsgTypeClass::VOICE);
        return true;
    case MsgTypeClass::VIDEO:
        model.setMsgType(MsgTypeClass::VIDEO);
        applyNamedMedia(model, content, selfMessage, context, context.videoFolder, QStringLiteral("videoUrl"));
        // The thumbnail is looked up by key in the video folder, whether or not the video itself
        // is the user's own file.
        model.setThumbnailFilePath(keyedMediaPath(context.videoFolder + QLatin1Char('/') + context.digest,
                                                  content.value(QStringLiteral("thumbUrl")).toString(), context.appId));
        return true;
    case MsgTypeClass::FILES:
        model.setMsgType(MsgTypeClass::FILES);
        applyNamedMedia(model, content, selfMessage, context, context.fileFolder, QStringLiteral("url"));
        return true;
    case MsgTypeClass::CMD: {
        model.setMsgType(MsgTypeClass::CMD);
        if (context.source == Source::Pushed)
            model.setSenderName(QString());
        // Case is ignored, so "Inputting" is a typing notice too. A missing command is an empty
        // string and lets the message through. The model's type is already CMD even when the
        // result is false.
        const QString command =
            content.value(QStringLiteral("ext")).toObject().value(QStringLiteral("command")).toString();
        // A typing notice is not a message.
        return command.compare(QLatin1String("inputting"), Qt::CaseInsensitive) != 0;
    }
    case MsgTypeClass::Customize:
        applyCustomRules(model, content);
        return true;
    // A type without a rule is shown as text; its content is not touched here.
    default:
        model.setMsgType(MsgTypeClass::TEXT);
        return true;
    }
}

// The rules run in order without stopping, and a later match overrides an earlier one: avType 1
// together with failedBusiness true ends as JoinGroupCardBody with state FAIL.
void applyCustomRules(MessageModel &model, const QJsonObject &content)
{
    const QJsonObject data = content.value(QStringLiteral("data")).toObject();
    const QJsonObject ext = content.value(QStringLiteral("ext")).toObject();
    // A custom message no rule knows still shows, as an unsupported one.
    model.setMsgType(MsgTypeClass::Customize);
    // toInt gives 0 for text, so avType counts only as a positive JSON number.
    if (data.contains(QStringLiteral("avType")) && data.value(QStringLiteral("avType")).toInt() > 0) {
        model.setMsgType(MsgTypeClass::AVChat);
        model.setMsgState(MsgStateClass::SUCCESS);
    }
    if (data.contains(QStringLiteral("failedBusiness"))) {
        model.setMsgType(MsgTypeClass::JoinGroupCardBody);
        // Only the JSON boolean true means FAIL; any other value, such as false or the text
        // "true", gives SUCCESS.
        model.setMsgState(data.value(QStringLiteral("failedBusiness")) == QJsonValue(true) ? MsgStateClass::FAIL
                                                                                           : MsgStateClass::SUCCESS);
    }
    static const std::pair<const char *, MsgTypeClass::MsgType> commands[] = {
        {"pcLogin", MsgTypeClass::CMD},
        {"MergerMultiMsg", MsgTypeClass::MultiMsg},
        {"avGroupCard", MsgTypeClass::AVGroupCard},
        {"userCard", MsgTypeClass::UserCard},
        {"webLinkCard", MsgTypeClass::LinkCard},
    };
    const QString command = ext.value(QStringLiteral("command")).toString();
    for (const auto &rule : commands) {
        // The command need only contain the name, in the same case. There is no break, so if
        // several names match, the last one in the table sets the type. The message content is
        // replaced only on a match.
        if (command.contains(QLatin1String(rule.first))) {
            model.setMsgType(rule.second);
            model.setMsgContent(content.value(QStringLiteral("text")).toString());
        }
    }
}

// Expects the model's type, not the wire type: GIF is listed beside IMAGE because applyImage
// splits them. Stickers and voice messages give false.
bool isDownloadedType(int msgType)
{
    return msgType == MsgTypeClass::IMAGE || msgType == MsgTypeClass::GIF || msgType == MsgTypeClass::VIDEO ||
           msgType == MsgTypeClass::FILES;
}

} // namespace ReceivedMessage
