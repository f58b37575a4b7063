#include "conversationservice/conversationservice.h"

#include "appstate.h"
#include "bimsdk/bimcallback.h"
#include "contactservice/contactservice.h"
#include "conversationservice/conversationcallbacks.h"
#include "conversationservice/conversationsend.h"
#include "conversationservice/conversationtexts.h"
#include "conversationservice/failedrecords.h"
#include "conversationservice/sndmsgtask.h"
#include "conversationservice/storedanswer.h"
#include "groupservice/groupservice.h"
#include "localtime.h"
#include "log/logtext.h"
#include "log/tivoralog.h"
#include "model/contactmodel.h"
#include "model/conversationmodel.h"
#include "model/groupmodel.h"
#include "models/conversationlistmodel.h"
#include "models/conversationlistsortfilterproxymodel.h"
#include "models/customerexpressmodel.h"
#include "models/expresstopproxymodel.h"
#include "models/objectlistmodel.h"
#include "models/searchcontactmodel.h"
#include "shell/appbackstageevents.h"
#include "tivorainfrastructure.h"
#include "utils/handover.h"
#include "utils/partrunner.h"
#include "widgets/picturepreviewdialog.h"
#include "widgets/searchhistory.h"

#include <QApplication>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QVector>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

using Brevanto::IM::BIMCommCallback;

namespace {

QDateTime epoch()
{
    return QDateTime::fromMSecsSinceEpoch(0);
}

void serviceLog(const char *function, int line, const QString &text)
{
    TivoraLog::instance()->log("conversationservice", function, line, TivoraLog::Debug, QStringLiteral("-"),
                               QStringLiteral("-"), QStringLiteral(TIVORA_LOG_CLIENT_VERSION),
                               QStringLiteral("apid_10000"), text);
}

QString messagePreview(MessageModel *messageModel)
{
    switch (messageModel->getMsgType()) {
    case MsgTypeClass::FACE:
        return ConversationTexts::facePreview();
    case MsgTypeClass::IMAGE:
    case MsgTypeClass::GIF:
        return ConversationTexts::imagePreview();
    case MsgTypeClass::VOICE:
        return ConversationTexts::voicePreview();
    case MsgTypeClass::VIDEO:
        return ConversationTexts::videoPreview();
    case MsgTypeClass::FILES:
        return ConversationTexts::filePreview();
    case MsgTypeClass::CARD:
        return ConversationTexts::invitationCardPreview();
    case MsgTypeClass::AVChat: {
        const QJsonObject content =
            messageModel->getMsgBody().at(0).toObject().value(QStringLiteral("msgContent")).toObject();
        const int avType = content.value(QStringLiteral("data")).toObject().value(QStringLiteral("avType")).toInt();
        return avType == 1 ? ConversationTexts::voiceCallPreview() : ConversationTexts::videoCallPreview();
    }
    default:
        return messageModel->getMsgContent();
    }
}

} // namespace

ConversationService::ConversationService(QObject *parent)
    : QObject(parent)
    , m_searchContactModel(new SearchContactModel(this))
    , m_sndMsgTask(nullptr)
{
    qRegisterMetaType<const ConversationItem *>("const ConversationItem*");
    qRegisterMetaType<ConversationItem>("ConversationItem");
    qRegisterMetaType<ExpressItem>("ExpressItem");
    qRegisterMetaType<QList<MessageModel>>("QList<MessageModel>");

    m_conversationListModel = new ConversationListModel(this);
    m_conversationListProxyModel = new ConversationListSortFilterProxyModel(this);
    m_conversationFilterRobotModel = new ConversationListSortFilterProxyModel(this);
    m_customerExpressModel = new CustomerExpressModel(this);
    m_expressTopProxyModel = new ExpressTopProxyModel(this);
    m_historyMsgListModel = new ObjectListModel(this);
    m_groupNoticeListModel = new ObjectListModel(this);
    m_privateMessageConversationListModel = new ObjectListModel(this);
    m_sendThread = new QThread;
    m_sndMsgTask = new SndMsgTask(&m_bimMgr);
    m_networkAccessManager = new QNetworkAccessManager(this);
    Brevanto::IM::BIMManager *engine = &m_bimMgr;
    m_failedRecords = new FailedRecords(
        [engine](int groupFlag, const QByteArray &record) {
            return engine->saveLocalMessage(groupFlag, MsgStateClass::FAIL, record.toStdString());
        },
        this);
    // Taken again at the next failure of the store only once it took writes meanwhile.
    connect(m_failedRecords, &FailedRecords::storeTakesWrites, this, [this] { m_storeRefusalTold = false; });
    // The two windows are widgets; a process without a widget application (the QML tests) goes without them.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        m_picturePreviewDialog = new PicturePreviewDialog;
        m_searchHistory = new SearchHistory;
        connect(m_searchHistory, &SearchHistory::searchRequested, this, &ConversationService::searchMessageHistory);
        connect(m_searchHistory, &SearchHistory::conversationChosen, this,
                &ConversationService::openHistoryConversation);
        connect(this, &ConversationService::historySearchStarted, m_searchHistory, &SearchHistory::beginSearch);
        connect(this, &ConversationService::historySearchHits, m_searchHistory, &SearchHistory::addHits);
        connect(this, &ConversationService::historySearchFinished, m_searchHistory, &SearchHistory::endSearch);
    } else {
        qWarning() << "ConversationService: no widget application; the picture viewer and the history search are "
                      "not made";
    }

    const ConversationListSortFilterProxyModel::SortRoles sortRoles{
        {ConversationListModel::TopTimeRole, Qt::AscendingOrder},
        {ConversationListModel::LastMessageTimeRole, Qt::AscendingOrder}};
    for (ConversationListSortFilterProxyModel *proxy : {m_conversationListProxyModel, m_conversationFilterRobotModel}) {
        proxy->setSourceModel(m_conversationListModel);
        proxy->setFilterKeyColumn(0);
        proxy->setSortRoles(sortRoles);
    }
    m_expressTopProxyModel->setSourceModel(m_customerExpressModel);

    connect(this, &ConversationService::signal_getConversationList, this,
            &ConversationService::slot_getConversationList, Qt::QueuedConnection);
    connect(this, &ConversationService::signal_createGroupInfo, this, &ConversationService::slot_createGroupInfo,
            Qt::QueuedConnection);
    connect(this, &ConversationService::sigUpdateJoinAuth, this, &ConversationService::slot_updateJoinAuth);
    connect(this, &ConversationService::signal_receiveNewMsg, this, &ConversationService::slot_receiveNewMsg,
            Qt::QueuedConnection);
    connect(this, &ConversationService::signal_conversationPageMsg, this,
            &ConversationService::slot_conversationPageMsg, Qt::QueuedConnection);
    connect(this, &ConversationService::signal_updateGroupContactName, this,
            &ConversationService::slot_updateGroupContactName, Qt::QueuedConnection);
    connect(this, QOverload<const QJsonObject &>::of(&ConversationService::retractMessage), this,
            &ConversationService::slot_retractMessage, Qt::QueuedConnection);
    connect(this, &ConversationService::signalUpdateLastMsg, this, &ConversationService::updateConversationLastStatus,
            Qt::QueuedConnection);
    connect(this, &ConversationService::signalUpdateGroupMemberNumber, this,
            &ConversationService::slotUpdateGroupMemberNumber);
    connect(this, &ConversationService::updateConversationName, this, &ConversationService::setConversationName,
            Qt::QueuedConnection);
    connect(this, &ConversationService::signalSetUnreadMsgCount, this, &ConversationService::setCurrentUnreadMsgCount,
            Qt::QueuedConnection);
    connect(this, &ConversationService::signal_addNewMessage, this, &ConversationService::slot_addNewMessage,
            Qt::QueuedConnection);
    connect(this, &ConversationService::signal_addLinkMessage, this, &ConversationService::slot_addLinkMessage);
    connect(this, &ConversationService::signal_appendMessage, this, &ConversationService::slot_appendMessage,
            Qt::QueuedConnection);
    connect(this, &ConversationService::requestChatHistoryResult, this,
            &ConversationService::slot_requestChatHistoryResult, Qt::QueuedConnection);
    connect(this, &ConversationService::updatedGroupName, this, &ConversationService::slot_updatedGroupName);
    connect(this, &ConversationService::signalUpdateGroupInfo, this, &ConversationService::slotUpdateGroupInfo);
    connect(this, &ConversationService::signalUpdateDoNotDisturb, this, &ConversationService::updateDoNotDisturb,
            Qt::QueuedConnection);
    connect(this, &ConversationService::signalUpdateConversationTop, this, &ConversationService::updateConversationTop,
            Qt::QueuedConnection);
    connect(this, &ConversationService::sigUpdateGroupRemark, this, &ConversationService::slot_updateGroupRemark);
    connect(this, &ConversationService::sigSearchGroupMember, this, &ConversationService::slot_searchGroupMember);
    connect(this, &ConversationService::sigStartSearchGroupMember, this,
            &ConversationService::slot_startSearchGroupMember);
    connect(this, &ConversationService::sigStartSendMessage, m_sndMsgTask, &SndMsgTask::doSend);
    // A lost connection ends every input's wait for its upload: what was typed after it is not held back.
    connect(AppBackstageEvents::instance(), &AppBackstageEvents::isOnlineChanged, this, [this] {
        if (!AppBackstageEvents::instance()->isOnline())
            releaseAllSendHolds();
    });
    // The send thread lives from its first drain until the application quits (stopSendThread): a drain's end
    // does not end it, so entries queued meanwhile are never cut short.
    m_sndMsgTask->moveToThread(m_sendThread);
    connect(this, &ConversationService::sigAddNewRobot, this, &ConversationService::onAddNewRobot);
    connect(this, &ConversationService::sigDownloadThumb, this, &ConversationService::onDownloadThumb);
    connect(m_customerExpressModel, &CustomerExpressModel::update_finished, this,
            &ConversationService::onUpdatedExpress);
    connect(m_customerExpressModel, &CustomerExpressModel::append_finished, this,
            &ConversationService::onAppendedExpress);
    connect(m_customerExpressModel, &CustomerExpressModel::remove_finished, this,
            &ConversationService::onRemovedExpress);
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &ConversationService::stopSendThread);
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &ConversationService::keepFailedRecordsNow);
    }

    using namespace Brevanto::IM;
    BIMSetRecvNewMsgCallback(&receiveNewMsgCallback, nullptr);
    BIMSetMsgRevokeCallback(&revokeCallback, nullptr);
    BIMSetSendMessageCallback(&sendMessageCallback, nullptr);
    BIMSetErrorMessageCallback(&errorMessageCallback, nullptr);
    BIMSetConvEventCallback(&converEventCallback, nullptr);
    BIMSetMsgReadedReceiptCallback(&bimMsgReadedReceiptCallback, nullptr);
    BIMSetDeleteConversationCallback(&bimDeleteConversationCallback);
    BIMSetTransferMessageAckCallback(&bimTransferMessageAckCallback, nullptr);
    BIMSetAccountAddEmojisCallback(&bimAccountAddEmojisCallback, nullptr);
    BIMSetAccountDelEmojisCallback(&bimAccountDelEmojisCallback, nullptr);
    BIMSetAccountUpdEmojisCallback(&bimAccountUpdEmojisCallback, nullptr);
}

ConversationService *ConversationService::instance()
{
    static ConversationService *self = nullptr;
    if (!self)
        self = new ConversationService;
    return self;
}

ConversationListModel *ConversationService::conversationListModel() const
{
    return m_conversationListModel;
}

Brevanto::IM::BIMManager &ConversationService::bimManager()
{
    return m_bimMgr;
}

void ConversationService::stopSendThread()
{
    m_sndMsgTask->stop();
    m_sendThread->quit();
    m_sendThread->wait();
    // A file being prepared for its send is finished; its send, posted to a loop that no longer runs, is not.
    if (m_preparePool)
        m_preparePool->waitForDone();
}

QString ConversationService::ownUserId() const
{
    return TivoraInfrastructure::instance()->getCurrentAccount().userId;
}

int ConversationService::findRowIndex(const QString &conversationId) const
{
    return m_conversationListModel->rowOf(conversationId);
}

ConversationModel *ConversationService::rowModel(const QString &conversationId) const
{
    ConversationListModel *list = rowList(conversationId);
    return list ? list->getConversationItem(conversationId).conversationModel : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Keys and getters

QString ConversationService::initItemKey(int chatMode, int chatType, QString itemId)
{
    qDebug() << "ConversationService::initItemKey chatMode:" << chatMode;
    qDebug() << "ConversationService::initItemKey chatType:" << chatType;
    qDebug() << "ConversationService::initItemKey itemId:" << itemId;
    const int keyMode = chatMode == ChatModeClass::ROTBOT ? ChatModeClass::SINGLE : chatMode;
    const QString key = QStringLiteral("%1_%2_%3").arg(keyMode).arg(ownUserId(), itemId);
    qDebug() << "AppState::instance()->setCurrentConversationId() itemKey:" << key;
    setCurrentConversationKey(key);

    ConversationModel *existing = rowModel(key);
    const bool found = rowList(key) != nullptr;
    if (existing)
        existing->setIsAtMsg(false);
    qDebug() << "ConversationService::initItemKey::isCreate:" << !found;
    if (!found) {
        auto *model = new ConversationModel(this);
        model->setChatMode(static_cast<ChatModeClass::ChatMode>(chatMode));
        model->setChatType(static_cast<ChatTypeClass::ChatType>(chatType));
        model->setItemId(itemId);
        model->setConversationId(key);
        model->setTopTime(epoch());
        model->setLastMessageTime(QDateTime::currentDateTime());
        slot_addNewConversation(model);
        m_bimMgr.createConversation(key.toStdString(), itemId.toStdString(), keyMode,
                                    BIMCommCallback(&createConversationCallback, nullptr));
    }
    return key;
}

QObject *ConversationService::getConversationModel(QString itemKey)
{
    qDebug() << "ConversationService::getConversationModel:threadID:" << QThread::currentThreadId();
    qDebug() << "ConversationService::getConversationModel:list:" << m_conversationListModel->rowCount();
    auto *model = new ConversationModel;
    // The row wherever it is listed (the desk lists conversations in more than one list).
    if (ConversationListModel *list = rowList(itemKey)) {
        const ConversationItem &row = list->row(list->rowOf(itemKey));
        qDebug() << "ConversationService::getConversationModel:itemKey:" << itemKey;
        model->setItemId(row.itemId);
        model->setConversationId(itemKey);
        model->setTopTime(row.topTime);
        model->setChatMode(static_cast<ChatModeClass::ChatMode>(row.chatMode));
        model->setChatType(static_cast<ChatTypeClass::ChatType>(row.chatType));
        model->setLastMessage(row.lastMessage);
        model->setMsgState(MsgStateClass::SUCCESS);
        model->setUnreadCount(row.unreadCount);
        model->setDoNotDisturb(row.isDoNotDisturb ? 1 : 0);
        model->setDraftMessage(row.draftMessage);
    }
    return model;
}

QSortFilterProxyModel *ConversationService::getConversationListDataModel()
{
    m_conversationListProxyModel->setFilterEnabled(false);
    return m_conversationListProxyModel;
}

QSortFilterProxyModel *ConversationService::getConversationFilterRobotModel()
{
    qDebug() << "ConversationService::getConversationFilterRobotModel";
    return m_conversationFilterRobotModel;
}

QString ConversationService::getConversationName(QString itemKey)
{
    ConversationListModel *list = rowList(itemKey);
    return list ? list->getConversationItem(itemKey).itemName : QString();
}

QJsonObject ConversationService::getConversationNameStr(QString itemKey)
{
    ConversationListModel *list = rowList(itemKey);
    if (!list)
        return QJsonObject();
    const ConversationItem item = list->getConversationItem(itemKey);
    return QJsonObject{{QStringLiteral("itemName"), item.itemName},
                       {QStringLiteral("itemTrueName"), item.itemTrueName}};
}

ObjectListModel *ConversationService::getPrivateMessageConversationListModel()
{
    return m_privateMessageConversationListModel;
}

ObjectListModel *ConversationService::getPrivateMessageListModel(QString itemKey)
{
    ObjectListModel *&list = m_privateMessageListHash[itemKey];
    if (!list)
        list = new ObjectListModel;
    qDebug() << "ConversationService::getPrivateMessageConversationListModel itemKey:" << itemKey;
    return list;
}

ObjectListModel *ConversationService::getMessageHistoryListModel()
{
    return m_historyMsgListModel;
}

QJsonArray ConversationService::getMessageImageList()
{
    return m_historyImageArray;
}

ObjectListModel *ConversationService::getGroupNoticeListModel()
{
    return m_groupNoticeListModel;
}

QString ConversationService::getCurrentConversationKey()
{
    return AppState::instance()->getCurrentConversationId();
}

SearchContactModel *ConversationService::getSearchContactModel() const
{
    return m_searchContactModel;
}

CustomerExpressModel *ConversationService::getCustomerExpressModel() const
{
    return m_customerExpressModel;
}

ExpressTopProxyModel *ConversationService::getExpressTopProxyModel() const
{
    return m_expressTopProxyModel;
}

void ConversationService::setCurrentConversationKey(QString currentConversationKey)
{
    qDebug() << "ConversationService::setCurrentConversationKey currentConversationKey:" << currentConversationKey;
    AppState::instance()->setCurrentConversationId(currentConversationKey);
    emit currentConversationKeyChanged(currentConversationKey);
    auto it = m_msgUnreadHash.find(currentConversationKey);
    if (it != m_msgUnreadHash.end())
        it.value() = 0;
}

QMap<QString, int> ConversationService::accountCacheSizes() const
{
    int messages = 0;
    for (ObjectListModel *list : m_conversationMsgHash)
        messages += list->objectList().size();
    return {
        {QStringLiteral("m_conversationListModel"), m_conversationListModel->rowCount()},
        {QStringLiteral("m_conversationMsgHash"), m_conversationMsgHash.size() + messages},
        {QStringLiteral("m_msgUnreadHash"), m_msgUnreadHash.size()},
        {QStringLiteral("m_conversationGroupHash"), m_conversationGroupHash.size()},
        {QStringLiteral("m_sameDateCountHash"), m_sameDateCountHash.size()},
        {QStringLiteral("m_atMyMsgHash"), m_atMyMsgHash.size()},
        {QStringLiteral("m_conversationNameHash"), m_conversationNameHash.size()},
        {QStringLiteral("m_historyMsgListModel"), m_historyMsgListModel->rowCount()},
        {QStringLiteral("m_historyMsgList"), m_historyMsgList.size()},
        {QStringLiteral("m_historyImageArray"), m_historyImageArray.size()},
        {QStringLiteral("m_groupNoticeListModel"), m_groupNoticeListModel->rowCount()},
        {QStringLiteral("m_groupNoticeList"), m_groupNoticeList.size()},
        {QStringLiteral("m_privateMessageConversationListModel"), m_privateMessageConversationListModel->rowCount()},
        {QStringLiteral("m_privateMessageListHash"), m_privateMessageListHash.size()},
        {QStringLiteral("m_msgPageTotalMap"), m_msgPageTotalMap.size()},
        {QStringLiteral("m_searchContactModel"), m_searchContactModel->rowCount()},
        {QStringLiteral("m_customerExpressModel"), m_customerExpressModel->rowCount()},
        {QStringLiteral("m_failedSends"), m_failedSends.size()},
        {QStringLiteral("m_unreadMsgCount"), m_unreadMsgCount}};
}

void ConversationService::slot_logout()
{
    qDebug() << "ConversationService::slot_logout begin";
    emit clearConversationMsg(AppState::instance()->getCurrentConversationId());
    // However the login ended (a kick or a forced exit as well as the settings' logout), the next one starts with
    // no conversation open: a message of the one open now would be taken as read.
    AppState::instance()->setCurrentConversationId(QString());
    m_searchContactModel->clear();
    m_searchContactList.clear();
    m_searchGroupList.clear();
    m_memberSearchKeyword.clear();
    m_conversationListModel->clear();
    releaseRowModels(std::exchange(m_rowModels, nullptr));
    clearMessageCache();
    m_sameDateCountHash.clear();
    m_historyMsgListModel->clear();
    m_historyMsgList.clear();
    m_historyImageArray = QJsonArray();
    m_groupNoticeListModel->clear();
    m_groupNoticeList.clear();
    m_privateMessageConversationListModel->clear();
    for (ObjectListModel *list : qAsConst(m_privateMessageListHash)) {
        list->clear();
        list->deleteLater();
    }
    m_privateMessageListHash.clear();
    // Another user may log in next: nothing of this account's groups, names, mentions or stickers stays.
    m_msgUnreadHash.clear();
    for (GroupModel *group : qAsConst(m_conversationGroupHash))
        group->deleteLater();
    m_conversationGroupHash.clear();
    m_conversationNameHash.clear();
    m_atMyMsgHash.clear();
    PendingSends::instance().clear();
    dropSendSteps();
    m_failedSends.clear();
    if (const int lost = m_failedRecords->forgetAll())
        m_logoutNotice = ConversationTexts::failedTextsNotKept(lost);
    m_storeRefusalTold = false;
    m_forwardRequests.clear();
    m_msgPageTotalMap.clear();
    emit m_customerExpressModel->signal_clear();
    setUnreadMsgCount(0);
    AppBackstageEvents::instance()->isDataInitPending = true;
    if (m_picturePreviewDialog)
        m_picturePreviewDialog->close();
    m_historySearchParts.clear();
    if (m_searchHistory)
        m_searchHistory->close();
    qDebug() << "ConversationService::slot_logout end";
}

// ---------------------------------------------------------------------------------------------------------------
// Conversation list

void ConversationService::getConversationListModel()
{
    qDebug() << "ConversationService::getConversationListModel";
    m_bimMgr.getConversationList(BIMCommCallback(&getConversationListCallback, nullptr));
}

namespace {

// What a record of a loaded list writes to the debug stream, kept while its row is made and written later.
enum RecordLine : quint8
{
    SkippedRecord = 1, // no row: no line
    OwnRecord = 4,     // the conversation with oneself
};

// The per-record lines of one load, as one block, in record order: each row's ids, the state of its last message and
// its unread count (the message itself by its length), then the conversation with oneself or the photo.
QString recordLinesBlock(const QJsonArray &records, const QVector<quint8> &lines, const QString &ownId)
{
    QString block;
    const auto add = [&block](const QString &line) { appendDebugLine(block, line); };
    for (int i = 0; i < lines.size() && i < records.size(); ++i) {
        const quint8 kind = lines.at(i);
        if (kind & SkippedRecord)
            continue;
        const QJsonObject record = records.at(i).toObject();
        QString row;
        QDebug(&row) << QStringLiteral("ConversationService::slot_getConversationList,conversationId: %1,"
                                       "lastMsgType: %2,lastMsgState: %3,unreadCount: %4,lastMsgContent: %5")
                            .arg(record.value(QStringLiteral("conversationId")).toString())
                            .arg(record.value(QStringLiteral("lastMsgType")).toInt())
                            .arg(record.value(QStringLiteral("lastMsgState")).toInt())
                            .arg(record.value(QStringLiteral("unreadCount")).toInt())
                            .arg(LogText::ofText(record.value(QStringLiteral("lastMsgContent")).toString()));
        add(row);
        QString line;
        if (kind & OwnRecord)
            QDebug(&line) << "======fileHelp=====" << record.value(QStringLiteral("itemId")).toString() << ownId;
        else
            QDebug(&line) << "ConversationService::slot_getConversationList:itemPhoto:"
                          << record.value(QStringLiteral("itemPhoto")).toString();
        add(line);
    }
    return block;
}

} // namespace

ConversationService::LoadedList ConversationService::prepareConversationList(const QJsonObject &answer,
                                                                             const Account &account)
{
    LoadedList loaded;
    loaded.answer = answer;
    loaded.ownId = account.userId;
    const QJsonArray records = answer.value(QStringLiteral("data")).toArray();
    prepareRecords(records, 0, records.size(), account, loaded);
    // Each record goes in front of the ones before it.
    std::reverse(loaded.rows.begin(), loaded.rows.end());
    return loaded;
}

void ConversationService::prepareRecords(const QJsonArray &records, int first, int end, const Account &account,
                                         LoadedList &loaded)
{
    loaded.recordLines.reserve(end - first);
    loaded.rows.reserve(end - first);
    for (int index = first; index < end; ++index) {
        const QJsonObject record = records.at(index).toObject();
        const QString conversationId = record.value(QStringLiteral("conversationId")).toString();
        const QString fromId = record.value(QStringLiteral("fromId")).toString();
        const QString itemId = record.value(QStringLiteral("itemId")).toString();
        const QString itemName = record.value(QStringLiteral("itemName")).toString();
        const QString itemTrueName = record.value(QStringLiteral("itemTrueName")).toString();
        const QString itemPhoto = record.value(QStringLiteral("itemPhoto")).toString();
        const QString userName = record.value(QStringLiteral("userName")).toString();
        const int itemType = record.value(QStringLiteral("itemType")).toInt();
        const int itemUserType = record.value(QStringLiteral("itemUserType")).toInt();
        const int lastMsgType = record.value(QStringLiteral("lastMsgType")).toInt();
        const int lastMsgState = record.value(QStringLiteral("lastMsgState")).toInt();
        const QString lastMsgContent = record.value(QStringLiteral("lastMsgContent")).toString();
        const qint64 lastMsgTime = record.value(QStringLiteral("lastMsgTime")).toVariant().toLongLong();
        const qint64 conversationTop = record.value(QStringLiteral("conversationTop")).toVariant().toLongLong();
        const int doNotDisturb = record.value(QStringLiteral("doNotDisturb")).toInt();
        const int unreadCount = record.value(QStringLiteral("unreadCount")).toInt();
        const QString atText = record.value(QStringLiteral("atMemberList")).toString();
        const QJsonArray atList = atText.isEmpty() ? QJsonArray() : QJsonDocument::fromJson(atText.toUtf8()).array();

        if (fromId.isEmpty() && itemName.isEmpty() && itemPhoto.isEmpty()) {
            loaded.recordLines.append(SkippedRecord);
            continue;
        }
        quint8 line = 0;

        auto *model = new ConversationModel;
        model->setConversationId(conversationId);
        model->setItemId(itemId);
        model->setDoNotDisturb(doNotDisturb);
        model->setLocalMsgId(record.value(QStringLiteral("lastMsgId")).toString());
        model->setLastMessageSenderName(userName);
        if (lastMsgState == MsgStateClass::FAILUNNORMAL) {
            if (fromId == account.userId) {
                model->setLastMessage(ConversationTexts::selfRetracted());
            } else if (itemType == ChatModeClass::GROUP) {
                model->setLastMessage(userName + ConversationTexts::memberRetracted());
                model->setLastMessageSenderName(QString());
            } else if (itemType == ChatModeClass::SINGLE) {
                model->setLastMessage(ConversationTexts::peerRetracted());
            }
        } else {
            switch (lastMsgType) {
            case MsgTypeClass::IMAGE:
                model->setLastMessage(ConversationTexts::imagePreview());
                break;
            case MsgTypeClass::VOICE:
                model->setLastMessage(ConversationTexts::audioPreview());
                break;
            case MsgTypeClass::VIDEO:
                model->setLastMessage(ConversationTexts::videoPreview());
                break;
            case MsgTypeClass::FILES:
                model->setLastMessage(ConversationTexts::filePreview());
                break;
            default:
                model->setLastMessage(lastMsgContent);
            }
        }
        // One conversion each: the model and the row share the values.
        const QDateTime lastMessageTime = LocalTime::fromMSecsSinceEpoch(lastMsgTime);
        const QDateTime topTime = LocalTime::fromMSecsSinceEpoch(conversationTop);
        model->setConversationName(itemName.isEmpty() ? itemTrueName : itemName);
        model->setLastMessageTime(lastMessageTime);
        model->setTopTime(topTime);
        model->setConversationPhoto(itemPhoto);
        // The user's own messages show no sender.
        if (fromId == account.userId)
            model->setLastMessageSenderName(QString());
        // The conversation with oneself is the file helper, as when its first message made it.
        const bool withOneself = itemId == account.userId;
        if (withOneself) {
            model->setConversationName(ConversationTexts::fileHelperName());
            model->setConversationPhoto(ConversationTexts::fileHelperPhoto());
            line |= OwnRecord;
        }
        model->setChatType(withOneself ? ChatTypeClass::FILEHELPER : ChatTypeClass::FRIEND);
        model->setUnreadCount(unreadCount);
        model->setIsAtMsg(false);

        ConversationItem row;
        row.conversationId = conversationId;
        row.itemId = itemId;
        row.topTime = topTime;
        row.isShowTop = conversationTop > 0;
        row.isDoNotDisturb = doNotDisturb == 1;
        row.isAtMy = false;
        row.unreadCount = unreadCount;
        row.lastMessageTime = lastMessageTime;
        row.lastMessage = lastMsgContent;
        row.chatType = withOneself ? ChatTypeClass::FILEHELPER : ChatTypeClass::FRIEND;
        if (itemType == ChatModeClass::SINGLE) {
            row.chatMode = itemUserType == 3 ? ChatModeClass::ROTBOT : ChatModeClass::SINGLE;
        } else {
            row.chatMode = itemType;
            model->setChatMode(static_cast<ChatModeClass::ChatMode>(itemType));
        }
        if (withOneself) {
            row.itemName = ConversationTexts::fileHelperName();
            row.itemPhoto = ConversationTexts::fileHelperPhoto();
        } else {
            row.itemName = itemName;
            row.itemTrueName = itemTrueName;
            row.itemPhoto = itemPhoto;
        }
        for (const QJsonValue &member : atList) {
            const QString id = member.toString();
            if ((id == account.userId || id == QLatin1String("all")) && unreadCount > 0) {
                row.isAtMy = true;
                model->setIsAtMsg(true);
                break;
            }
        }
        row.lastMessageSenderName = (itemType == ChatModeClass::SINGLE || lastMsgType == MsgTypeClass::CMD)
                                        ? QString()
                                        : model->getLastMessageSenderName();
        row.lastMessageSenderUserId = model->getLastMessageSenderUserId();
        row.conversationModel = model;
        row.draftMessage = QJsonObject();
        loaded.rows.append(row);
        loaded.recordLines.append(line);
    }
}

namespace {

// The answer's parts for the threads that make a long list's rows: each part's records parsed from its own text
// when the answer splits (its elements found in one pass and the text around them checked by Qt's reader), else
// the whole answer parsed once. Empty when the answer lists nothing or is unreadable.
struct ListParts
{
    QJsonObject answer;        // the whole answer, when it was parsed whole
    QVector<QByteArray> texts; // each part's records as the text of one array
    QJsonArray records;        // the whole answer's records, when it was parsed whole
    int count = 0;             // records in all
    QString unreadable;        // why the answer could not be read
};

QJsonObject parsedObject(const QByteArray &text, bool &readable, QString *why = nullptr)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    readable = error.error == QJsonParseError::NoError && document.isObject();
    if (!readable && why)
        *why = error.error == QJsonParseError::NoError
                   ? QStringLiteral("not a JSON object")
                   : QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset);
    return document.object();
}

ListParts listParts(const QByteArray &text, int rowsPerPart, int mostParts)
{
    ListParts parts;
    QVector<QPair<qsizetype, qsizetype>> elements;
    QString unsplit;
    if (StoredAnswer::dataElements(text.constData(), text.size(), elements, unsplit) && !elements.isEmpty()) {
        bool readable = false;
        parsedObject(StoredAnswer::withoutElements(text, elements), readable);
        if (readable) {
            parts.count = elements.size();
            const int count = qBound(1, parts.count / rowsPerPart, mostParts);
            for (int part = 0; part < count; ++part) {
                const int first = static_cast<int>(static_cast<qint64>(parts.count) * part / count);
                const int last = static_cast<int>(static_cast<qint64>(parts.count) * (part + 1) / count) - 1;
                const qsizetype from = elements.at(first).first;
                const qsizetype to = elements.at(last).second;
                QByteArray partText;
                partText.reserve(static_cast<int>(to - from) + 2);
                partText += '[';
                partText.append(text.constData() + from, static_cast<int>(to - from));
                partText += ']';
                parts.texts.append(partText);
            }
            return parts;
        }
    }
    // Not split (no records, or text Qt's reader may see otherwise): read whole, as it always could be.
    bool readable = false;
    parts.answer = parsedObject(text, readable, &parts.unreadable);
    if (!readable) {
        ListParts none;
        none.unreadable = parts.unreadable;
        return none;
    }
    parts.records = parts.answer.value(QStringLiteral("data")).toArray();
    parts.count = parts.records.size();
    return parts;
}

} // namespace

void ConversationService::conversationListArrived(const QByteArray &text)
{
    // The rows are made off the GUI thread, which takes them ready: a long list in parts on threads of its
    // own, joined here, each part's records parsed and its models made and handed to the GUI thread by the thread
    // that made them. The service becomes their parent there.
    constexpr int kRowsPerPart = 1250;
    PartRunner &runner = PartRunner::instance();
    const int mostParts = runner.width();
    ListParts parts = listParts(text, kRowsPerPart, mostParts);
    if (!parts.unreadable.isEmpty())
        TVLOG_ERROR(QStringLiteral("appid_1000"),
                    QStringLiteral("the conversation list answer is unreadable: %1").arg(parts.unreadable));
    if (parts.count == 0)
        return;
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    // An answer read whole (one that does not split) makes its rows in one part.
    const int partCount = parts.texts.isEmpty() ? 1 : parts.texts.size();
    std::vector<LoadedList> made(partCount);
    std::vector<char> unreadable(partCount, 0);
    const auto makePart = [&](int part) {
        LoadedList &piece = made[part];
        if (parts.texts.isEmpty()) {
            prepareRecords(parts.records, 0, parts.count, account, piece);
        } else {
            QJsonParseError error{};
            const QJsonArray mine = QJsonDocument::fromJson(parts.texts.at(part), &error).array();
            if (error.error != QJsonParseError::NoError) {
                unreadable[part] = 1;
                return;
            }
            prepareRecords(mine, 0, mine.size(), account, piece);
        }
        piece.rows = m_conversationListModel->preparedRows(piece.rows);
        for (const ConversationItem &row : qAsConst(piece.rows))
            row.conversationModel->moveToThread(thread());
    };
    runner.run(partCount, makePart);
    if (std::find(unreadable.begin(), unreadable.end(), 1) != unreadable.end()) {
        // A part Qt's reader refuses (text the split let through): the answer is unreadable as a whole too.
        for (const LoadedList &piece : made)
            for (const ConversationItem &row : piece.rows)
                row.conversationModel->deleteLater();
        TVLOG_ERROR(QStringLiteral("appid_1000"), QStringLiteral("the conversation list answer is unreadable"));
        return;
    }

    LoadedList loaded;
    loaded.answer = parts.answer;
    if (parts.answer.isEmpty())
        loaded.answerText = text;
    loaded.ownId = account.userId;
    loaded.prepared = true;
    loaded.rows.reserve(parts.count);
    loaded.recordLines.reserve(parts.count);
    for (const LoadedList &piece : made) {
        loaded.rows.append(piece.rows);
        loaded.recordLines.append(piece.recordLines);
    }
    // Each record goes in front of the ones before it.
    std::reverse(loaded.rows.begin(), loaded.rows.end());
    handOverAndYield(this, [this, loaded] { applyConversationList(loaded); });
}

void ConversationService::applyConversationList(const LoadedList &loaded)
{
    // The rows' models are held apart from the service's other children, and let go with the rows a next load
    // replaces: a reload would otherwise keep every replaced row's model, and each child the service lets go
    // would be looked for among all of them.
    QObject *replaced = std::exchange(m_rowModels, new QObject(this));
    for (const ConversationItem &row : loaded.rows)
        row.conversationModel->setParent(m_rowModels);
    // The answer and the per-record lines are written from the log's thread, as one block, once the rows are
    // on their way.
    const LoadedList lines{{}, false, loaded.answer, loaded.recordLines, loaded.ownId, loaded.answerText};
    TivoraLog::instance()->debugLater([lines] {
        const QJsonObject answer =
            lines.answerText.isEmpty() ? lines.answer : QJsonDocument::fromJson(lines.answerText).object();
        qDebug() << "ConversationService::slot_getConversationList dataObject:" << LogText::ofValue(answer);
        const QString block =
            recordLinesBlock(answer.value(QStringLiteral("data")).toArray(), lines.recordLines, lines.ownId);
        if (!block.isEmpty())
            qDebug().noquote() << block;
    });
    // The list takes all rows in one reset.
    if (loaded.prepared)
        m_conversationListModel->resetPreparedRows(loaded.rows);
    else
        m_conversationListModel->resetRows(loaded.rows);
    sortConversationListModel();
    resetUnreadMsgCount();
    releaseRowModels(replaced);
    emit sigGetConversationSuccess();
}

void ConversationService::releaseRowModels(QObject *holder)
{
    if (!holder)
        return;
    // After the events queued before: a row handed to another list by a queued signal is in that list by then.
    QMetaObject::invokeMethod(
        this,
        [this, holder] {
            for (ConversationListModel *list : rowLists())
                for (const ConversationItem &row : list->getConversationList())
                    if (row.conversationModel && row.conversationModel->parent() == holder)
                        row.conversationModel->setParent(m_rowModels ? m_rowModels : this);
            delete holder;
        },
        Qt::QueuedConnection);
}

void ConversationService::slot_getConversationList(QJsonObject jsonObject)
{
    applyConversationList(prepareConversationList(jsonObject, TivoraInfrastructure::instance()->getCurrentAccount()));
}

void ConversationService::slot_addNewConversation(ConversationModel *conversationModel)
{
    if (!conversationModel)
        return;
    const int chatType = conversationModel->getChatType();
    if (chatType != ChatTypeClass::FRIEND && chatType != ChatTypeClass::FILEHELPER) {
        if (m_privateMessageConversationListModel->contains(conversationModel))
            return;
        qDebug() << "ConversationService::slot_addNewConversation getItemId:" << conversationModel->getItemId();
        emit m_privateMessageConversationListModel->signal_prepend(conversationModel);
        return;
    }
    const QString conversationId = conversationModel->getConversationId();
    if (m_conversationListModel->isExist(conversationId)) {
        qDebug() << "ConversationService::slot_addNewConversation" << conversationId;
        return;
    }
    qDebug() << "ConversationService::slot_addNewConversation friend getItemId:" << conversationModel->getItemId();
    ConversationItem row;
    row.conversationId = conversationId;
    row.topTime = conversationModel->getTopTime().isValid() ? conversationModel->getTopTime() : epoch();
    row.isAtMy = conversationModel->getIsAtMsg();
    row.isShowTop = row.topTime > epoch();
    row.isDoNotDisturb = conversationModel->getDoNotDisturb() == 1;
    row.lastMessage = conversationModel->getLastMessage();
    row.lastMessageTime = conversationModel->getLastMessageTime();
    row.chatMode = conversationModel->getChatMode();
    row.chatType = chatType;
    row.itemId = conversationModel->getItemId();

    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    if (row.itemId == account.userId) {
        row.itemName = account.userName;
        row.itemPhoto = account.userPhoto;
        conversationModel->setConversationName(account.userName);
        conversationModel->setConversationPhoto(account.userPhoto);
    }
    if (chatType == ChatTypeClass::FILEHELPER) {
        row.itemName = ConversationTexts::fileHelperName();
        row.itemPhoto = ConversationTexts::fileHelperPhoto();
        conversationModel->setConversationName(row.itemName);
        conversationModel->setConversationPhoto(row.itemPhoto);
    } else if (row.chatMode == ChatModeClass::GROUP) {
        qDebug() << "slot_addNewConversation:GROUP";
        GroupModel *group = m_conversationGroupHash.value(conversationId);
        if (group) {
            row.itemName = group->getGroupRemark();
            row.itemTrueName = group->getGroupName();
            row.itemPhoto = group->getGroupPhoto();
            conversationModel->setConversationName(group->getGroupRemark().isEmpty() ? group->getGroupName()
                                                                                     : group->getGroupRemark());
            conversationModel->setConversationPhoto(group->getGroupPhoto());
            conversationModel->setLastMessageTime(group->getGroupCreateTime());
            qDebug() << "conversationModel->getConversationName:GROUP:" << conversationModel->getConversationName();
            qDebug() << "conversationModel->getConversationPhoto:GROUP:" << conversationModel->getConversationPhoto();
        } else {
            row.itemName = m_conversationNameHash[conversationId];
        }
    } else if (row.itemId != account.userId) {
        auto *contact = qobject_cast<ContactModel *>(ContactService::instance()->getContactDetail(row.itemId));
        if (contact) {
            row.itemName = contact->getUserRemark().isEmpty() ? contact->getUserName() : contact->getUserRemark();
            row.itemPhoto = contact->getUserPhoto();
            conversationModel->setConversationName(row.itemName);
            conversationModel->setConversationPhoto(row.itemPhoto);
        } else {
            // Unknown peer: the row stays nameless until the profile arrives.
            m_bimMgr.getUsersInfo({row.itemId.toStdString()}, BIMCommCallback(&getNewUserCallback, nullptr));
            qDebug() << QStringLiteral("ConversationService::slot_addNewConversation,add new robot,itemKey: "
                                       "%1,itemName: %2,itemPhoto: %3")
                            .arg(conversationId, conversationModel->getConversationName(),
                                 conversationModel->getConversationPhoto());
            qDebug() << QStringLiteral("senderName: %1,senderUserId: %2,unreadCount: %3")
                            .arg(conversationModel->getLastMessageSenderName(),
                                 conversationModel->getLastMessageSenderUserId())
                            .arg(m_msgUnreadHash.value(conversationId));
        }
    }
    row.lastMessageSenderName = conversationModel->getLastMessageSenderName();
    row.lastMessageSenderUserId = conversationModel->getLastMessageSenderUserId();
    row.lastMesssageId = conversationModel->getLocalMsgId();
    row.conversationModel = conversationModel;
    row.draftMessage = conversationModel->getDraftMessage();
    row.unreadCount = m_msgUnreadHash[conversationId];
    qDebug() << "ConversationService::slot_addNewConversation:unreadCount:" << row.unreadCount;
    emit m_conversationListModel->signal_push(row);
    qDebug() << "ConversationService::slot_addNewConversation:Add:" << row.itemName << row.itemPhoto
             << m_conversationListModel->rowCount();
    if (m_conversationListModel->rowCount() <= 1)
        emit sigGetConversationSuccess();
    resetUnreadMsgCount();
    qDebug() << "slot_addNewConversation::m_conversationMsgHash.insert";
}

void ConversationService::slot_conversationListChanged(QList<ConversationModel *> conversationModelList)
{
    qDebug() << "ConversationService::setConversationListModel conversationModelList.count:"
             << conversationModelList.size();
}

void ConversationService::sortConversationListModel()
{
    qDebug() << "ConversationService::sortConversationListModel begin";
    m_conversationListProxyModel->sort(0, Qt::DescendingOrder);
    qDebug() << "ConversationService::sortConversationListModel end";
}

void ConversationService::sortConversationListFilterRobot()
{
    m_conversationFilterRobotModel->setFilterEnabled(true);
    m_conversationFilterRobotModel->setFilterRoleValue(ConversationListModel::ChatModeRole, ChatModeClass::ROTBOT);
    m_conversationFilterRobotModel->setFilterRole(ConversationListModel::ChatModeRole);
    m_conversationFilterRobotModel->sort(0, Qt::DescendingOrder);
}

void ConversationService::removeConversationRow(const QString &conversationId)
{
    if (getCurrentConversationKey() == conversationId) {
        setCurrentConversationKey(QString());
        qDebug() << "deleteConversationCallback::currentConversationKey" << getCurrentConversationKey();
    }
    ConversationListModel *rows = rowList(conversationId);
    if (!rows)
        return;
    if (ObjectListModel *list = m_conversationMsgHash.value(conversationId)) {
        qDebug() << "deleteConversationCallback conversationModel is not nullptr";
        const QList<QObject *> messages = list->objectList();
        list->clear();
        releaseMessages(messages);
    }
    emit rows->signal_remove(conversationId);
    qDebug() << "deleteConversationCallback:";
    clearMsgUICache(conversationId);
}

// ---------------------------------------------------------------------------------------------------------------
// Row updates and unread counts

void ConversationService::updateConversationLastStatus(MessageModel *messageModel)
{
    if (!messageModel)
        return;
    qDebug() << "ConversationService::updateConversationLastStatus:isAtMy:" << messageModel->getIsAtMy();
    const QString conversationId = messageModel->getConversationId();
    ConversationListModel *list = rowList(conversationId);
    if (!list)
        return;
    const ConversationItem item = list->getConversationItem(conversationId);
    ConversationModel *model = item.conversationModel;
    if (!model)
        return;
    model->setLastMessage(messagePreview(messageModel));
    model->setLastMessageTime(LocalTime::fromMSecsSinceEpoch(messageModel->getMsgTime()));
    // The row learns who wrote its last message with the new message id.
    model->setLastMessageSenderUserId(messageModel->getFrom());
    model->setLocalMsgId(messageModel->getMsgId());
    const int chatMode = messageModel->getChatMode();
    if (messageModel->getFrom() == ownUserId()) {
        model->setLastMessageSenderName(QString());
        emit list->signal_updateLastMsg(conversationId, QString(), chatMode);
        return;
    }
    qDebug() << "ConversationService::updateConversationLastStatus:sendName:" << messageModel->getSenderName()
             << messageModel->getTo() << messageModel->getMsgType();
    model->setLastMessageSenderName(messageModel->getSenderName());
    if (messageModel->getMsgType() == MsgTypeClass::CMD) {
        model->setLastMessageSenderName(QString());
        model->setLastMessage(messageModel->getMsgContent());
        emit list->signal_updateLastMsg(conversationId, QString(), chatMode);
    } else if (chatMode == ChatModeClass::SINGLE) {
        model->setLastMessageSenderName(QString());
        if (messageModel->getSenderPhoto().isEmpty())
            messageModel->setSenderPhoto(item.itemPhoto);
        emit list->signal_updateLastMsg(conversationId, QString(), chatMode);
    } else {
        emit list->signal_updateLastMsg(conversationId, messageModel->getSenderName(), chatMode);
    }
}

void ConversationService::calcUnreadMsgCount()
{
    // The lists keep the totals; the line of every counted row is written from the log's thread, as one block.
    const int total = unreadTotal();
    QVector<int> counted;
    for (ConversationListModel *list : rowLists()) {
        const QList<ConversationItem> &rows = list->getConversationList();
        counted.reserve(counted.size() + rows.size());
        for (const ConversationItem &item : rows)
            if (!item.isDoNotDisturb)
                counted.append(item.unreadCount);
    }
    TivoraLog::instance()->debugLater([counted = std::move(counted), total] {
        QString block;
        for (const int unreadCount : counted) {
            QString line;
            QDebug(&line) << "ConversationService::calcUnreadMsgCount unreadCount:" << unreadCount;
            appendDebugLine(block, line);
        }
        if (!block.isEmpty())
            qDebug().noquote() << block;
        qDebug() << "ConversationService::calcUnreadMsgCount unReadMsgCount:" << total;
    });
    setUnreadMsgCount(total);
}

void ConversationService::resetUnreadMsgCount()
{
    qDebug() << "ConversationService::resetUnreadMsgCount";
    setUnreadMsgCount(unreadTotal());
}

int ConversationService::unreadTotal() const
{
    int total = 0;
    for (const ConversationListModel *list : rowLists())
        total += list->unreadTotal();
    return total;
}

int ConversationService::getUnreadMsgCount() const
{
    return m_unreadMsgCount;
}

void ConversationService::setUnreadMsgCount(int unreadMsgCount)
{
    if (m_unreadMsgCount == unreadMsgCount)
        return;
    m_unreadMsgCount = unreadMsgCount;
    emit unreadMsgCountChanged(unreadMsgCount);
}

void ConversationService::slot_unreadMsgCountChanged(int unreadMsgCount)
{
    qDebug() << "ConversationService::slot_unreadMsgCountChanged unreadMsgCount:" << unreadMsgCount;
    setUnreadMsgCount(unreadMsgCount);
}

void ConversationService::setCurrentUnreadMsgCount(QString conversationId, int unreadCount)
{
    qDebug() << "ConversationService::setCurrentUnreadMsgCount:" << conversationId << unreadCount;
    if (ConversationModel *model = rowModel(conversationId)) {
        model->setUnreadCount(unreadCount);
        if (unreadCount == 0)
            model->setIsAtMsg(false);
        qDebug() << "ConversationService::setCurrentUnreadMsgCount:AA:" << conversationId << unreadCount;
    }
    qDebug() << "ConversationService::setCurrentUnreadMsgCount:contains:"
             << (m_msgUnreadHash.contains(conversationId) ? "true" : "false");
    m_msgUnreadHash.insert(conversationId, unreadCount);
}

void ConversationService::updateDoNotDisturb(QString conversationId, bool isDoNotDisturb)
{
    ConversationModel *model = rowModel(conversationId);
    if (!model)
        return;
    model->setDoNotDisturb(isDoNotDisturb ? 1 : 0);
    emit sigMsgDoNotDisturb(conversationId, isDoNotDisturb);
}

void ConversationService::updateConversationTop(QString conversationId, qlonglong timeStamp)
{
    ConversationModel *model = rowModel(conversationId);
    if (!model)
        return;
    const QDateTime newTop = QDateTime::fromMSecsSinceEpoch(timeStamp);
    qDebug() << "ConversationService::setTopConversation:" << model->getTopTime() << newTop << epoch();
    if (newTop <= epoch()) {
        model->setTopTime(epoch());
        model->setIsShowTop(false);
        emit sigMsgTop(conversationId, false);
    } else {
        model->setIsShowTop(true);
        model->setTopTime(newTop);
        emit sigMsgTop(conversationId, true);
    }
}

void ConversationService::slot_updateGroupRemark(QString groupId, QString groupRemark)
{
    qDebug() << QStringLiteral("slot_updateGroupRemark,groupId: %1,groupRemark: %2").arg(groupId, groupRemark);
    const QString key = QStringLiteral("1_%1_%2").arg(ownUserId(), groupId);
    GroupModel *group = m_conversationGroupHash.value(key);
    if (!group)
        return;
    group->setGroupRemark(groupRemark);
    emit m_conversationListModel->signal_update(key, 4, groupRemark);
    emit sigUIUpdatedGroupRemark(key, groupRemark);
}

void ConversationService::slot_createGroupInfo(QString conversationId, QJsonObject jsonObject)
{
    qDebug() << "ConversationService::slot_createGroupInfo,json: " << LogText::ofValue(jsonObject);
    qDebug() << "ConversationService::slot_createGroupInfo:" << conversationId
             << jsonObject.value(QStringLiteral("groupName")).toString()
             << jsonObject.value(QStringLiteral("groupRemark")).toString();
    if (m_conversationGroupHash.contains(conversationId))
        return;
    const auto number = [&jsonObject](const char *key) {
        const QJsonValue value = jsonObject.value(QLatin1String(key));
        return value.isString() ? value.toString().toInt() : value.toInt();
    };
    auto *group = new GroupModel(this);
    group->setGroupName(jsonObject.value(QStringLiteral("groupName")).toString());
    group->setGroupRemark(jsonObject.value(QStringLiteral("groupRemark")).toString());
    group->setGroupPhoto(jsonObject.value(QStringLiteral("groupPhoto")).toString());
    group->setGroupId(jsonObject.value(QStringLiteral("groupId")).toString());
    group->setGroupNumMember(number("groupMemberNum"));
    group->setJoinAuthType(number("applyJoinOption"));
    group->setGroupCreateTime(QDateTime::currentDateTime());
    group->setGroupOwnerId(jsonObject.value(QStringLiteral("ownerId")).toString());
    group->setGroupType(number("groupType"));
    group->setUserPower(number("groupMemberRole"));
    m_conversationGroupHash.insert(conversationId, group);
}

void ConversationService::slot_createGroupPhoto(int groupId, int userId, bool isJoin)
{
    emit sigCreateGroupPhoto(groupId, userId, isJoin);
}

void ConversationService::setConversationName(QString conversationId, QString conversationName)
{
    qDebug() << "ConversationService::setConversationName:" << conversationId << conversationName;
    m_conversationNameHash.insert(conversationId, conversationName);
}

// ---------------------------------------------------------------------------------------------------------------
// Message lists

ObjectListModel *ConversationService::messageList(const QString &itemKey) const
{
    return m_conversationMsgHash.value(itemKey);
}

void ConversationService::releaseMessages(const QList<QObject *> &messages)
{
    for (QObject *message : messages)
        if (message)
            message->deleteLater();
}

void ConversationService::clearMessageCache()
{
    for (ObjectListModel *list : qAsConst(m_conversationMsgHash)) {
        const QList<QObject *> messages = list->objectList();
        list->clear();
        releaseMessages(messages);
        list->deleteLater();
    }
    m_conversationMsgHash.clear();
}

bool ConversationService::appendToList(MessageModel *messageModel)
{
    const QString key = messageModel->getConversationId();
    ObjectListModel *list = m_conversationMsgHash.value(key);
    if (list && list->cnt() > 0) {
        list->objectList().append(messageModel);
        if (list->objectList().size() >= kListLimit) {
            const QList<QObject *> cut = list->objectList().mid(0, kCutCount);
            list->objectList().erase(list->objectList().begin(), list->objectList().begin() + kCutCount);
            releaseMessages(cut);
        }
        return true;
    }
    // The first message enters the new list at once, so a second one arriving before the event loop runs
    // finds it there.
    if (list)
        list->deleteLater();
    list = new ObjectListModel;
    list->append(messageModel);
    m_conversationMsgHash.insert(key, list);
    return false;
}

void ConversationService::getMessageListModel(QString itemKey)
{
    // The engine reads the page while the old messages are released: its answer reaches this thread only
    // after this call. The conversation is reported read from the engine's thread once the page is on its way
    // here, so the page neither waits on the report's write nor on this thread; the server hears the report as
    // it did, after the open.
    m_bimMgr.getConversationMessage(itemKey.toStdString(), kPageSize, 0,
                                    BIMCommCallback(
                                        [itemKey](int code, const char *error, const char *data, const void *userData) {
                                            conversationMessageCallback(code, error, data, userData);
                                            reportRead(itemKey);
                                        },
                                        nullptr));
    if (m_conversationMsgHash.contains(itemKey))
        clearMessageCache();
}

QJsonArray ConversationService::getConversationMsgListModel(QString itemKey)
{
    return getConversationMsgListPart(itemKey, QString(), std::numeric_limits<int>::max());
}

QJsonArray ConversationService::getConversationMsgListPart(QString itemKey, QString beforeId, int count)
{
    QJsonArray result;
    ObjectListModel *list = m_conversationMsgHash.value(itemKey);
    if (!list || list->objectList().isEmpty() || count <= 0)
        return result;
    const QList<QObject *> &objects = list->objectList();
    int end = objects.size();
    if (!beforeId.isEmpty()) {
        end = -1;
        for (int i = objects.size() - 1; i >= 0 && end < 0; --i) {
            const auto *message = qobject_cast<const MessageModel *>(objects.at(i));
            if (message && (message->getMsgId() == beforeId || message->getLocalMsgId() == beforeId))
                end = i;
        }
    }
    QVector<MessageModel *> messages;
    for (int i = std::max(0, end - count); i < end; ++i)
        if (auto *message = qobject_cast<MessageModel *>(objects.at(i)))
            messages.append(message);
    for (const QJsonObject &object : chatPageObjects(messages, true))
        result.append(object);
    if (beforeId.isEmpty())
        updateRowFromList(itemKey);
    return result;
}

void ConversationService::getMessageListModelPagedata(int chatMode, int chatType, QString itemKey, qlonglong lastTime)
{
    qDebug() << "ConversationService::getMessageListModelPagedata" << chatMode << chatType << itemKey << lastTime;
    TivoraLog::instance()->log("conversationservice", __FUNCTION__, __LINE__, TivoraLog::Debug, QString(), QString(),
                               QStringLiteral(TIVORA_LOG_CLIENT_VERSION), QStringLiteral("appid_1000"),
                               QStringLiteral("conversationId:%1;lastTime:%2").arg(itemKey).arg(lastTime));
    m_bimMgr.getConversationMessage(itemKey.toStdString(), kPageSize, lastTime,
                                    BIMCommCallback(&conversationPageMsgCallback, nullptr));
}

int ConversationService::getCurrentMessagePageTotal(QString itemKey)
{
    return m_msgPageTotalMap.value(itemKey, 1);
}

void ConversationService::setCurrentConversationTotalPage(QString itemKey, int total)
{
    int pages = static_cast<int>(std::ceil(total / static_cast<double>(kPageSize)));
    if (pages > 1)
        ++pages;
    m_msgPageTotalMap.insert(itemKey, pages);
}

void ConversationService::clearMsgUICache(QString itemKey)
{
    emit clearConversationMsg(itemKey);
}

void ConversationService::slot_addNewMessage(MessageModel *messageModel)
{
    if (!messageModel)
        return;
    const QString key = messageModel->getConversationId();
    const QString ownId = ownUserId();

    if (ObjectListModel *list = m_conversationMsgHash.value(key)) {
        for (QObject *object : qAsConst(list->objectList())) {
            auto *listed = qobject_cast<MessageModel *>(object);
            if (!listed || listed->getMsgId() != messageModel->getMsgId())
                continue;
            listed->setMsgTime(messageModel->getMsgTime());
            listed->setMsgTimeFormatted(messageModel->getMsgTimeFormatted());
            if (messageModel->getChatMode() == ChatModeClass::GROUP) {
                const QJsonObject member =
                    GroupService::instance()->getGroupMemberModel(messageModel->getTo(), messageModel->getFrom());
                if (!member.isEmpty()) {
                    listed->setSenderName(member.value(QStringLiteral("userName")).toString());
                    listed->setSenderPhoto(member.value(QStringLiteral("userPhoto")).toString());
                }
            }
            if (listed != messageModel)
                messageModel->deleteLater();
            return;
        }
    }

    ConversationModel *conversationModel = rowModel(key);
    if (conversationModel && messageModel->getIsAtMy())
        conversationModel->setIsAtMsg(true);
    if (!conversationModel) {
        conversationModel = new ConversationModel(this);
        conversationModel->setLastMessage(messageModel->getMsgContent());
        conversationModel->setConversationId(key);
        if (messageModel->getIsAtMy())
            conversationModel->setIsAtMsg(true);
        const bool fromSelf = messageModel->getFrom() == ownId;
        const bool group = messageModel->getChatMode() == ChatModeClass::GROUP;
        conversationModel->setItemId(group || fromSelf ? messageModel->getTo() : messageModel->getFrom());
        conversationModel->setDoNotDisturb(0);
        conversationModel->setLocalMsgId(messageModel->getLocalMsgId());
        conversationModel->setLastMessageSenderUserId(messageModel->getFrom());
        conversationModel->setLastMessageTime(LocalTime::fromMSecsSinceEpoch(messageModel->getMsgTime()));
        ChatTypeClass::ChatType chatType = ChatTypeClass::FRIEND;
        if (fromSelf && messageModel->getTo() == ownId) {
            const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
            conversationModel->setConversationName(account.userName);
            conversationModel->setConversationPhoto(account.userPhoto);
            chatType = ChatTypeClass::FILEHELPER;
        } else if (fromSelf) {
            // A peer the contacts do not know stays nameless until its profile arrives.
            if (auto *contact =
                    qobject_cast<ContactModel *>(ContactService::instance()->getContactDetail(messageModel->getTo()))) {
                conversationModel->setConversationName(contact->getUserName());
                conversationModel->setConversationPhoto(contact->getUserPhoto());
            }
        } else {
            conversationModel->setConversationName(messageModel->getSenderName());
            conversationModel->setConversationPhoto(messageModel->getSenderPhoto());
            if (messageModel->getSenderName().isEmpty() && messageModel->getSenderPhoto().isEmpty() &&
                messageModel->getChatMode() == ChatModeClass::SINGLE) {
                if (auto *contact = qobject_cast<ContactModel *>(
                        ContactService::instance()->getContactDetail(messageModel->getFrom()))) {
                    conversationModel->setConversationName(contact->getUserName());
                    conversationModel->setConversationPhoto(contact->getUserPhoto());
                }
            }
        }
        conversationModel->setChatMode(messageModel->getChatMode());
        conversationModel->setChatType(chatType);
        conversationModel->setUnreadCount(m_msgUnreadHash.value(key));
        slot_addNewConversation(conversationModel);
    }
    serviceLog(__FUNCTION__, __LINE__, QStringLiteral("ConversationService::slot_addNewMessage:Add"));

    if (appendToList(messageModel)) {
        MessageModel *last = qobject_cast<MessageModel *>(m_conversationMsgHash.value(key)->objectList().last());
        if (last)
            addAtMyMessage(key, last->getMsgId(), last->getIsAtMy());
    }
    serviceLog(__FUNCTION__, __LINE__, QStringLiteral("ConversationService::slot_addNewMessage:AddSuccesse"));

    formatMsgDate(messageModel);
    updateConversationLastStatus(messageModel);
    sortConversationListModel();
    resetUnreadMsgCount();

    AppBackstageEvents *backstage = AppBackstageEvents::instance();
    if (!backstage->isActiveOfMainWindow() && backstage->isStopTaskbarFlashing() && conversationModel &&
        messageModel->getFrom() != ownId && conversationModel->getDoNotDisturb() == 0)
        backstage->setIsStopTaskbarFlashing(false);

    if (key == getCurrentConversationKey()) {
        slot_UIAddNewMessage(messageModel);
        slot_setReadMsg(key);
    }
    serviceLog(__FUNCTION__, __LINE__, QStringLiteral("ConversationService::slot_addNewMessage:Successe"));
}

void ConversationService::slot_addLinkMessage(MessageModel *messageModel)
{
    if (!messageModel)
        return;
    if (ObjectListModel *list = m_conversationMsgHash.value(messageModel->getConversationId())) {
        for (QObject *object : qAsConst(list->objectList())) {
            auto *listed = qobject_cast<MessageModel *>(object);
            if (listed && listed != messageModel && listed->getMsgId() == messageModel->getMsgId()) {
                *listed = *messageModel;
                break;
            }
        }
    }
    slot_UIAddLinkMessage(messageModel);
}

void ConversationService::slot_addBufferMsg(MessageModel *messageModel)
{
    if (!messageModel)
        return;
    messageModel->moveToThread(thread());
    appendToList(messageModel);
}

void ConversationService::slot_appendMessage(MessageModel *messageModel)
{
    if (!messageModel)
        return;
    messageModel->moveToThread(thread());
    ObjectListModel *list = m_conversationMsgHash.value(messageModel->getConversationId());
    if (list && list->cnt() > 0)
        list->objectList().insert(0, messageModel);
    else
        appendToList(messageModel);
    // Its time label was given with its page (labelOlderPage), against the messages above it.
}

namespace {

// Calls visit(name, value, ...) for each member of the chat page's object of a message, with the member's value
// in each message given, in the order of their names, which is the order a JSON object keeps its members in.
template<typename Visit, typename... Messages>
void visitChatPageMembers(bool localIdAsId, Visit &&visit, const Messages &...messages)
{
    visit(QLatin1String("chatMode"), qint64(messages.getChatMode())...);
    visit(QLatin1String("chatType"), qint64(messages.getChatType())...);
    visit(QLatin1String("conversationId"), messages.getConversationId()...);
    visit(QLatin1String("extData"), messages.getExtData()...);
    visit(QLatin1String("from"), messages.getFrom()...);
    visit(QLatin1String("isReaded"), messages.getIsReaded()...);
    visit(QLatin1String("isSelfMsg"), messages.getIsSelfMsg()...);
    visit(QLatin1String("isShowMsgTimeFormatted"), messages.getIsShowMsgTimeFormatted()...);
    visit(QLatin1String("isSyncMsg"), messages.getIsSyncMsg()...);
    visit(QLatin1String("localFilePath"), messages.getLocalFilePath()...);
    visit(QLatin1String("localMsgId"), (localIdAsId ? messages.getLocalMsgId() : messages.getMsgId())...);
    visit(QLatin1String("msgBody"), messages.getMsgBody()...);
    visit(QLatin1String("msgContent"), messages.getMsgContent()...);
    visit(QLatin1String("msgId"), messages.getMsgId()...);
    visit(QLatin1String("msgLinkStatus"), qint64(messages.getLinkStatus())...);
    visit(QLatin1String("msgState"), qint64(messages.getMsgState())...);
    visit(QLatin1String("msgTime"), qint64(messages.getMsgTime())...);
    visit(QLatin1String("msgTimeFormatted"), messages.getMsgTimeFormatted()...);
    visit(QLatin1String("msgType"), qint64(messages.getMsgType())...);
    visit(QLatin1String("processValue"), (static_cast<void>(messages), qint64(0))...);
    visit(QLatin1String("senderName"), messages.getSenderName()...);
    visit(QLatin1String("senderPhoto"), messages.getSenderPhoto()...);
    visit(QLatin1String("thumbnailFilePath"), messages.getThumbnailFilePath()...);
    visit(QLatin1String("to"), messages.getTo()...);
}

} // namespace

QJsonObject ConversationService::chatPageObject(MessageModel *messageModel, bool localIdAsId)
{
    // Inserted in the order of their names, each member joins the end of the object.
    QJsonObject object;
    visitChatPageMembers(
        localIdAsId, [&object](QLatin1String name, const auto &value) { object.insert(name, value); }, *messageModel);
    return object;
}

QVector<QJsonObject> ConversationService::chatPageObjects(const QVector<MessageModel *> &messages, bool localIdAsId)
{
    // Each object starts as a copy of one made before, and only the members where its message differs are set, by
    // their place: no member is looked for by its name, and what a page's messages share (the conversation, empty
    // paths, the sender's names) is not made again. An object copies the last one of the same sender, or the first
    // when there is none; the first copies an object of each member's empty value, made once. Setting a text in a
    // JSON object makes two temporary containers of it, so a text is turned into a value once per object, and the
    // members holding the same text (the message id twice) share it.
    static const QJsonObject emptyObject = [] {
        QJsonObject object;
        const MessageModel any;
        visitChatPageMembers(
            false,
            [&object](QLatin1String name, const auto &value) { object.insert(name, std::decay_t<decltype(value)>()); },
            any);
        return object;
    }();
    QVector<QJsonObject> objects;
    objects.reserve(messages.size());
    QVector<QPair<QString, QJsonValue>> texts; // the texts turned into values for the object being made
    for (int i = 0; i < messages.size(); ++i) {
        const MessageModel &message = *messages.at(i);
        int base = i == 0 ? -1 : 0;
        const QString from = message.getFrom();
        for (int j = i - 1; j >= 0; --j) {
            if (messages.at(j)->getFrom() == from) {
                base = j;
                break;
            }
        }
        const bool fromEmpty = base < 0;
        QJsonObject object = fromEmpty ? emptyObject : objects.at(base);
        QJsonObject::iterator member = object.begin();
        texts.clear();
        const auto valueOf = [&texts](const auto &value) {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>) {
                for (const auto &text : qAsConst(texts))
                    if (text.first.isSharedWith(value))
                        return text.second;
                texts.append({value, QJsonValue(value)});
                return texts.last().second;
            } else {
                return QJsonValue(value);
            }
        };
        visitChatPageMembers(
            localIdAsId,
            [fromEmpty, &member, &valueOf](QLatin1String, const auto &value, const auto &baseValue) {
                using Value = std::decay_t<decltype(value)>;
                if (!(value == (fromEmpty ? Value() : baseValue)))
                    member.value() = valueOf(value);
                ++member;
            },
            message, *messages.at(qMax(base, 0)));
        objects.append(object);
    }
    return objects;
}

void ConversationService::slot_UIAddNewMessage(MessageModel *messageModel)
{
    if (messageModel && messageModel->getConversationId() == getCurrentConversationKey())
        emit signalUIAddMessage(chatPageObject(messageModel, false));
}

void ConversationService::slot_UIAddLinkMessage(MessageModel *messageModel)
{
    if (messageModel && messageModel->getConversationId() == getCurrentConversationKey())
        emit signalUIAddLinkMessage(chatPageObject(messageModel, true));
}

void ConversationService::showChangedRow(MessageModel *messageModel)
{
    // Rows are found by the message's id, which every listed message has (its local id only when it was sent here).
    if (messageModel && messageModel->getConversationId() == getCurrentConversationKey())
        emit signalUIAddLinkMessage(chatPageObject(messageModel, false));
}

void ConversationService::slot_UIPageMessage(MessageModel *messageModel)
{
    if (messageModel)
        emit sigPageMessage(chatPageObject(messageModel, false));
}

// ---------------------------------------------------------------------------------------------------------------
// Times, read state and @-me

namespace {

// value as count decimal digits, zeros in front.
void appendDigits(QString &text, int value, int count)
{
    for (int divisor = count == 4 ? 1000 : 10; divisor > 0; divisor /= 10)
        text += QLatin1Char(static_cast<char>('0' + value / divisor % 10));
}

} // namespace

QString ConversationService::timeLabel(qint64 msgTime, qint64 todayStart, qint64 yesterdayStart)
{
    const bool today = msgTime > todayStart;
    const bool yesterday = msgTime > yesterdayStart && msgTime < todayStart;
    // The digits are written from the local day and time of day, as QDateTime's "yyyy/MM/dd hh:mm" writes them:
    // its own formatting reads the format text again for every label, which costs more than the rest of a
    // history's value. Times out of the years 1000 to 9999 (of no message) are left to it.
    constexpr qint64 kDayMs = 86'400'000;
    constexpr qint64 kEpochJulianDay = 2'440'588; // 1970-01-01
    constexpr qint64 kYear1000Ms = -30'610'224'000'000;
    constexpr qint64 kYear10000Ms = 253'402'300'800'000;
    if (msgTime <= kYear1000Ms + kDayMs || msgTime >= kYear10000Ms - kDayMs) {
        const QDateTime time = LocalTime::fromMSecsSinceEpoch(msgTime);
        const QString hourMinute = time.toString(QStringLiteral("hh:mm"));
        if (today)
            return hourMinute;
        if (yesterday)
            return ConversationTexts::yesterdayTime().arg(hourMinute);
        return time.toString(QStringLiteral("yyyy/MM/dd hh:mm"));
    }
    const qint64 local = msgTime + static_cast<qint64>(LocalTime::offsetFromUtc(msgTime)) * 1000;
    const qint64 day = local >= 0 ? local / kDayMs : (local - kDayMs + 1) / kDayMs;
    const qint64 msOfDay = local - day * kDayMs;
    QString hourMinute;
    hourMinute.reserve(5);
    appendDigits(hourMinute, static_cast<int>(msOfDay / 3'600'000), 2);
    hourMinute += QLatin1Char(':');
    appendDigits(hourMinute, static_cast<int>(msOfDay / 60'000 % 60), 2);
    if (today)
        return hourMinute;
    if (yesterday)
        return ConversationTexts::yesterdayTime().arg(hourMinute);
    const QDate date = QDate::fromJulianDay(day + kEpochJulianDay);
    QString label;
    label.reserve(16);
    appendDigits(label, date.year(), 4);
    label += QLatin1Char('/');
    appendDigits(label, date.month(), 2);
    label += QLatin1Char('/');
    appendDigits(label, date.day(), 2);
    label += QLatin1Char(' ');
    label += hourMinute;
    return label;
}

void ConversationService::formatMsgDate(MessageModel *messageModel)
{
    formatMsgDate(messageModel, QString());
}

void ConversationService::formatMsgDate(MessageModel *messageModel, const QString &label)
{
    if (!messageModel) {
        qDebug() << "ConversationService::formatMsgDate:messageModel null";
        return;
    }
    const QString key = messageModel->getConversationId();
    ObjectListModel *list = m_conversationMsgHash.value(key);
    if (!list) {
        qDebug() << "ConversationService::formatMsgDate:messageModel conversationId:" << key;
        return;
    }
    int &counter = m_sameDateCountHash[key];
    const QList<QObject *> &messages = list->objectList();
    const int n = messages.size();
    if (n <= 1) {
        messageModel->setIsShowMsgTimeFormatted(true);
    } else {
        auto *previous = qobject_cast<MessageModel *>(messages.at(n - 2));
        if (!previous)
            return;
        const qint64 gap = messageModel->getMsgTime() - previous->getMsgTime();
        if (gap > kLabelGapMs) {
            messageModel->setIsShowMsgTimeFormatted(true);
            counter = 0;
        } else {
            ++counter;
            messageModel->setIsShowMsgTimeFormatted(false);
        }
    }
    if (label.isNull()) {
        const QDate today = LocalTime::currentDate();
        messageModel->setMsgTimeFormatted(timeLabel(messageModel->getMsgTime(), LocalTime::startOfDay(today),
                                                    LocalTime::startOfDay(today.addDays(-1))));
    } else {
        messageModel->setMsgTimeFormatted(label);
    }
    if (counter >= kLabelRun) {
        messageModel->setIsShowMsgTimeFormatted(true);
        counter = 0;
    }
}

void ConversationService::slot_setReadMsg(QString conversationId)
{
    reportRead(conversationId);
}

void ConversationService::reportRead(const QString &conversationId)
{
    // "mode_ownId_peer": split by the known own id, so ids holding "_" stay whole.
    const QString ownId = TivoraInfrastructure::instance()->getCurrentAccount().userId;
    const int first = conversationId.indexOf(QLatin1Char('_'));
    if (first < 0)
        return;
    const QString mode = conversationId.left(first);
    QString fromId;
    QString toId;
    const QString rest = conversationId.mid(first + 1);
    if (rest.startsWith(ownId + QLatin1Char('_'))) {
        fromId = ownId;
        toId = rest.mid(ownId.size() + 1);
    } else {
        const int second = rest.indexOf(QLatin1Char('_'));
        fromId = rest.left(second);
        toId = second < 0 ? QString() : rest.mid(second + 1);
    }
    QJsonObject read;
    read.insert(QStringLiteral("fromId"), fromId);
    read.insert(QStringLiteral("toId"), toId);
    read.insert(QStringLiteral("itemType"), mode.toInt());
    Brevanto::IM::BIMManager().setMsgReaded(QJsonDocument(read).toJson(QJsonDocument::Compact).toStdString(),
                                            BIMCommCallback(&setMsgReadeCallback, nullptr));
}

void ConversationService::addAtMyMessage(QString conversationId, QString msgId, bool isAtMy)
{
    auto it = m_atMyMsgHash.find(conversationId);
    if (it != m_atMyMsgHash.end()) {
        bool listed = false;
        for (AtMyEntry &entry : it.value()) {
            ++entry.distance;
            listed = listed || entry.msgId == msgId;
        }
        if (!listed && isAtMy)
            it.value().append({msgId, 1});
    } else if (isAtMy) {
        m_atMyMsgHash.insert(conversationId, {{msgId, 1}});
    }
}

int ConversationService::pressedAtJumpPosition(QString conversationId)
{
    auto it = m_atMyMsgHash.find(conversationId);
    if (it == m_atMyMsgHash.end() || it.value().isEmpty())
        return 0;
    const int distance = it.value().first().distance;
    it.value().removeFirst();
    return distance;
}

void ConversationService::setAtRead(QString conversationId)
{
    if (GroupModel *group = m_conversationGroupHash.value(conversationId))
        group->setIsAtMsg(false);
}

QVector<ConversationService::AtMyEntry> ConversationService::atMyEntries(const QString &conversationId) const
{
    return m_atMyMsgHash.value(conversationId);
}

// ---------------------------------------------------------------------------------------------------------------
// Sending

void ConversationService::updateSendMessageState(QString conversationId, QString msgId, int state)
{
    if (msgId.isEmpty())
        return;
    qDebug() << "ConversationService::updateSendMessageState:msgId:" << conversationId << msgId << state;
    // An acknowledgement may overtake the completion that lists its message.
    if (MessageModel *pending = PendingSends::instance().modelOf(msgId))
        pending->setMsgState(static_cast<MsgStateClass::MsgState>(state));
    for (MessageModel *message : listedMessages(msgId)) {
        message->setMsgState(static_cast<MsgStateClass::MsgState>(state));
        qDebug() << "sendMessageCallback success";
        if (state == MsgStateClass::SUCCESS) {
            m_failedSends.remove(message->getLocalMsgId());
            m_failedRecords->forget(message->getLocalMsgId());
        }
    }
    // The message's final state ends the uploads of its media.
    if (state == MsgStateClass::SUCCESS || state == MsgStateClass::FAIL) {
        PendingSends::instance().endUploads(msgId);
        releaseSendHold(msgId);
    }
    emit sigUpdateMessageStatus(conversationId, msgId, state);
}

QList<MessageModel *> ConversationService::listedMessages(const QString &msgId) const
{
    QList<MessageModel *> found;
    for (ObjectListModel *list : qAsConst(m_conversationMsgHash)) {
        qDebug() << "sendMessageCallback objectList.size:" << list->objectList().size();
        for (QObject *object : qAsConst(list->objectList())) {
            auto *message = qobject_cast<MessageModel *>(object);
            if (message && message->getMsgId() == msgId) {
                found << message;
                break;
            }
        }
    }
    return found;
}

BIMCommCallback ConversationService::senderProfileCallback(MessageModel *messageModel)
{
    const QPointer<MessageModel> guarded(messageModel);
    return BIMCommCallback(
        [guarded](int code, const char *error, const char *data, const void *userData) {
            const QString text = data ? QString::fromUtf8(data) : QString();
            qDebug() << "getUserMemeberInfoCallback:" << code << (error ? error : "") << LogText::ofJson(text)
                     << userData;
            TivoraLog::instance()->log("conversationservice", "getUserMemeberInfoCallback", __LINE__, TivoraLog::Debug,
                                       QStringLiteral("-"), QStringLiteral("-"),
                                       QStringLiteral(TIVORA_LOG_CLIENT_VERSION), QStringLiteral("apid_10000"),
                                       QByteArray(data ? data : ""));
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
            if (parseError.error != QJsonParseError::NoError)
                return;
            const QJsonArray users = document.object().value(QStringLiteral("data")).toArray();
            // The model is resolved on the GUI thread, where it is released; a released model ends the work.
            QMetaObject::invokeMethod(
                ConversationService::instance(),
                [guarded, users] {
                    ConversationService *service = ConversationService::instance();
                    for (const QJsonValue &value : users) {
                        if (!guarded) {
                            qDebug() << "getUserMemeberInfoCallback: the message was released";
                            return;
                        }
                        const QJsonObject user = value.toObject();
                        const QString userName = user.value(QStringLiteral("userName")).toString();
                        const QString userPhoto = user.value(QStringLiteral("userPhoto")).toString();
                        guarded->setSenderName(userName);
                        guarded->setSenderPhoto(userPhoto);
                        emit service->signal_updateGroupContactName(user.value(QStringLiteral("userId")).toString(),
                                                                    userName, userPhoto);
                        QMetaObject::invokeMethod(
                            service,
                            [guarded] {
                                if (guarded)
                                    ConversationService::instance()->updateConversationLastStatus(guarded);
                            },
                            Qt::QueuedConnection);
                    }
                    if (guarded)
                        qDebug() << "getUserMemeberInfoCallback:messagemodel:getConversationId:"
                                 << guarded->getConversationId();
                },
                Qt::QueuedConnection);
        },
        nullptr);
}
