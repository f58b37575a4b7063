#pragma once

#include "conversationservice/messagebody.h"

#include <QJsonArray>

// What the conversation service's sends and transfers share across threads: the table of pending sends and
// transfers, the completion of BIMManager::sendNewMsg, the progress function of media transfers and the send of
// one queued message.
//
// Every engine send and transfer passes the key of its entry in the table as user data, never a model pointer.
// A send's entry owns the message model until the completion lists it (or frees it when the engine refused the
// send) or holds the id of a message listed at its send, so a refused send is freed once and a completion after
// logout finds nothing. A send holds the table's lock around the engine call, so the id the engine returns is
// recorded before any report can look for it.
//
// Transfers: an upload's entry lives until its message reaches its final state (the acknowledgement or the
// engine giving it up), a download's until it fails or the same message's media are fetched again; logout
// ends them all. A report under a key the table does not hold is ignored.

#include "bimsdk/bimmanager.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

class MessageModel;
struct Account;
struct QueuedMessage;

// The engine's conversation type of a chat mode: group for mode 1, one-to-one otherwise.
Brevanto::IM::BIMConvType convTypeOf(int chatMode);

// A message of the own user to a conversation, SENDING, as every send starts it. GUI thread.
MessageModel *newOwnMessage(const Account &account, const QString &itemKey, const QString &to, int chatMode,
                            int chatType, int msgType, qint64 msgTime);

// The application log of the sending code (title "apid_1003"); level is a TivoraLog level.
void sendingLog(const char *function, int level, const QString &text);

// The envelope's random number: a small pseudo-random value below the current time in seconds.
int messageRandom();
// The mentioned ids of a text as the envelope carries them ("-1", everyone, as "all").
QJsonArray atMemberListOf(const QList<QString> &toUserIds);
// The envelope of an own text message under its local id, to a friend (chat mode single) or a group.
MessageEnvelope ownTextEnvelope(const QString &fromId, const QString &toUserId, int chatMode, const QString &msgId,
                                const QString &text, const QList<QString> &toUserIds, qint64 msgTime);

class PendingSends
{
public:
    enum class Kind
    {
        Send,     // a message sent through BIMManager::sendNewMsg
        Upload,   // the media of a message being sent
        Download, // the media of a stored message being fetched
    };

    struct Entry
    {
        QString conversationId;
        QString msgId;                 // what the engine's send call returned; the fetched message's id
        MessageModel *model = nullptr; // null once the message is listed
        QString listedId;              // the id a message listed at its send is listed under
        Kind kind = Kind::Send;
        int pauseReports = 0; // pauses of a video upload whose (0, 0, 0) has not arrived yet
        QString requestId;    // the id the sender was given for the send (sendMessageSuccessed, sendMessageFailed)
        QByteArray record;    // what a send handed to the engine, sent again when the engine refused it
        int convType = 1;
    };

    static PendingSends &instance();

    // Takes the model; the key is its entry's. record and convType are what the send hands to the engine.
    quintptr add(const QString &conversationId, MessageModel *model, const QString &requestId = QString(),
                 const QByteArray &record = QByteArray(), int convType = 1);
    // Calls the engine under the table's lock and records the id it returns.
    template<typename Send> QString send(quintptr key, Send &&send)
    {
        QMutexLocker locker(&m_mutex);
        const QString msgId = send();
        auto it = m_entries.find(key);
        if (it != m_entries.end())
            it->msgId = msgId;
        return msgId;
    }
    // An upload (msgId set by send) or a download of msgId's media; a download replaces an earlier one of the
    // same message. Returns the key.
    quintptr addTransfer(Kind kind, const QString &conversationId, const QString &msgId = QString());
    // A copy of the entry; nothing for an unknown key.
    std::optional<Entry> find(quintptr key) const;
    void remove(quintptr key);
    // Ends the uploads of msgId: its message reached its final state.
    void endUploads(const QString &msgId);
    // A pause of msgId's upload, whose (0, 0, 0) report is not a failure; false when no upload of msgId runs.
    bool expectPauseReport(const QString &msgId);
    // Whether a (0, 0, 0) of the entry is the report of a pause (which it consumes).
    bool takePauseReport(quintptr key);
    // The message of the entry is listed under listedId (sends listed at once, such as stickers).
    void markListed(quintptr key, const QString &listedId);
    // Removes the entry and hands over its model; nothing for an unknown key.
    std::optional<Entry> take(quintptr key);
    // The pending model the engine's id belongs to, or null. GUI thread (the models are the GUI thread's).
    MessageModel *modelOf(const QString &msgId) const;
    // Frees every pending model and ends every transfer (logout). GUI thread.
    void clear();
    int size() const;

private:
    mutable QMutex m_mutex;
    QHash<quintptr, Entry> m_entries;
    quintptr m_nextKey = 0;
};

// The completion of a send; userData is the entry's key. Copies its text and posts the work to the GUI thread.
void sendMsgC2CCallback(int code, const char *error, const char *data, const void *userData);

// The progress of a message's media transfer; userData is the key of the transfer's entry. Copies the report
// and hands it to the GUI thread (ConversationService::transferReport).
void ossCloudProcessCallback(uint32_t increment, int64_t transferred, int64_t total, void *userData);

// The user data of a transfer entry for the engine.
inline void *transferUserData(quintptr key)
{
    return reinterpret_cast<void *>(key);
}

// Sends one queued message under its entry's key; the send thread.
void sendQueuedMessage(Brevanto::IM::BIMManager &manager, const QueuedMessage &message);

// The sticker downloads' progress; userData is a heap copy of the ExpressItem, freed by its last report (the
// finished one or the failure (0, -1, 0)).
void downloadThumbFaceCallback(uint32_t increment, int64_t transferred, int64_t total, void *userData);
void downloadOriginalFaceCallback(uint32_t increment, int64_t transferred, int64_t total, void *userData);
// downloadFace's progress; userData is a heap copy of the JSON text, freed by the closing report.
void ossDownloadFaceCallback(uint32_t increment, int64_t transferred, int64_t total, void *userData);
