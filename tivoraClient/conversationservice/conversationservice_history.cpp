// The history and group-notice lists of the conversation service, recalls applied to cached messages, and
// deleted messages. GUI thread.

#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/conversationtexts.h"
#include "groupservice/groupservice.h"
#include "log/tivoralog.h"
#include "model/contactmodel.h"
#include "model/conversationmodel.h"
#include "model/messagemodel.h"
#include "models/conversationlistmodel.h"
#include "models/objectlistmodel.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

void ConversationService::clearMessageHistoryListModel()
{
    // The model points into the values: it is emptied before they go.
    if (m_historyMsgListModel->cnt() > 0)
        m_historyMsgListModel->clear();
    m_historyMsgList.clear();
    m_historyImageArray = QJsonArray();
}

void ConversationService::historyEntries(const QList<MessageModel> &messageList, QList<QObject *> &entries,
                                         QJsonArray &images)
{
    // Read without detaching the values from the answer that shares them (that would copy every message); the
    // entries stay valid, as nothing changes the list until the next answer or clear.
    entries.clear();
    entries.reserve(messageList.size());
    images = QJsonArray();
    for (const MessageModel &message : messageList) {
        if (message.getMsgType() == MsgTypeClass::IMAGE) {
            QJsonObject image;
            image.insert(QStringLiteral("localMsgId"), message.getLocalMsgId());
            image.insert(QStringLiteral("localFilePath"), message.getLocalFilePath());
            image.insert(QStringLiteral("thumbnailFilePath"), message.getThumbnailFilePath());
            images.append(image);
        }
        entries.append(const_cast<MessageModel *>(&message));
    }
}

void ConversationService::slot_requestChatHistoryResult(const QList<MessageModel> &messageList)
{
    QList<QObject *> entries;
    QJsonArray images;
    historyEntries(messageList, entries, images);
    takeHistory(messageList, entries, images);
}

void ConversationService::takeHistory(const QList<MessageModel> &messageList, const QList<QObject *> &entries,
                                      const QJsonArray &images)
{
    // A second answer replaces the first: the model lets go of the old values before they are replaced, and is
    // filled here directly, so no entry of it outlives its value.
    m_historyMsgListModel->clear();
    m_historyMsgList = messageList;
    m_historyImageArray = images;
    m_historyMsgListModel->appendAll(entries);
    emit requestChatHistorySuccessed();
}

namespace {

// The engine's joined groups (engine thread), each with its notice: the notice of the group asked for is handed to
// the GUI thread. The user data is the number of the request.
void groupNoticeListCallback(int code, const char *error, const char *data, const void *userData)
{
    const QByteArray answer(data ? data : "");
    const auto request = reinterpret_cast<quintptr>(userData);
    qDebug() << "groupNoticeListCallback:" << code << answer.size();
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(answer, &parseError);
    if (code != 0 || !document.isObject()) {
        TVLOG_ERROR(QStringLiteral("appid_1000"),
                    QStringLiteral("the group notices could not be read: code %1, %2, %3")
                        .arg(code)
                        .arg(QString::fromUtf8(error ? error : ""), parseError.errorString()));
        return;
    }
    const QJsonArray groups = document.object().value(QStringLiteral("groupIdList")).toArray();
    ConversationService *service = ConversationService::instance();
    QMetaObject::invokeMethod(
        service, [service, request, groups] { service->groupNoticesArrived(request, groups); }, Qt::QueuedConnection);
}

} // namespace

// Empties the list at once; the group's notice follows from the engine's store, where the group keeps it.
void ConversationService::requestGroupNoticeListModel(QString itemKey)
{
    if (m_groupNoticeListModel->cnt() > 0) {
        m_groupNoticeListModel->clear();
        m_groupNoticeList.clear();
    }
    const quintptr request = ++m_groupNoticeRequest;
    m_groupNoticeKey = itemKey;
    if (itemKey.isEmpty())
        return;
    m_bimMgr.getJoinedGroupList(BIMCommCallback(&groupNoticeListCallback, reinterpret_cast<void *>(request)));
}

void ConversationService::groupNoticesArrived(quintptr request, const QJsonArray &groups)
{
    // An answer to an earlier request (another group's drawer) is dropped.
    if (request != m_groupNoticeRequest)
        return;
    const QString groupId = m_groupNoticeKey.section(QLatin1Char('_'), 2);
    QList<MessageModel> notices;
    for (const QJsonValue &value : groups) {
        const QJsonObject group = value.toObject();
        const QString notification = group.value(QStringLiteral("notification")).toString();
        if (group.value(QStringLiteral("groupId")).toString() != groupId || notification.trimmed().isEmpty())
            continue;
        notices.append(groupNoticeMessage(m_groupNoticeKey, groupId, notification));
    }
    qDebug() << "ConversationService::groupNoticesArrived" << m_groupNoticeKey << notices.size();
    slot_requestGroupNoticeResult(notices);
    emit groupNoticesLoaded();
}

// The group's notice as a notice message of its conversation: its text in the content's "data", a JSON text with
// "title" and "content" (a notice given as such a text keeps its own), as a notice message carries them.
MessageModel ConversationService::groupNoticeMessage(const QString &itemKey, const QString &groupId,
                                                     const QString &notification)
{
    QJsonObject notice = QJsonDocument::fromJson(notification.toUtf8()).object();
    if (!notice.contains(QStringLiteral("content")) && !notice.contains(QStringLiteral("title")))
        notice = QJsonObject{{QStringLiteral("title"), QString()}, {QStringLiteral("content"), notification}};
    MessageModel message;
    message.setMsgId(QStringLiteral("notice-") + groupId);
    message.setLocalMsgId(QStringLiteral("notice-") + groupId);
    message.setConversationId(itemKey);
    message.setMsgType(MsgTypeClass::AddGroupNotice);
    message.setChatMode(ChatModeClass::GROUP);
    const QJsonObject content{
        {QStringLiteral("data"), QString::fromUtf8(QJsonDocument(notice).toJson(QJsonDocument::Compact))}};
    message.setMsgBody(QJsonArray{QJsonObject{{QStringLiteral("msgType"), int(MsgTypeClass::AddGroupNotice)},
                                              {QStringLiteral("msgContent"), content}}});
    return message;
}

// The notice window asks for one notice by its ids; it is looked up among the group notices, the history and
// the cached conversations. The answer comes after the call, so the window is ready for it: code 0 with the notice's
// "title", "content", publisher and date, or code 1 when the client holds no such notice (removed, or never
// received), which the window shows as removed instead of waiting for ever.
void ConversationService::requestGroupNotice(QString noticeId, QString localMsgId)
{
    auto matches = [&](const MessageModel &m) {
        return m.getMsgType() == MsgTypeClass::AddGroupNotice &&
               ((!noticeId.isEmpty() && m.getMsgId() == noticeId) ||
                (!localMsgId.isEmpty() && m.getLocalMsgId() == localMsgId));
    };
    const MessageModel *notice = nullptr;
    for (const QList<MessageModel> *held : {&m_groupNoticeList, &m_historyMsgList})
        for (const MessageModel &m : *held)
            if (!notice && matches(m))
                notice = &m;
    for (auto list = m_conversationMsgHash.cbegin(); !notice && list != m_conversationMsgHash.cend(); ++list)
        if (list.value())
            for (QObject *object : qAsConst(list.value()->objectList()))
                if (auto *m = qobject_cast<MessageModel *>(object); !notice && m && matches(*m))
                    notice = m;

    QJsonObject answer{{QStringLiteral("noticeId"), noticeId}, {QStringLiteral("localMsgId"), localMsgId}};
    if (!notice) {
        qWarning() << "ConversationService::requestGroupNotice no notice" << noticeId << localMsgId;
        answer.insert(QStringLiteral("code"), 1);
    } else {
        const QJsonObject content =
            notice->getMsgBody().at(0).toObject().value(QStringLiteral("msgContent")).toObject();
        const QJsonObject data =
            QJsonDocument::fromJson(content.value(QStringLiteral("data")).toString().toUtf8()).object();
        answer.insert(QStringLiteral("code"), 0);
        answer.insert(QStringLiteral("title"), data.value(QStringLiteral("title")).toString());
        answer.insert(QStringLiteral("content"), data.value(QStringLiteral("content")).toString());
        answer.insert(QStringLiteral("publisher"), notice->getSenderName());
        // A notice kept with its group carries no time.
        answer.insert(QStringLiteral("date"),
                      notice->getMsgTime() > 0
                          ? QDateTime::fromMSecsSinceEpoch(notice->getMsgTime()).toString(QStringLiteral("yyyy-MM-dd"))
                          : QString());
    }
    QMetaObject::invokeMethod(
        this, [this, answer] { emit sigCurrentGroupNotice(answer); }, Qt::QueuedConnection);
}

void ConversationService::slot_requestGroupNoticeResult(const QList<MessageModel> &messageList)
{
    m_groupNoticeListModel->clear();
    m_groupNoticeList = messageList;
    for (MessageModel &message : m_groupNoticeList)
        m_groupNoticeListModel->append(&message);
}

void ConversationService::slot_retractMessage(const QJsonObject &jsonObject)
{
    const QString msgId = jsonObject.value(QStringLiteral("msgId")).toString();
    const QString fromId = jsonObject.value(QStringLiteral("fromId")).toString();
    const QString toId = jsonObject.value(QStringLiteral("toId")).toString();
    const int itemType = jsonObject.value(QStringLiteral("itemType")).toInt();
    const QString own = ownUserId();
    const QString peer = toId == own ? fromId : toId;
    const QString key = QStringLiteral("%1_%2_%3").arg(itemType).arg(own, peer);

    if (ConversationModel *row = rowModel(key))
        row->setIsAtMsg(false);
    ObjectListModel *list = m_conversationMsgHash.value(key);
    if (!list)
        return;
    for (QObject *object : list->objectList()) {
        auto *message = qobject_cast<MessageModel *>(object);
        if (!message || message->getMsgId() != msgId)
            continue;
        message->setMsgType(MsgTypeClass::CMD);
        message->setMsgState(MsgStateClass::FAILUNNORMAL);
        bool unidentified = false;
        if (fromId == own) {
            message->setMsgContent(ConversationTexts::selfRetracted());
        } else if (itemType == 1) {
            QString name;
            const QJsonObject member = GroupService::instance()->getGroupMemberModel(toId, fromId);
            if (!member.isEmpty()) {
                name = member.value(QStringLiteral("userName")).toString();
            } else if (auto *contact =
                           qobject_cast<ContactModel *>(ContactService::instance()->getContactDetail(fromId))) {
                name = contact->getUserRemark().isEmpty() ? contact->getUserName() : contact->getUserRemark();
            } else {
                name = fromId;
                unidentified = true;
            }
            message->setSenderName(QString());
            message->setMsgContent(name + ConversationTexts::memberRetracted());
        } else if (itemType == 0) {
            message->setTo(fromId);
            message->setSenderName(QString());
            message->setMsgContent(ConversationTexts::peerRetracted());
        }
        if (unidentified)
            m_bimMgr.getUsersInfo({fromId.toStdString()}, senderProfileCallback(message));
        else
            updateConversationLastStatus(message);
        // The open chat turns that one row into the notice in place.
        showChangedRow(message);
        break;
    }
}

void ConversationService::slot_deletedConversationMessage(const QJsonObject &jsonObject)
{
    if (jsonObject.value(QStringLiteral("code")).toInt() == 0)
        clearMsgUICache(jsonObject.value(QStringLiteral("conversationId")).toString());
}

void ConversationService::clearMessageListModel(QString itemKey)
{
    qDebug() << "ConversationService::clearMessageListModel";
    ObjectListModel *list = m_conversationMsgHash.value(itemKey);
    if (!list)
        return;
    list->clear();
    m_sameDateCountHash.insert(itemKey, 0);
}

void ConversationService::slot_removeMessage(QString conversationId, QString localId)
{
    qDebug() << "ConversationService::slot_removeMessage" << conversationId << localId;
}
