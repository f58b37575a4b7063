#pragma once

// The bodies of chat messages: the object under "body" of a Message payload, one class per message kind. Each
// reads and writes exactly the keys of its fields.

#include "packetfield.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

// The message kinds; the enumerator names are the texts of a message's subType.
class MessageEnum : public QObject
{
    Q_OBJECT
public:
    enum MessageType
    {
        txt = 1,
        img = 2,
        face = 3,
        audio = 4,
        video = 5,
        smallVideo = 6,
        file = 7,
        call = 8,
        retract = 9,
        bigtxt = 10,
        eval = 11,
        link = 12,
        shareDyn = 13,
        shareSpace = 14,
        addGroupNotice = 15,
        deleteGroupNotice = 16,
        foreignDyn = 17,
        fileassistant = 18,
        userCard = 19,
    };
    Q_ENUM(MessageType)
};

class TxtBody
{
public:
    // A null "text" keeps the current text.
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(QString, text, Text, {})
};

namespace tivoraSDK {

class ImgBody
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(QString, id, Id, {})
    TVSDK_FIELD(QString, soureImageCode, SoureImageCode, {}) // "sourceImageCode" in JSON
    TVSDK_FIELD(QString, smallId, SmallId, {})
    TVSDK_FIELD(qint64, fileSize, FileSize, 0)
    TVSDK_FIELD(int, width, Width, 0)
    TVSDK_FIELD(int, height, Height, 0)
};

class FileBody
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(QString, id, Id, {})
    TVSDK_FIELD(QString, fileName, FileName, {})
    TVSDK_FIELD(QString, img, Img, {})
    TVSDK_FIELD(qint64, fileSize, FileSize, 0)
    TVSDK_FIELD(int, width, Width, 0)
    TVSDK_FIELD(int, height, Height, 0)
};

class AudioBody
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(QString, id, Id, {})
    TVSDK_FIELD(qint64, recordTime, RecordTime, 0)
};

class VideoBody
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(QString, id, Id, {})
    TVSDK_FIELD(qint64, fileSize, FileSize, 0)
    TVSDK_FIELD(QString, previewId, PreviewId, {})
    TVSDK_FIELD(qint64, recordTime, RecordTime, 0)
    TVSDK_FIELD(int, width, Width, 0)
    TVSDK_FIELD(int, height, Height, 0)
};

} // namespace tivoraSDK

class RetractBody
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(QString, retractId, RetractId, {}) // the server id of the message being recalled
};

class UserCardBody
{
public:
    UserCardBody() = default;
    explicit UserCardBody(const QJsonObject &json) { fromJson(json); }

    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, userId, UserId, 0)
    TVSDK_FIELD(QString, name, Name, {})
    TVSDK_FIELD(QString, photo, Photo, {})
    TVSDK_FIELD(QString, phone, Phone, {})
};

// Ids and the time are texts in this body.
class AddGroupNoticeBody
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(QString, content, Content, {})
    TVSDK_FIELD(QString, groupId, GroupId, {})
    TVSDK_FIELD(QString, noticeId, NoticeId, {})
    TVSDK_FIELD(QString, publishTime, PublishTime, {})
    TVSDK_FIELD(QString, title, Title, {})
    TVSDK_FIELD(QString, userId, UserId, {})
};

// A shared external post.
class ForeignDynBody
{
public:
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    TVSDK_FIELD(int, addrType, AddrType, 0)
    TVSDK_FIELD(int, goodCount, GoodCount, 0)
    TVSDK_FIELD(QString, id, Id, {})
    TVSDK_FIELD(QString, img, Img, {})
    TVSDK_FIELD(QString, linkId, LinkId, {})
    TVSDK_FIELD(int, mediaType, MediaType, 0)
    TVSDK_FIELD(QString, text, Text, {})
    TVSDK_FIELD(QString, title, Title, {})
    TVSDK_FIELD(QString, url, Url, {})
};

// The body of the "joinGroupCardBody" message stored for a user invited into a group.
class JoinGroupCardBody
{
public:
    QJsonObject toJson() const;

    TVSDK_FIELD(int, groupId, GroupId, 0)
    TVSDK_FIELD(QString, name, Name, {})   // the group's name
    TVSDK_FIELD(QString, photo, Photo, {}) // the group's photo
    TVSDK_FIELD(int, userId, UserId, 0)    // the invited user
    TVSDK_FIELD(int, inviteUserId, InviteUserId, 0)
};
