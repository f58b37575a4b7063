#include "models/conversationlistmodel.h"

#include "conversationservice/conversationservice.h"
#include "log/logtext.h"
#include "model/conversationmodel.h"
#include "tivorainfrastructure.h"

#include <QMutexLocker>
#include <QThread>
#include <QtDebug>

namespace {

const QHash<int, QByteArray> &conversationRoles()
{
    static const QHash<int, QByteArray> roles = {
        {ConversationListModel::ConversationIdRole, "conversationId"},
        {ConversationListModel::TopTimeRole, "topTime"},
        {ConversationListModel::IsShowTopRole, "isShowTop"},
        {ConversationListModel::ChatModeRole, "chatMode"},
        {ConversationListModel::ChatTypeRole, "chatType"},
        {ConversationListModel::ItemIdRole, "itemId"},
        {ConversationListModel::ItemNameRole, "itemName"},
#ifndef TIVORA_PATRONDESK
        {ConversationListModel::ItemTrueNameRole, "itemTrueName"},
#endif
        {ConversationListModel::ItemPhotoRole, "itemPhoto"},
        {ConversationListModel::LastMesssageIdRole, "lastMesssageId"},
        {ConversationListModel::LastMessageTimeRole, "lastMessageTime"},
        {ConversationListModel::LastMessageRole, "lastMessage"},
        {ConversationListModel::LastMessageSenderNameRole, "lastMessageSenderName"},
        {ConversationListModel::LastMessageSenderUserIdRole, "lastMessageSenderUserId"},
        {ConversationListModel::UnreadCountRole, "unreadCount"},
        {ConversationListModel::IsDoNotDisturbRole, "isDoNotDisturb"},
        {ConversationListModel::DraftMessageRole, "draftMessage"},
        {ConversationListModel::IsAtMyRole, "isAtMy"},
    };
    return roles;
}

constexpr int kGroupChatMode = 1;

QString currentUserId()
{
    return TivoraInfrastructure::instance()->getCurrentAccount().userId;
}

} // namespace

ConversationListModel::ConversationListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    qRegisterMetaType<ConversationItem>("ConversationItem");
    qRegisterMetaType<QList<ConversationItem>>("QList<ConversationItem>");
    connect(this, &ConversationListModel::signal_push, this, &ConversationListModel::slot_push);
    connect(this, &ConversationListModel::signal_update, this, &ConversationListModel::slot_update);
    connect(this, &ConversationListModel::signal_updateLastMsg, this, &ConversationListModel::slot_updateLastMsg);
    connect(this, &ConversationListModel::signal_remove, this, &ConversationListModel::slot_remove);
    // One connection follows the models of all rows: a list of thousands of rows makes them in one go, and a
    // connection per model costs its allocations. A model changed on another thread reaches the GUI thread
    // through the automatic connection.
    qRegisterMetaType<ConversationModel *>("ConversationModel*");
    connect(ConversationModel::rowValues(), &ConversationRowValues::rowValueChanged, this,
            &ConversationListModel::slot_rowValueChanged);
}

int ConversationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_conversationList.size();
}

QVariant ConversationListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= m_conversationList.size())
        return QVariant();
    const ConversationItem &item = m_conversationList.at(row);
    switch (role) {
    case ConversationIdRole:
        return item.conversationId;
    case TopTimeRole:
        return item.topTime;
    case IsShowTopRole:
        return item.isShowTop;
    case ChatModeRole:
        return item.chatMode;
    case ChatTypeRole:
        return item.chatType;
    case ItemIdRole:
        return item.itemId;
    case ItemNameRole:
        return item.itemName;
#ifndef TIVORA_PATRONDESK
    case ItemTrueNameRole:
        return item.itemTrueName;
#endif
    case ItemPhotoRole:
        return item.itemPhoto;
    case LastMesssageIdRole:
        return item.lastMesssageId;
    case LastMessageTimeRole:
        return item.lastMessageTime;
    case LastMessageRole:
        return item.lastMessage;
    case LastMessageSenderNameRole:
        return item.lastMessageSenderName;
    case LastMessageSenderUserIdRole:
        return item.lastMessageSenderUserId;
    case UnreadCountRole:
        return item.unreadCount;
    case IsDoNotDisturbRole:
        return item.isDoNotDisturb;
    case DraftMessageRole:
        return item.draftMessage;
    case IsAtMyRole:
        return item.isAtMy;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const
{
    return conversationRoles();
}

QString ConversationListModel::previewText(const QString &senderName, const QString &lastMessage)
{
    QString preview;
    if (senderName.isEmpty() || senderName.contains(lastMessage))
        preview = lastMessage;
    else
        preview = QStringLiteral("%1:%2").arg(senderName, lastMessage);
    if (preview == QLatin1String(":"))
        preview.clear();
    return preview;
}

bool ConversationListModel::isExist(QString conversationId)
{
    QMutexLocker locker(&m_mutex);
    return findRow(conversationId) >= 0;
}

void ConversationListModel::prepend(ConversationItem item)
{
    qDebug() << "ConversationListModel::prepend";
    insert(0, item);
}

void ConversationListModel::insert(int index, ConversationItem item)
{
    qDebug() << "main idealThreadCount:" << QThread::currentThreadId() << thread();
    qDebug() << "ConversationListModel::insert" << index << LogText::ofText(item.lastMessage);
    if (index < 0 || index > m_conversationList.size())
        return;
    ConversationItem row;
    if (!prepareRow(item, row))
        return;
    QMutexLocker locker(&m_mutex);
    beginInsertRows(QModelIndex(), index, index);
    m_conversationList.insert(index, row);
    reindex();
    endInsertRows();
}

bool ConversationListModel::prepareRow(const ConversationItem &item, ConversationItem &row)
{
    ConversationModel *model = item.conversationModel;
    if (!model) {
        qWarning() << "ConversationListModel::insert: conversation" << item.conversationId << "has no model";
        return false;
    }
    row = item;
    if (row.chatMode == kGroupChatMode) {
        // The own messages of a group keep the text the caller made.
        if (row.lastMessageSenderUserId != currentUserId())
            row.lastMessage = previewText(row.lastMessageSenderName, model->getLastMessage());
    } else {
        row.lastMessage = model->getLastMessage();
    }
    model->setFollowedByList();
    return true;
}

void ConversationListModel::resetRows(const QList<ConversationItem> &items)
{
    resetPreparedRows(preparedRows(items));
}

QList<ConversationItem> ConversationListModel::preparedRows(const QList<ConversationItem> &items)
{
    QList<ConversationItem> rows;
    rows.reserve(items.size());
    for (const ConversationItem &item : items) {
        ConversationItem row;
        if (prepareRow(item, row))
            rows.append(row);
    }
    return rows;
}

void ConversationListModel::resetPreparedRows(const QList<ConversationItem> &rows)
{
    QMutexLocker locker(&m_mutex);
    beginResetModel();
    m_conversationList = rows;
    reindex();
    endResetModel();
}

QList<ConversationItem> &ConversationListModel::getConversationList()
{
    QMutexLocker locker(&m_mutex);
    return m_conversationList;
}

ConversationItem ConversationListModel::getConversationItem(QString conversationId)
{
    QMutexLocker locker(&m_mutex);
    const int row = findRow(conversationId);
    return row < 0 ? ConversationItem() : m_conversationList.at(row);
}

void ConversationListModel::clear()
{
    QMutexLocker locker(&m_mutex);
    beginResetModel();
    m_conversationList.clear();
    reindex();
    endResetModel();
}

void ConversationListModel::remove(QString conversationId)
{
    if (m_conversationList.isEmpty())
        return;
    const int row = findRow(conversationId);
    if (row >= 0) {
        qDebug() << "ConversationListModel::remove d_ptr->objectList.count()1:" << m_conversationList.size();
        beginRemoveRows(QModelIndex(), row, row);
        m_conversationList.removeAt(row);
        reindex();
        endRemoveRows();
        qDebug() << "ConversationListModel::remove d_ptr->objectList.count()2:" << m_conversationList.size();
    }
    ConversationService::instance()->calcUnreadMsgCount();
}

int ConversationListModel::findRow(const QString &conversationId) const
{
    return m_rowOf.value(conversationId, -1);
}

int ConversationListModel::rowOf(const QString &conversationId) const
{
    return findRow(conversationId);
}

void ConversationListModel::reindex()
{
    m_rowOf.clear();
    m_rowOf.reserve(m_conversationList.size());
    m_unreadTotal = 0;
    for (int row = m_conversationList.size() - 1; row >= 0; --row) {
        const ConversationItem &item = m_conversationList.at(row);
        m_rowOf.insert(item.conversationId, row);
        if (!item.isDoNotDisturb)
            m_unreadTotal += item.unreadCount;
    }
}

void ConversationListModel::setUnreadState(ConversationItem &item, int unreadCount, bool doNotDisturb)
{
    if (!item.isDoNotDisturb)
        m_unreadTotal -= item.unreadCount;
    item.unreadCount = unreadCount;
    item.isDoNotDisturb = doNotDisturb;
    if (!item.isDoNotDisturb)
        m_unreadTotal += item.unreadCount;
}

void ConversationListModel::reportChanged(int row, const QVector<int> &roles)
{
    emit dataChanged(index(row), index(row), roles);
}

void ConversationListModel::slot_push(ConversationItem conversationItem)
{
    prepend(conversationItem);
}

void ConversationListModel::slot_update(QString conversationId, int updateType, QVariant var)
{
    const int row = findRow(conversationId);
    if (row < 0)
        return;
    qDebug() << "ConversationListModel::slot_update Ex conversationId:" << conversationId << updateType << var;
    ConversationItem &item = m_conversationList[row];
    switch (updateType) {
    case 1:
#ifdef TIVORA_PATRONDESK
        item.itemName = var.toString();
        reportChanged(row, {ItemNameRole});
#else
        item.itemTrueName = var.toString();
        reportChanged(row, {ItemTrueNameRole});
#endif
        break;
    case 2:
    case 3:
        item.itemPhoto = var.toString();
        qDebug() << "ConversationListModel::slot_update::itemPhoto:" << item.itemPhoto;
        reportChanged(row, {ItemPhotoRole});
        break;
    case 4:
        item.itemName = var.toString();
        reportChanged(row, {ItemNameRole});
        break;
    case 5:
        item.chatMode = var.toInt();
        reportChanged(row, {ChatModeRole});
        break;
    default:
        break;
    }
}

void ConversationListModel::slot_updateLastMsg(QString conversationId, QString lastMsgUser, int chatMode)
{
    qDebug() << "ConversationListModel::slot_updateLastMsg: " << conversationId << lastMsgUser << chatMode;
    const int row = findRow(conversationId);
    if (row < 0)
        return;
    ConversationItem &item = m_conversationList[row];
    qDebug() << "ConversationListModel::slot_updateLastMsg:lastUserId:" << item.lastMessageSenderUserId
             << currentUserId();
    const QString lastMessage = item.conversationModel ? item.conversationModel->getLastMessage() : QString();
    QString preview = previewText(lastMsgUser, lastMessage);
    // A row that already shows this message (a conversation opened on its newest message) is not reported again:
    // the sorted views and the list's views would each handle a row that did not change.
    const bool changed = item.lastMessageSenderName != lastMsgUser || item.lastMessage != preview;
    item.lastMessageSenderName = lastMsgUser;
    item.lastMessage = std::move(preview);
    qDebug() << "ConversationListModel::slot_updateLastMsg:" << LogText::ofText(item.lastMessage);
    if (changed)
        reportChanged(row, {LastMessageRole, LastMessageSenderNameRole});
}

void ConversationListModel::slot_remove(QString conversationId)
{
    remove(conversationId);
}

void ConversationListModel::slot_rowValueChanged(ConversationModel *model, const QString &conversationId, int value)
{
    // Only a row's own model changes the row; the model is not read before it is found there.
    const int row = findRow(conversationId);
    if (row < 0 || m_conversationList.at(row).conversationModel != model)
        return;
    switch (value) {
    case ConversationModel::LocalMsgIdValue:
        slot_localMsgIdChanged(conversationId, model->getLocalMsgId());
        break;
    case ConversationModel::UnreadCountValue:
        slot_unreadCountChanged(conversationId, model->getUnreadCount());
        break;
    case ConversationModel::TopTimeValue:
        slot_topTimeChanged(conversationId, model->getTopTime());
        break;
    case ConversationModel::DoNotDisturbValue:
        slot_doNotDisturbChanged(conversationId, model->getDoNotDisturb());
        break;
    case ConversationModel::DraftMessageValue:
        slot_draftMsgChanged(conversationId, model->getDraftMessage());
        break;
    case ConversationModel::IsAtMsgValue:
        slot_isAtMy(conversationId, model->getIsAtMsg());
        break;
    default:
        break;
    }
}

void ConversationListModel::slot_localMsgIdChanged(const QString &conversationId, QString localMsgId)
{
    qDebug() << "ConversationListModel::slot_localMsgIdChanged conversationId:" << conversationId;
    qDebug() << "ConversationListModel::slot_localMsgIdChanged localMsgId:" << localMsgId;
    const int row = findRow(conversationId);
    if (row < 0)
        return;
    ConversationItem &item = m_conversationList[row];
    const ConversationModel *model = item.conversationModel;
    if (!model)
        return;
    const QString lastMessage = model->getLastMessage();
    qDebug() << "ConversationListModel::slot_localMsgIdChanged lastMessage:" << LogText::ofText(lastMessage);
    qDebug() << "ConversationListModel::slot_localMsgIdChanged getLastMessageTime:" << model->getLastMessageTime();
    setUnreadState(item, model->getUnreadCount(), item.isDoNotDisturb);
    item.lastMessageTime = model->getLastMessageTime();
    item.lastMesssageId = model->getLocalMsgId();
    item.lastMessageSenderUserId = model->getLastMessageSenderUserId();
    item.lastMessageSenderName = model->getLastMessageSenderName();
    if (item.chatMode == kGroupChatMode) {
        if (item.lastMessageSenderUserId != currentUserId())
            item.lastMessage = previewText(item.lastMessageSenderName, lastMessage);
        qDebug() << "ConversationListModel::slot_localMsgIdChanged lastMessage 2:" << LogText::ofText(lastMessage);
    } else {
        item.lastMessage = lastMessage;
    }
    reportChanged(row, {UnreadCountRole, LastMessageRole, LastMessageTimeRole, LastMesssageIdRole,
                        LastMessageSenderUserIdRole, LastMessageSenderNameRole});
}

void ConversationListModel::slot_unreadCountChanged(const QString &conversationId, int unreadCount)
{
    qDebug() << "ConversationListModel::slot_unreadCountChanged conversationId:" << conversationId;
    qDebug() << "ConversationListModel::slot_unreadCountChanged unreadCount:" << unreadCount;
    const int row = findRow(conversationId);
    if (row < 0)
        return;
    ConversationItem &item = m_conversationList[row];
    qDebug() << "ConversationListModel::slot_unreadCountChanged lastMessage:" << LogText::ofText(item.lastMessage);
    if (item.conversationModel)
        setUnreadState(item, item.conversationModel->getUnreadCount(), item.isDoNotDisturb);
    reportChanged(row, {UnreadCountRole});
    ConversationService::instance()->calcUnreadMsgCount();
}

void ConversationListModel::slot_topTimeChanged(const QString &conversationId, QDateTime topTime)
{
    qDebug() << "ConversationListModel::slot_topTimeChanged conversationId:" << conversationId;
    qDebug() << "ConversationListModel::slot_topTimeChanged topTime:" << topTime;
    const int row = findRow(conversationId);
    if (row < 0)
        return;
    ConversationItem &item = m_conversationList[row];
    if (item.conversationModel)
        item.topTime = item.conversationModel->getTopTime();
    item.isShowTop = item.topTime > QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    reportChanged(row, {IsShowTopRole});
}

void ConversationListModel::slot_doNotDisturbChanged(const QString &conversationId, int doNotDisturb)
{
    qDebug() << "ConversationListModel::slot_doNotDisturbChanged conversationId:" << conversationId;
    qDebug() << "ConversationListModel::slot_doNotDisturbChanged doNotDisturb:" << doNotDisturb;
    const int row = findRow(conversationId);
    if (row < 0)
        return;
    ConversationItem &item = m_conversationList[row];
    if (item.conversationModel)
        setUnreadState(item, item.unreadCount, item.conversationModel->getDoNotDisturb() == 1);
    reportChanged(row, {IsDoNotDisturbRole});
    ConversationService::instance()->calcUnreadMsgCount();
}

void ConversationListModel::slot_draftMsgChanged(const QString &conversationId, QJsonObject draftMessage)
{
    const int row = findRow(conversationId);
    if (row < 0)
        return;
    m_conversationList[row].draftMessage = draftMessage;
    reportChanged(row, {DraftMessageRole});
}

void ConversationListModel::slot_isAtMy(const QString &conversationId, bool isAtMy)
{
    const int row = findRow(conversationId);
    if (row < 0)
        return;
    m_conversationList[row].isAtMy = isAtMy;
    reportChanged(row, {IsAtMyRole});
}
