// The completions of recall, resend, forward, delete and the conversation settings, and their GUI-thread halves.

#include "conversationservice/conversationcompletions.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/conversationtexts.h"
#include "conversationservice/failedrecords.h"
#include "log/logtext.h"
#include "log/tivoralog.h"
#include "model/messagemodel.h"
#include "models/objectlistmodel.h"
#include "tivorajson.h"
#include "utils/enginetext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMetaObject>
#include <QUuid>
#include <QtDebug>

namespace {

// The data as an object; false when it is not JSON or not an object.
bool parseData(const char *data, QJsonObject &object)
{
    QJsonParseError error;
    // Null data is read as an empty text, which is a parse error, so callers need no null check of
    // their own.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(data ? data : ""), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    // Written only on success: after a failure the caller's object is as it was, which lets
    // forwardMsgCallback log it either way.
    object = document.object();
    return true;
}

// Always queues, even when called on the GUI thread, so the work runs after the callback has
// returned. It must own what it captures: QString copies, not the engine's char pointers.
template<typename Work> void onGuiThread(Work &&work)
{
    QMetaObject::invokeMethod(ConversationService::instance(), std::forward<Work>(work), Qt::QueuedConnection);
}

void refusalLog(const char *function, int code, const QString &error, const QString &data)
{
    // The file and line logged are those of this helper; the function argument tells which
    // callback was refused.
    TivoraLog::instance()->log(
        __FILE__, function, __LINE__, TivoraLog::Error, QStringLiteral("-"), QStringLiteral("-"),
        QStringLiteral(TIVORA_LOG_CLIENT_VERSION), QStringLiteral("appid_1000"),
        QStringLiteral("%1: code %2, %3, data %4").arg(QLatin1String(function)).arg(code).arg(error, data));
}

} // namespace

namespace ConversationCompletions {

bool doNotDisturbValue(const QJsonValue &value)
{
    // Only a JSON true counts. The number 1 and the string "true" both give false.
    return value.isBool() && value.toBool();
}

qint64 conversationTopValue(const QJsonValue &value)
{
    return TivoraJson::int64Of(value);
}

} // namespace ConversationCompletions

void retractMsgCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    qDebug() << "conversationService retractMsgCallback:" << code << textOf(error) << LogText::ofJson(data);
    QJsonObject object;
    // A refusal is written to the log even when its data cannot be read. Nothing in the list has
    // been changed at this point, so returning leaves the message as it was.
    if (!parseData(data, object) || code != 0) {
        if (code != 0)
            refusalLog("retractMsgCallback", code, textOf(error), LogText::ofJson(data));
        return;
    }
    const QString msgId = object.value(QStringLiteral("msgId")).toString();
    onGuiThread([msgId] { ConversationService::instance()->completeRetract(msgId); });
}

void resendMessageCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    qDebug() << "resendMessageCallback:code:" << code << textOf(error) << LogText::ofJson(data);
    if (code == 0) {
        // The conversation key is read inside the queued work, so it is the chat open when the
        // work runs, not the one open when the engine reported.
        onGuiThread([] {
            ConversationService *service = ConversationService::instance();
            service->getMessageListModel(service->getCurrentConversationKey());
        });
        return;
    }
    // The engine does not try a resend again: the message is failed once more.
    refusalLog("resendMessageCallback", code, textOf(error), LogText::ofJson(data));
    QJsonObject object;
    if (!parseData(data, object))
        return;
    const QString msgId = object.value(QStringLiteral("msgId")).toString();
    // Only the message id is taken from the report, so the conversation argument is passed empty.
    onGuiThread(
        [msgId] { ConversationService::instance()->updateSendMessageState(QString(), msgId, MsgStateClass::FAIL); });
}

void forwardMsgCallback(int code, const char *error, const char *data, const void *userData)
{
    // The user data is a batch number stored in the pointer, not an address, and must never be
    // dereferenced. It is the key under which completeForward finds the waiting copies.
    const auto key = reinterpret_cast<quintptr>(userData);
    qDebug() << "forwardMsgCallback:" << code << textOf(error);
    qDebug() << "forwardMsgCallback:data:" << LogText::ofJson(data);
    QJsonObject object;
    // Unreadable data does not end the callback, unlike in the others: completeForward has to run
    // for each report, or the batch and its request id would stay in their tables.
    const bool parsed = parseData(data, object);
    qDebug() << "forwardMsgCallback jsonMsgObject:" << LogText::ofValue(object);
    qDebug() << "forwardMsgCallback jsonMsgObject:code:" << code;
    if (code != 0)
        refusalLog("forwardMsgCallback", code, textOf(error), LogText::ofJson(data));
    // A refusal with the source id as plain text still reports its copies (failed, under ids of their own).
    const QString msgId = parsed ? object.value(QStringLiteral("msgId")).toString() : QString();
    // Turned into a QString before posting, because the queued work may run after the engine's
    // text is gone.
    const QString errorText = textOf(error);
    onGuiThread([key, code, msgId, errorText] {
        ConversationService::instance()->completeForward(key, code, msgId, errorText);
    });
}

namespace {

// Shared by both delete callbacks. The list flag tells how the msgId field is read: as an array of
// ids for a multiple delete, as one string for a single one. Both end as a string list, so
// completeDelete has one form to handle.
void deleted(const char *function, int code, const char *error, const char *data, bool list)
{
    qDebug() << function << ":code" << code;
    qDebug() << function << ":error" << textOf(error);
    qDebug() << function << ":data" << LogText::ofJson(data);
    QJsonObject object;
    if (!parseData(data, object))
        return;
    if (code != 0) {
        // The engine kept the message (code 1: its store failed); so does the list.
        refusalLog(function, code, textOf(error), LogText::ofJson(data));
        return;
    }
    const QString conversationId = object.value(QStringLiteral("conversationId")).toString();
    QStringList ids;
    if (list) {
        for (const QJsonValue &value : object.value(QStringLiteral("msgId")).toArray())
            ids << value.toString();
    } else {
        ids << object.value(QStringLiteral("msgId")).toString();
    }
    onGuiThread([conversationId, ids] { ConversationService::instance()->completeDelete(conversationId, ids); });
}

} // namespace

void deleteMessageCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    deleted("deleteMessageCallback", code, error, data, false);
}

void deleteMultipMessageCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    deleted("deleteMultipMessageCallback", code, error, data, true);
}

void setConversationCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    qDebug() << "app setConversationCallback code:" << code;
    qDebug() << "app setConversationCallback error:" << textOf(error);
    qDebug() << "app setConversationCallback data:" << LogText::ofJson(data);
    QJsonObject object;
    if (!parseData(data, object))
        return;
    const bool refused = code != 0;
    if (refused) {
        refusalLog("setConversationCallback", code, textOf(error), LogText::ofJson(data));
        const QString conversationId = object.value(QStringLiteral("conversationId")).toString();
        // The general wording stays when no item names a known setting. If several items do, the
        // last one decides: conversationTop followed by doNotDisturb gives the do-not-disturb
        // text.
        QString what = QStringLiteral("设置失败");
        for (const QJsonValue &value : object.value(QStringLiteral("standardItem")).toArray()) {
            const QString key = value.toObject().value(QStringLiteral("key")).toString();
            if (key.contains(QLatin1String("conversationTop")))
                what = QStringLiteral("置顶失败");
            else if (key.contains(QLatin1String("doNotDisturb")))
                what = QStringLiteral("消息免打扰设置失败");
        }
        const QString shown = ConversationTexts::refusal(what, code, textOf(error));
        // Queued like the other completions, with the text already built, so the signal is emitted
        // on the service's thread.
        onGuiThread([conversationId, shown] {
            emit ConversationService::instance()->conversationSettingRefused(conversationId, shown);
        });
    }
    // Only the refused do-not-disturb change was shown before the server answered; it is undone.
    if (refused && code != 2)
        return;
    // Reached with code 0 and code 2 only; other codes have ended above, after their refusal text
    // was posted.
    ConversationService *service = ConversationService::instance();
    const QString conversationId = object.value(QStringLiteral("conversationId")).toString();
    for (const QJsonValue &value : object.value(QStringLiteral("standardItem")).toArray()) {
        const QJsonObject item = value.toObject();
        const QString key = item.value(QStringLiteral("key")).toString();
        qDebug() << "app setConversationCallback::key:" << key;
        if (key.contains(QLatin1String("doNotDisturb"))) {
            const bool doNotDisturb = ConversationCompletions::doNotDisturbValue(item.value(QStringLiteral("value")));
            qDebug() << "app setConversationCallback::doNotDistrub:" << doNotDisturb;
            // The report repeats the requested value, so undoing means sending its opposite: a
            // refused true goes out as false, an accepted true as true. This signal is emitted on
            // the calling thread, so receivers living on another thread need an automatic or
            // queued connection.
            emit service->signalUpdateDoNotDisturb(conversationId, refused ? !doNotDisturb : doNotDisturb);
        }
        // A refused conversationTop change sends no value here; the refusal text is all that
        // reports it.
        if (!refused && key.contains(QLatin1String("conversationTop"))) {
            const qint64 top = ConversationCompletions::conversationTopValue(item.value(QStringLiteral("value")));
            qDebug() << "app setConversationCallback::conversationTop:" << top;
            emit service->signalUpdateConversationTop(conversationId, top);
        }
    }
}

void getGroupMembersCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    const QString text = textOf(data);
    qDebug()
        << QStringLiteral("getGroupMembersCallback,code: %1,error: %2,data: %3.").arg(code).arg(textOf(error), text);
    // The text is passed on unparsed and whatever the code was, so a receiver must be ready for an
    // empty or non-JSON text.
    emit ConversationService::instance()->sigStartSearchGroupMember(text);
}

// ---------------------------------------------------------------------------------------------------------------
// The GUI-thread halves

void ConversationService::completeRetract(const QString &msgId)
{
    const QString itemKey = getCurrentConversationKey();
    qDebug() << "conversationService retractMsgCallback:itemKey:" << itemKey;
    // The message may no longer be loaded; then there is no row to turn into a notice and the
    // method ends.
    MessageModel *message = findMessage(itemKey, [&](MessageModel *m) { return m->getMsgId() == msgId; });
    if (!message)
        return;
    // State, type and text are all set before showChangedRow, so that the chat is told once the
    // model is complete. The conversation row follows last, as it takes its text from the same
    // model.
    message->setMsgState(MsgStateClass::FAILUNNORMAL);
    message->setMsgType(MsgTypeClass::CMD);
    message->setMsgContent(ConversationTexts::selfRetracted());
    // The open chat turns that one row into the notice; the others and the reading position stay.
    showChangedRow(message);
    updateRowFromList(itemKey);
}

void ConversationService::completeForward(quintptr batchKey, int code, const QString &msgId, const QString &error)
{
    // take removes the entry, so a second report for the same key finds no batch and does nothing.
    // The request id is taken out before the check, so neither table keeps a leftover.
    ObjectListModel *batch = m_forwardBatches.take(batchKey);
    const QString requestId = m_forwardRequests.take(batchKey);
    if (!batch)
        return;
    // Codes 2 and 3 are final failures, -1 and 1002 leave the copies shown as sending, and the
    // remaining codes count as success. Code 1002 with id "m7" reports success for the request and
    // lists the copies as SENDING under "m7".
    const bool failed = code == 2 || code == 3;
    // A write that failed is written again by the engine until it is acknowledged or given up.
    const bool writing = code == -1 || code == 1002;
    // Used for failures only: an empty error is replaced by a ready text so that the user is given
    // a reason.
    const QString reason = error.isEmpty() ? ConversationTexts::sendingTooOften() : error;
    // A copy not yet failed needs its engine id, since later reports could not be matched to it
    // without one. Here the batch is dropped with its copies and the request is reported as
    // failed.
    if (msgId.isEmpty() && !failed) {
        qDebug() << "forwardMsgCallback: no message id in the report of code" << code;
        batch->clear_free();
        batch->deleteLater();
        emit sendMessageFailed(requestId, error);
        return;
    }
    if (failed)
        emit sendMessageFailed(requestId, reason);
    else
        emit sendMessageSuccessed(requestId, QString());
    // The pointers are copied out before the batch is emptied. clear is used here, not clear_free,
    // because the copies live on and are handed to slot_addNewMessage below.
    const QList<QObject *> copies = batch->objectList();
    batch->clear();
    batch->deleteLater();
    for (QObject *object : copies) {
        auto *copy = qobject_cast<MessageModel *>(object);
        if (!copy)
            continue;
        // A refused copy has no engine id: listed under an id of its own, never under the empty id.
        const QString id = msgId.isEmpty() ? QUuid::createUuid().toString() : msgId;
        // Both ids are set before the copy is listed, and the failure reason below is stored under
        // the same id, so the reason can be found from the message.
        copy->setMsgId(id);
        copy->setLocalMsgId(id);
        copy->setMsgState(failed ? MsgStateClass::FAIL : writing ? MsgStateClass::SENDING : MsgStateClass::SUCCESS);
        // Stored before slot_addNewMessage, so the reason is already there when the failed copy
        // appears.
        if (failed)
            m_failedSends.insert(id, FailedSend{reason, nullptr});
        qDebug() << "forwardMsgCallback:messageModel:" << copy->getTo() << copy->getFrom();
        slot_addNewMessage(copy);
    }
}

void ConversationService::completeDelete(const QString &conversationId, const QStringList &msgIds)
{
    // A deleted failed message is not written back.
    for (const QString &msgId : msgIds)
        m_failedRecords->forget(msgId);
    // The conversation may not be loaded. The failed records are dropped and the signal is sent
    // all the same.
    if (ObjectListModel *list = m_conversationMsgHash.value(conversationId)) {
        for (const QString &msgId : msgIds) {
            // Looked up afresh for each id, because removing a message shifts the positions of
            // those after it. An id that is not in the list, or appears twice, gives null and is
            // skipped.
            MessageModel *message =
                findMessage(conversationId, [&](MessageModel *m) { return m->getMsgId() == msgId; });
            if (message)
                emit list->signal_remove_free(message);
        }
    }
    // The chat takes out those rows only: the rest, and the reading position, stay as they are.
    emit sigMessagesRemoved(conversationId, msgIds);
    // Has to follow the removals: the row takes its text from the last message left, which changes
    // when the newest one was deleted.
    updateRowFromList(conversationId);
}

// Refreshes the conversation row from the last message in the loaded list. When the list is not
// loaded or has become empty the row keeps what it shows.
void ConversationService::updateRowFromList(const QString &conversationId)
{
    ObjectListModel *list = m_conversationMsgHash.value(conversationId);
    // The check for an empty list comes first because last() may not be called on one.
    if (list && !list->objectList().isEmpty())
        updateConversationLastStatus(qobject_cast<MessageModel *>(list->objectList().last()));
}
