// Sending from the input box, send completions, the send queue and user cards.

#include "contactservice/contactservice.h"
#include "conversationservice/conversationsend.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/conversationtexts.h"
#include "conversationservice/conversationtimings.h"
#include "conversationservice/failedrecords.h"
#include "conversationservice/inputboxhtml.h"
#include "conversationservice/mediapath.h"
#include "conversationservice/messagebody.h"
#include "conversationservice/sndmsgtask.h"
#include "log/logtext.h"
#include "log/tivoralog.h"
#include "model/contactmodel.h"
#include "model/messagemodel.h"
#include "models/objectlistmodel.h"
#include "tivorainfrastructure.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QPointer>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>
#include <QUuid>
#include <QtDebug>

#include <utility>

using Brevanto::IM::BIMCommCallback;

namespace {

// Debug-level shorthand for sendingLog. The caller passes its function name as a string because
// the shared logger cannot see who called it.
void sendLog(const char *function, const QString &text)
{
    sendingLog(function, TivoraLog::Debug, text);
}

void sendErrorLog(const char *function, const QString &text)
{
    sendingLog(function, TivoraLog::Error, text);
}

// The table key itself travels through the engine as user data, cast to a pointer. It points to no
// memory and must not be dereferenced; sendMsgC2CCallback casts it back to the number and the
// entry is looked up with it.
BIMCommCallback completionOf(quintptr key)
{
    return BIMCommCallback(&sendMsgC2CCallback, reinterpret_cast<const void *>(key));
}

} // namespace

int messageRandom()
{
    // The divisor falls back to 1 when the clock reads 0, which keeps the modulo below from
    // dividing by zero. With a clock of 1700000000 a drawn 20000 stays 20000, so the result lies
    // between 0 and 32767.
    const quint32 seconds = static_cast<quint32>(QDateTime::currentSecsSinceEpoch());
    return static_cast<int>(QRandomGenerator::global()->bounded(32768u) % (seconds ? seconds : 1u));
}

// Translates the input's user ids into the list the record carries. The id "-1" stands for the
// whole group: "7" and "-1" become "7" and "all", in the same order. An empty list gives an empty
// array.
QJsonArray atMemberListOf(const QList<QString> &toUserIds)
{
    QJsonArray members;
    for (const QString &id : toUserIds)
        members.append(id == QLatin1String("-1") ? QStringLiteral("all") : id);
    return members;
}

MessageEnvelope ownTextEnvelope(const QString &fromId, const QString &toUserId, int chatMode, const QString &msgId,
                                const QString &text, const QList<QString> &toUserIds, qint64 msgTime)
{
    MessageEnvelope envelope;
    // The peer goes into one of two fields, depending on the mode: any mode other than SINGLE is
    // addressed by group id, and the user id is then left unset.
    if (chatMode != ChatModeClass::SINGLE)
        envelope.setGroupId(toUserId);
    else
        envelope.setToId(toUserId);
    envelope.setMsgId(msgId);
    envelope.setMsgType(MsgTypeClass::TEXT);
    envelope.setMsgRandom(messageRandom());
    envelope.setFromId(fromId);
    envelope.setMsgTime(msgTime);
    envelope.setText(text);
    envelope.setAtMemberList(atMemberListOf(toUserIds));
    return envelope;
}

// The file and line logged are those of this function whoever calls it, so the function name
// passed in is what tells one entry's origin from another's.
void sendingLog(const char *function, int level, const QString &text)
{
    TivoraLog::instance()->log(__FILE__, function, __LINE__, level, QStringLiteral("-"), QStringLiteral("-"),
                               QStringLiteral(TIVORA_LOG_CLIENT_VERSION), QStringLiteral("apid_1003"), text);
}

Brevanto::IM::BIMConvType convTypeOf(int chatMode)
{
    // Anything that is not GROUP counts as a single conversation for the engine.
    return chatMode == ChatModeClass::GROUP ? Brevanto::IM::kBIMConvGroup : Brevanto::IM::kBIMConvSingle;
}

// Builds the sender's side of a message from the account, already in the SENDING state. The model
// has no parent, so the caller owns it until it passes it to the pending table or to the listing.
// No local id is set here; callers that need one set it themselves.
MessageModel *newOwnMessage(const Account &account, const QString &itemKey, const QString &to, int chatMode,
                            int chatType, int msgType, qint64 msgTime)
{
    auto *model = new MessageModel;
    model->setFrom(account.userId);
    model->setTo(to);
    model->setSenderName(account.userName);
    model->setSenderPhoto(account.userPhoto);
    model->setChatMode(static_cast<ChatModeClass::ChatMode>(chatMode));
    model->setChatType(static_cast<ChatTypeClass::ChatType>(chatType));
    model->setMsgType(static_cast<MsgTypeClass::MsgType>(msgType));
    model->setMsgState(MsgStateClass::SENDING);
    model->setMsgTime(msgTime);
    model->setConversationId(itemKey);
    model->setIsSelfMsg(true);
    return model;
}

// ---------------------------------------------------------------------------------------------------------------
// The table of pending sends

PendingSends &PendingSends::instance()
{
    // Built on first use, with an initialisation C++ makes thread-safe; the mutex in each method
    // guards the entries after that.
    static PendingSends table;
    return table;
}

// Registers a send before the engine is called, so that its completion finds the entry under the
// returned key. A model given here belongs to the entry until take() or clear(). Null is passed
// for a message that is listed, or about to be, and so is owned elsewhere.
quintptr PendingSends::add(const QString &conversationId, MessageModel *model, const QString &requestId,
                           const QByteArray &record, int convType)
{
    QMutexLocker locker(&m_mutex);
    // Keys count upwards and a removed one is not handed out again, so a late completion of an
    // entry already gone finds nothing instead of hitting a newer send.
    const quintptr key = ++m_nextKey;
    Entry entry;
    entry.conversationId = conversationId;
    entry.model = model;
    entry.requestId = requestId;
    entry.record = record;
    entry.convType = convType;
    m_entries.insert(key, entry);
    return key;
}

quintptr PendingSends::addTransfer(Kind kind, const QString &conversationId, const QString &msgId)
{
    QMutexLocker locker(&m_mutex);
    // A new download of the same message in the same conversation replaces the earlier entry,
    // whose key then finds nothing. Uploads are left alone, so several may stand for one message.
    if (kind == Kind::Download) {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->kind == Kind::Download && it->msgId == msgId && it->conversationId == conversationId)
                it = m_entries.erase(it);
            else
                ++it;
        }
    }
    const quintptr key = ++m_nextKey;
    Entry entry;
    entry.conversationId = conversationId;
    entry.msgId = msgId;
    entry.kind = kind;
    m_entries.insert(key, entry);
    return key;
}

// Gives a copy, because a reference into the hash would outlive the lock. The copied model pointer
// stays the table's; use take() to receive it for good.
std::optional<PendingSends::Entry> PendingSends::find(quintptr key) const
{
    QMutexLocker locker(&m_mutex);
    auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}

// Drops the entry without deleting a model it may hold. An unknown key changes nothing.
void PendingSends::remove(quintptr key)
{
    QMutexLocker locker(&m_mutex);
    m_entries.remove(key);
}

// The table is keyed by send and not by message, so the whole of it is scanned; several uploads of
// one message go together.
void PendingSends::endUploads(const QString &msgId)
{
    QMutexLocker locker(&m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->kind == Kind::Upload && it->msgId == msgId)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

// Notes that a pause was asked for, so that the report it causes can be told from others by
// takePauseReport. Returns false when no upload of the message is pending and nothing was noted.
bool PendingSends::expectPauseReport(const QString &msgId)
{
    QMutexLocker locker(&m_mutex);
    for (Entry &entry : m_entries) {
        if (entry.kind == Kind::Upload && entry.msgId == msgId) {
            // A count and not a flag: after two pauses in a row, two reports are taken as expected
            // and the third is not.
            ++entry.pauseReports;
            return true;
        }
    }
    return false;
}

// Uses up one expected pause report of this entry. False means that the entry is gone or that no
// pause was announced for it, so the report has to be handled as an ordinary one.
bool PendingSends::takePauseReport(quintptr key)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end() || it->pauseReports == 0)
        return false;
    --it->pauseReports;
    return true;
}

// Records the id under which the message is shown. completeSend chooses its path by this id: when
// it is set, the listed message is updated and no new one is added. Nothing happens if the entry
// was taken already.
void PendingSends::markListed(quintptr key, const QString &listedId)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_entries.find(key);
    if (it != m_entries.end())
        it->listedId = listedId;
}

// Finds and erases under one lock, so a second completion with the same key gets nothing. The
// entry's model passes to the caller, who has to list or delete it.
std::optional<PendingSends::Entry> PendingSends::take(quintptr key)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    Entry entry = *it;
    m_entries.erase(it);
    return entry;
}

// Looks among sends, not transfers. Null is a normal answer too for an entry that was added
// without a model. The pointer stays owned by the table.
MessageModel *PendingSends::modelOf(const QString &msgId) const
{
    QMutexLocker locker(&m_mutex);
    for (const Entry &entry : m_entries)
        if (entry.kind == Kind::Send && entry.msgId == msgId)
            return entry.model;
    return nullptr;
}

// Completions that arrive afterwards find no entry, and completeSend ignores them.
void PendingSends::clear()
{
    QHash<quintptr, Entry> entries;
    {
        QMutexLocker locker(&m_mutex);
        // The entries are moved out under the lock and the models deleted after it is released, so
        // code run by a model's destruction can call the table again without blocking on the
        // mutex.
        entries.swap(m_entries);
    }
    for (const Entry &entry : qAsConst(entries))
        delete entry.model;
}

int PendingSends::size() const
{
    QMutexLocker locker(&m_mutex);
    return m_entries.size();
}

// Entry point for the engine's send completions. It decodes the arguments and passes them to
// completeSend in the service's thread, whichever thread the engine calls from.
void sendMsgC2CCallback(int code, const char *error, const char *data, const void *userData)
{
    // The C strings are copied now, since the lambda below runs later, when the engine's pointers
    // need not be valid any more.
    const QString errorText = error ? QString::fromUtf8(error) : QString();
    const QString dataText = data ? QString::fromUtf8(data) : QString();
    const auto key = reinterpret_cast<quintptr>(userData);
    qDebug() << "app sendMsgC2CCallback code:" << code << "error:" << errorText << "data:" << LogText::ofJson(dataText)
             << "userData:" << key;
    sendLog("sendMsgC2CCallback", LogText::ofJson(dataText));
    ConversationService *service = ConversationService::instance();
    // Queued even when already on the service's thread. A sender running there therefore finishes
    // its own steps first, such as markListed after the send, before completeSend looks at the
    // entry.
    QMetaObject::invokeMethod(
        service, [service, key, code, errorText, dataText] { service->completeSend(key, code, errorText, dataText); },
        Qt::QueuedConnection);
}

// Hands one message of the send queue to the engine. Its key was registered when it was queued, so
// the outcome reaches completeSend in the same way as for a direct send.
void sendQueuedMessage(Brevanto::IM::BIMManager &manager, const QueuedMessage &message)
{
    // Both byte arrays are named locals because the engine receives raw pointers into them, which
    // have to stay valid throughout the call.
    const QByteArray conversationId = message.conversationId.toUtf8();
    const QByteArray json = message.json.toUtf8();
    PendingSends::instance().send(message.key, [&] {
        return QString::fromUtf8(manager.sendNewMsg(conversationId.constData(),
                                                    static_cast<Brevanto::IM::BIMConvType>(message.convType),
                                                    json.constData(), completionOf(message.key)));
    });
}

// ---------------------------------------------------------------------------------------------------------------
// Completions

void ConversationService::completeSend(quintptr key, int code, QString error, QString data)
{
    std::optional<PendingSends::Entry> entry = PendingSends::instance().take(key);
    if (!entry) {
        qDebug() << "sendMsgC2CCallback: no pending send" << key;
        return;
    }
    // Owns the model from here on: paths that list it call release(), and any other return deletes
    // it.
    std::unique_ptr<MessageModel> model(entry->model);
    const QString &requestId = entry->requestId;
    if (code == 2) {
        // Refused before anything was stored: the rate rule gives no text, a record too long or not storable the
        // engine's own. The message stays, failed, and goes out again with the same record.
        const QString shown = error.isEmpty() ? ConversationTexts::sendingTooOften() : error;
        // Asked once and kept, because the question changes state: for a store refusal the first
        // call answers true and the next ones false.
        const bool tell = tellsSendRefusal(error);
        sendErrorLog("sendMsgC2CCallback",
                     QStringLiteral("send refused, conversation %1: %2").arg(entry->conversationId, shown));
        if (!entry->listedId.isEmpty()) {
            // Fetched before failSend and before the message's id is changed, as both the lookup
            // here and the one in failSend go by the listed id.
            const QList<MessageModel *> listed = listedMessages(entry->listedId);
            failSend(entry->conversationId, entry->listedId, shown, requestId, tell);
            if (!listed.isEmpty()) {
                const QString id = listed.first()->getLocalMsgId();
                // The message returns to its own local id, which is also the id put into the kept
                // record. failSend has already made the entry under this id, so the next line adds
                // the resend to it and the reason stays.
                listed.first()->setMsgId(id);
                m_failedSends[id].resend =
                    resendOfRecord(keepFailedRecord(id, entry->record, entry->convType), entry->convType);
            }
        } else if (model) {
            // Not shown yet: it is listed as failed now, and its ownership passes on with
            // release().
            failRecord(model.release(), shown, entry->record, entry->convType, tell);
        } else {
            emit sendMessageFailed(requestId, tell ? shown : QString());
        }
        return;
    }
    // Whatever the send's outcome, the engine stored it first.
    storeTookWrite();
    if (!entry->listedId.isEmpty()) {
        // Listed at its send and now stored by the engine, whose own resend serves from here on; the
        // acknowledgement or the error-message callback gives its final state.
        for (MessageModel *listedModel : listedMessages(entry->listedId)) {
            auto failed = m_failedSends.find(listedModel->getLocalMsgId());
            if (failed != m_failedSends.end())
                failed->resend = nullptr;
            // The engine stores it under a new id: the record kept under the failed one goes.
            if (listedModel->getLocalMsgId() != entry->listedId)
                replaceStoredRow(entry->conversationId, listedModel->getLocalMsgId(), entry->listedId);
        }
        emit sendMessageSuccessed(requestId.isEmpty() ? entry->listedId : requestId, QString());
        return;
    }
    QJsonParseError parseError;
    const QJsonObject object = QJsonDocument::fromJson(data.toUtf8(), &parseError).object();
    const QString msgId = object.value(QStringLiteral("msgId")).toString();
    // Without the engine's message id the message cannot be listed as sent. Data that does not
    // parse gives an empty object and so an empty id as well.
    if (parseError.error != QJsonParseError::NoError || msgId.isEmpty() || !model) {
        sendErrorLog("sendMsgC2CCallback", QStringLiteral("send completion %1 without a message id: %2 %3")
                                               .arg(code)
                                               .arg(error, LogText::ofJson(data)));
        if (model)
            failRecord(model.release(), error, entry->record, entry->convType);
        else
            emit sendMessageFailed(requestId, error);
        return;
    }
    sendLog("sendMsgC2CCallback", QStringLiteral("msgId:%1").arg(msgId));
    qDebug() << QStringLiteral("sendMsgC2CCallback,messageModel,localMsgId: %1,msgId: %2")
                    .arg(model->getLocalMsgId(), model->getMsgId());
    // Written or still being resent (-1, 1002): listed under the engine's id; its final state comes from the
    // acknowledgement or the error-message callback.
    model->setLocalMsgId(msgId);
    model->setMsgId(msgId);
    slot_addNewMessage(model.release());
    // Callers that gave a request id, such as sendCard, know the message by it and get it back;
    // the others are told the engine's id.
    emit sendMessageSuccessed(requestId.isEmpty() ? msgId : requestId, QString());
}

// ---------------------------------------------------------------------------------------------------------------
// Failed sends

MessageModel *ConversationService::listedByLocalId(const QString &localId) const
{
    // An empty id would otherwise match any message that has not been given a local id.
    if (localId.isEmpty())
        return nullptr;
    for (ObjectListModel *list : qAsConst(m_conversationMsgHash)) {
        for (QObject *object : qAsConst(list->objectList())) {
            auto *message = qobject_cast<MessageModel *>(object);
            if (message && message->getLocalMsgId() == localId)
                return message;
        }
    }
    return nullptr;
}

// Puts a message that is not listed yet into the chat as failed. Local id and message id are made
// equal, and the failure entry is stored under that id, where getSendFailReason looks. An empty
// resend means that it cannot be sent again from here.
void ConversationService::listFailedSend(MessageModel *model, const QString &reason,
                                         std::function<void(MessageModel *)> resend, bool tell)
{
    if (model->getLocalMsgId().isEmpty())
        model->setLocalMsgId(QUuid::createUuid().toString());
    const QString id = model->getLocalMsgId();
    model->setMsgId(id);
    model->setMsgState(MsgStateClass::FAIL);
    // Stored before the message is listed, so the reason is there as soon as something showing the
    // message asks for it.
    m_failedSends.insert(id, FailedSend{reason, std::move(resend)});
    sendErrorLog("listFailedSend",
                 QStringLiteral("listed failed: %1 in %2: %3").arg(id, model->getConversationId(), reason));
    // Shown in the open chat by the listing itself.
    slot_addNewMessage(model);
    // The signal goes out even when the reason is not to be told; its text is then empty.
    emit sendMessageFailed(id, tell ? reason : QString());
}

// Marks a message that is already listed as failed. It may be given the engine's id, but the
// failure is stored under the local id, which stays the same over resends. An empty message id is
// ignored.
void ConversationService::failSend(const QString &conversationId, const QString &msgId, const QString &reason,
                                   const QString &requestId, bool tell)
{
    if (msgId.isEmpty())
        return;
    const QList<MessageModel *> listed = listedMessages(msgId);
    const QString id = listed.isEmpty() ? msgId : listed.first()->getLocalMsgId();
    sendErrorLog("failSend", QStringLiteral("%1 (%2) in %3 failed: %4").arg(id, msgId, conversationId, reason));
    // Creates the entry or reuses it. A resend stored earlier is kept, since only the reason is
    // replaced, and the message can be tried again.
    FailedSend &failed = m_failedSends[id];
    failed.reason = reason;
    updateSendMessageState(conversationId, msgId, MsgStateClass::FAIL);
    emit sendMessageFailed(requestId.isEmpty() ? id : requestId, tell ? reason : QString());
}

// Decides whether the user is told of a refusal. Refusals by the store are told once per run:
// three in a row give true, false, false, and after storeTookWrite the next gives true again.
// Other errors are told each time.
bool ConversationService::tellsSendRefusal(const QString &error)
{
    // The engine's words for a write its store refused ("data base error: " and SQLite's text).
    if (!error.startsWith(QLatin1String("data base error")))
        return true;
    if (m_storeRefusalTold)
        return false;
    m_storeRefusalTold = true;
    return true;
}

// Called once the engine has shown that it can store. It ends the run of silent store refusals and
// tries again to write the failed records still waiting.
void ConversationService::storeTookWrite()
{
    m_storeRefusalTold = false;
    m_failedRecords->retry();
}

int ConversationService::keepFailedRecordsNow()
{
    return m_failedRecords->writeNow();
}

void ConversationService::writeFailedRecordsThen(std::function<void()> then)
{
    m_failedRecords->writeThen(std::move(then));
}

// Hands the notice out once: it is cleared in the same step, so a second call gets an empty
// string.
QString ConversationService::takeLogoutNotice()
{
    return std::exchange(m_logoutNotice, QString());
}

// The store, code and reason go to the log; the signal carries a general text without them.
void ConversationService::receivedNotKept(const QString &store, int sqliteCode, const QString &reason)
{
    sendErrorLog("receivedNotKept", QStringLiteral("delivered messages were not stored (%1, SQLite code %2): %3; "
                                                   "the server delivers them again")
                                        .arg(store)
                                        .arg(sqliteCode)
                                        .arg(reason));
    emit receivedMessagesNotKept(ConversationTexts::receivedNotKept());
}

// Takes the local id, not the engine's. An unknown id gives an empty reason, and value() adds no
// entry for it.
QString ConversationService::getSendFailReason(QString localMsgId) const
{
    return m_failedSends.value(localMsgId).reason;
}

// Fails a message that is not listed yet and keeps its record for another try. It takes over the
// model and passes it to listFailedSend.
void ConversationService::failRecord(MessageModel *model, const QString &reason, const QByteArray &record, int convType,
                                     bool tell)
{
    // The id has to exist before the record is kept, because it is written into the record.
    // listFailedSend then finds it set and uses the same one.
    if (model->getLocalMsgId().isEmpty())
        model->setLocalMsgId(QUuid::createUuid().toString());
    const QByteArray kept = keepFailedRecord(model->getLocalMsgId(), record, convType);
    listFailedSend(model, reason, resendOfRecord(kept, convType), tell);
}

QThreadPool *ConversationService::preparePool()
{
    // Created at first use and parented to the service, which deletes it.
    if (!m_preparePool) {
        m_preparePool = new QThreadPool(this);
        // Two files of different inputs are prepared side by side; one input's files one after another.
        m_preparePool->setMaxThreadCount(2);
    }
    return m_preparePool;
}

// Stores the record of a failed send under the message's id and returns the bytes as stored. A
// resend has to use the returned bytes, since they carry that id. A record that is no JSON object,
// or a missing id, comes back unchanged and is not stored.
QByteArray ConversationService::keepFailedRecord(const QString &msgId, const QByteArray &record, int convType)
{
    QJsonObject object = QJsonDocument::fromJson(record).object();
    if (object.isEmpty() || msgId.isEmpty())
        return record;
    object.insert(QStringLiteral("msgId"), msgId);
    // The time is filled in when it is missing, not a number, or not above zero; a time already
    // present stays as it is.
    if (!object.contains(QStringLiteral("msgTime")) || object.value(QStringLiteral("msgTime")).toDouble() <= 0)
        object.insert(QStringLiteral("msgTime"), QDateTime::currentMSecsSinceEpoch());
    const QByteArray kept = QJsonDocument(object).toJson(QJsonDocument::Compact);
    m_failedRecords->keep(msgId, kept, convType == Brevanto::IM::kBIMConvGroup ? 1 : 0);
    return kept;
}

// Gives an empty function when there is no record, and calling that would throw, so test it first.
// Otherwise the closure holds its own copy of the record and needs the service to be alive when it
// is called.
std::function<void(MessageModel *)> ConversationService::resendOfRecord(const QByteArray &record, int convType)
{
    if (record.isEmpty())
        return nullptr;
    return [this, record, convType](MessageModel *model) { sendRecordInto(model, record, convType); };
}

// Sends the kept record of a failed message again, inside the message already shown. The local id
// stays, so the page finds its element, while the message id changes to the one the engine
// returns.
void ConversationService::sendRecordInto(MessageModel *model, const QByteArray &record, int convType)
{
    // The engine stores it under the same id as it sends it; a refusal keeps it again.
    m_failedRecords->forget(model->getLocalMsgId());
    const QString conversationId = model->getConversationId();
    const QByteArray conversation = conversationId.toUtf8();
    qDebug() << "ConversationService::sendRecordInto" << model->getLocalMsgId() << conversationId
             << LogText::ofJson(record);
    PendingSends &pending = PendingSends::instance();
    // No model is given, because the message is in the list and must not be deleted by the table.
    // The local id serves as request id, so the outcome signals name the message the page knows.
    const quintptr key = pending.add(conversationId, nullptr, model->getLocalMsgId(), record, convType);
    const QString msgId = pending.send(key, [&] {
        return QString::fromUtf8(m_bimMgr.sendNewMsg(conversation.constData(),
                                                     static_cast<Brevanto::IM::BIMConvType>(convType),
                                                     record.constData(), completionOf(key)));
    });
    // A refusal at once keeps the message's own id; its completion fails it again.
    if (!msgId.isEmpty())
        model->setMsgId(msgId);
    // Follows setMsgId, since it records the id the message now has. It also has to come before
    // the completion is handled; completions are queued, so this holds when running on the
    // service's thread.
    pending.markListed(key, model->getMsgId());
    model->setMsgState(MsgStateClass::SENDING);
    model->setMsgTime(QDateTime::currentMSecsSinceEpoch());
    // The page replaces the element of the message's local id.
    slot_UIAddLinkMessage(model);
}

// ---------------------------------------------------------------------------------------------------------------
// The input box

bool ConversationService::sendHtmlMessage(QString itemKey, QString toUserId, int chatMode, int chatType,
                                          QString htmlMsg, QList<int> toUserIdList)
{
    qDebug() << "sendHtmlMessage" << LogText::ofText(htmlMsg) << chatMode << chatType << toUserIdList;
    TivoraLog::instance()->log(__FILE__, "sendHtmlMessage", __LINE__, TivoraLog::Debug, QStringLiteral("-"),
                               QStringLiteral("-"), QStringLiteral(TIVORA_LOG_CLIENT_VERSION),
                               QStringLiteral("apid_1003:htmlMsg:"), LogText::ofText(htmlMsg));
    // Takes out the editor's default font span, matched letter for letter, and every closing span
    // tag. White space around the rest goes too, so a blank input ends up empty and is turned down
    // below.
    const QString html = QString(htmlMsg)
                             .remove(QStringLiteral("<span style=\" font-size:14px;\">"))
                             .remove(QStringLiteral("</span>"))
                             .trimmed();
    if (toUserId.isEmpty() || itemKey.isEmpty() || html.isEmpty()) {
        sendLog("sendHtmlMessage",
                QStringLiteral("sendHtmlMessage input error:itemKey:%1,toUserId:%2,chatMode:%3,htmlMsg:%4")
                    .arg(itemKey, toUserId)
                    .arg(chatMode)
                    .arg(LogText::ofText(html)));
        return false;
    }
    QString error;
#ifdef TIVORA_PATRONDESK
    QVector<InputBoxHtml::Piece> pieces = InputBoxHtml::walk(html, &error);
    // A quick reply stands in the input with a line break after it, to go on typing below it: sent as it is, the
    // message does not end with that break.
    if (!pieces.isEmpty() && pieces.last().kind == InputBoxHtml::Piece::Text) {
        QString &last = pieces.last().text;
        // Text "ok" followed by two line breaks becomes "ok"; breaks inside the text stay.
        while (last.endsWith(QLatin1Char('\n')))
            last.chop(1);
        // A last piece of nothing but white space is dropped, so that no empty message follows a
        // picture or a sticker.
        if (last.trimmed().isEmpty())
            pieces.removeLast();
    }
#else
    const QVector<InputBoxHtml::Piece> pieces = InputBoxHtml::walk(html, &error);
#endif
    if (!error.isEmpty()) {
        // Nothing is sent: the input stays in the box, and the page says so.
        sendLog("sendHtmlMessage", error);
        return false;
    }
    // The records of failed messages the store refused go in first, if it takes writes again.
    m_failedRecords->retry();
    // The pieces of this input keep their order among themselves and nothing else waits for them.
    m_queuingInput = ++m_nextSendInput;
    // An input that is only one web address leaves as a link card.
    const bool onlyText = pieces.size() == 1 && pieces.first().kind == InputBoxHtml::Piece::Text;
    for (const InputBoxHtml::Piece &piece : pieces) {
        switch (piece.kind) {
        case InputBoxHtml::Piece::Text: {
            // In line behind any file of the input still being prepared.
            SendStep step;
            // Everything is captured by value, because the step may run after this function has
            // returned and its list of pieces is gone. The plain send runs when the text is not
            // alone or when the link card declines it.
            step.send = [this, itemKey, toUserId, chatMode, chatType, piece, onlyText] {
                if (!onlyText || !sendTextAsLinkCard(itemKey, toUserId, chatMode, chatType, piece.text, piece.mentions))
                    sendTextMessage(itemKey, toUserId, chatMode, chatType, piece.text, piece.mentions);
            };
            queueSend(std::move(step));
            break;
        }
        case InputBoxHtml::Piece::File:
        case InputBoxHtml::Piece::Picture:
            sendFileMessage(itemKey, toUserId, chatMode, chatType, piece.path, piece.kind == InputBoxHtml::Piece::File);
            break;
        case InputBoxHtml::Piece::Sticker:
            sendFaceMessage(itemKey, toUserId, chatMode, chatType, piece.sticker);
            break;
        }
    }
    const quint64 input = m_queuingInput;
    // Cleared before the steps run, so that a step queued later, such as a sticker sent again,
    // does not join this input.
    m_queuingInput = 0;
    runSendSteps(input); // forgets the input when every piece went out already
    return true;
}

// True means that the text has been taken over and the caller must not send it as well; false
// leaves the plain send to the caller, with nothing shown or sent here.
bool ConversationService::sendTextAsLinkCard(const QString &itemKey, const QString &toUserId, int chatMode,
                                             int chatType, const QString &text, const QList<QString> &toUserIds)
{
    // Only a whole http or https address is fetched; "www.example.com" and other schemes stay text.
    const bool web = text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
    if (!web || !checkIsUrl(text))
        return false;
    QString record;
    MessageModel *model = buildPrefixLinkCard(itemKey, toUserId, chatMode, chatType, text, toUserIds, record);
    if (!model)
        return false;
    // Shown while its page is analysed ("链接识别中..." under the text); the card or the text takes its place.
    if (itemKey == getCurrentConversationKey())
        emit signalUIAddMessage(chatPageObject(model, true));
    analyzeAndSendLink(text, model);
    return true;
}

// Sends plain text. The message is not listed here: its model waits in the pending table until
// completeSend lists it, under the engine's id or as failed. An empty conversation key returns
// before a model is created.
void ConversationService::sendTextMessage(const QString &itemKey, const QString &toUserId, int chatMode, int chatType,
                                          const QString &text, const QList<QString> &toUserIds)
{
    if (itemKey.isEmpty()) {
        qDebug() << "ConversationService::sendTextMessage itemKey.isEmpty() is true";
        return;
    }
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    // Taken once and used for both model and record, so the time shown and the time sent agree.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    MessageModel *model = newOwnMessage(account, itemKey, toUserId, chatMode, chatType, MsgTypeClass::TEXT, now);
    model->setMsgContent(text);
    model->setIsSyncMsg(false);
    model->setIsReaded(true);
    model->setToUserIds(toUserIds);
    model->setMsgTimeFormatted(QString());
    model->setIsShowMsgTimeFormatted(false);

    const MessageEnvelope envelope =
        ownTextEnvelope(account.userId, toUserId, chatMode, model->getLocalMsgId(), text, toUserIds, now);
    // The model gets the body of the very envelope that is sent, so both have the same content.
    model->setMsgBody(envelope.msgBodyArray());
    formatMsgDate(model);

    const QByteArray json = QJsonDocument(envelope.toJson()).toJson(QJsonDocument::Compact);
    const QByteArray conversationId = itemKey.toUtf8();
    qDebug() << "ConversationService::sendTextMessage:itemKey:" << itemKey
             << "sendTextMessage::jsonMsg:" << LogText::ofJson(json);
    PendingSends &pending = PendingSends::instance();
    // The model now belongs to the table. The request id is empty, so on success the signal
    // carries the engine's id.
    const quintptr key = pending.add(itemKey, model, QString(), json, convTypeOf(chatMode));
    pending.send(key, [&] {
        return QString::fromUtf8(
            m_bimMgr.sendNewMsg(conversationId.constData(), convTypeOf(chatMode), json.constData(), completionOf(key)));
    });
}

void ConversationService::sendFaceMessage(QString itemKey, QString toUserId, int chatMode, int chatType,
                                          ExpressItem item)
{
    if (itemKey.isEmpty()) {
        qDebug() << "ConversationService::sendFaceMessage itemKey.isEmpty() is true";
        return;
    }
    qDebug() << "ConversationService::sendFaceMessage" << itemKey << toUserId << item.faceId << item.originalUrl
             << item.originalMD5;
    queueFaceSend(itemKey, toUserId, chatMode, chatType, item, nullptr);
}

// Queues a sticker in two stages: prepare does the file work, and the function it returns does the
// sending. With a message in "into", that failed message is sent again; with null, a new one is
// made.
void ConversationService::queueFaceSend(const QString &itemKey, const QString &toUserId, int chatMode, int chatType,
                                        const ExpressItem &item, MessageModel *into)
{
    // The sticker file is read on the preparation thread.
    const QPointer<MessageModel> target(into);
    // A cleared QPointer looks the same as one that was null from the start. This flag tells a
    // deleted message, where the send is dropped, from a new send, which has to go on.
    const bool retarget = into != nullptr;
    SendStep step;
    step.prepare = [this, itemKey, toUserId, chatMode, chatType, item, target, retarget]() -> std::function<void()> {
        const QString original = MediaPath::facePath(item.originalUrl);
        const bool missing = !original.isEmpty() && !QFileInfo::exists(original);
        // Judged by the file's content and not by its extension. With no path the type stays
        // empty, which finishFaceSend turns down as an unknown sticker.
        const QString type = original.isEmpty()
                                 ? QString()
                                 : QMimeDatabase().mimeTypeForFile(original, QMimeDatabase::MatchContent).name();
        return [this, itemKey, toUserId, chatMode, chatType, item, missing, type, target, retarget] {
            if (retarget && target.isNull()) // the failed message went meanwhile (logout, cache wipe)
                return;
            finishFaceSend(itemKey, toUserId, chatMode, chatType, item, missing, type, target.data());
        };
    };
    queueSend(std::move(step));
}

// Sends a prepared sticker and returns the key of its pending send, or 0 when it was turned down
// here and the engine was not called. Unlike text, a new sticker is listed right after the send,
// so its entry holds no model and completeSend works through the listed id.
quintptr ConversationService::finishFaceSend(const QString &itemKey, const QString &toUserId, int chatMode,
                                             int chatType, const ExpressItem &item, bool missing, const QString &type,
                                             MessageModel *into, const QString &requestId)
{
    if (missing)
        // Fetched for a later send; this one goes on at once.
        downloadOriginalFace(item.originalUrl, item);
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    // A failed message is reused with its ids and its place in the list; otherwise a new one is
    // made, owned by this function until it is listed.
    MessageModel *model = into ? into
                               : newOwnMessage(account, itemKey, toUserId, chatMode, chatType, MsgTypeClass::FACE,
                                               QDateTime::currentMSecsSinceEpoch());
    model->setIsSyncMsg(false);
    model->setIsReaded(true);
    model->setLocalFilePath(item.originalUrl);
    model->setThumbnailFilePath(item.thumbUrl);
    model->setMsgContent(ConversationTexts::facePreview());
    // For a sticker turned down before a record exists: trying again goes through the queue from
    // the start and reads the file anew, so it can succeed once the file is there.
    const auto resendSticker = [this, itemKey, toUserId, chatMode, chatType, item](MessageModel *failed) {
        queueFaceSend(itemKey, toUserId, chatMode, chatType, item, failed);
    };
    if (!type.contains(QLatin1String("image/"))) {
        sendErrorLog(
            "sendFaceMessage",
            QStringLiteral("ConversationService::sendFaceMessage,unkown face. %1 (%2)").arg(item.originalUrl, type));
        if (into) {
            // Already listed, so only state and reason change; the resend it had stays.
            failSend(itemKey, into->getMsgId(), ConversationTexts::unknownSticker());
        } else {
            formatMsgDate(model);
            listFailedSend(model, ConversationTexts::unknownSticker(), resendSticker);
        }
        return 0;
    }

    FaceBody body;
    body.setFaceId(item.faceId);
    body.setFaceName(item.faceName);
    body.setOriginalUrl(item.originalUrl);
    body.setOriginalMD5(item.originalMD5);
    body.setThumbUrl(item.thumbUrl);
    body.setThumbMD5(item.thumbMD5);
    body.setTop(static_cast<qint32>(item.top));
    body.setType(item.type);
    body.setSize(item.width, item.height);
    if (chatMode == ChatModeClass::GROUP)
        body.setGroupId(toUserId);
    // Sender and receiver come from the model, so a message sent again keeps those it was created
    // with.
    body.setToId(model->getTo());
    body.setFromId(model->getFrom());
    const QJsonObject record = body.toJson();
    model->setMsgBody(record.value(QStringLiteral("msgBody")).toArray());
    const QByteArray json = QJsonDocument(record).toJson(QJsonDocument::Compact);
    sendLog("sendFaceMessage", LogText::ofJson(json));

    const QByteArray conversationId = itemKey.toUtf8();
    PendingSends &pending = PendingSends::instance();
    // The request id is what the outcome signals will carry: the local id for a message sent
    // again, otherwise the one the caller passed.
    const quintptr key =
        pending.add(itemKey, nullptr, into ? into->getLocalMsgId() : requestId, json, convTypeOf(chatMode));
    QString msgId = pending.send(key, [&] {
        return QString::fromUtf8(
            m_bimMgr.sendNewMsg(conversationId.constData(), convTypeOf(chatMode), json.constData(), completionOf(key)));
    });
    if (into) {
        // The failed message takes the new send; a refusal at once keeps its own id and fails it again.
        if (!msgId.isEmpty())
            into->setMsgId(msgId);
        into->setMsgState(MsgStateClass::SENDING);
        into->setMsgTime(QDateTime::currentMSecsSinceEpoch());
        // After setMsgId, so that the entry holds the id the completion has to look for.
        pending.markListed(key, into->getMsgId());
        slot_UIAddLinkMessage(into);
        return key;
    }
    if (msgId.isEmpty()) {
        // Refused at once: listed as failed under an id of its own, never under the empty id; the completion
        // gives the reason.
        msgId = QUuid::createUuid().toString();
        model->setMsgState(MsgStateClass::FAIL);
    }
    // Both ids are the same for a new sticker, so completeSend sees no stored row to replace.
    model->setLocalMsgId(msgId);
    model->setMsgId(msgId);
    // Set also when the engine refused at once: the completion then finds the message under this
    // id and adds the reason and the resend.
    pending.markListed(key, msgId);
    formatMsgDate(model);
    // Shown in the open chat by the listing itself.
    slot_addNewMessage(model);
    return key;
}

// ---------------------------------------------------------------------------------------------------------------
// The send queue and user cards

SndMsgTask *ConversationService::sendTask() const
{
    return m_sndMsgTask;
}

// Starts the send thread on first use and leaves it running; later calls only emit the signal with
// the interval in milliseconds.
void ConversationService::startSendMessage(int msec)
{
    qDebug() << "ConversationService::startSendMessage, msec: " << msec;
    if (!m_sendThread->isRunning())
        m_sendThread->start();
    emit sigStartSendMessage(msec);
}

// Sends a contact's card with the name and photo on record. Returns an empty list, with nothing
// queued, if the contact cannot be found.
QStringList ConversationService::sendContactCard(const QString &userId, const QJsonArray &toUsers)
{
    // The cast gives null both for a missing object and for one of another type, so the check
    // below covers both.
    auto *contact = qobject_cast<ContactModel *>(ContactService::instance()->getContactDetail(userId));
    if (!contact) {
        sendErrorLog("sendCardMessage", QStringLiteral("sendCardMessage,contactModel is null: %1").arg(userId));
        return {};
    }
    // The user's own remark for the contact goes before the contact's name, and it is this name
    // the receivers see on the card.
    const QString name = contact->getUserRemark().isEmpty() ? contact->getUserName() : contact->getUserRemark();
    return sendCard(userId, name, contact->getUserPhoto(), toUsers);
}

#ifndef TIVORA_PATRONDESK
// Takes name and photo from the contact, while the overload below uses those the caller gives.
QStringList ConversationService::sendCardMessage(QString userId, QJsonArray toUsers)
{
    qDebug() << "sendCardMessage, userId: " << userId << ",toUsers: " << toUsers;
    return sendContactCard(userId, toUsers);
}

QStringList ConversationService::sendCardMessage(QString userId, QString nameOrRemark, QString photo,
                                                 QJsonArray toUsers)
{
    qDebug() << QStringLiteral("ConversationService::sendCardMessage,userId: %1,nameOrRemark: %2,photo: %3")
                    .arg(userId, nameOrRemark, photo);
    return sendCard(userId, nameOrRemark, photo, toUsers);
}
#endif

// Queues one card message for each target and then starts the queue. Returns the local ids in the
// order of the targets; the success and failure signals carry the same ids, so the caller can
// match them.
QStringList ConversationService::sendCard(QString userId, QString name, QString photo, QJsonArray toUsers)
{
    QStringList queued;
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    qDebug() << "ConversationService::sendCard,account.userId: " << account.userId;
    for (const QJsonValue &value : qAsConst(toUsers)) {
        const QJsonObject target = value.toObject();
        // A field missing from the target reads as an empty string or 0, and the message is queued
        // all the same.
        const QString itemKey = target.value(QStringLiteral("itemKeys")).toString();
        const int chatMode = target.value(QStringLiteral("chatModes")).toInt();
        const int chatType = target.value(QStringLiteral("chatTypes")).toInt();
        const QString id = target.value(QStringLiteral("id")).toString();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();

        MessageModel *model = newOwnMessage(account, itemKey, id, chatMode, chatType, MsgTypeClass::UserCard, now);
        // Made before the record because it serves three times: as the record's message id, as the
        // request id and in the returned list. completeSend later gives the model the engine's id,
        // but still reports under this one.
        model->setLocalMsgId(QUuid::createUuid().toString());
        model->setMsgContent(ConversationTexts::userCardText());

        UserCardContent card;
        card.setName(name);
        card.setPhoto(photo);
        card.setUserId(userId);
        card.setCommand(QStringLiteral("userCard"));
        card.setText(ConversationTexts::userCardText());
        MessageEnvelope envelope;
        envelope.setMsgType(255);
        // The card is passed by address. It is declared before the envelope, so it is still there
        // whenever the envelope is turned into JSON.
        envelope.setContent(&card);
        envelope.setMsgRandom(messageRandom());
        envelope.setFromId(account.userId);
        envelope.setMsgTime(now);
        if (chatMode != ChatModeClass::SINGLE)
            envelope.setGroupId(id);
        else
            envelope.setToId(id);
        envelope.setMsgId(model->getLocalMsgId());
        model->setMsgBody(envelope.msgBodyArray());
        formatMsgDate(model);

        const QByteArray record = QJsonDocument(envelope.toJson()).toJson(QJsonDocument::Compact);
        QueuedMessage message;
        message.conversationId = itemKey;
        message.json = QString::fromUtf8(record);
        message.convType = convTypeOf(chatMode);
        // Registered before it is queued, so the key has its entry by the time the queue sends the
        // message. From here the table owns the model, until completeSend takes it.
        message.key = PendingSends::instance().add(itemKey, model, model->getLocalMsgId(), record, message.convType);
        qDebug() << "ConversationService::sendTextMessage:itemKey:" << itemKey
                 << "sendTextMessage::jsonMsg:" << LogText::ofJson(message.json)
                 << "currentThreadId: " << QThread::currentThreadId();
        queued << model->getLocalMsgId();
        m_sndMsgTask->enqueue(message);
    }
    // Started once after the loop, so the cards are all in the queue by then; the interval comes
    // from the configured timings.
    startSendMessage(ConversationTimings::instance().sendQueueIntervalMs);
    return queued;
}
