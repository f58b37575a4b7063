#pragma once

// What the preparation of one file of the input box hands to its send: the message's kind, texts and body,
// and the record for the engine's media send. Made on the preparation thread, read on the GUI thread.

#include <QByteArray>
#include <QJsonArray>
#include <QString>

struct PreparedMedia
{
    enum class Call
    {
        None,  // no engine send: see failure
        File,  // BIMManager::sendFile
        Image, // BIMManager::sendImageFile
        Video, // BIMManager::sendVideoFile
    };

    QString itemKey;
    QString toItemId;
    int chatMode = 0;
    int chatType = 0;
    QString filePath;
    bool isFile = false;
    bool exists = false;
    int msgType = 0;
    QString msgContent;
    QString thumbnailFilePath;
    QString localFilePath;
    QJsonArray msgBody;
    QByteArray json;
    Call call = Call::None;
    // Why the file cannot be sent (a picture that could not be compressed); listed as failed.
    QString failure;
};
