#pragma once

// What the conversation service's sends share across threads: the table of pending sends, the completion of
// BIMManager::sendNewMsg and the send of one queued message.
//
// Every engine send passes the key of its entry in the table as user data, never a model pointer. An entry
// owns the message model until the completion lists it (or frees it when the engine refused the send) or holds
// the id of a message listed at its send, so a
// refused send is freed once and a completion after logout finds nothing. A send holds the table's lock around
// the engine call, so the id the engine returns is recorded before any report can look for it.

#include "bimsdk/bimmanager.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

class MessageModel;
struct QueuedMessage;

class PendingSends
{
public:
    struct Entry
    {
        QString conversationId;
        QString msgId;                 // what the engine's send call returned
        MessageModel *model = nullptr; // null once the message is listed
        QString listedId;              // the id a message listed at its send is listed under
    };

    static PendingSends &instance();

    // Takes the model; the key is its entry's.
    quintptr add(const QString &conversationId, MessageModel *model);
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
    // The message of the entry is listed under listedId (sends listed at once, such as stickers).
    void markListed(quintptr key, const QString &listedId);
    // Removes the entry and hands over its model; nothing for an unknown key.
    std::optional<Entry> take(quintptr key);
    // The pending model the engine's id belongs to, or null. GUI thread (the models are the GUI thread's).
    MessageModel *modelOf(const QString &msgId) const;
    // Frees every pending model (logout). GUI thread.
    void clear();
    int size() const;

private:
    mutable QMutex m_mutex;
    QHash<quintptr, Entry> m_entries;
    quintptr m_nextKey = 0;
};

// The completion of a send; userData is the entry's key. Copies its text and posts the work to the GUI thread.
void sendMsgC2CCallback(int code, const char *error, const char *data, const void *userData);

// Sends one queued message under its entry's key; the send thread.
void sendQueuedMessage(Brevanto::IM::BIMManager &manager, const QueuedMessage &message);

// The sticker downloads' progress; userData is a heap copy of the ExpressItem, freed by its last report (the
// finished one or the failure (0, -1, 0)).
void downloadThumbFaceCallback(uint32_t increment, int64_t transferred, int64_t total, void *userData);
void downloadOriginalFaceCallback(uint32_t increment, int64_t transferred, int64_t total, void *userData);
// downloadFace's progress; userData is a heap copy of the JSON text, freed by the closing report.
void ossDownloadFaceCallback(uint32_t increment, int64_t transferred, int64_t total, void *userData);
