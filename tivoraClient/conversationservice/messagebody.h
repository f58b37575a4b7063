#pragma once

// The JSON the client hands to the engine for an outgoing message. Text and card messages are a full
// message record (MessageEnvelope with a content object); sticker, picture, video and file messages carry only
// the outer form of their body (fromId, groupId, msgBody, toId). All are values made on the stack of one send.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class MessageContent
{
public:
    virtual ~MessageContent() = default;
    virtual QString typeName() const { return QString(); }
    virtual QJsonObject toJson() const { return QJsonObject(); }
};

// {"data": data, "ext": ext, "text": text}
class CustomContent : public MessageContent
{
public:
    // ext["command"], keeping the other keys of ext.
    void setCommand(const QString &command);
    void setText(const QString &text);
    void setData(const QJsonObject &data);
    void setExt(const QJsonObject &ext);
    QJsonObject toJson() const override;

protected:
    QJsonObject m_data;
    QJsonObject m_ext;
    QString m_text;
};

class LinkCardContent : public CustomContent
{
public:
    void setUrl(const QString &url);
    void setTitle(const QString &title);
    void setContent(const QString &content);
    void setImgUrl(const QString &imgUrl);
    void setLinkId(const QString &linkId);
    void setParsType(int parsType);
};

class UserCardContent : public CustomContent
{
public:
    void setName(const QString &name);
    void setPhoto(const QString &photo);
    void setUserId(const QString &userId);
};

class MessageEnvelope
{
public:
    QString msgId() const { return m_msgId; }
    void setMsgId(QString msgId) { m_msgId = std::move(msgId); }
    QString fromId() const { return m_fromId; }
    void setFromId(QString fromId) { m_fromId = std::move(fromId); }
    QString toId() const { return m_toId; }
    void setToId(QString toId) { m_toId = std::move(toId); }
    QJsonArray toUserIds() const { return m_toUserIds; }
    void setToUserIds(QJsonArray toUserIds) { m_toUserIds = std::move(toUserIds); }
    int msgLifeTime() const { return m_msgLifeTime; }
    void setMsgLifeTime(int msgLifeTime) { m_msgLifeTime = msgLifeTime; }
    int msgRandom() const { return m_msgRandom; }
    void setMsgRandom(int msgRandom) { m_msgRandom = msgRandom; }
    qint64 msgTime() const { return m_msgTime; }
    void setMsgTime(qint64 msgTime) { m_msgTime = msgTime; }
    int msgType() const { return m_msgType; }
    void setMsgType(int msgType) { m_msgType = msgType; }
    QJsonObject msgContent() const { return m_msgContent; }
    void setMsgContent(QJsonObject msgContent) { m_msgContent = std::move(msgContent); }
    QString text() const { return m_text; }
    QString groupId() const { return m_groupId; }
    void setGroupId(QString groupId) { m_groupId = std::move(groupId); }
    QJsonArray atMemberList() const { return m_atMemberList; }
    void setAtMemberList(QJsonArray atMemberList) { m_atMemberList = std::move(atMemberList); }

    // The content becomes {"text": text}.
    void setText(QString text);
    // The content becomes the object's JSON; the envelope keeps no pointer to it.
    void setContent(MessageContent *content);
    // [{"msgContent": content, "msgType": type}]
    QJsonArray msgBodyArray() const;
    // The outgoing record: exactly one of "toId" (when set) and "groupId".
    QJsonObject toJson() const;
    // Reads an incoming record; the last element of "msgBody" gives type, content and text.
    void fromJson(const QJsonObject &object);

private:
    QString m_msgId;
    QString m_fromId;
    QString m_toId;
    QJsonArray m_toUserIds;
    int m_msgLifeTime = 0;
    int m_msgRandom = 0;
    qint64 m_msgTime = 0;
    int m_msgType = 0;
    QJsonObject m_msgContent;
    QString m_text;
    QString m_groupId;
    QJsonArray m_atMemberList;
};

// Sticker: the content's "data" is the compact JSON text of {"data": sticker, "type": type}.
class FaceBody
{
public:
    void setGroupId(const QString &groupId) { m_groupId = groupId; }
    void setFromId(const QString &fromId) { m_fromId = fromId; }
    void setToId(const QString &toId) { m_toId = toId; }
    void setFaceId(int faceId) { m_faceId = faceId; }
    void setFaceName(const QString &faceName) { m_faceName = faceName; }
    void setOriginalUrl(const QString &originalUrl) { m_originalUrl = originalUrl; }
    void setOriginalMD5(const QString &originalMD5) { m_originalMD5 = originalMD5; }
    void setThumbUrl(const QString &thumbUrl) { m_thumbUrl = thumbUrl; }
    void setThumbMD5(const QString &thumbMD5) { m_thumbMD5 = thumbMD5; }
    void setSize(int width, int height)
    {
        m_width = width;
        m_height = height;
    }
    // The sticker's place in the collection, as the engine stores it (64-bit).
    void setTop(qint64 top) { m_top = top; }
    void setType(int type) { m_type = type; }
    QJsonObject toJson() const;

private:
    QString m_groupId;
    QString m_fromId;
    QString m_toId;
    int m_faceId = 0;
    QString m_faceName;
    QString m_originalUrl;
    QString m_originalMD5;
    QString m_thumbUrl;
    QString m_thumbMD5;
    int m_width = 0;
    int m_height = 0;
    qint64 m_top = 0;
    int m_type = 0;
};

class ImgBody
{
public:
    QString thumbnailId() const { return m_thumbnailId; }
    void setThumbnailId(const QString &thumbnailId) { m_thumbnailId = thumbnailId; }
    void setGroupId(const QString &groupId) { m_groupId = groupId; }
    void setFromId(const QString &fromId) { m_fromId = fromId; }
    void setToId(const QString &toId) { m_toId = toId; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    void setFilePath(const QString &filePath) { m_filePath = filePath; }
    void setImageFormat(int imageFormat) { m_imageFormat = imageFormat; }
    void setOriginalImage(int type, qint64 size, int width, int height, const QString &url);
    void setBigImage(int type, qint64 size, int width, int height, const QString &url);
    void setThumbnailImage(int type, qint64 size, int width, int height, const QString &url);
    QJsonObject toJson() const;

private:
    QString m_thumbnailId;
    QString m_groupId;
    QString m_fromId;
    QString m_toId;
    QString m_fileName;
    QString m_filePath;
    QJsonObject m_originalImage;
    QJsonObject m_bigImage;
    QJsonObject m_thumbnailImage;
    int m_imageFormat = 0;
};

class FileBody
{
public:
    void setFileId(const QString &fileId) { m_fileId = fileId; }
    void setGroupId(const QString &groupId) { m_groupId = groupId; }
    void setFromId(const QString &fromId) { m_fromId = fromId; }
    void setToId(const QString &toId) { m_toId = toId; }
    void setMd5FilePath(const QString &md5FilePath) { m_md5FilePath = md5FilePath; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    QString img() const { return m_img; }
    void setImg(const QString &img) { m_img = img; }
    void setFilePath(const QString &filePath) { m_filePath = filePath; }
    void setFileSize(qint64 fileSize) { m_fileSize = fileSize; }
    QJsonObject toJson() const;

private:
    QString m_fileId;
    QString m_groupId;
    QString m_fromId;
    QString m_toId;
    QString m_md5FilePath;
    QString m_fileName;
    QString m_img;
    QString m_filePath;
    qint64 m_fileSize = 0;
};

class VideoBody
{
public:
    void setFileId(const QString &fileId) { m_fileId = fileId; }
    void setGroupId(const QString &groupId) { m_groupId = groupId; }
    void setFromId(const QString &fromId) { m_fromId = fromId; }
    void setToId(const QString &toId) { m_toId = toId; }
    void setVideoSize(qint64 videoSize) { m_videoSize = videoSize; }
    QString previewId() const { return m_previewId; }
    void setPreviewId(const QString &previewId) { m_previewId = previewId; }
    void setVideoInfo(const QString &thumbUrl, const QString &thumbSuffix, int thumbHeight, int thumbWidth,
                      qint64 thumbSize, const QString &videoUrl, const QString &videoFormat, qint64 videoSecond,
                      const QString &fileName, const QString &filePath);
    QString videoUrl() const { return m_videoUrl; }
    QJsonArray msgBody() const { return m_msgBody; }
    // Puts the video's body element in front of msgBody; the argument is not read. Called once per body.
    void buildMsgBody(const QJsonArray &array = QJsonArray());
    QJsonObject toJson() const;

private:
    QString m_fileId;
    QString m_groupId;
    QString m_fromId;
    QString m_toId;
    qint64 m_videoSize = 0;
    QString m_previewId;
    qint64 m_videoSecond = 0;
    QJsonArray m_msgBody;
    QString m_thumbUrl;
    QString m_thumbSuffix;
    int m_thumbHeight = 0;
    int m_thumbWidth = 0;
    qint64 m_thumbSize = 0;
    QString m_filePath;
    QString m_videoUrl;
    QString m_videoFormat;
    QString m_fileName;
};

// A voice recording: {"id", "recordTime"}.
class AudioBody
{
public:
    QString id() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    qint64 recordTime() const { return m_recordTime; }
    void setRecordTime(qint64 recordTime) { m_recordTime = recordTime; }
    QJsonObject toJson() const;

private:
    QString m_id;
    qint64 m_recordTime = 0;
};
