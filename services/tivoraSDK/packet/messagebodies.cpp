/*
 * Moves the bodies of chat messages between their fields and JSON objects. The fromJson methods
 * read key by key through the rules of jsonrules.h, so a missing or mistyped key resets its field
 * to 0 or an empty text and the rest is still read. The toJson methods write their keys even when
 * the fields hold defaults. A key is spelled out once in the reader and once in the writer, and
 * the two must stay equal for a body to survive a round trip.
 */
#include "messagebodies.h"

#include "jsonrules.h"

using namespace tivoraSDK::json;

void TxtBody::fromJson(const QJsonObject &json)
{
    const QJsonValue text = json.value(QStringLiteral("text"));
    // isNull is true for an explicit null but not for an absent key, which is undefined. With "hi"
    // stored, {"text": null} keeps "hi", while {} goes through readText and empties it.
    if (!text.isNull())
        m_text = readText(text);
}

QJsonObject TxtBody::toJson() const
{
    return {{QStringLiteral("text"), m_text}};
}

namespace tivoraSDK {

void ImgBody::fromJson(const QJsonObject &json)
{
    m_id = readText(json, "id");
    m_soureImageCode = readText(json, "sourceImageCode");
    m_smallId = readText(json, "smallId");
    // The size needs the 64-bit reader: 3000000000 is kept, where readNumber would give 0.
    // readInt64 also takes the size as a string, but a width or height sent as "640" is read as 0.
    m_fileSize = readInt64(json, "fileSize");
    m_width = readNumber(json, "width");
    m_height = readNumber(json, "height");
}

QJsonObject ImgBody::toJson() const
{
    return {{QStringLiteral("id"), m_id},           {QStringLiteral("sourceImageCode"), m_soureImageCode},
            {QStringLiteral("smallId"), m_smallId}, {QStringLiteral("fileSize"), m_fileSize},
            {QStringLiteral("width"), m_width},     {QStringLiteral("height"), m_height}};
}

void FileBody::fromJson(const QJsonObject &json)
{
    m_id = readText(json, "id");
    m_fileName = readText(json, "fileName");
    m_img = readText(json, "img");
    m_fileSize = readInt64(json, "fileSize");
    m_width = readNumber(json, "width");
    m_height = readNumber(json, "height");
}

QJsonObject FileBody::toJson() const
{
    return {{QStringLiteral("id"), m_id},       {QStringLiteral("fileName"), m_fileName},
            {QStringLiteral("img"), m_img},     {QStringLiteral("fileSize"), m_fileSize},
            {QStringLiteral("width"), m_width}, {QStringLiteral("height"), m_height}};
}

void AudioBody::fromJson(const QJsonObject &json)
{
    m_id = readText(json, "id");
    // A fractional time is rounded, so 2.5 is stored as 3 and written back as 3.
    m_recordTime = readInt64(json, "recordTime");
}

QJsonObject AudioBody::toJson() const
{
    return {{QStringLiteral("id"), m_id}, {QStringLiteral("recordTime"), m_recordTime}};
}

void VideoBody::fromJson(const QJsonObject &json)
{
    m_id = readText(json, "id");
    m_fileSize = readInt64(json, "fileSize");
    m_previewId = readText(json, "previewId");
    m_recordTime = readInt64(json, "recordTime");
    // Unlike the size and time above, a fractional width or height is not rounded: 640.5 gives 0.
    m_width = readNumber(json, "width");
    m_height = readNumber(json, "height");
}

QJsonObject VideoBody::toJson() const
{
    return {{QStringLiteral("id"), m_id},
            {QStringLiteral("fileSize"), m_fileSize},
            {QStringLiteral("previewId"), m_previewId},
            {QStringLiteral("recordTime"), m_recordTime},
            {QStringLiteral("width"), m_width},
            {QStringLiteral("height"), m_height}};
}

} // namespace tivoraSDK

void RetractBody::fromJson(const QJsonObject &json)
{
    // The id has to arrive as a JSON string; a number gives an empty text.
    m_retractId = readText(json, "retractId");
}

QJsonObject RetractBody::toJson() const
{
    return {{QStringLiteral("retractId"), m_retractId}};
}

void UserCardBody::fromJson(const QJsonObject &json)
{
    // Here the user id must be a JSON number: 17 is read as 17, the string "17" as 0.
    // AddGroupNoticeBody has it the other way round.
    m_userId = readNumber(json, "userId");
    m_name = readText(json, "name");
    m_photo = readText(json, "photo");
    m_phone = readText(json, "phone");
}

QJsonObject UserCardBody::toJson() const
{
    return {{QStringLiteral("userId"), m_userId},
            {QStringLiteral("name"), m_name},
            {QStringLiteral("photo"), m_photo},
            {QStringLiteral("phone"), m_phone}};
}

void AddGroupNoticeBody::fromJson(const QJsonObject &json)
{
    m_content = readText(json, "content");
    m_groupId = readText(json, "groupId");
    m_noticeId = readText(json, "noticeId");
    // Kept as the received text and not parsed as a date, so toJson returns it unchanged whatever
    // its format.
    m_publishTime = readText(json, "publishTime");
    m_title = readText(json, "title");
    m_userId = readText(json, "userId");
}

QJsonObject AddGroupNoticeBody::toJson() const
{
    return {{QStringLiteral("content"), m_content},   {QStringLiteral("groupId"), m_groupId},
            {QStringLiteral("noticeId"), m_noticeId}, {QStringLiteral("publishTime"), m_publishTime},
            {QStringLiteral("title"), m_title},       {QStringLiteral("userId"), m_userId}};
}

void ForeignDynBody::fromJson(const QJsonObject &json)
{
    m_addrType = readNumber(json, "addrType");
    // A count above the range of int becomes 0 and is not capped at the maximum.
    m_goodCount = readNumber(json, "goodCount");
    m_id = readText(json, "id");
    m_img = readText(json, "img");
    m_linkId = readText(json, "linkId");
    m_mediaType = readNumber(json, "mediaType");
    m_text = readText(json, "text");
    m_title = readText(json, "title");
    m_url = readText(json, "url");
}

QJsonObject ForeignDynBody::toJson() const
{
    return {{QStringLiteral("addrType"), m_addrType},
            {QStringLiteral("goodCount"), m_goodCount},
            {QStringLiteral("id"), m_id},
            {QStringLiteral("img"), m_img},
            {QStringLiteral("linkId"), m_linkId},
            {QStringLiteral("mediaType"), m_mediaType},
            {QStringLiteral("text"), m_text},
            {QStringLiteral("title"), m_title},
            {QStringLiteral("url"), m_url}};
}

// The three ids are int fields and so go out as JSON numbers. Code that reads them back needs
// readNumber or a similar rule, since readText would give an empty text.
QJsonObject JoinGroupCardBody::toJson() const
{
    return {{QStringLiteral("groupId"), m_groupId},
            {QStringLiteral("name"), m_name},
            {QStringLiteral("photo"), m_photo},
            {QStringLiteral("userId"), m_userId},
            {QStringLiteral("inviteUserId"), m_inviteUserId}};
}
