#pragma once

// How a message record of the engine, pushed or read back from its store, becomes a message model: the
// per-type rules, the custom-message rules and the local paths of its media files.
//
// Media paths follow the rules the engine writes its downloads by, so the client points at the files the engine
// wrote: originals, videos and files lie in the conversation's folder under the chat folder and their "fileName"
// when that is one plain file name, else under the object key's own path; thumbnails and big images lie under
// the key's tail after the application id. A key or name that would leave the folder gives no path. Nothing here
// touches the service's state; the functions run on any thread.

#include "model/messagemodel.h"

#include <QJsonObject>
#include <QString>

namespace ReceivedMessage {

// Where a record comes from; the rules differ a little between them.
enum class Source
{
    Pushed,      // a new message from the engine's receive callback
    FirstPage,   // the first stored page of a conversation
    FurtherPage, // an older stored page
    History,     // a history search
};

// What the rules read besides the record, taken once per message or page.
struct Context
{
    Source source = Source::Pushed;
    QString selfId;
    bool autoDownload = false;
    QString imageFolder; // the account's folders, without the conversation's digest
    QString videoFolder;
    QString fileFolder;
    QString chatFolder; // "Chat"
    QString appId;
    QString digest; // the conversation's folder name
};

// Lower-case hexadecimal MD5 of the key's UTF-8 bytes: the name of a conversation's media folder.
QString conversationDigest(const QString &itemKey);

// The file of an original, a video or a file in its conversation folder: chatFolder/fileName when fileName is one
// plain file name, else the key's own path; empty when that would leave the folder.
QString namedMediaPath(const QString &conversationFolder, const QString &chatFolder, const QString &fileName,
                       const QString &key);
// The file of a thumbnail or big image: the key's tail after appId; empty when that would leave the folder.
QString keyedMediaPath(const QString &conversationFolder, const QString &key, const QString &appId);

// Wire type and content of a record's first body.
int wireType(const QJsonObject &record);
QJsonObject firstContent(const QJsonObject &record);
// The same of a first body already read from its record.
int bodyWireType(const QJsonObject &firstBody);
QJsonObject bodyContent(const QJsonObject &firstBody);

// Sets the message type, media paths, extra data and (for pushed records) the state that the wire type gives.
// False when the record is dropped: a sticker without readable data, or a typing notice. The custom rules of
// wire type 255 are those of applyCustomRules.
bool applyTypeRules(MessageModel &model, int wireType, const QJsonObject &content, bool selfMessage,
                    const Context &context);

// A custom message: Customize (255) unless a rule matches; "avType", "failedBusiness" and the commands in
// order, a later command overriding an earlier one's type.
void applyCustomRules(MessageModel &model, const QJsonObject &content);

// Whether the engine fetches this message type's media on arrival (pictures, GIFs, videos and files).
bool isDownloadedType(int msgType);

} // namespace ReceivedMessage
