// Sending from the input box, send completions, the send queue and user cards.

#include "contactservice/contactservice.h"
#include "conversationservice/conversationsend.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/conversationtexts.h"
#include "conversationservice/conversationtimings.h"
#include "conversationservice/inputboxhtml.h"
#include "conversationservice/mediapath.h"
#include "conversationservice/messagebody.h"
#include "conversationservice/sndmsgtask.h"
#include "log/tivoralog.h"
#include "model/contactmodel.h"
#include "model/messagemodel.h"
#include "tivorainfrastructure.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QThread>
#include <QUuid>
#include <QtDebug>

using Brevanto::IM::BIMCommCallback;

namespace {

void sendLog(const char *function, const QString &text)
{
    sendingLog(function, TivoraLog::Debug, text);
}

void sendErrorLog(const char *function, const QString &text)
{
    sendingLog(function, TivoraLog::Error, text);
}

BIMCommCallback completionOf(quintptr key)
{
    return BIMCommCallback(&sendMsgC2CCallback, reinterpret_cast<const void *>(key));
}

} // namespace

int messageRandom()
{
    const quint32 seconds = static_cast<quint32>(QDateTime::currentSecsSinceEpoch());
    return static_cast<int>(QRandomGenerator::global()->bounded(32768u) % (seconds ? seconds : 1u));
}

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

void sendingLog(const char *function, int level, const QString &text)
{
    TivoraLog::instance()->log(__FILE__, function, __LINE__, level, QStringLiteral("-"), QStringLiteral("-"),
                               QStringLiteral(TIVORA_LOG_CLIENT_VERSION), QStringLiteral("apid_1003"), text);
}

Brevanto::IM::BIMConvType convTypeOf(int chatMode)
{
    return chatMode == ChatModeClass::GROUP ? Brevanto::IM::kBIMConvGroup : Brevanto::IM::kBIMConvSingle;
}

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
    static PendingSends table;
    return table;
}

quintptr PendingSends::add(const QString &conversationId, MessageModel *model)
{
    QMutexLocker locker(&m_mutex);
    const quintptr key = ++m_nextKey;
    m_entries.insert(key, Entry{conversationId, QString(), model, QString()});
    return key;
}

quintptr PendingSends::addTransfer(Kind kind, const QString &conversationId, const QString &msgId)
{
    QMutexLocker locker(&m_mutex);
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

std::optional<PendingSends::Entry> PendingSends::find(quintptr key) const
{
    QMutexLocker locker(&m_mutex);
    auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}

void PendingSends::remove(quintptr key)
{
    QMutexLocker locker(&m_mutex);
    m_entries.remove(key);
}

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

bool PendingSends::expectPauseReport(const QString &msgId)
{
    QMutexLocker locker(&m_mutex);
    for (Entry &entry : m_entries) {
        if (entry.kind == Kind::Upload && entry.msgId == msgId) {
            ++entry.pauseReports;
            return true;
        }
    }
    return false;
}

bool PendingSends::takePauseReport(quintptr key)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end() || it->pauseReports == 0)
        return false;
    --it->pauseReports;
    return true;
}

void PendingSends::markListed(quintptr key, const QString &listedId)
{
    QMutexLocker locker(&m_mutex);
    auto it = m_entries.find(key);
    if (it != m_entries.end())
        it->listedId = listedId;
}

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

MessageModel *PendingSends::modelOf(const QString &msgId) const
{
    QMutexLocker locker(&m_mutex);
    for (const Entry &entry : m_entries)
        if (entry.kind == Kind::Send && entry.msgId == msgId)
            return entry.model;
    return nullptr;
}

void PendingSends::clear()
{
    QHash<quintptr, Entry> entries;
    {
        QMutexLocker locker(&m_mutex);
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

void sendMsgC2CCallback(int code, const char *error, const char *data, const void *userData)
{
    const QString errorText = error ? QString::fromUtf8(error) : QString();
    const QString dataText = data ? QString::fromUtf8(data) : QString();
    const auto key = reinterpret_cast<quintptr>(userData);
    qDebug() << "app sendMsgC2CCallback code:" << code << "error:" << errorText << "data:" << dataText
             << "userData:" << key;
    sendLog("sendMsgC2CCallback", dataText);
    ConversationService *service = ConversationService::instance();
    QMetaObject::invokeMethod(
        service, [service, key, code, errorText, dataText] { service->completeSend(key, code, errorText, dataText); },
        Qt::QueuedConnection);
}

void sendQueuedMessage(Brevanto::IM::BIMManager &manager, const QueuedMessage &message)
{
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
    std::unique_ptr<MessageModel> model(entry->model);
    if (code == 2) {
        // Refused: the rate rule gives no text, a record too long or not storable the engine's own.
        const QString shown = error.isEmpty() ? ConversationTexts::sendingTooOften() : error;
        sendErrorLog("sendMsgC2CCallback",
                     QStringLiteral("send refused, conversation %1: %2").arg(entry->conversationId, shown));
        emit sendMessageFailed(QString(), shown);
        if (!entry->listedId.isEmpty())
            updateSendMessageState(entry->conversationId, entry->listedId, MsgStateClass::FAIL);
        return;
    }
    if (!entry->listedId.isEmpty())
        // Listed at its send; the acknowledgement or the error-message callback gives its final state.
        return;
    QJsonParseError parseError;
    const QJsonObject object = QJsonDocument::fromJson(data.toUtf8(), &parseError).object();
    const QString msgId = object.value(QStringLiteral("msgId")).toString();
    if (parseError.error != QJsonParseError::NoError || msgId.isEmpty() || !model) {
        sendErrorLog("sendMsgC2CCallback",
                     QStringLiteral("send completion %1 without a message id: %2 %3").arg(code).arg(error, data));
        emit sendMessageFailed(QString(), error);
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
}

// ---------------------------------------------------------------------------------------------------------------
// The input box

void ConversationService::sendHtmlMessage(QString itemKey, QString toUserId, int chatMode, int chatType,
                                          QString htmlMsg, QList<int> toUserIdList)
{
    qDebug() << "sendHtmlMessage" << htmlMsg << chatMode << chatType << toUserIdList;
    sendLog("sendHtmlMessage", QStringLiteral("apid_1003:htmlMsg:%1").arg(htmlMsg));
    const QString html = QString(htmlMsg)
                             .remove(QStringLiteral("<span style=\" font-size:14px;\">"))
                             .remove(QStringLiteral("</span>"))
                             .trimmed();
    if (toUserId.isEmpty() || itemKey.isEmpty() || html.isEmpty()) {
        sendErrorLog("sendHtmlMessage",
                     QStringLiteral("sendHtmlMessage input error:itemKey:%1,toUserId:%2,chatMode:%3,htmlMsg:%4")
                         .arg(itemKey, toUserId)
                         .arg(chatMode)
                         .arg(html));
        return;
    }
    QString error;
    const QVector<InputBoxHtml::Piece> pieces = InputBoxHtml::walk(html, &error);
    if (!error.isEmpty()) {
        sendErrorLog("sendHtmlMessage", error);
        return;
    }
    for (const InputBoxHtml::Piece &piece : pieces) {
        switch (piece.kind) {
        case InputBoxHtml::Piece::Text: {
            // In line behind any file of the input still being prepared.
            SendStep step;
            step.send = [this, itemKey, toUserId, chatMode, chatType, piece] {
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
}

void ConversationService::sendTextMessage(const QString &itemKey, const QString &toUserId, int chatMode, int chatType,
                                          const QString &text, const QList<QString> &toUserIds)
{
    if (itemKey.isEmpty()) {
        qDebug() << "ConversationService::sendTextMessage itemKey.isEmpty() is true";
        return;
    }
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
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
    model->setMsgBody(envelope.msgBodyArray());
    formatMsgDate(model);

    const QByteArray json = QJsonDocument(envelope.toJson()).toJson(QJsonDocument::Compact);
    const QByteArray conversationId = itemKey.toUtf8();
    qDebug() << "ConversationService::sendTextMessage:itemKey:" << itemKey << "sendTextMessage::jsonMsg:" << json;
    PendingSends &pending = PendingSends::instance();
    const quintptr key = pending.add(itemKey, model);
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
    // The sticker file is read on the preparation thread.
    SendStep step;
    step.prepare = [this, itemKey, toUserId, chatMode, chatType, item]() -> std::function<void()> {
        const QString original = MediaPath::facePath(item.originalUrl);
        const bool missing = !original.isEmpty() && !QFileInfo::exists(original);
        const QString type = original.isEmpty()
                                 ? QString()
                                 : QMimeDatabase().mimeTypeForFile(original, QMimeDatabase::MatchContent).name();
        return [this, itemKey, toUserId, chatMode, chatType, item, missing, type] {
            finishFaceSend(itemKey, toUserId, chatMode, chatType, item, missing, type);
        };
    };
    queueSend(std::move(step));
}

void ConversationService::finishFaceSend(const QString &itemKey, const QString &toUserId, int chatMode, int chatType,
                                         const ExpressItem &item, bool missing, const QString &type)
{
    if (missing)
        // Fetched for a later send; this one goes on at once.
        downloadOriginalFace(item.originalUrl, item);
    if (!type.contains(QLatin1String("image/"))) {
        sendErrorLog(
            "sendFaceMessage",
            QStringLiteral("ConversationService::sendFaceMessage,unkown face. %1 (%2)").arg(item.originalUrl, type));
        emit sendMessageFailed(QString(), ConversationTexts::unknownSticker());
        return;
    }

    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    MessageModel *model = newOwnMessage(account, itemKey, toUserId, chatMode, chatType, MsgTypeClass::FACE,
                                        QDateTime::currentMSecsSinceEpoch());
    model->setIsSyncMsg(false);
    model->setIsReaded(true);
    model->setLocalFilePath(item.originalUrl);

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
    body.setToId(model->getTo());
    body.setFromId(model->getFrom());
    const QJsonObject record = body.toJson();
    model->setMsgBody(record.value(QStringLiteral("msgBody")).toArray());
    model->setThumbnailFilePath(item.thumbUrl);
    model->setMsgContent(ConversationTexts::facePreview());
    const QByteArray json = QJsonDocument(record).toJson(QJsonDocument::Compact);
    sendLog("sendFaceMessage", QString::fromUtf8(json));

    const QByteArray conversationId = itemKey.toUtf8();
    PendingSends &pending = PendingSends::instance();
    const quintptr key = pending.add(itemKey, nullptr);
    QString msgId = pending.send(key, [&] {
        return QString::fromUtf8(
            m_bimMgr.sendNewMsg(conversationId.constData(), convTypeOf(chatMode), json.constData(), completionOf(key)));
    });
    if (msgId.isEmpty()) {
        // Refused at once: listed as failed under an id of its own, never under the empty id.
        msgId = QUuid::createUuid().toString();
        model->setMsgState(MsgStateClass::FAIL);
    }
    model->setLocalMsgId(msgId);
    model->setMsgId(msgId);
    pending.markListed(key, msgId);
    formatMsgDate(model);
    // Shown in the open chat by the listing itself.
    slot_addNewMessage(model);
}

// ---------------------------------------------------------------------------------------------------------------
// The send queue and user cards

SndMsgTask *ConversationService::sendTask() const
{
    return m_sndMsgTask;
}

void ConversationService::startSendMessage(int msec)
{
    qDebug() << "ConversationService::startSendMessage, msec: " << msec;
    if (!m_sendThread->isRunning())
        m_sendThread->start();
    emit sigStartSendMessage(msec);
}

bool ConversationService::sendContactCard(const QString &userId, const QJsonArray &toUsers)
{
    auto *contact = qobject_cast<ContactModel *>(ContactService::instance()->getContactDetail(userId));
    if (!contact) {
        sendErrorLog("sendCardMessage", QStringLiteral("sendCardMessage,contactModel is null: %1").arg(userId));
        return false;
    }
    const QString name = contact->getUserRemark().isEmpty() ? contact->getUserName() : contact->getUserRemark();
    sendCard(userId, name, contact->getUserPhoto(), toUsers);
    return true;
}

#ifndef TIVORA_PATRONDESK
void ConversationService::sendCardMessage(QString userId, QJsonArray toUsers)
{
    qDebug() << "sendCardMessage, userId: " << userId << ",toUsers: " << toUsers;
    sendContactCard(userId, toUsers);
}

void ConversationService::sendCardMessage(QString userId, QString nameOrRemark, QString photo, QJsonArray toUsers)
{
    qDebug() << QStringLiteral("ConversationService::sendCardMessage,userId: %1,nameOrRemark: %2,photo: %3")
                    .arg(userId, nameOrRemark, photo);
    sendCard(userId, nameOrRemark, photo, toUsers);
}
#endif

void ConversationService::sendCard(QString userId, QString name, QString photo, QJsonArray toUsers)
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    qDebug() << "ConversationService::sendCard,account.userId: " << account.userId;
    for (const QJsonValue &value : qAsConst(toUsers)) {
        const QJsonObject target = value.toObject();
        const QString itemKey = target.value(QStringLiteral("itemKeys")).toString();
        const int chatMode = target.value(QStringLiteral("chatModes")).toInt();
        const int chatType = target.value(QStringLiteral("chatTypes")).toInt();
        const QString id = target.value(QStringLiteral("id")).toString();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();

        MessageModel *model = newOwnMessage(account, itemKey, id, chatMode, chatType, MsgTypeClass::UserCard, now);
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

        QueuedMessage message;
        message.conversationId = itemKey;
        message.json = QString::fromUtf8(QJsonDocument(envelope.toJson()).toJson(QJsonDocument::Compact));
        message.convType = convTypeOf(chatMode);
        message.key = PendingSends::instance().add(itemKey, model);
        qDebug() << "ConversationService::sendTextMessage:itemKey:" << itemKey
                 << "sendTextMessage::jsonMsg:" << message.json << "currentThreadId: " << QThread::currentThreadId();
        m_sndMsgTask->enqueue(message);
    }
    startSendMessage(ConversationTimings::instance().sendQueueIntervalMs);
}
