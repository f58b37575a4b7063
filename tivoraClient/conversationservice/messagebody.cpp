/*
 * Turns values collected through setters into the JSON of outgoing messages. For text and cards,
 * the content goes into MessageEnvelope, which wraps it with the sender, the receiver and fixed
 * client fields; the sticker, picture, file and video classes build their own content, wrap it
 * with oneBody and place it in outerForm. Each toJson reads the fields as they stand at the call,
 * so the setters must run first, and VideoBody needs buildMsgBody in between.
 * MessageEnvelope::fromJson goes the other way and fills an envelope from a record.
 */
#include "conversationservice/messagebody.h"

#include "log/logtext.h"
#include "tivorainfrastructure.h"

#include <QJsonDocument>
#include <QtDebug>

namespace {

// Fixed values that MessageEnvelope::toJson writes into its records; the sequence does not count
// up from one message to the next.
constexpr int kAppId = 10000;
constexpr int kMsgSequence = 5347099;
const char kImei[] = "tsetet2323424";

// Makes the one-element array that msgBody holds. MessageEnvelope::fromJson and the rules in
// receivedmessage.cpp look for the same two keys, so a key renamed here must be renamed there too.
QJsonArray oneBody(const QJsonObject &content, int msgType)
{
    QJsonObject element;
    element.insert(QStringLiteral("msgContent"), content);
    element.insert(QStringLiteral("msgType"), msgType);
    return QJsonArray{element};
}

// fromId, groupId only when set, toId always, msgBody: the outer form the media bodies share.
QJsonObject outerForm(const QString &fromId, const QString &groupId, const QString &toId, const QJsonArray &msgBody)
{
    QJsonObject object;
    object.insert(QStringLiteral("fromId"), fromId);
    if (!groupId.isEmpty())
        object.insert(QStringLiteral("groupId"), groupId);
    object.insert(QStringLiteral("toId"), toId);
    object.insert(QStringLiteral("msgBody"), msgBody);
    return object;
}

// The type number, not the place in the array, tells a reader which picture an entry describes:
// applyImage in receivedmessage.cpp takes 1 as the source picture, 2 as the big one and 3 as the
// thumbnail.
QJsonObject imageEntry(int type, qint64 size, int width, int height, const QString &url)
{
    QJsonObject entry;
    entry.insert(QStringLiteral("height"), height);
    entry.insert(QStringLiteral("size"), size);
    entry.insert(QStringLiteral("type"), type);
    entry.insert(QStringLiteral("url"), url);
    entry.insert(QStringLiteral("width"), width);
    return entry;
}

// The desk tags every message it builds as sent from the customer-service desk; the client sends its objects as
// they are.
QJsonObject withSource(QJsonObject object)
{
#ifdef TIVORA_PATRONDESK
    object.insert(QStringLiteral("fromType"), 1);
#endif
    return object;
}

// Accepts a number sent as a JSON number or as text: 7 and "7" both give 7. The string case needs
// its own branch because QJsonValue::toInt gives 0 for a string. Other text, null or a missing key
// gives 0.
int numberOf(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toInt();
    if (value.isString())
        return value.toString().toInt();
    return 0;
}

} // namespace

// When setExt is used as well, it has to come first: it replaces the whole object and would drop
// the command.
void CustomContent::setCommand(const QString &command)
{
    m_ext.insert(QStringLiteral("command"), command);
}

void CustomContent::setText(const QString &text)
{
    m_text = text;
}

// Replaces all of data, including keys the link card and user card setters have put there, so it
// has to come before them.
void CustomContent::setData(const QJsonObject &data)
{
    m_data = data;
}

void CustomContent::setExt(const QJsonObject &ext)
{
    m_ext = ext;
}

// All three keys are written even when nothing was set; data and ext are then empty objects and
// text an empty string.
QJsonObject CustomContent::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("data"), m_data);
    object.insert(QStringLiteral("ext"), m_ext);
    object.insert(QStringLiteral("text"), m_text);
    return object;
}

// The card setters write straight into the inherited m_data, so the cards need no toJson of their
// own. A field that was not set has no key, and setting one twice keeps the last value.
void LinkCardContent::setUrl(const QString &url)
{
    m_data.insert(QStringLiteral("url"), url);
}

void LinkCardContent::setTitle(const QString &title)
{
    m_data.insert(QStringLiteral("title"), title);
}

void LinkCardContent::setContent(const QString &content)
{
    m_data.insert(QStringLiteral("content"), content);
}

void LinkCardContent::setImgUrl(const QString &imgUrl)
{
    m_data.insert(QStringLiteral("imgUrl"), imgUrl);
}

void LinkCardContent::setLinkId(const QString &linkId)
{
    m_data.insert(QStringLiteral("linkId"), linkId);
}

void LinkCardContent::setParsType(int parsType)
{
    m_data.insert(QStringLiteral("parsType"), parsType);
}

void UserCardContent::setName(const QString &name)
{
    m_data.insert(QStringLiteral("name"), name);
}

void UserCardContent::setPhoto(const QString &photo)
{
    m_data.insert(QStringLiteral("photo"), photo);
}

void UserCardContent::setUserId(const QString &userId)
{
    m_data.insert(QStringLiteral("userId"), userId);
}

void MessageEnvelope::setText(QString text)
{
    // The content takes its copy before the next line moves the string away; in the other order it
    // would copy a moved-from string.
    m_msgContent = QJsonObject{{QStringLiteral("text"), text}};
    m_text = std::move(text);
}

void MessageEnvelope::setContent(MessageContent *content)
{
    // This is a snapshot: later changes to the content object do not reach the envelope. Null
    // clears both the content and the text.
    m_msgContent = content ? content->toJson() : QJsonObject();
    m_text = m_msgContent.value(QStringLiteral("text")).toString();
}

// The type is whatever setMsgType stored or fromJson read; setText and setContent leave it alone,
// so the caller has to set it to match the content.
QJsonArray MessageEnvelope::msgBodyArray() const
{
    return oneBody(m_msgContent, m_msgType);
}

QJsonObject MessageEnvelope::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("appId"), kAppId);
#ifdef TIVORA_PATRONDESK
    // The desk's text record names no message id; the desk is always client type 4.
    object.insert(QStringLiteral("clientType"), 4);
    object.insert(QStringLiteral("imei"), QString::fromLatin1(kImei));
#else
    object.insert(QStringLiteral("clientType"), TivoraInfrastructure::instance()->getAppConfig().clientType);
    object.insert(QStringLiteral("imei"), QString::fromLatin1(kImei));
    object.insert(QStringLiteral("msgId"), m_msgId);
#endif
    object.insert(QStringLiteral("fromId"), m_fromId);
    object.insert(QStringLiteral("msgSequence"), kMsgSequence);
    // The receiver id wins when both ids are set. With neither set, groupId is still written, as
    // an empty string.
    if (!m_toId.isEmpty())
        object.insert(QStringLiteral("toId"), m_toId);
    else
        object.insert(QStringLiteral("groupId"), m_groupId);
    object.insert(QStringLiteral("msgRandom"), m_msgRandom);
    object.insert(QStringLiteral("msgTime"), m_msgTime);
    object.insert(QStringLiteral("msgBody"), msgBodyArray());
    if (!m_atMemberList.isEmpty())
        object.insert(QStringLiteral("atMemberList"), m_atMemberList);
    return withSource(object);
}

void MessageEnvelope::fromJson(const QJsonObject &object)
{
    // An empty record leaves the envelope as it was. With any other, a key missing among the plain
    // fields below resets its field to empty or 0, while the message id and group id keep their
    // old values.
    if (object.isEmpty())
        return;
    m_fromId = object.value(QStringLiteral("fromId")).toString();
    m_msgLifeTime = object.value(QStringLiteral("msgLifeTime")).toInt();
    m_msgRandom = object.value(QStringLiteral("msgRandom")).toInt();
    // Going through QVariant accepts the time as a number or as text and keeps values beyond the
    // range of int; toInt would turn 1700000000000 into 0.
    m_msgTime = object.value(QStringLiteral("msgTime")).toVariant().toLongLong();
    m_toId = object.value(QStringLiteral("toId")).toString();
    // Each element overwrites the one before it. With a missing or empty array, type, content and
    // text stay as they were.
    for (const QJsonValue &value : object.value(QStringLiteral("msgBody")).toArray()) {
        const QJsonObject element = value.toObject();
        m_msgType = numberOf(element.value(QStringLiteral("msgType")));
        m_msgContent = element.value(QStringLiteral("msgContent")).toObject();
        m_text = m_msgContent.value(QStringLiteral("text")).toString();
    }
}

QJsonObject FaceBody::toJson() const
{
    QJsonObject sticker;
    sticker.insert(QStringLiteral("faceID"), m_faceId);
    sticker.insert(QStringLiteral("faceName"), m_faceName);
    sticker.insert(QStringLiteral("height"), m_height);
    sticker.insert(QStringLiteral("originalMD5"), m_originalMD5);
    sticker.insert(QStringLiteral("originalUrl"), m_originalUrl);
    sticker.insert(QStringLiteral("thumbMD5"), m_thumbMD5);
    sticker.insert(QStringLiteral("thumbUrl"), m_thumbUrl);
    sticker.insert(QStringLiteral("top"), m_top);
    sticker.insert(QStringLiteral("type"), m_type);
    sticker.insert(QStringLiteral("width"), m_width);
    QJsonObject wrapped;
    wrapped.insert(QStringLiteral("data"), sticker);
    wrapped.insert(QStringLiteral("type"), m_type);
    QJsonObject content;
    // The sticker travels as JSON text inside JSON, so a reader has to parse twice, as applyFace
    // in receivedmessage.cpp does.
    content.insert(QStringLiteral("data"), QString::fromUtf8(QJsonDocument(wrapped).toJson(QJsonDocument::Compact)));
    content.insert(QStringLiteral("index"), 0);
    const QJsonObject object = outerForm(m_fromId, m_groupId, m_toId, oneBody(content, 2));
    qDebug() << "FaceBody::toJson():dataBody:" << LogText::ofValue(object);
    return object;
}

void ImgBody::setOriginalImage(int type, qint64 size, int width, int height, const QString &url)
{
    m_originalImage = imageEntry(type, size, width, height, url);
}

void ImgBody::setBigImage(int type, qint64 size, int width, int height, const QString &url)
{
    m_bigImage = imageEntry(type, size, width, height, url);
}

void ImgBody::setThumbnailImage(int type, qint64 size, int width, int height, const QString &url)
{
    m_thumbnailImage = imageEntry(type, size, width, height, url);
}

QJsonObject ImgBody::toJson() const
{
    QJsonObject content;
    content.insert(QStringLiteral("fileName"), m_fileName);
    content.insert(QStringLiteral("filePath"), m_filePath);
    // There are always three entries. A picture that was not set is an empty object, whose missing
    // type applyImage reads as 0 and passes over.
    content.insert(QStringLiteral("imageArray"), QJsonArray{m_originalImage, m_bigImage, m_thumbnailImage});
    content.insert(QStringLiteral("imageFormat"), m_imageFormat);
    const QJsonObject object = withSource(outerForm(m_fromId, m_groupId, m_toId, oneBody(content, 4)));
    qDebug() << "ImgBody::toJson():dataBody:" << LogText::ofValue(object);
    return object;
}

QJsonObject FileBody::toJson() const
{
    QJsonObject content;
    content.insert(QStringLiteral("fileId"), m_fileId);
    content.insert(QStringLiteral("fileName"), m_fileName);
    content.insert(QStringLiteral("filePath"), m_filePath);
    content.insert(QStringLiteral("fileSize"), m_fileSize);
    // The url is the key from which applyNamedMedia derives the file's place when its name cannot
    // be used.
    content.insert(QStringLiteral("url"), m_md5FilePath);
    return withSource(outerForm(m_fromId, m_groupId, m_toId, oneBody(content, 7)));
}

// Only stores the values. buildMsgBody copies them into the body, so a call after it no longer
// changes the JSON; the file id and video size must also be set before it.
void VideoBody::setVideoInfo(const QString &thumbUrl, const QString &thumbSuffix, int thumbHeight, int thumbWidth,
                             qint64 thumbSize, const QString &videoUrl, const QString &videoFormat, qint64 videoSecond,
                             const QString &fileName, const QString &filePath)
{
    m_thumbUrl = thumbUrl;
    m_thumbSuffix = thumbSuffix;
    m_thumbHeight = thumbHeight;
    m_thumbWidth = thumbWidth;
    m_thumbSize = thumbSize;
    m_videoUrl = videoUrl;
    m_videoFormat = videoFormat;
    m_videoSecond = videoSecond;
    m_fileName = fileName;
    m_filePath = filePath;
}

void VideoBody::buildMsgBody(const QJsonArray &array)
{
    Q_UNUSED(array)
    QJsonObject content;
    content.insert(QStringLiteral("fileId"), m_fileId);
    content.insert(QStringLiteral("fileName"), m_fileName);
    content.insert(QStringLiteral("filePath"), m_filePath);
    content.insert(QStringLiteral("thumbFormat"), 3);
    content.insert(QStringLiteral("thumbHeight"), m_thumbHeight);
    content.insert(QStringLiteral("thumbSize"), m_thumbSize);
    content.insert(QStringLiteral("thumbUrl"), m_thumbUrl);
    content.insert(QStringLiteral("thumbWidth"), m_thumbWidth);
    content.insert(QStringLiteral("videoFormat"), m_videoFormat);
    content.insert(QStringLiteral("videoSecond"), m_videoSecond);
    content.insert(QStringLiteral("videoSize"), m_videoSize);
    content.insert(QStringLiteral("videoUrl"), m_videoUrl);
    // first() takes the bare element, as inserting the array itself would nest it one level too
    // deep. The insert adds and does not replace, so a second call would leave two video elements.
    m_msgBody.insert(0, oneBody(content, 6).first());
}

// Without an earlier buildMsgBody, msgBody is an empty array. The sender, group and receiver ids
// are read only here, so they may still be set after the body is built.
QJsonObject VideoBody::toJson() const
{
    return withSource(outerForm(m_fromId, m_groupId, m_toId, m_msgBody));
}

// A recording has no outer form: its fields stand at the top level, without sender, receiver or
// msgBody.
QJsonObject AudioBody::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), m_id);
    object.insert(QStringLiteral("recordTime"), m_recordTime);
    return withSource(object);
}
