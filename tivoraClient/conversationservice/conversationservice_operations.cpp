// Operations on messages (recall, resend, copy, forward, delete) and on whole conversations (pinning,
// do-not-disturb, removal, drafts, group details).

#include "conversationservice/conversationcallbacks.h"
#include "conversationservice/conversationcompletions.h"
#include "conversationservice/conversationsend.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/conversationtexts.h"
#include "conversationservice/conversationtimings.h"
#include "conversationservice/inputboxhtml.h"
#include "conversationservice/mediapath.h"
#include "groupservice/groupservice.h"
#include "log/logtext.h"
#include "log/tivoralog.h"
#include "model/conversationmodel.h"
#include "model/groupmodel.h"
#include "model/messagemodel.h"
#include "models/conversationlistmodel.h"
#include "models/objectlistmodel.h"
#include "tivorainfrastructure.h"
#include "tivorajson.h"

#include <QClipboard>
#include <QDateTime>
#include <QDomDocument>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <QUuid>
#include <QtDebug>

#include <memory>

using Brevanto::IM::BIMCommCallback;

namespace {

// In milliseconds, 120000 is two minutes; checkRetractMsg counts the limit itself as still inside
// the window.
constexpr qint64 kRecallWindowMs = 120000;

// File and line in the log entry are those of this helper, so the function name passed in is what
// tells one caller from another.
void operationLog(const char *function, const QString &text)
{
    TivoraLog::instance()->log(__FILE__, function, __LINE__, TivoraLog::Debug, QStringLiteral("-"), QStringLiteral("-"),
                               QStringLiteral(TIVORA_LOG_CLIENT_VERSION), QStringLiteral("appid_1000"), text);
}

void operationErrorLog(const char *function, const QString &text)
{
    TivoraLog::instance()->log(__FILE__, function, __LINE__, TivoraLog::Error, QStringLiteral("-"), QStringLiteral("-"),
                               QStringLiteral(TIVORA_LOG_CLIENT_VERSION), QStringLiteral("appid_1000"), text);
}

// Gives the engine its requests as JSON in UTF-8 without line breaks or padding.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

#ifndef TIVORA_PATRONDESK
// The sticker a sticker message's first body element describes.
ExpressItem stickerOf(const MessageModel *message)
{
    // The sticker is nested twice: msgContent.data is a string that itself contains JSON, and the
    // "data" object inside that JSON holds the fields. A field that is absent reads as an empty
    // string or 0.
    const QJsonObject content = message->getMsgBody().first().toObject().value(QStringLiteral("msgContent")).toObject();
    const QJsonObject wrapped =
        QJsonDocument::fromJson(content.value(QStringLiteral("data")).toString().toUtf8()).object();
    const QJsonObject sticker = wrapped.value(QStringLiteral("data")).toObject();
    ExpressItem item;
    item.faceId = sticker.value(QStringLiteral("faceID")).toInt();
    item.faceName = sticker.value(QStringLiteral("faceName")).toString();
    item.originalUrl = sticker.value(QStringLiteral("originalUrl")).toString();
    item.thumbUrl = sticker.value(QStringLiteral("thumbUrl")).toString();
    item.originalMD5 = sticker.value(QStringLiteral("originalMD5")).toString();
    item.thumbMD5 = sticker.value(QStringLiteral("thumbMD5")).toString();
    item.width = sticker.value(QStringLiteral("width")).toInt();
    item.height = sticker.value(QStringLiteral("height")).toInt();
    // The type inside the sticker wins, and the wrapper's type is only the fallback:
    // {"type":2,"data":{}} gives 2, while {"type":2,"data":{"type":3}} gives 3.
    item.type = sticker.value(QStringLiteral("type")).toInt(wrapped.value(QStringLiteral("type")).toInt());
    // Read as 64 bits, because toInt would turn a number beyond the int range into 0.
    item.top = TivoraJson::int64Of(sticker.value(QStringLiteral("top")));
    return item;
}
#endif

// An empty or invalid URL leaves the clipboard as it was instead of clearing it.
void putUrlOnClipboard(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return;
    // The clipboard takes ownership of the data in setMimeData, so it must not be deleted or
    // reused here.
    auto *data = new QMimeData;
    data->setUrls({url});
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

} // namespace

// Scans one conversation's loaded messages in list order and returns the first that the predicate
// accepts. The result is the listed model itself, not a copy, so changes to it show in the list.
// Null means that the conversation has no list or nothing matched.
MessageModel *ConversationService::findMessage(const QString &itemKey,
                                               const std::function<bool(MessageModel *)> &match) const
{
    ObjectListModel *list = m_conversationMsgHash.value(itemKey);
    if (!list)
        return nullptr;
    for (QObject *object : qAsConst(list->objectList())) {
        // The list holds plain QObjects; entries of another class are skipped, so the predicate is
        // never handed a null pointer.
        auto *message = qobject_cast<MessageModel *>(object);
        if (message && match(message))
            return message;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Recall and resend

bool ConversationService::checkRetractMsg(qlonglong msgTime)
{
    // With msgTime 1000000, a current time of 1120000 still returns true and 1120001 returns
    // false. A message stamped later than the clock gives a negative difference and also passes.
    return ConversationTimings::instance().nowMs() - msgTime <= kRecallWindowMs;
}

// Only sends the request; the outcome arrives in retractMsgCallback. The recall window is not
// applied here, so a caller that wants it must ask checkRetractMsg first.
void ConversationService::retractMessage(int chatType, QString localId, QString fromId, QString toId)
{
    qDebug() << "ConversationService::retractMessage" << chatType << localId << fromId << toId;
    if (localId.isEmpty())
        return;
    const QJsonObject request{{QStringLiteral("msgId"), localId},
                              {QStringLiteral("fromId"), fromId},
                              {QStringLiteral("toId"), toId},
                              {QStringLiteral("itemType"), chatType}};
    operationLog("retractMessage", QStringLiteral("ConversationService::retractMessage retractObject:%1")
                                       .arg(QString::fromUtf8(compact(request))));
    // The callback gets no user data, so nothing from this call is handed on to it.
    m_bimMgr.recallMsg(compact(request).toStdString(), BIMCommCallback(&retractMsgCallback, nullptr));
}

void ConversationService::resendMessage(QString localId, QString toId, int chatModel, int msgType)
{
    qDebug() << "ConversationService::resendMessage" << localId << toId << chatModel << msgType;
    // There are three ways out: a message the engine never stored repeats its remembered send,
    // media goes through resendMediaMessage with a transfer entry, and the remaining types are
    // resent by the engine under their id. The first way needs both the remembered send and a
    // listed row; if either is missing, the engine is asked instead.
    MessageModel *listed = listedByLocalId(localId);
    auto failed = m_failedSends.find(localId);
    if (failed != m_failedSends.end() && failed->resend && listed) {
        // The engine never stored it (it has no row to resend): the same message goes out again, into its row.
        const std::function<void(MessageModel *)> resend = failed->resend;
        emit sigUpdateMessageStatus(QString(), localId, MsgStateClass::SENDING);
        // The function called is a copy, so it stays valid even if running it changes
        // m_failedSends and invalidates the iterator.
        resend(listed);
        return;
    }
    // The engine knows the message by its id, which a message sent again after a refusal changed.
    const QString engineId = listed && !listed->getMsgId().isEmpty() ? listed->getMsgId() : localId;
    // These arrays own the UTF-8 bytes that constData points to, so they have to live until
    // resendMsg has been called.
    const QByteArray id = engineId.toUtf8();
    const QByteArray to = toId.toUtf8();
    // The signal names the local id while the engine is given its own. If message A went out again
    // as B after a refusal, the engine is asked for B and the signal still says A.
    emit sigUpdateMessageStatus(QString(), localId, MsgStateClass::SENDING);
    switch (msgType) {
    case MsgTypeClass::IMAGE:
    case MsgTypeClass::GIF:
    case MsgTypeClass::VIDEO:
    case MsgTypeClass::FILES:
        // Media needs an upload entry so that its progress can be followed, which the plain
        // resendMsg call below does not set up.
        resendMediaMessage(engineId, toId, chatModel);
        break;
    default:
        m_bimMgr.resendMsg(id.constData(), to.constData(), convTypeOf(chatModel),
                           BIMCommCallback(&resendMessageCallback, nullptr));
        break;
    }
}

// Waits for the final state of newId and then deletes the row of oldId, once. The connection
// handle lives in a shared pointer because the lambda is created before connect returns the
// handle, yet needs it later to disconnect itself.
void ConversationService::replaceStoredRow(const QString &conversationId, const QString &oldId, const QString &newId)
{
    // Once the new message has its final state, the engine's own writes of it are done: the old row goes then, so
    // that no two writes of the store meet.
    auto done = std::make_shared<QMetaObject::Connection>();
    *done = connect(this, &ConversationService::sigUpdateMessageStatus, this,
                    [this, done, conversationId, oldId, newId](const QString &, const QString &msgId, int state) {
                        // The signal fires for other messages and for SENDING too; those leave the
                        // connection in place. FAIL counts as final just like SUCCESS, since the
                        // new row then stands for the message.
                        if (msgId != newId || (state != MsgStateClass::SUCCESS && state != MsgStateClass::FAIL))
                            return;
                        // Disconnecting before the deletion keeps a later status of the same
                        // message from deleting again.
                        disconnect(*done);
                        if (!m_bimMgr.deleteLocalMessage(conversationId.toStdString(), {oldId.toStdString()}))
                            operationErrorLog(
                                "resendMessage",
                                QStringLiteral("the failed row %1 of %2 was not deleted").arg(oldId, conversationId));
                    });
}

// The engine sends failed media under a new id, so this method has to move everything that follows
// the message to that id: the transfer entry, the stored row and the listed model.
void ConversationService::resendMediaMessage(const QString &localId, const QString &toId, int chatModel)
{
    // The failed message as listed (its engine id is localId); it takes the new id the engine sends it under.
    const QList<MessageModel *> listed = listedMessages(localId);
    MessageModel *message = listed.isEmpty() ? nullptr : listed.first();
    // Without a listed message the conversation id is composed from type, own id and partner:
    // chatModel 1, own id u1 and toId u2 give 1_u1_u2.
    const QString conversationId =
        message ? message->getConversationId() : QStringLiteral("%1_%2_%3").arg(chatModel).arg(ownUserId(), toId);
    const QByteArray id = localId.toUtf8();
    const QByteArray to = toId.toUtf8();
    PendingSends &table = PendingSends::instance();
    // The entry starts without a message id, because the new one is known only when the engine
    // call returns; the key is needed earlier, as the user data of that call.
    const quintptr key = table.addTransfer(PendingSends::Kind::Upload, conversationId);
    const QString newId = table.send(key, [&] {
        return QString::fromUtf8(m_bimMgr.resendFileMsg(id.constData(), to.constData(), convTypeOf(chatModel),
                                                        &ossCloudProcessCallback, transferUserData(key)));
    });
    if (newId.isEmpty() || newId == localId) {
        // Not stored, or its record could not be read: nothing goes out.
        table.remove(key);
        // An unchanged id counts as a refusal just like an empty one, because an accepted resend
        // brings a new id.
        operationErrorLog("resendMessage",
                          QStringLiteral("the engine cannot send %1 of %2 again").arg(localId, conversationId));
        // resendMessage has already announced SENDING, so the state must be set back here;
        // otherwise the message would seem to be on its way for good.
        updateSendMessageState(conversationId, localId, MsgStateClass::FAIL);
        return;
    }
    qDebug() << "ConversationService::resendMessage: media" << localId << "goes out as" << newId;
    // The watcher is connected before control returns to the event loop, so the queued reports of
    // this upload cannot end it unnoticed.
    replaceStoredRow(conversationId, localId, newId);
    // Without a listed model there is nothing to relabel; the upload and the replacement of the
    // stored row go on regardless.
    if (!message)
        return;
    // transferReport looks up listed messages by the engine id, so the model must carry the new
    // one to receive progress. The local id is left alone, as the page depends on it.
    message->setMsgId(newId);
    message->setMsgState(MsgStateClass::SENDING);
    // The page replaces the element of the message's local id.
    slot_UIAddLinkMessage(message);
}

void ConversationService::resendMessage(QString localId)
{
    qDebug() << "ConversationService::resendMessage" << localId;
}

// ---------------------------------------------------------------------------------------------------------------
// Copy

void ConversationService::copyMessage(QString itemKey, QString localId)
{
    if (localId.isEmpty())
        return;
    // Matches the local id, unlike the forward methods, which match the engine id; after a resend
    // the two can differ.
    MessageModel *message = findMessage(itemKey, [&](MessageModel *m) { return m->getLocalMsgId() == localId; });
    if (!message)
        return;
    // Text goes to the clipboard as text and media as a file URL, so that a paste yields the file.
    switch (message->getMsgType()) {
    case MsgTypeClass::TEXT:
        QGuiApplication::clipboard()->setText(message->getMsgContent(), QClipboard::Clipboard);
        break;
    case MsgTypeClass::FILES:
    case MsgTypeClass::IMAGE:
    case MsgTypeClass::VOICE:
    case MsgTypeClass::VIDEO:
    case MsgTypeClass::GIF:
        // Media without a local path, such as a picture not fetched yet, leaves the clipboard
        // unchanged.
        if (!message->getLocalFilePath().isEmpty())
            putUrlOnClipboard(QUrl::fromLocalFile(message->getLocalFilePath()));
        break;
    default:
        break;
    }
}

// Takes input box content rather than a listed message: dataFormatCheck flattens it first, and the
// result is copied either as a file URL, when it contains a preview marker, or as plain text.
void ConversationService::copyMessage(QString content)
{
    const QString copy = dataFormatCheck(content);
    if (copy.contains(ConversationTexts::imagePreview()) || copy.contains(ConversationTexts::filePreview())) {
        // "[图片]_P_path##P##": the path keeps its "##P##" tail, which a paste into the program cuts off.
        const QStringList parts = copy.split(QStringLiteral("_P_"));
        // "[图片]_P_C:/a.png##P##" splits into "[图片]" and "C:/a.png##P##", and the second part
        // becomes the URL.
        if (parts.size() > 1 && !parts.at(1).isEmpty())
            putUrlOnClipboard(QUrl::fromLocalFile(parts.at(1)));
        // Content with a preview marker ends here even if no path followed it, so the marker text
        // itself is not copied.
        return;
    }
    auto *data = new QMimeData;
    data->setText(copy);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

// ---------------------------------------------------------------------------------------------------------------
// Forward

QString ConversationService::forwardMessage(QString forwardItemKey, QString itemKey, QString localMsgId, int chatMode,
                                            int chatType, QJsonArray toIdList)
{
    // Builds one SENDING copy per target, keeps the batch under a numeric key and asks the engine
    // to forward the message. The returned request id identifies this forward to the caller; an
    // empty string means nothing was sent, because the id was empty or the message is not loaded
    // in the source conversation.
    qDebug() << "ConversationService::forwardMessage" << forwardItemKey << itemKey << localMsgId << chatMode << chatType
             << toIdList;
    if (localMsgId.isEmpty())
        return QString();
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    MessageModel *source = findMessage(forwardItemKey, [&](MessageModel *m) { return m->getMsgId() == localMsgId; });
    if (!source)
        return QString();

    // The service is the parent of the batch, so the list is freed with the service at the latest.
    auto *batch = new ObjectListModel(this);
    for (const QJsonValue &value : qAsConst(toIdList)) {
        const QJsonObject target = value.toObject();
        const QString itemId = target.value(QStringLiteral("itemId")).toString();
        const int itemType = target.value(QStringLiteral("itemType")).toInt();
        // This is the conversation key as seen from the own account: itemType 2, own id u1 and
        // itemId g7 give 2_u1_g7. It has the same form as the fallback in resendMediaMessage.
        const QString targetKey = QStringLiteral("%1_%2_%3").arg(itemType).arg(account.userId, itemId);
        auto *copy = new MessageModel;
        copy->setFrom(account.userId);
        copy->setTo(itemId);
        copy->setSenderName(account.userName);
        copy->setSenderPhoto(account.userPhoto);
        copy->setChatMode(static_cast<ChatModeClass::ChatMode>(itemType));
        copy->setChatType(static_cast<ChatTypeClass::ChatType>(0));
        copy->setMsgType(source->getMsgType());
        copy->setMsgState(MsgStateClass::SENDING);
        // The copy is a new message, so it gets the present time rather than that of its source.
        copy->setMsgTime(QDateTime::currentMSecsSinceEpoch());
        copy->setMsgContent(source->getMsgContent());
        copy->setIsSyncMsg(false);
        copy->setIsReaded(true);
        copy->setConversationId(targetKey);
        copy->setIsSelfMsg(true);
        copy->setMsgTimeFormatted(QString());
        copy->setIsShowMsgTimeFormatted(false);
        copy->setMsgBody(source->getMsgBody());
        // At this point all copies of a batch share the ids of the source, so an id alone does not
        // tell them apart; their conversation id does.
        copy->setMsgId(source->getMsgId());
        copy->setLocalMsgId(source->getLocalMsgId());
        // Local paths are carried over only when the message is forwarded into the conversation it
        // came from; copies for other conversations start without them.
        if (targetKey == forwardItemKey) {
            copy->setThumbnailFilePath(source->getThumbnailFilePath());
            copy->setLocalFilePath(source->getLocalFilePath());
        }
        batch->append(copy);
    }
    // The copies reach the open chat through the completion; the source is not shown again.
    if (forwardItemKey == getCurrentConversationKey())
        slot_setReadMsg(forwardItemKey);

    // The key is a counter rather than the address of the batch, so the callback's user data stays
    // harmless even if the batch no longer exists when it comes back.
    const quintptr key = ++m_nextForwardBatch;
    m_forwardBatches.insert(key, batch);
    const QString requestId = QUuid::createUuid().toString();
    // Batch and request id are both stored before the engine is called, so a completion that
    // arrives at once finds them.
    m_forwardRequests.insert(key, requestId);
    const QByteArray targets = QJsonDocument(toIdList).toJson(QJsonDocument::Compact);
    qDebug() << "ConversationService::forwardMessage toIdList:" << LogText::ofJson(targets);
    // The engine receives the target array as the caller passed it, so itemId and itemType must be
    // filled in for the copies and the request to agree.
    m_bimMgr.forwardMessage(localMsgId.toStdString(), forwardItemKey.toStdString(), targets.toStdString(),
                            BIMCommCallback(&forwardMsgCallback, reinterpret_cast<const void *>(key)));
    return requestId;
}

#ifndef TIVORA_PATRONDESK
QStringList ConversationService::forwardFaceMessage(QString itemKey, QString localMsgId, QJsonArray toUsers)
{
    // Returns one request id per target, in the order of toUsers, before anything has been sent.
    // An empty list means the conversation or the message was not found; later failures are
    // reported by signal under these ids.
    qDebug() << "ConversationService::forwardFaceMessage" << itemKey << localMsgId << toUsers;
    if (!m_conversationMsgHash.contains(itemKey)) {
        qDebug() << "ConversationService::forwardFaceMessage, not contains: " << itemKey;
        return {};
    }
    MessageModel *source = findMessage(itemKey, [&](MessageModel *m) { return m->getMsgId() == localMsgId; });
    if (!source) {
        qDebug() << "ConversationService::forwardFaceMessage,findModel is null";
        return {};
    }
    QStringList requestIds;
    // The ids are created here and not in the queued step, because the caller needs them now to
    // match the signals that follow.
    for (int i = 0; i < toUsers.size(); ++i)
        requestIds << QUuid::createUuid().toString();
    // A sticker's file lies in the face folder under its key; a key that leads out of it names no file. The
    // file is looked at once, on the preparation thread; the copies go in the order of the targets.
    const ExpressItem sticker = stickerOf(source);
    SendStep step;
    // The step has two halves: this function does the file work and returns a second function that
    // does the sending. Both capture by value, since this method has long returned when they run.
    step.prepare = [this, sticker, toUsers, requestIds]() -> std::function<void()> {
        const QString path = MediaPath::facePath(sticker.originalUrl);
        // The type is judged by the file's content, not its extension. An empty path gives an
        // empty type, which fails the image test below in the same way as a file of another kind.
        const QString type =
            path.isEmpty() ? QString() : QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent).name();
        return [this, sticker, toUsers, type, requestIds] {
            if (!type.contains(QLatin1String("image/"))) {
                operationErrorLog("forwardFaceMessage",
                                  QStringLiteral("ConversationService::forwardFaceMessage,unkown face. %1 (%2)")
                                      .arg(sticker.originalUrl, type));
                // One failure per target, so that each id handed to the caller gets its answer.
                for (const QString &requestId : requestIds)
                    emit sendMessageFailed(requestId, ConversationTexts::unknownSticker());
                return;
            }
            for (int i = 0; i < toUsers.size(); ++i) {
                const QJsonObject target = toUsers.at(i).toObject();
                // Position i ties target and request id together, so the two lists must keep the
                // same length and order. The type found once is passed on, which spares a new look
                // at the file for each target.
                finishFaceSend(
                    target.value(QStringLiteral("itemKeys")).toString(), target.value(QStringLiteral("id")).toString(),
                    target.value(QStringLiteral("chatModes")).toInt(),
                    target.value(QStringLiteral("chatTypes")).toInt(), sticker, false, type, nullptr, requestIds.at(i));
            }
        };
    };
    queueSend(std::move(step));
    return requestIds;
}
#endif

// ---------------------------------------------------------------------------------------------------------------
// Delete

void ConversationService::deleteMessage(QString itemKey, QString localId)
{
    Q_UNUSED(itemKey)
    Q_UNUSED(localId)
}

void ConversationService::deleteMultipMessage(QString conversationId, QList<QString> msgIdList)
{
    // The whole selection goes out as one request with one callback, so the outcome is not
    // reported message by message.
    std::vector<std::string> ids;
    for (const QString &id : qAsConst(msgIdList))
        ids.push_back(id.toStdString());
    m_bimMgr.deleteConversationMessage(conversationId.toStdString(), ids,
                                       BIMCommCallback(&deleteMultipMessageCallback, nullptr));
}

void ConversationService::deleteLocalMessage(QString conversationId, QString localId, QString formId, QString toId,
                                             int msgIndex)
{
    qDebug() << "ConversationService::deleteLocalMessage" << conversationId << localId << formId << msgIndex;
    // Despite the method's name this is the engine's conversation deletion, answered through a
    // callback; the engine's own deleteLocalMessage is the one replaceStoredRow uses.
    m_bimMgr.deleteConversationMessage(conversationId.toStdString(), localId.toStdString(), formId.toStdString(),
                                       toId.toStdString(), 0, BIMCommCallback(&deleteMessageCallback, nullptr));
}

// ---------------------------------------------------------------------------------------------------------------
// Conversation settings

void ConversationService::setTopConversation(QString itemKey)
{
    // Works as a switch: the caller does not say which state it wants, it is derived from the row.
    // The row itself is not changed here.
    qDebug() << "ConversationService::setTopConversation" << itemKey;
    if (itemKey.isEmpty())
        return;
    QJsonObject setting{{QStringLiteral("key"), QStringLiteral("conversationTop")}};
    if (ConversationListModel *list = rowList(itemKey)) {
        // Pinning is stored as a time, and the epoch stands for not pinned. A row with topTime at
        // the epoch therefore sends the present milliseconds, and one with a later time sends 0.
        const bool pinned = list->getConversationItem(itemKey).topTime > QDateTime::fromSecsSinceEpoch(0);
        setting.insert(QStringLiteral("value"), pinned ? qint64(0) : QDateTime::currentMSecsSinceEpoch());
    }
    // Settings travel as an array of key and value pairs under the conversation id, the same form
    // setDoNotDisturb uses. For a conversation without a row the pair carries no value.
    const QJsonObject request{{QStringLiteral("conversationId"), itemKey},
                              {QStringLiteral("standardItem"), QJsonArray{setting}}};
    qDebug() << "ConversationService::setTopConversation" << LogText::ofValue(request);
    m_bimMgr.setConversationMessage(compact(request).toStdString(), BIMCommCallback(&setConversationCallback, nullptr));
}

void ConversationService::setDoNotDisturb(QString itemKey)
{
    qDebug() << "ConversationService::setDoNotDisturb" << itemKey;
    if (itemKey.isEmpty())
        return;
    QJsonObject setting{{QStringLiteral("key"), QStringLiteral("doNotDisturb")}};
    // The row and the switches change once the server took it (setConversationCallback).
    if (ConversationModel *model = rowModel(itemKey))
        setting.insert(QStringLiteral("value"), model->getDoNotDisturb() != 1);
    // The value is the opposite of the present state: a stored 1 sends false, anything else sends
    // true. Until the callback changes the row, a second call would therefore send the same value
    // again.
    const QByteArray request = compact(QJsonObject{{QStringLiteral("conversationId"), itemKey},
                                                   {QStringLiteral("standardItem"), QJsonArray{setting}}});
    qDebug() << "ConversationService::setDoNotDisturb:standardItemJson:" << LogText::ofJson(request);
    m_bimMgr.setConversationMessage(request.toStdString(), BIMCommCallback(&setConversationCallback, nullptr));
}

QJsonObject ConversationService::getMsgSettingStatus(QString itemKey)
{
    // An unknown conversation gives an empty object, so a caller has to tell a missing key from
    // false.
    QJsonObject status;
    if (ConversationListModel *list = rowList(itemKey)) {
        const ConversationItem row = list->getConversationItem(itemKey);
        status.insert(QStringLiteral("isShowTop"), row.isShowTop);
        status.insert(QStringLiteral("isDoNotDisturb"), row.isDoNotDisturb);
    }
    qDebug() << "ConversationService::getMsgSettingStatus" << itemKey << status;
    return status;
}

void ConversationService::deleteConversationMessage(QString itemKey)
{
    qDebug() << "ConversationService::deleteConversationMessage" << itemKey;
    ConversationListModel *list = itemKey.isEmpty() ? nullptr : rowList(itemKey);
    if (!list)
        return;
    // Only the list's signal is raised; the engine is not asked to delete anything here, unlike in
    // deleteConversation.
    emit list->signal_remove(itemKey);
}

void ConversationService::deleteConversation(QString conversationId)
{
    qDebug() << "ConversationService::deleteConversation" << conversationId;
    // A conversation without a row is ignored, so no deletion is requested for something the lists
    // do not show.
    if (conversationId.isEmpty() || !rowList(conversationId))
        return;
    // The row goes when the server confirms (deleteConversationCallback); a refusal keeps it.
    m_bimMgr.deleteConversation(conversationId.toStdString(), BIMCommCallback(&deleteConversationCallback, nullptr));
}

void ConversationService::reloadConversations(std::function<void(int, const QString &, const QSet<QString> &)> checked)
{
    // The answer is handled in two stages: the callback turns the JSON into plain Qt values, and a
    // queued call then updates the rows and runs checked in the service's thread. checked is also
    // called on failure, with the error code and whatever ids could be read.
    m_bimMgr.reloadConversationsFromServer(BIMCommCallback(
        [checked](int code, const char *error, const char *data, const void *) {
            // The character pointers belong to the engine's call, so their content is copied
            // before the queued part, which runs after the callback has returned.
            const QString errorText = textOf(error);
            qDebug() << "ConversationService::reloadConversations code" << code << errorText;
            QSet<QString> ids;
            QHash<QString, QPair<bool, qint64>> settings;
            // A null answer is read as an empty string, which parses to an empty object and so
            // yields no rows instead of a crash.
            const QJsonObject list = QJsonDocument::fromJson(QByteArray(data ? data : "")).object();
            for (const QJsonValue &value : list.value(QStringLiteral("data")).toArray()) {
                const QJsonObject row = value.toObject();
                const QString id = row.value(QStringLiteral("conversationId")).toString();
                ids.insert(id);
                // Each pair holds the do-not-disturb flag first and the pin value second; the
                // queued part relies on that order.
                settings.insert(id, qMakePair(row.value(QStringLiteral("doNotDisturb")).toInt() != 0,
                                              ConversationCompletions::conversationTopValue(
                                                  row.value(QStringLiteral("conversationTop")))));
            }
            ConversationService *service = ConversationService::instance();
            // The lambda captures the service and copies of the results, nothing that lives only
            // in the callback.
            QMetaObject::invokeMethod(
                service,
                [service, code, errorText, ids, settings, checked] {
                    // The rows show the settings now stored.
                    if (code == 0)
                        for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
                            // Settings of conversations without a row are skipped, yet their ids
                            // still reach checked.
                            if (!service->rowModel(it.key()))
                                continue;
                            service->updateDoNotDisturb(it.key(), it.value().first);
                            service->updateConversationTop(it.key(), it.value().second);
                        }
                    // Called after the rows are updated, so the receiver already sees the stored
                    // settings in them.
                    checked(code, errorText, ids);
                },
                Qt::QueuedConnection);
        },
        nullptr));
}

void ConversationService::tellMessageOperationFailed(const QString &itemKey, const QString &text)
{
    // Always queued, even from the service's own thread, so the signal cannot arrive before the
    // method that noticed the failure has returned to its caller.
    QMetaObject::invokeMethod(
        this, [this, itemKey, text] { emit messageOperationFailed(itemKey, text); }, Qt::QueuedConnection);
}

void ConversationService::setDraftMessage(QString conversationId, QJsonObject draftMsg)
{
    qDebug() << "ConversationService::setDraftMessage" << conversationId;
    // The draft is kept on the row's model; for a conversation without a row it is dropped without
    // a message.
    if (ConversationModel *model = rowModel(conversationId)) {
        model->setDraftMessage(draftMsg);
        qDebug() << "ConversationService::setDraftMessage draft:" << LogText::ofValue(draftMsg);
    }
}

QString ConversationService::draftMsgFormat(QString contentMsg)
{
    // Same conversion as for a copy, with the draft flag set, which is handed down to
    // loopCopyFormatMsg.
    return inputHtmlCopy(contentMsg, true);
}

QString ConversationService::inputHtmlCopy(QString contentMsg, bool draft)
{
    // There are three kinds of result: blank input or a document without html or body gives an
    // empty string, input that cannot be read as a document comes back trimmed but otherwise
    // unchanged, and a proper document is flattened from its body.
    const QString trimmed = contentMsg.trimmed();
    if (trimmed.isEmpty())
        return QString();
    QDomDocument document;
    QString error;
    if (!InputBoxHtml::readDocument(trimmed, document, &error)) {
        qDebug() << QStringLiteral("dataFormatCheck input error1: %1").arg(error);
        // Unreadable markup is treated as plain text, so what the user typed is not lost.
        return trimmed;
    }
    const QDomElement root = document.firstChildElement(QStringLiteral("html"));
    if (root.isNull()) {
        qDebug() << QStringLiteral("dataFormatCheck input error2:htmlConent:%1").arg(LogText::ofText(trimmed));
        return QString();
    }
    const QDomElement body = root.firstChildElement(QStringLiteral("body"));
    if (body.isNull()) {
        qDebug() << QStringLiteral("dataFormatCheck sendHtmlMessage input error3:htmlConent:%1")
                        .arg(LogText::ofText(trimmed));
        return QString();
    }
    // Only the body is walked, so anything in the document's head does not reach the copied text.
    const QString copy = loopCopyFormatMsg(body, draft);
    qDebug() << "ConversationService::dataFormatCheck:" << LogText::ofText(copy);
    return copy;
}

QJsonObject ConversationService::getGroupDetail(QString conversationId)
{
    // value returns null for an unknown conversation without adding an entry to the hash.
    GroupModel *group = m_conversationGroupHash.value(conversationId);
    qDebug() << "ConversationService::getGroupDetail" << conversationId << (group != nullptr);
    QJsonObject detail;
    if (group) {
        detail.insert(QStringLiteral("groupNumMember"), group->getGroupNumMember());
        detail.insert(QStringLiteral("isAtMsg"), group->getIsAtMsg());
        detail.insert(QStringLiteral("isNewApply"), group->getIsNewApply());
        detail.insert(QStringLiteral("isRemoved"), group->getIsRemoved());
        detail.insert(QStringLiteral("joinAuthType"), group->getJoinAuthType());
        // The account's nickname in the group, as the group service keeps the members.
        detail.insert(QStringLiteral("memoInGroup"), GroupService::instance()
                                                         ->getGroupMemberModel(group->getGroupId(), ownUserId())
                                                         .value(QLatin1String("memoInGroup"))
                                                         .toString());
        detail.insert(QStringLiteral("groupOwnerId"), group->getGroupOwnerId());
        detail.insert(QStringLiteral("groupType"), group->getGroupType());
    } else {
        // An unknown group is reported as removed with no members. The remaining keys, such as
        // groupOwnerId and groupType, are absent here, so callers must not count on them.
        detail.insert(QStringLiteral("groupNumMember"), 0);
        detail.insert(QStringLiteral("isAtMsg"), false);
        detail.insert(QStringLiteral("isNewApply"), false);
        detail.insert(QStringLiteral("isRemoved"), true);
    }
    qDebug().noquote() << "ConversationService::getGroupDetail" << LogText::ofValue(detail) << "groupNumMember"
                       << detail.value(QLatin1String("groupNumMember")).toInt();
    return detail;
}

QString ConversationService::getEmojiPath()
{
    return TivoraInfrastructure::instance()->getServerConfig().emojiDir;
}

void ConversationService::setScreenStatus(bool isClip)
{
    qDebug() << "ConversationService::setScreenStatus" << isClip;
    // Only remembered here; code that needs the state asks for it through getScreenStatus.
    m_screenStatus = isClip;
}

bool ConversationService::getScreenStatus()
{
    return m_screenStatus;
}
