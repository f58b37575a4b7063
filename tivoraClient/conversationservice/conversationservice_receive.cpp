// Received and stored messages to message models: the engine's pushed messages, the first and older pages of a
// conversation, history searches, and the automatic download of received media. Every list, model and row
// changes on the GUI thread; the engine's completions only parse and post.

#include "contactservice/contactservice.h"
#include "conversationservice/conversationreceive.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/conversationtexts.h"
#include "conversationservice/messagebody.h"
#include "conversationservice/receivedmessage.h"
#include "conversationservice/storedanswer.h"
#include "groupservice/groupservice.h"
#include "localtime.h"
#include "log/logtext.h"
#include "log/tivoralog.h"
#include "model/contactmodel.h"
#include "model/groupmodel.h"
#include "models/objectlistmodel.h"
#include "tivorainfrastructure.h"
#include "utils/handover.h"
#include "utils/partrunner.h"

#include <QDate>
#include <QHash>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QMetaObject>
#include <QPair>
#include <QSet>
#include <QThread>
#include <QVector>
#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using Brevanto::IM::BIMCommCallback;
using ReceivedMessage::Source;

namespace {

ReceivedMessage::Context receiveContext(Source source, const QString &itemKey, const Account &account)
{
    const ServerConfig config = TivoraInfrastructure::instance()->getServerConfig();
    ReceivedMessage::Context context;
    context.source = source;
    context.selfId = account.userId;
    context.autoDownload = account.isAutoDown;
    context.imageFolder = account.imageDir;
    context.videoFolder = account.videoDir;
    context.fileFolder = account.fileDir;
    context.chatFolder = config.chatFolder;
    context.appId = config.appId;
    context.digest = ReceivedMessage::conversationDigest(itemKey);
    return context;
}

// ---------------------------------------------------------------------------------------------------------------
// Stored records

struct StoredPage
{
    ReceivedMessage::Context context;
    QString itemKey;
    int chatMode = 0;
    QString selfPhoto;
};

StoredPage storedPage(Source source, const QString &conversationId)
{
    // The page's own conversation: an answer that arrives after the user moved on still files into its own.
    QString itemKey = conversationId;
    if (itemKey.isEmpty())
        itemKey = ConversationService::instance()->getCurrentConversationKey();
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    StoredPage stored;
    stored.context = receiveContext(source, itemKey, account);
    stored.itemKey = itemKey;
    stored.chatMode = itemKey.section(QLatin1Char('_'), 0, 0).toInt();
    stored.selfPhoto = account.userPhoto;
    return stored;
}

// The notice of a message a group member recalled, naming the member (GUI thread: the group service's members).
QString memberRecallNotice(const QString &groupId, const QString &fromId)
{
    const QJsonObject member = GroupService::instance()->getGroupMemberModel(groupId, fromId);
    const QString name = member.isEmpty() ? fromId : member.value(QStringLiteral("userName")).toString();
    return name + ConversationTexts::memberRetracted();
}

// Whether a recalled record's notice names a group member.
bool isMemberRecall(const QString &fromId, const StoredPage &page)
{
    return fromId != page.context.selfId && page.chatMode == ChatModeClass::GROUP;
}

QString recallNotice(const StoredAnswer::Record &record, const StoredPage &page)
{
    const QString &fromId = record.fromId;
    if (fromId == page.context.selfId)
        return ConversationTexts::selfRetracted();
    if (isMemberRecall(fromId, page))
        return memberRecallNotice(record.toId, fromId);
    return ConversationTexts::peerRetracted();
}

// Fills model from one stored record; false when the record is left out. With memberRecall (off the GUI thread)
// the notice of a message a group member recalled is left empty and *memberRecall set: the GUI thread writes it.
bool fillStoredMessage(MessageModel &model, const StoredAnswer::Record &record, const StoredPage &page,
                       bool *memberRecall = nullptr)
{
    const ReceivedMessage::Context &context = page.context;
    const QString &fromId = record.fromId;
    const QString &msgId = record.msgId;
    const bool self = fromId == context.selfId;
    const int storedState = record.msgState.toInt();
    // The body is read once for its type, its content and the model.
    const QJsonArray &body = record.msgBody;
    const QJsonObject firstBody = body.at(0).toObject();
    const QJsonObject content = ReceivedMessage::bodyContent(firstBody);

    model.setLocalMsgId(msgId);
    model.setMsgId(msgId);
    model.setFrom(fromId);
    model.setTo(record.toId);
    const QString &senderName = !record.userRemark.isEmpty()        ? record.userRemark
                                : !record.groupMemberName.isEmpty() ? record.groupMemberName
                                                                    : record.userName;
    model.setSenderName(senderName);
    model.setSenderPhoto(self ? page.selfPhoto : record.userPhoto);
    model.setChatMode(static_cast<ChatModeClass::ChatMode>(page.chatMode));
    model.setChatType(ChatTypeClass::FRIEND);
    model.setMsgContent(content.value(QStringLiteral("text")).toString());

    int wireType = ReceivedMessage::bodyWireType(firstBody);
    if (storedState == MsgStateClass::FAILUNNORMAL) {
        wireType = MsgTypeClass::CMD;
        if (memberRecall && isMemberRecall(fromId, page)) {
            *memberRecall = true;
            model.setMsgContent(QString());
        } else {
            model.setMsgContent(recallNotice(record, page));
        }
    }
    if (context.source != Source::History)
        model.setMsgState(static_cast<MsgStateClass::MsgState>(storedState));
    if (!ReceivedMessage::applyTypeRules(model, wireType, content, self, context))
        return false;
    if (context.source == Source::History)
        model.setMsgState(static_cast<MsgStateClass::MsgState>(storedState));

    model.setMsgTime(record.msgTime.toVariant().toLongLong());
    model.setMsgBody(body);
    model.setIsSyncMsg(false);
    model.setIsReaded(record.isReaded.toVariant().toLongLong() != 0);
    model.setConversationId(page.itemKey);
    model.setIsSelfMsg(self);
    model.setMsgTimeFormatted(QString());
    model.setIsShowMsgTimeFormatted(false);
    return true;
}

// Whether a stored received picture, video or file that is not on disk yet is fetched as it is listed: with the
// account's automatic downloads on, one that arrived while the program was closed is fetched like one pushed while
// it runs, and is shown as being received.
bool fetchOnListing(MessageModel &model, const ReceivedMessage::Context &context)
{
    if (!context.autoDownload || model.getIsSelfMsg() || model.getMsgState() != MsgStateClass::UnDownload ||
        !ReceivedMessage::isDownloadedType(model.getMsgType()) || model.getLocalFilePath().isEmpty())
        return false;
    model.setMsgState(MsgStateClass::RECEIVE);
    return true;
}

// The chat page's time labels of a page's messages, made once a minute of the page: messages of one minute share
// theirs. Any thread.
class MinuteLabels
{
public:
    MinuteLabels()
    {
        const QDate today = LocalTime::currentDate();
        m_todayStart = LocalTime::startOfDay(today);
        m_yesterdayStart = LocalTime::startOfDay(today.addDays(-1));
    }

    QString operator()(qint64 msgTime)
    {
        const qint64 minute = msgTime >= 0 ? msgTime / 60000 : (msgTime - 59999) / 60000;
        if (minute == m_labelledMinute)
            return m_label;
        m_label = ConversationService::timeLabel(msgTime, m_todayStart, m_yesterdayStart);
        // A day begins on a whole minute, whose first instant is labelled apart: that minute is not remembered.
        const bool dayStart = minute * 60000 == m_todayStart || minute * 60000 == m_yesterdayStart;
        m_labelledMinute = dayStart ? std::numeric_limits<qint64>::min() : minute;
        return m_label;
    }

private:
    qint64 m_todayStart = 0;
    qint64 m_yesterdayStart = 0;
    qint64 m_labelledMinute = std::numeric_limits<qint64>::min();
    QString m_label;
};

// The "<label> <type> <id>" lines of a page's messages, written as one block from the log's thread.
class PageLines
{
public:
    explicit PageLines(const char *label)
        : m_label(label)
    {}
    void add(const MessageModel &model) { m_messages.append({model.getMsgType(), model.getMsgId()}); }
    void write() const
    {
        if (m_messages.isEmpty())
            return;
        TivoraLog::instance()->debugLater([label = m_label, messages = m_messages] {
            QString block;
            for (const auto &message : messages) {
                QString line;
                QDebug(&line) << label << message.first << message.second;
                appendDebugLine(block, line);
            }
            qDebug().noquote() << block;
        });
    }

private:
    const char *m_label;
    QVector<QPair<MsgTypeClass::MsgType, QString>> m_messages;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Pushed messages

void ConversationService::slot_receiveNewMsg(const QJsonObject &jsonMsgObject)
{
    qDebug() << "ConversationService::slot_receiveNewMsg: " << LogText::ofValue(jsonMsgObject);
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const QString selfId = account.userId;
    const QString fromId = jsonMsgObject.value(QStringLiteral("fromId")).toString();
    const QString toId = jsonMsgObject.value(QStringLiteral("toId")).toString();
    const QString groupId = jsonMsgObject.value(QStringLiteral("groupId")).toString();
    const qint64 msgTime = jsonMsgObject.value(QStringLiteral("msgTime")).toVariant().toLongLong();
    const QJsonArray atMembers = jsonMsgObject.value(QStringLiteral("atMemberList")).toArray();
    const QString targetId = toId.isEmpty() ? groupId : toId;
    const bool self = fromId == selfId;
    qDebug() << "receiveNewMsgCallback msgTime:" << msgTime;

    // The sender among the contacts, asked once for both passes.
    ContactModel *contact = nullptr;
    if (!self || !groupId.isEmpty())
        contact = qobject_cast<ContactModel *>(ContactService::instance()->getContactDetail(fromId));

    auto *model = new MessageModel;
    model->setChatMode(ChatModeClass::SINGLE);
    bool senderResolved = true;
    QString itemKey;
    if (self) {
        model->setSenderName(account.userName);
        model->setSenderPhoto(account.userPhoto);
        itemKey = QStringLiteral("0_%1_%2").arg(selfId, targetId);
    } else {
        itemKey = QStringLiteral("0_%1_%2").arg(selfId, fromId);
        if (contact) {
            model->setSenderName(contact->getUserName());
            model->setSenderPhoto(contact->getUserPhoto());
        }
        const QString userName = jsonMsgObject.value(QStringLiteral("userName")).toString();
        const QString userPhoto = jsonMsgObject.value(QStringLiteral("userPhoto")).toString();
        if (!userName.isEmpty() && !userPhoto.isEmpty()) {
            model->setSenderName(userName);
            model->setSenderPhoto(userPhoto);
        }
    }

    if (!groupId.isEmpty()) {
        model->setChatMode(ChatModeClass::GROUP);
        itemKey = QStringLiteral("1_%1_%2").arg(selfId, groupId);
        if (contact) {
            QString remark = contact->getUserRemark();
            if (remark.isEmpty()) {
                const QJsonObject member = GroupService::instance()->getGroupMemberModel(groupId, fromId);
                if (!member.isEmpty())
                    remark = member.value(QStringLiteral("userName")).toString();
            }
            model->setSenderName(remark.isEmpty() ? contact->getUserName() : remark);
            model->setSenderPhoto(contact->getUserPhoto());
        } else {
            const QJsonObject member = GroupService::instance()->getGroupMemberModel(groupId, fromId);
            if (!member.isEmpty()) {
                model->setSenderName(member.value(QStringLiteral("userName")).toString());
                model->setSenderPhoto(member.value(QStringLiteral("userPhoto")).toString());
            } else if (self) {
                model->setSenderName(account.userName);
                model->setSenderPhoto(account.userPhoto);
            } else {
                senderResolved = false;
            }
        }
    }

    GroupModel *group = m_conversationGroupHash.value(itemKey);
    qDebug() << "m_conversationGroupHash.contains(itemKey):" << (group != nullptr);
    if (itemKey == getCurrentConversationKey()) {
        model->setIsAtMy(false);
        if (group)
            group->setIsAtMsg(false);
    } else {
        for (const QJsonValue &value : atMembers) {
            const QString member = value.toString();
            if (member != selfId && member != QLatin1String("all"))
                continue;
            // The user's own mention of everyone is no mention of the user.
            model->setIsAtMy(!self);
            if (group)
                group->setIsAtMsg(!self);
            break;
        }
    }

    const QString msgId = jsonMsgObject.value(QStringLiteral("msgId")).toString();
    model->setMsgId(msgId);
    model->setLocalMsgId(msgId);
    model->setFrom(fromId);
    model->setTo(targetId);
    model->setChatType(ChatTypeClass::FRIEND);
    model->setMsgState(MsgStateClass::SUCCESS);
    MessageEnvelope envelope;
    envelope.fromJson(jsonMsgObject);
    model->setMsgContent(envelope.text());

    const ReceivedMessage::Context context = receiveContext(Source::Pushed, itemKey, account);
    if (!ReceivedMessage::applyTypeRules(*model, ReceivedMessage::wireType(jsonMsgObject),
                                         ReceivedMessage::firstContent(jsonMsgObject), self, context)) {
        delete model;
        return;
    }
    model->setMsgTime(msgTime);
    model->setMsgBody(jsonMsgObject.value(QStringLiteral("msgBody")).toArray());
    model->setIsSyncMsg(false);
    model->setIsReaded(true);
    model->setConversationId(itemKey);
    model->setIsSelfMsg(self);
    model->setIsShowMsgTimeFormatted(false);

    const int msgType = model->getMsgType();
    bool download = context.autoDownload && ReceivedMessage::isDownloadedType(msgType);
    if (download && model->getLocalFilePath().isEmpty()) {
        // The engine would have to write outside the conversation's folder: nothing is fetched.
        TVLOG_ERROR(
            QStringLiteral("appid_1000"),
            QStringLiteral("message %1 names no file inside its folder; its media are not downloaded").arg(msgId));
        model->setMsgState(MsgStateClass::DownloadFail);
        download = false;
    }

    slot_addNewMessage(model);
    if (download)
        receiveAgainDownloadFile(itemKey, msgId, msgType); // under a transfer entry, reported like the others
    if (!senderResolved)
        m_bimMgr.getUsersInfo({fromId.toStdString()}, senderProfileCallback(model));
}

// ---------------------------------------------------------------------------------------------------------------
// Stored pages

// A first page's messages, oldest first, each ready for the chat page: its model (owned here until it is listed),
// the chat page's object of it with the time label it got and no label shown, and what the GUI thread adds.
struct ConversationService::FirstPage
{
    struct Row
    {
        MessageModel *message = nullptr;
        QJsonObject pageObject;
        bool memberRecall = false; // its recall notice names a group member, written on the GUI thread
        bool fetch = false;        // its media are fetched as it is listed
        bool newest = false;       // the answer's first record: the conversation's row shows it
    };

    FirstPage() = default;
    FirstPage(const FirstPage &) = delete;
    FirstPage &operator=(const FirstPage &) = delete;
    ~FirstPage()
    {
        for (const Row &row : qAsConst(rows))
            delete row.message;
    }

    bool empty = true;  // an answer object without members: nothing is listed
    QJsonObject answer; // what signal_getConversationMsg carries
    QString itemKey;
    int unreadCount = 0;
    int totalCount = 0;
    QVector<Row> rows;
    // Queues the page's "<label> <type> <id>" lines for the log's thread; unset for an empty answer. Called by
    // whoever made the page, once the page is handed on.
    std::function<void()> writeLines;
};

void ConversationService::makeFirstPage(const QJsonObject &answer, FirstPage &page)
{
    makeFirstPage(StoredAnswer::pageOf(answer), page);
    page.answer = answer;
}

void ConversationService::makeFirstPage(const StoredAnswer::Page &answer, FirstPage &page)
{
    page.empty = answer.empty;
    if (answer.empty)
        return;
    const StoredPage stored = storedPage(Source::FirstPage, answer.conversationId);
    page.itemKey = stored.itemKey;
    page.unreadCount = answer.unReadCount.toInt();
    page.totalCount = answer.totalCount.toInt();
    const QVector<StoredAnswer::Record> &records = answer.records;
    page.rows.reserve(records.size());
    QThread *target = instance()->thread();
    PageLines lines("conversationMessageCallback:msgType:");
    MinuteLabels label;
    for (int i = records.size() - 1; i >= 0; --i) {
        FirstPage::Row row;
        // Without a parent, so that it can move to the GUI thread; the service takes it there.
        row.message = new MessageModel;
        MessageModel &model = *row.message;
        const StoredAnswer::Record &record = records.at(i);
        if (!fillStoredMessage(model, record, stored, &row.memberRecall)) {
            delete row.message;
            continue;
        }
        row.fetch = fetchOnListing(model, stored.context);
        row.newest = i == 0;
        lines.add(model);
        // The label travels in the model; formatMsgDate decides whether the GUI thread keeps it.
        model.setMsgTimeFormatted(label(model.getMsgTime()));
        page.rows.append(row);
    }
    page.writeLines = [lines = std::move(lines)] { lines.write(); };
    QVector<MessageModel *> messages;
    messages.reserve(page.rows.size());
    for (const FirstPage::Row &row : qAsConst(page.rows))
        messages.append(row.message);
    const QVector<QJsonObject> objects = chatPageObjects(messages, false);
    for (int i = 0; i < page.rows.size(); ++i) {
        page.rows[i].pageObject = objects.at(i);
        page.rows[i].message->moveToThread(target);
    }
}

void ConversationService::takeFirstPage(FirstPage &page)
{
    if (page.empty)
        return;
    setCurrentUnreadMsgCount(page.itemKey, page.unreadCount);
    setCurrentConversationTotalPage(page.itemKey, page.totalCount);
    QVector<QPair<QString, int>> fetches;
    for (FirstPage::Row &row : page.rows) {
        MessageModel *model = std::exchange(row.message, nullptr);
        // The service owns its listed messages, as those it makes itself.
        model->setParent(this);
        if (row.memberRecall) {
            model->setMsgContent(memberRecallNotice(model->getTo(), model->getFrom()));
            row.pageObject.insert(QStringLiteral("msgContent"), model->getMsgContent());
        }
        if (row.fetch)
            fetches.append({model->getMsgId(), model->getMsgType()});
        const QString label = model->getMsgTimeFormatted();
        model->setMsgTimeFormatted(QString());
        formatMsgDate(model, label);
        slot_addBufferMsg(model);
        if (model->getConversationId() == getCurrentConversationKey()) {
            // The object was made with the label and none shown: only what formatMsgDate decided otherwise changes.
            if (model->getMsgTimeFormatted() != label)
                row.pageObject.insert(QStringLiteral("msgTimeFormatted"), model->getMsgTimeFormatted());
            if (model->getIsShowMsgTimeFormatted())
                row.pageObject.insert(QStringLiteral("isShowMsgTimeFormatted"), true);
            emit signalUIAddMessage(row.pageObject);
        }
        if (row.newest)
            updateConversationLastStatus(model);
    }
    for (const auto &fetch : qAsConst(fetches))
        receiveAgainDownloadFile(page.itemKey, fetch.first, fetch.second);
}

void ConversationService::slot_getConversationMsg(const QJsonObject &jsonObject)
{
    FirstPage page;
    makeFirstPage(jsonObject, page);
    if (page.writeLines)
        page.writeLines();
    takeFirstPage(page);
}

bool ConversationService::firstPageArrived(const QByteArray &answer)
{
    StoredAnswer::Page read;
    QString unreadable;
    if (!StoredAnswer::read(answer.constData(), answer.size(), read, unreadable)) {
        TVLOG_ERROR(QStringLiteral("appid_1000"),
                    QStringLiteral("the first page answer is not readable: %1").arg(unreadable));
        return false;
    }
    auto page = std::make_shared<FirstPage>();
    makeFirstPage(read, *page);
    ConversationService *service = instance();
    // The answer's own object is made only for a receiver of signal_getConversationMsg.
    if (!read.empty &&
        service->isSignalConnected(QMetaMethod::fromSignal(&ConversationService::signal_getConversationMsg)))
        page->answer = QJsonDocument::fromJson(answer).object();
    // The page's lines are queued for the log once the page is handed over: the chat page does not wait on them.
    const std::function<void()> writeLines = std::move(page->writeLines);
    handOverAndYield(service, [service, page] {
        service->takeFirstPage(*page);
        emit service->signal_getConversationMsg(page->answer);
    });
    if (writeLines)
        writeLines();
    return true;
}

void ConversationService::slot_conversationPageMsg(const QJsonObject &jsonObject)
{
    // The page is written out from the log's thread; its messages go to the chat page first.
    TivoraLog::instance()->debugLater([jsonObject] {
        qDebug() << "ConversationService::slot_conversationPageMsg,jsonObject: " << LogText::ofValue(jsonObject);
    });
    if (jsonObject.isEmpty())
        return;
    const StoredPage page =
        storedPage(Source::FurtherPage, jsonObject.value(QStringLiteral("conversationId")).toString());
    QSet<QString> listed;
    if (ObjectListModel *list = m_conversationMsgHash.value(page.itemKey))
        for (QObject *object : qAsConst(list->objectList()))
            if (auto *message = qobject_cast<MessageModel *>(object))
                listed.insert(message->getMsgId());
    const bool open = page.itemKey == getCurrentConversationKey();
    PageLines lines("conversationPageMsgCallback:msgType:");
    QVector<QPair<QString, int>> fetches;
    QVector<MessageModel *> older; // newest first, as the answer lists them
    for (const QJsonValue &value : jsonObject.value(QStringLiteral("data")).toArray()) {
        const QJsonObject record = value.toObject();
        if (listed.contains(record.value(QStringLiteral("msgId")).toString()))
            continue;
        auto *model = new MessageModel(this);
        if (!fillStoredMessage(*model, StoredAnswer::recordOf(record), page)) {
            delete model;
            continue;
        }
        if (fetchOnListing(*model, page.context))
            fetches.append({model->getMsgId(), model->getMsgType()});
        lines.add(*model);
        older.append(model);
    }
    labelOlderPage(page.itemKey, older);
    for (MessageModel *model : qAsConst(older)) {
        emit signal_appendMessage(model);
        if (open)
            slot_UIPageMessage(model);
    }
    lines.write();
    for (const auto &fetch : qAsConst(fetches))
        receiveAgainDownloadFile(page.itemKey, fetch.first, fetch.second);
}

void ConversationService::labelOlderPage(const QString &itemKey, const QVector<MessageModel *> &older)
{
    if (older.isEmpty())
        return;
    // Read from the page's oldest message down: each row's label against the row above it.
    MinuteLabels label;
    const MessageModel *above = nullptr;
    int unlabelled = 0;
    for (auto message = older.crbegin(); message != older.crend(); ++message) {
        MessageModel *model = *message;
        model->setMsgTimeFormatted(label(model->getMsgTime()));
        bool shown = above == nullptr;
        if (above) {
            shown = model->getMsgTime() - above->getMsgTime() > kLabelGapMs || ++unlabelled >= kLabelRun;
            // The rows of one minute stand under one label.
            if (model->getMsgTimeFormatted() == above->getMsgTimeFormatted())
                shown = false;
        }
        if (shown)
            unlabelled = 0;
        model->setIsShowMsgTimeFormatted(shown);
        above = model;
    }
    // The row that was the oldest one shown has its label for standing at the top: under the page, it keeps it only
    // for a gap of its own.
    ObjectListModel *list = m_conversationMsgHash.value(itemKey);
    auto *below =
        list && !list->objectList().isEmpty() ? qobject_cast<MessageModel *>(list->objectList().first()) : nullptr;
    const MessageModel *newest = older.first();
    if (below && below->getIsShowMsgTimeFormatted() &&
        (below->getMsgTime() - newest->getMsgTime() <= kLabelGapMs ||
         below->getMsgTimeFormatted() == newest->getMsgTimeFormatted())) {
        below->setIsShowMsgTimeFormatted(false);
        showChangedRow(below);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// History searches

void ConversationService::requestMessageHistoryListModel(QString itemKey, int historyType, QDateTime historyDate)
{
    const int kind = historyType == 1 || historyType == 2 ? historyType : 0;
    m_bimMgr.getConversationMessageByType(itemKey.toStdString(), static_cast<Brevanto::IM::HistoryMessageType>(kind),
                                          historyDate.toMSecsSinceEpoch(), kHistoryCount,
                                          BIMCommCallback(&getConversationHistoryMessageCallback, nullptr));
    // Written once the engine is searching.
    qDebug() << "ConversationService::requestMessageHistoryListModel" << itemKey << historyType << historyDate;
    // The earlier history is released while the engine searches: its answer reaches this thread only after
    // this call.
    clearMessageHistoryListModel();
}

namespace {

// Fills the history's values of records, a run of an answer's records (newest first) starting at the answer's
// record firstRecord, into their places in the history (newest last: the answer's record j of count goes to place
// count - 1 - j), with the history's time labels from label; the chat page's label counters stay as they are.
// kept[place] tells whether the record became a value. memberRecalls (off the GUI thread) marks the places of messages
// whose recall notice the GUI thread writes; without it the notices are written here.
void fillHistoryPlaces(const QVector<StoredAnswer::Record> &records, int firstRecord, int count,
                       const StoredPage &stored, MinuteLabels label, MessageModel *const *places, char *kept,
                       char *memberRecalls)
{
    for (int i = records.size() - 1; i >= 0; --i) {
        const int place = count - 1 - (firstRecord + i);
        MessageModel &message = *places[place];
        bool memberRecall = false;
        if (!fillStoredMessage(message, records.at(i), stored, memberRecalls ? &memberRecall : nullptr))
            continue;
        kept[place] = 1;
        if (memberRecalls)
            memberRecalls[place] = memberRecall;
        message.setMsgTimeFormatted(label(message.getMsgTime()));
    }
}

// The history's values of an answer's records, newest last, made in two steps around the filling of their places.
// Every value starts as a copy of one blank value, filled in place: no temporary value is made and destroyed per
// message.
struct HistoryPlaces
{
    QList<MessageModel> messages;
    std::vector<MessageModel *> places;
    std::vector<char> kept;
    std::vector<char> recalls;

    // Makes a blank value for each of count records; with recalls, their member recalls are marked.
    void make(int count, bool withRecalls)
    {
        messages.reserve(count);
        const MessageModel blank;
        places.resize(static_cast<size_t>(count));
        for (int place = 0; place < count; ++place) {
            messages.append(blank);
            places[static_cast<size_t>(place)] = &messages.last();
        }
        kept.assign(static_cast<size_t>(count), 0);
        recalls.assign(withRecalls ? static_cast<size_t>(count) : 0, 0);
    }
    char *recallMarks() { return recalls.empty() ? nullptr : recalls.data(); }

    // Drops the records left out, once every place is filled; the indices of the messages a group member recalled
    // go to memberRecalls when it is given.
    QList<MessageModel> finish(QVector<int> *memberRecalls)
    {
        const int count = static_cast<int>(places.size());
        for (int place = count - 1; place >= 0; --place)
            if (!kept[static_cast<size_t>(place)])
                messages.removeAt(place);
        if (memberRecalls && !recalls.empty()) {
            int index = 0;
            for (int place = 0; place < count; ++place) {
                if (!kept[static_cast<size_t>(place)])
                    continue;
                if (recalls[static_cast<size_t>(place)])
                    memberRecalls->append(index);
                ++index;
            }
        }
        places.clear();
        return std::move(messages);
    }
};

QList<MessageModel> historyValues(const StoredAnswer::Page &page, QVector<int> *memberRecalls)
{
    const StoredPage stored = storedPage(Source::History, page.conversationId);
    const int count = page.records.size();
    HistoryPlaces made;
    made.make(count, memberRecalls != nullptr);
    fillHistoryPlaces(page.records, 0, count, stored, MinuteLabels(), made.places.data(), made.kept.data(),
                      made.recallMarks());
    return made.finish(memberRecalls);
}

} // namespace

void ConversationService::historyPageArrived(const StoredAnswer::Page &page)
{
    if (page.empty)
        return;
    emit requestChatHistoryResult(historyValues(page, nullptr));
}

void ConversationService::historyValuesArrived(HistoryValues values)
{
    for (const int index : qAsConst(values.memberRecalls)) {
        // Through the list's own entry: the values stay shared, never copied, so the entries keep pointing at them.
        auto *message = static_cast<MessageModel *>(values.entries.at(index));
        message->setMsgContent(memberRecallNotice(message->getTo(), message->getFrom()));
    }
    takeHistory(values.messages, values.entries, values.images);
}

void ConversationService::finishHistoryValues(HistoryValues &made)
{
    QThread *target = instance()->thread();
    for (MessageModel &message : made.messages)
        message.moveToThread(target);
    historyEntries(made.messages, made.entries, made.images);
}

ConversationService::HistoryValues ConversationService::makeHistoryValues(const StoredAnswer::Page &page)
{
    HistoryValues made;
    made.messages = historyValues(page, &made.memberRecalls);
    finishHistoryValues(made);
    return made;
}

bool ConversationService::makeHistoryValues(const QByteArray &answer, HistoryValues &made, bool &empty, QString &error)
{
    // A long answer is read in parts, each part's records read and filled into their places by whichever of the
    // kept threads is free first: the answer's records are found in one pass and the text around them read on its
    // own. Small parts, taken as the threads come: a thread that wakes late takes fewer of them.
    constexpr int kRecordsPerPart = 50;
    constexpr int kLeastSplit = 500;
    QVector<QPair<qsizetype, qsizetype>> elements;
    QString unsplit;
    StoredAnswer::Page outside;
    QByteArray around;
    if (StoredAnswer::dataElements(answer.constData(), answer.size(), elements, unsplit) &&
        elements.size() >= kLeastSplit)
        around = StoredAnswer::withoutElements(answer, elements);
    if (!around.isEmpty() && StoredAnswer::read(around.constData(), around.size(), outside, unsplit)) {
        const StoredPage stored = storedPage(Source::History, outside.conversationId);
        // Today's and yesterday's starts are looked up here, once: each part's thread would ask the C library.
        const MinuteLabels labels;
        PartRunner &runner = PartRunner::instance();
        const int count = elements.size();
        const int parts = runner.width() > 1 ? count / kRecordsPerPart : 1;
        std::vector<QVector<StoredAnswer::Record>> records(static_cast<size_t>(parts));
        std::vector<char> unreadable(static_cast<size_t>(parts), 0);
        const auto firstOf = [&](int part) { return static_cast<int>(static_cast<qint64>(count) * part / parts); };
        const auto readPart = [&](int part) {
            const int first = firstOf(part);
            const int end = firstOf(part + 1);
            const qsizetype from = elements.at(first).first;
            const qsizetype to = elements.at(end - 1).second;
            QVector<StoredAnswer::Record> &read = records[static_cast<size_t>(part)];
            QString partError;
            if (!StoredAnswer::readRecords(answer.constData() + from, to - from, read, partError) ||
                read.size() != end - first)
                unreadable[static_cast<size_t>(part)] = 1;
        };
        HistoryPlaces places;
        const auto fillPart = [&](int part) {
            if (!unreadable[static_cast<size_t>(part)])
                fillHistoryPlaces(records[static_cast<size_t>(part)], firstOf(part), count, stored, labels,
                                  places.places.data(), places.kept.data(), places.recallMarks());
        };
        // The other parts are read while the first part's thread makes the values' places; each is filled once
        // they are made.
        std::promise<void> placesMade;
        const std::shared_future<void> placesReady = placesMade.get_future().share();
        runner.run(parts, [&](int part) {
            if (part == 0) {
                places.make(count, true);
                placesMade.set_value();
            }
            readPart(part);
            placesReady.wait();
            fillPart(part);
            // Released by the thread that read them, beside the others, not by the caller before the hand-over.
            records[static_cast<size_t>(part)] = QVector<StoredAnswer::Record>();
        });
        made.messages = places.finish(&made.memberRecalls);
        if (std::find(unreadable.begin(), unreadable.end(), 1) == unreadable.end()) {
            empty = false;
            finishHistoryValues(made);
            return true;
        }
        // A part the reader refuses: the whole answer is read again for the reason and its place.
        made = HistoryValues();
    }
    StoredAnswer::Page page;
    if (!StoredAnswer::read(answer.constData(), answer.size(), page, error))
        return false;
    empty = page.empty;
    if (!empty)
        made = makeHistoryValues(page);
    return true;
}

void getConversationHistoryMessageCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    // Read once from the engine's own bytes straight into values (no JSON tree of the whole answer), on their way
    // to the GUI thread before the answer is copied for the log (written from the log's thread).
    const QByteArray answer = QByteArray::fromRawData(data ? data : "", data ? static_cast<int>(std::strlen(data)) : 0);
    qDebug() << "getConversationHistoryMessageCallback:" << code << answer.size();
    ConversationService::HistoryValues made;
    bool empty = true;
    QString unreadable;
    if (!ConversationService::makeHistoryValues(answer, made, empty, unreadable)) {
        TVLOG_ERROR(QStringLiteral("appid_1000"), QStringLiteral("the history answer is not readable: code %1, %2, %3")
                                                      .arg(code)
                                                      .arg(QString::fromUtf8(error ? error : ""), unreadable));
    } else if (!empty) {
        ConversationService *service = ConversationService::instance();
        handOverAndYield(service, [service, values = std::move(made)]() mutable {
            service->historyValuesArrived(std::move(values));
        });
    }
    const QByteArray text(answer.constData(), answer.size());
    TivoraLog::instance()->log("conversationservice", "getConversationHistoryMessageCallback", __LINE__,
                               TivoraLog::Debug, QString(), QString(), QStringLiteral(TIVORA_LOG_CLIENT_VERSION),
                               QStringLiteral("appid_1000"), text);
}
