#pragma once

// The client's conversation service: the conversation list with its two sorted views, one cached message list
// per conversation, the unread totals, time labels, read reports and @-me tracking, and the engine's event
// callbacks. QML reaches it as a singleton.
//
// Threads: every member belongs to the GUI thread. Engine callbacks and completions run on engine threads;
// they copy the engine's text at once and reach the service only through queued signals or posted calls,
// carrying ids or guarded pointers, never a raw model pointer that a cut, a cache wipe or logout may free.
// A message model that leaves every list of the service is released later on the GUI thread.

#include "bimsdk/bimcommcallback.h"
#include "bimsdk/bimmanager.h"
#include "model/messagemodel.h"
#include "models/conversationitem.h"
#include "models/expressitem.h"
#include "models/searchcontactmodel.h"
#include "models/shownname.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVector>

#include <deque>
#include <functional>
#include <map>

struct Account;
class ConversationListModel;
class ConversationListSortFilterProxyModel;
class ConversationModel;
class CustomerExpressModel;
class ExpressTopProxyModel;
class FailedRecords;
class GroupModel;
class MessageModel;
class ObjectListModel;
class PicturePreviewDialog;
class QNetworkAccessManager;
class QNetworkReply;
class QSortFilterProxyModel;
class QThread;
class QDomNode;
class QMimeData;
class QTimer;
class SearchContactModel;
class SearchHistory;
class SndMsgTask;
class ImgBody;
class FileBody;
class VideoBody;
class QThreadPool;
namespace LinkPage {
struct Found;
}
struct PreparedMedia;
namespace StoredAnswer {
struct Page;
}

class ConversationService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentConversationKey READ getCurrentConversationKey WRITE setCurrentConversationKey NOTIFY
                   currentConversationKeyChanged)
    Q_PROPERTY(int unreadMsgCount READ getUnreadMsgCount WRITE setUnreadMsgCount NOTIFY unreadMsgCountChanged)
public:
    // A message that mentions the user and how far back from the newest new message it lies.
    struct AtMyEntry
    {
        QString msgId;
        int distance = 0;
    };

    // Messages fetched per page.
    static constexpr int kPageSize = 10;
    // A list that holds this many messages after an append loses its kCutCount oldest.
    static constexpr int kListLimit = 500;
    static constexpr int kCutCount = 50;
    // A gap above this starts a new time label; after kLabelRun unlabelled messages the next is labelled.
    static constexpr qint64 kLabelGapMs = 300000;
    static constexpr int kLabelRun = 10;

    // Created with no parent on the first call, on the GUI thread, before the engine starts; never destroyed.
    static ConversationService *instance();

    ConversationListModel *conversationListModel() const;
    // The list that holds the conversation's row, or null.
    ConversationListModel *rowListOf(const QString &conversationId) const { return rowList(conversationId); }
    Brevanto::IM::BIMManager &bimManager();

    // --- keys and getters ---
    // "mode_ownId_itemId" (robot mode 3 counts as 0); makes the conversation the open one and creates it when
    // it is not listed.
    Q_INVOKABLE QString initItemKey(int chatMode, int chatType, QString itemId);
    Q_INVOKABLE QObject *getConversationModel(QString itemKey);
    Q_INVOKABLE QSortFilterProxyModel *getConversationListDataModel();
    Q_INVOKABLE QSortFilterProxyModel *getConversationFilterRobotModel();
    Q_INVOKABLE QString getConversationName(QString itemKey);
    Q_INVOKABLE QJsonObject getConversationNameStr(QString itemKey);
    Q_INVOKABLE ObjectListModel *getPrivateMessageConversationListModel();
    Q_INVOKABLE ObjectListModel *getPrivateMessageListModel(QString itemKey);
    Q_INVOKABLE ObjectListModel *getMessageHistoryListModel();
    Q_INVOKABLE QJsonArray getMessageImageList();
    Q_INVOKABLE ObjectListModel *getGroupNoticeListModel();
    Q_INVOKABLE QString getCurrentConversationKey();
    Q_INVOKABLE SearchContactModel *getSearchContactModel() const;
    CustomerExpressModel *getCustomerExpressModel() const;
    ExpressTopProxyModel *getExpressTopProxyModel() const;

    // --- conversation list ---
    // Asks the engine for the stored conversations; called after the engine's loading status 5, from any thread.
    Q_INVOKABLE void getConversationListModel();
    Q_INVOKABLE void sortConversationListModel();
    Q_INVOKABLE void sortConversationListFilterRobot();

    // --- unread counts ---
    // Sums unreadCount over the rows that are not muted and stores the total.
    Q_INVOKABLE void calcUnreadMsgCount();
    int getUnreadMsgCount() const;

    // --- message lists ---
    // First page of a conversation; reports it read. Opening a cached conversation empties the whole cache.
    Q_INVOKABLE void getMessageListModel(QString itemKey);
    Q_INVOKABLE QJsonArray getConversationMsgListModel(QString itemKey);
    // Part of the cached list as chat-page objects ("localMsgId" from the model's local id), oldest first: at most
    // count messages before the one with the id (its local id or its id), the newest ones when the id is empty;
    // none when the id is not in the list. The chat page lists what the person reads a part at a time.
    Q_INVOKABLE QJsonArray getConversationMsgListPart(QString itemKey, QString beforeId, int count);
    Q_INVOKABLE void getMessageListModelPagedata(int chatMode, int chatType, QString itemKey, qlonglong lastTime);
    Q_INVOKABLE int getCurrentMessagePageTotal(QString itemKey);
    void setCurrentConversationTotalPage(QString itemKey, int total);
    // Drops the chat page's cached messages of the conversation.
    Q_INVOKABLE void clearMsgUICache(QString itemKey);
    // Removes the conversation from the list and the engine.
    Q_INVOKABLE void deleteConversation(QString conversationId);
    // The cached list of a conversation, or null.
    ObjectListModel *messageList(const QString &itemKey) const;
    // The chat page's object of one message; "localMsgId" from the model's localMsgId or its msgId.
    static QJsonObject chatPageObject(MessageModel *messageModel, bool localIdAsId);
    // The same objects of many messages at once, made in a fraction of the time (any thread).
    static QVector<QJsonObject> chatPageObjects(const QVector<MessageModel *> &messages, bool localIdAsId);

    // --- times, read state, @-me ---
    void formatMsgDate(MessageModel *messageModel);
    // The same with the message's label text made already (timeLabel's, off the GUI thread); a null label is made
    // here.
    void formatMsgDate(MessageModel *messageModel, const QString &label);
    // The label text of a time in milliseconds, against the local midnight of today.
    static QString timeLabel(qint64 msgTime, qint64 todayStart, qint64 yesterdayStart);
    void addAtMyMessage(QString conversationId, QString msgId, bool isAtMy);
    // The distance of the oldest pending @-me message, which it consumes; 0 when none.
    Q_INVOKABLE int pressedAtJumpPosition(QString conversationId);
    Q_INVOKABLE void setAtRead(QString conversationId);
    QVector<AtMyEntry> atMyEntries(const QString &conversationId) const;

    // --- sending ---
    // Gives the first message with msgId in every cached list the state and tells the chat page. GUI thread.
    void updateSendMessageState(QString conversationId, QString msgId, int state);
    // The completion for BIMManager::getUsersInfo of a message's unknown sender: the model is held by a guarded
    // pointer and resolved on the GUI thread, so an answer after the model was released changes nothing.
    Brevanto::IM::BIMCommCallback senderProfileCallback(MessageModel *messageModel);

    // Removes a deleted conversation's row: clears the open key when it is that conversation, empties its
    // cached list and tells the chat page. GUI thread.
    void removeConversationRow(const QString &conversationId);

    // Asks the server again for the conversations' settings (after a request whose answer was lost): the rows then
    // show what it holds (a conversation it deleted goes, pinning and muting follow), and checked(code, error, the
    // ids of the conversations stored) runs on the GUI thread, code 0 when it answered. GUI thread.
    void reloadConversations(std::function<void(int code, const QString &error, const QSet<QString> &ids)> checked);
    // Tells the chat of the conversation that a recall or a deletion of its messages did not go through. Any thread.
    void tellMessageOperationFailed(const QString &itemKey, const QString &text);

    // Quits the send thread and waits for it; run when the application quits.
    void stopSendThread();
    // At a normal quit: writes the records of failed messages the store refused so far, on the calling thread, so
    // that they are there at the next start. Answers how many the store still refused.
    int keepFailedRecordsNow();
    // Before the user logs out: the records of failed messages the store refused so far are written once more
    // while the store is open, then `then` runs on the GUI thread (at once when none waits). What the store still
    // refuses is lost at the logout, and takeLogoutNotice says how many. GUI thread.
    void writeFailedRecordsThen(std::function<void()> then);
    // For the login page after a logout: that failed texts could not be kept ("N条…"), once; empty when none was
    // lost.
    Q_INVOKABLE QString takeLogoutNotice();
    // The engine could not store what the server delivered (its store refuses writes: a full disk): the person is
    // told through receivedMessagesNotKept. The engine reports this once per run of refusals. GUI thread.
    void receivedNotKept(const QString &store, int sqliteCode, const QString &reason);

    // --- search ---
    // Friends, groups and (unless bNoMember) group members that match keywords, into the search model. Empty
    // keywords do nothing.
    Q_INVOKABLE void searchContact(QString keywords, bool bNoMember = false);
    // The conversation rows that match keywords, into the search model.
    Q_INVOKABLE void searchConversation(QString keywords);
    Q_INVOKABLE void clearSearchContact();
    Q_INVOKABLE void markSearchGui();
    Q_INVOKABLE int getRemainContact();
    Q_INVOKABLE int getRemainGroup();
    // true shows every row of the section, false at most five.
    Q_INVOKABLE void setContactFoldOrUnfold(bool isFold);
    Q_INVOKABLE void setGroupFoldOrUnfold(bool isFold);
    // The member hits of a member search with these keywords, from its completion on any thread: kept on the
    // GUI thread only while they are the current search's keywords.
    void postMemberSearchHits(int type, const QString &keyword, const QList<QStringList> &hits);

    // The highlight functions: out is the source, HTML-escaped, with the matched part wrapped in the highlight
    // text; empty when nothing matched. Case-sensitive, first occurrence.
    static bool highlightKeyword(const QString &keyword, const QString &source, QString &out);
    // The keyword against the whole source (case-sensitive): out is the whole source, HTML-escaped, in the
    // highlight text; empty and false when they differ.
    static bool highlightWholeMatch(const QString &source, const QString &keyword, QString &out);
    // The whole keyword, else the first non-empty part that occurs.
    static bool highlightListMatch(const QString &keyword, const QString &source, const QStringList &parts,
                                   QString &out);
    // The keyword directly, else through the readings of the source's characters, else through their initials.
    static bool highlightSearchMatch(const QString &keyword, const QString &source, const QString &pinyin,
                                     const QVector<QPair<QString, QString>> &pairs, QString &out);

    // --- sticker collection ---
    // The sticker folder of the current account.
    Q_INVOKABLE QString getFacePath();
    // The sorted view of the collection, greatest "top" first.
    Q_INVOKABLE QSortFilterProxyModel *getCustomerExpressSortModel();
    // Removes a sticker from the collection, on the server and in the engine's store; the view follows.
    Q_INVOKABLE void deleteExpress(QString originalMD5);
    // Moves a sticker to the front of the collection.
    Q_INVOKABLE void setExpressTop(QString originalMD5);
    // Whether the engine's store holds the sticker; answered on the caller's thread.
    Q_INVOKABLE bool isFaceExisted(QString originalMD5);

    // --- history, group notices, recalls and deletions ---
    Q_INVOKABLE void clearMessageHistoryListModel();
    // Empties the group-notice list and fills it with the group conversation's notice, which the engine's store
    // keeps with the group; groupNoticesLoaded follows.
    Q_INVOKABLE void requestGroupNoticeListModel(QString itemKey);
    // The joined groups of the notice request numbered request (GUI thread): the asked group's notice becomes the
    // list.
    void groupNoticesArrived(quintptr request, const QJsonArray &groups);
    static MessageModel groupNoticeMessage(const QString &itemKey, const QString &groupId, const QString &notification);
    Q_INVOKABLE void requestGroupNotice(QString noticeId, QString localMsgId);
    // Empties one conversation's cached list (its messages stay alive).
    Q_INVOKABLE void clearMessageListModel(QString itemKey);

    // --- contact and group changes ---
    // The group model of a group conversation's key, or null.
    GroupModel *getConversationGroupInfo(const QString &itemKey) const;
    // Asks the engine for a robot's record; takes item, which is released when the answer was logged.
    Q_INVOKABLE void addNewRobot(std::string robotId, ConversationItem *item);
    static void addNewRobotCallback(int code, const char *error, const char *data, const void *userData);

    // --- composing and sending ---
    // Sends the input box's HTML (see inputboxhtml.h) as texts, files, pictures and stickers in document
    // order. toUserIdList is only logged: the mentions come from the HTML. False when nothing could be sent (no
    // conversation, or HTML that is no document): the page keeps the input and says so (inputNotSent).
    Q_INVOKABLE bool sendHtmlMessage(QString itemKey, QString toUserId, int chatMode, int chatType, QString htmlMsg,
                                     QList<int> toUserIdList);
    // A user card of userId to each target of toUsers ({"itemKeys", "chatModes", "chatTypes", "id"}), through
    // the send queue in array order; the contact's remark is shown before its name.
// Both answer the ids of the queued cards, which sendMessageSuccessed or sendMessageFailed name once the engine
// took or refused each (none when nothing was queued).
#ifndef TIVORA_PATRONDESK
    Q_INVOKABLE QStringList sendCardMessage(QString userId, QJsonArray toUsers);
    Q_INVOKABLE QStringList sendCardMessage(QString userId, QString nameOrRemark, QString photo, QJsonArray toUsers);
#endif
    // A send's completion on the GUI thread, by the key of its pending entry: lists the message under the
    // engine's id, or lists it failed with the refusal's reason.
    void completeSend(quintptr key, int code, QString error, QString data);
    // A listed message failed (the server refused it, its upload failed): FAIL, its reason kept and shown.
    // requestId, when given, is the id sendMessageFailed names (the one its sender was given).
    // tell false: the reason is kept for the message, but sendMessageFailed carries no text to show (the person
    // was told once already).
    void failSend(const QString &conversationId, const QString &msgId, const QString &reason,
                  const QString &requestId = QString(), bool tell = true);
    // Why a listed message of the user failed, by its local id; empty when it did not fail or nobody said why.
    Q_INVOKABLE QString getSendFailReason(QString localMsgId) const;
    // The send queue's worker (its thread runs from the first queued send until the application quits).
    SndMsgTask *sendTask() const;

    // --- sticker files (the face folder; see mediapath.h) ---
    // Fetch a collection item's thumbnail or full image; on completion the express model's item gets its local
    // path (roles 263, 264). An empty url, or one that names no file inside the face folder, starts nothing.
    Q_INVOKABLE void downloadThumbFace(QString thumbUrl, ExpressItem item);
    Q_INVOKABLE void downloadOriginalFace(QString orignalUrl, ExpressItem item);
    Q_INVOKABLE void downloadOriginalFace(QString originalUrl, QString originalMD5);
    // The full image of a stored sticker message.
    Q_INVOKABLE void downloadOriginalFace(QString msgId, QString conversationId, ExpressItem item);
    // Whether the sticker file of a key lies in the face folder.
    Q_INVOKABLE bool existLocalFace(QString faceUrl);
    // Fetches a sticker for a view; json may name a message ("msgId", "convId") whose state follows the
    // download, and a collection item ("originalMD5" with "originalUrl" and/or "thumbUrl") that gets its paths.
    Q_INVOKABLE void downloadFace(QString faceUrl, QString json);
    // A report of downloadFace on the GUI thread; closing is its last report.
    void faceDownloadReport(const QJsonObject &object, qint64 increment, qint64 transferred, qint64 total,
                            bool closing);

    // --- dropped files (drag and drop, the file dialog, the clipboard) ---
    // Sorts up to the first ten positions of urls into pictures, videos and files for the input box, with the
    // tips for empty files and pictures over their limit. A local path may carry a text behind "##P##".
    Q_INVOKABLE void dropFiles(QString itemKey, QList<QUrl> urls);
    // Whether a GIF is above 5 MB, or a text, archive or video file above 200 MB (with the tip).
    Q_INVOKABLE bool getFileIsLarge(QString filePath);

    // --- clipboard and conversions ---
    // What enters the conversation's input box from outside the program, whichever way it comes: escaped plain
    // text, the local files a file list names, or a picture saved as a JPEG over white in the account's temporary
    // folder; never the data's HTML (the image sources of HTML from a web page may name any local file). The
    // input's Ctrl+V, Shift+Insert and 粘贴 paste the clipboard, a middle click the X selection, and a drop what was
    // dropped.
    void insertMimeData(const QString &itemKey, const QMimeData *data);
    Q_INVOKABLE void pasteToInputMessage(QString itemKey);
    Q_INVOKABLE void pasteSelectionToInputMessage(QString itemKey);
    Q_INVOKABLE void dropToInputMessage(QString itemKey, QList<QUrl> urls, QString text);
    // The image source under which the input box shows a file or a picture the program inserts for the person
    // (InputBoxHtml::fileSource, pictureSource): a send reads only the files inserted so.
    Q_INVOKABLE QString inputFileSource(QString path);
    Q_INVOKABLE QString inputPictureSource(QString path);
    // The copy text of input-box HTML: emoji codes, "@name " mentions, "[文件]_P_path##P##" and
    // "[图片]_P_path##P##" for the files and pictures the program inserted; paragraphs joined by one line feed.
    Q_INVOKABLE QString dataFormatCheck(QString contentMsg);
    // The copy walk of one node; with draft, files and pictures are only "[文件]" and "[图片]".
    QString loopCopyFormatMsg(const QDomNode &node, bool draft = false);
    // Message text for rich-text display: "<" shown literally, line breaks, the typed space entities live.
    Q_INVOKABLE static QString convertRichtext(QString msgText);
    // Opens the picture viewer on imagePath within the "imgUrl"s of the list (or alone when not among them).
    Q_INVOKABLE void getChatSessionInAllPicturePath(QVariantList picPathList, QString imagePath);
    // Shows the find-chat-history window; a keyword is put into its field and searched for at once.
    Q_INVOKABLE void findMessageHistory(QString keyword = QString());
    // The picture viewer, or null without a widget application.
    PicturePreviewDialog *picturePreviewDialog() const;

    // --- the chat-history search (conversationservice_historysearch.cpp) ---
    // Searches the texts of every listed conversation for the keyword (case aside), in the newest 1000 messages of
    // each that the engine keeps: historySearchStarted, then historySearchHits for each conversation with hits as
    // its answer comes, then historySearchFinished once every conversation answered. A new search drops the
    // answers of the one before.
    void searchMessageHistory(const QString &keyword);
    // The hits of one conversation of the search (maps of "msgId", "senderName", "msgTime", "content", newest
    // first), on the GUI thread by the key of its request.
    void historySearchAnswered(quintptr key, const QVariantList &hits);
    // Opens the listed conversation in the main window (sigOpenConversation).
    void openHistoryConversation(const QString &conversationId);

    // --- message and conversation operations, link cards (conversationservice_operations*.cpp, _linkcard.cpp,
    // _completions.cpp) ---
    // The recall window: true while now - msgTime is at most 120000 ms (a future time is inside).
    Q_INVOKABLE bool checkRetractMsg(qlonglong msgTime);
    Q_INVOKABLE void retractMessage(int chatType, QString localId, QString fromId, QString toId);
    Q_INVOKABLE void resendMessage(QString localId, QString toId, int chatModel, int msgType);
    Q_INVOKABLE void resendMessage(QString localId);
    Q_INVOKABLE void copyMessage(QString itemKey, QString localId);
    Q_INVOKABLE void copyMessage(QString content);
    // toIdList: [{"itemId", "itemType"}]; one engine forward for the whole list. Answers the forward's id, which
    // sendMessageSuccessed or sendMessageFailed names once the engine took or refused it (empty when nothing
    // was asked).
    Q_INVOKABLE QString forwardMessage(QString forwardItemKey, QString itemKey, QString localMsgId, int chatMode,
                                       int chatType, QJsonArray toIdList);
#ifndef TIVORA_PATRONDESK
    // toUsers: [{"itemKeys", "chatModes", "chatTypes", "id"}]. Answers one id per target, reported as for
    // forwardMessage.
    Q_INVOKABLE QStringList forwardFaceMessage(QString itemKey, QString localMsgId, QJsonArray toUsers);
#endif
    Q_INVOKABLE void deleteMessage(QString itemKey, QString localId);
    Q_INVOKABLE void deleteMultipMessage(QString conversationId, QList<QString> msgIdList);
    Q_INVOKABLE void deleteLocalMessage(QString conversationId, QString localId, QString formId, QString toId,
                                        int msgIndex);
    Q_INVOKABLE void saveAsFile(QString itemKey, QString localId);
    Q_INVOKABLE bool saveHistoryAsFile(QString filePath);
    Q_INVOKABLE QString clipSaveDialog();
    Q_INVOKABLE QJsonObject getFileInfo(QString fileUrl);
    Q_INVOKABLE void openFile(QString fileUrl, QString itemKey, QString localMsgId, int msgType);
    Q_INVOKABLE QString formatFileSize(qlonglong filesize);
    Q_INVOKABLE void setTopConversation(QString itemKey);
    Q_INVOKABLE void setDoNotDisturb(QString itemKey);
    Q_INVOKABLE QJsonObject getMsgSettingStatus(QString itemKey);
    // Takes the conversation's row out of the list; the engine and the messages are left alone.
    Q_INVOKABLE void deleteConversationMessage(QString itemKey);
    Q_INVOKABLE void setDraftMessage(QString conversationId, QJsonObject draftMsg);
    Q_INVOKABLE QString draftMsgFormat(QString contentMsg);
    Q_INVOKABLE QJsonObject getGroupDetail(QString conversationId);
    Q_INVOKABLE QString getEmojiPath();
    Q_INVOKABLE void setScreenStatus(bool isClip);
    Q_INVOKABLE bool getScreenStatus();
    Q_INVOKABLE void sendLinkCardMessage(QJsonObject linkValue, MessageModel *messageModel, bool bAnalySuc);
    Q_INVOKABLE void sendLinkCardMessage(QJsonObject linkValue, MessageModel *messageModel);
    // Whether the whole text is a web address.
    bool checkIsUrl(QString message);
    // Fetches an http or https page and sends the model as a link card, or as text when nothing is found; takes
    // the model.
    void analyzeAndSendLink(QString url, MessageModel *model);
    // The local message of a typed address (linkStatus 1); null for an empty key. jsonMsg gets its record.
    MessageModel *buildPrefixLinkCard(QString itemKey, QString toUserId, int chatMode, int chatType, QString txtMsg,
                                      QList<QString> toUserIds, QString &jsonMsg);
    // The GUI-thread halves of the completions (conversationcompletions.h).
    void completeRetract(const QString &msgId);
    void completeForward(quintptr batchKey, int code, const QString &msgId, const QString &error = QString());
    void completeDelete(const QString &conversationId, const QStringList &msgIds);
    void completeLinkCard(quintptr key, int code, QString error, QString data);
    // The live analyses (pages and image fetches waiting); 0 once every analysis has ended.
    int pendingLinkAnalyses() const;
    // The most of a page, and of its image, that an analysis reads.
    static constexpr qint64 kLinkPageCap = 1024 * 1024;
    static constexpr qint64 kLinkImageCap = 10 * 1024 * 1024;
    // The copy text of input-box HTML; with draft, files and pictures are only their placeholders.
    QString inputHtmlCopy(QString contentMsg, bool draft);

    // The sizes of the per-account caches, by member name (logout empties them all).
    QMap<QString, int> accountCacheSizes() const;

    // --- receiving: stored history searches and the sticker collection's loads (conversationservice_receive*) ---
    // Empties the history and asks the engine for up to 1000 messages of the kind (1 pictures and videos,
    // 2 files, any other value every message) before historyDate.
    Q_INVOKABLE void requestMessageHistoryListModel(QString itemKey, int historyType, QDateTime historyDate);
    // A history answer's page on the GUI thread: its records become values, emitted by requestChatHistoryResult.
    void historyPageArrived(const StoredAnswer::Page &page);
    // A history page made into values off the GUI thread (they live on it): the messages, newest last, and the
    // indices of those a group member recalled, whose notice names the member, looked up here.
    struct HistoryValues
    {
        QList<MessageModel> messages;
        QVector<int> memberRecalls;
        // The list's entries (the values' addresses) and the pictures' records, made with the values so that the
        // GUI thread does not walk them again.
        QList<QObject *> entries;
        QJsonArray images;
    };
    // Makes a history answer's page into values on the calling thread (the engine's), handed to the GUI thread.
    static HistoryValues makeHistoryValues(const StoredAnswer::Page &page);
    // Makes the engine's history answer (its text) into values as above, a long answer in parts on threads of its
    // own; empty tells an answer object without members. False, with the reason in error, when the text is not a
    // readable answer.
    static bool makeHistoryValues(const QByteArray &answer, HistoryValues &made, bool &empty, QString &error);
    // Moves made values to the GUI thread and makes their list entries and pictures' records.
    static void finishHistoryValues(HistoryValues &made);
    // Takes values from makeHistoryValues as the history (GUI thread).
    void historyValuesArrived(HistoryValues values);
    // Takes values as the history, with their list entries and pictures' records (from historyEntries).
    void takeHistory(const QList<MessageModel> &messageList, const QList<QObject *> &entries, const QJsonArray &images);
    // The list entries of messageList's values and the records of its pictures.
    static void historyEntries(const QList<MessageModel> &messageList, QList<QObject *> &entries, QJsonArray &images);

    // The engine's first page of a conversation (its text), on the engine's thread: its messages are made there
    // (without a parent, moved to the GUI thread) with their time labels and chat-page objects, and the GUI thread
    // lists them ready, then emits signal_getConversationMsg (with the answer's object when anything receives it).
    // False, with the reason in the log, when the text is no readable answer: nothing is listed.
    static bool firstPageArrived(const QByteArray &answer);

    // --- the conversation list (conversationservice.cpp) ---
    // The engine's list answer (its text), on the engine's thread: its rows are made there and the GUI thread takes
    // them ready (slot_getConversationList does both on the GUI thread). Nothing is listed when the text is no
    // object or its "data" array is empty.
    void conversationListArrived(const QByteArray &text);
    // Tops the collection up from the engine's store.
    Q_INVOKABLE void getAllExpress();
    // Adds the sticker of a sticker message (the message's data text) to the collection.
    Q_INVOKABLE void addToFace(QString jsonStr);
    // Collection items on the GUI thread: those not listed yet are appended, their missing thumbnails fetched.
    void appendExpressItems(const QList<ExpressItem> &items);
    // The sticker addToFace added, unless the collection lists it already; tells the chat page either way.
    void addedExpressItem(const ExpressItem &item);

public slots:
    void setCurrentConversationKey(QString currentConversationKey);
    void slot_logout();

    void slot_getConversationList(QJsonObject jsonObject);
    void slot_addNewConversation(ConversationModel *conversationModel);
    void slot_conversationListChanged(QList<ConversationModel *> conversationModelList);

    void updateConversationLastStatus(MessageModel *messageModel);
    void resetUnreadMsgCount();
    // Emits unreadMsgCountChanged only when the total changes.
    void setUnreadMsgCount(int unreadMsgCount);
    void setCurrentUnreadMsgCount(QString conversationId, int unreadCount);
    void slot_unreadMsgCountChanged(int unreadMsgCount);
    void updateDoNotDisturb(QString conversationId, bool isDoNotDisturb);
    // A time after the epoch pins with that time; the epoch or earlier unpins.
    void updateConversationTop(QString conversationId, qlonglong timeStamp);
    void slot_updateGroupRemark(QString groupId, QString groupRemark);
    void slot_createGroupInfo(QString conversationId, QJsonObject jsonObject);
    void slot_createGroupPhoto(int groupId, int userId, bool isJoin);
    void setConversationName(QString conversationId, QString conversationName);

    void slot_addNewMessage(MessageModel *messageModel);
    void slot_addLinkMessage(MessageModel *messageModel);
    void slot_addBufferMsg(MessageModel *messageModel);
    void slot_appendMessage(MessageModel *messageModel);
    void slot_UIAddNewMessage(MessageModel *messageModel);
    void slot_UIAddLinkMessage(MessageModel *messageModel);
    void slot_UIPageMessage(MessageModel *messageModel);

    void slot_setReadMsg(QString conversationId);
    // Tells the engine that the conversation is read, and through it the server (any thread).
    static void reportRead(const QString &conversationId);

    // Filled by the receiving, group, search and sticker work.
    void slot_updateJoinAuth(QString groupId, const int &joinAuth);
    void slot_receiveNewMsg(const QJsonObject &jsonMsgObject);
    // A first page's answer: its messages are made and listed here (the engine's answers take firstPageArrived).
    void slot_getConversationMsg(const QJsonObject &jsonObject);
    void slot_conversationPageMsg(const QJsonObject &jsonObject);
    void slot_updateGroupContactName(const QString &userId, const QString &newName, const QString &newPhoto);

public:
    // The names and photos of many users at once (a friend list loaded), as slot_updateGroupContactName for each
    // but in one pass over the loaded messages and the conversation list, each user looked up by nameOf (false:
    // not one of them). The pages are told (sigUpdateMemeberInfo) of the users whose messages are loaded or who
    // have a conversation. GUI thread.
    void updateUserNames(const std::function<bool(const QString &userId, ShownName &name)> &nameOf);

public slots:
    // The group's members are known: its held messages whose sender had no name take the member's name and
    // photo, and the open chat is told (sigUpdateMemeberInfo).
    void slot_groupMembersLoaded(const QString &groupId);
    void slot_retractMessage(const QJsonObject &jsonObject);
    void slotUpdateGroupMemberNumber(const QString &groupId, const int &memberNumber);
    void slot_requestChatHistoryResult(const QList<MessageModel> &messageList);
    void slot_updatedGroupName(QString groupId, const QString groupName);
    void slot_updatedGroupPhoto(QString groupId, QString groupPhoto);
    void slotUpdateGroupInfo(QString groupId, GroupModel *groupModel);
    void slot_searchGroupMember(int type, const QString &groupId, const QString &groupMemberId,
                                const QString &memberName, const QString &keyword);
    void slot_startSearchGroupMember(const QString &keyword);
    void slot_requestGroupNoticeResult(const QList<MessageModel> &messageList);
    void slot_deletedConversationMessage(const QJsonObject &jsonObject);
    void slot_removeMessage(QString conversationId, QString localId);

    // Contact and group changes. Called from any thread: off the GUI thread each posts itself there.
#ifndef TIVORA_PATRONDESK
    void slot_updateFrindName(QString userId, QString newRemark, QString name);
#endif
    void slotUpdateGroupOwner(QString groupId, QString newOwnerId);
    void slot_contactNameChanged(QString contactId, QString newName, QString pinyinCode, bool isRemark);
    void slotUpdateGroupStatus(QString conversationId, bool isRemover);
    // Marks the group as having new join applications (for its owner and administrators) or as having none; the
    // chat's banner follows through sigGroupNewApply. Any thread.
    Q_INVOKABLE void setGroupNewApply(QString groupId, bool isNew);
    void onAddNewRobot(const ConversationItem *conversationItem, const QJsonObject &robot);
    void onDownloadThumb(const QString &originalMD5, const ExpressItem &expressItem);
    void onUpdatedExpress(int role);
    void onAppendedExpress();
    void onRemovedExpress();
    // Operations: the reply of a link analysis (the reply is the sender).
    void onHandleAnalyzeLink(QString url, MessageModel *model);

signals:
    void currentConversationKeyChanged(QString currentConversationKey);
    void unreadMsgCountChanged(int unreadMsgCount);

    // Engine and service signals of the connection table.
    void signal_getConversationList(const QJsonObject &jsonObject);
    void signal_createGroupInfo(const QString &conversationId, const QJsonObject &jsonObject);
    void sigUpdateJoinAuth(QString groupId, const int &joinAuth);
    void signal_receiveNewMsg(const QJsonObject &jsonMsgObject);
    // A first page's answer from the engine, once its messages are listed and the chat page has them.
    void signal_getConversationMsg(const QJsonObject &jsonObject);
    void signal_conversationPageMsg(const QJsonObject &jsonObject);
    void signal_updateGroupContactName(QString userId, QString newName, QString newPhoto);
    void retractMessage(const QJsonObject &jsonObject);
    void signalUpdateLastMsg(MessageModel *messageModel);
    void signalUpdateGroupMemberNumber(const QString &groupId, const int &memberNumber);
    void updateConversationName(const QString conversationId, const QString conversationName);
    void signalSetUnreadMsgCount(const QString conversationId, const int unreadCount);
    void signal_addNewMessage(MessageModel *messageModel);
    void signal_addLinkMessage(MessageModel *messageModel);
    void signal_appendMessage(MessageModel *messageModel);
    void requestChatHistoryResult(const QList<MessageModel> &messageList);
    void updatedGroupName(QString groupId, const QString groupName);
    void signalUpdateGroupInfo(QString groupId, GroupModel *groupModel);
    void signalUpdateDoNotDisturb(const QString conversationId, const bool isDoNotDisturb);
    void signalUpdateConversationTop(const QString conversationId, const qlonglong &timeStamp);
    void sigUpdateGroupRemark(const QString &groupId, const QString &groupRemark);
    void sigSearchGroupMember(int type, const QString &groupId, const QString &groupMemberId, const QString &memberName,
                              const QString &keyword);
    void sigStartSearchGroupMember(const QString &keyword);
    void sigStartSendMessage(int msec);
    void sigAddNewRobot(const ConversationItem *conversationItem, const QJsonObject &robot);
    void sigDownloadThumb(const QString &originalMD5, const ExpressItem &expressItem);

    // To the pages.
    void sigUIUpdatedGroupName(QString conversationId, QString newGroupName);
    void sigUpdateFriendName(QString userId, QString newFriendName);
    void sigUpdateMemeberInfo(QString conversationId, QString userId, QString newName, QString newPhoto);
    void signalUpdateGroupIsRemover(QString conversationId, bool isRemover);
    void sigGroupNewApply(QString conversationId, bool isNew);
    void signalUpdateGroupMember(QString groupId, int numbers);
    void sigGetConversationSuccess();
    void clearConversationMsg(QString conversationId);
    void signalUIAddMessage(QJsonObject message);
    void signalUIAddLinkMessage(QJsonObject message);
    void sigPageMessage(QJsonObject message);
    void sigUpdateMessageStatus(QString conversationId, QString msgId, int msgStatus);
    void sigMsgDoNotDisturb(QString itemKey, bool isDoNotDisturb);
    void sigMsgTop(QString itemKey, bool isMsgTop);
    // Pinning, muting or deleting the conversation did not go through (refused, or its answer lost: then told
    // again once the server was asked what it holds): the text says which and why; checking while the server is
    // being asked, so that a page waiting for the answer waits on for that word.
    void conversationSettingRefused(QString itemKey, QString text, bool checking);
    // A recall or a deletion of messages of the conversation did not go through: the text says which and why.
    void messageOperationFailed(QString itemKey, QString text);
    void sigUIUpdatedGroupRemark(QString conversationId, QString newGroupRemark);
    void sigCreateGroupPhoto(int groupId, int userId, bool isJoin);
    void sigConversationMessageSuccess();
    // Deleted messages of a conversation (by their ids), gone from its cached list.
    void sigMessagesRemoved(QString conversationId, QStringList msgIds);
    // The chat-history search (searchMessageHistory).
    void historySearchStarted(QString keyword);
    void historySearchHits(QString conversationId, QString name, QVariantList hits);
    void historySearchFinished(QString keyword, int hitCount);
    // A conversation to open in the main window, as the search results open one: {"chatMode", "chatType",
    // "userId", "userName", "userPhoto"}.
    void sigOpenConversation(QVariantMap args);
    void requestChatHistorySuccessed();

    void sigUploadProcess(QString msgId, int processValue);
    void sigUpdateFaceMessageOriginalStatus(QString conversationId, QString msgId, int msgStatus);
    // A send that failed: id the message's local id (or the id a caller was given for its send; empty when no
    // message stands for it), error the text to show.
    void sendMessageFailed(QString id, QString error);
    // A send the engine took: id as for sendMessageFailed, error empty.
    void sendMessageSuccessed(QString id, QString error);
    // Messages the server delivered could not be stored (the disk is full): notice is the text to show, once per
    // run of refusals. The server delivers them again once they are stored.
    void receivedMessagesNotKept(QString notice);
    // Dropped files for the input box, and the tips of the refused ones.
    void insertImageToInput(QString conversationId, QString url);
    void insertVideoToInput(QString conversationId, QString url, QString smallPath);
    void insertFileToInput(QString conversationId, QString url);
    void insertMsgToInput(QString conversationId, int code, QString msg);
    void sigGifSizeLarge(QString fileName);
    void sigFileSizeLarge(QString fileName);
    void sigNullFileTips(QString fileName);
    // Operations: files of messages.
    void sigFileExist(QString msgId);
    void sigShowImage(QString imagePath, QString itemKey, QString localMsgId, int msgType);
    void sigSaveFile(bool saveStatus);

private:
    explicit ConversationService(QObject *parent = nullptr);

    // A first page's messages, made on any thread and listed on the GUI thread (conversationservice_receive).
    struct FirstPage;
    static void makeFirstPage(const QJsonObject &answer, FirstPage &page);
    // The same from a read answer.
    static void makeFirstPage(const StoredAnswer::Page &answer, FirstPage &page);
    void takeFirstPage(FirstPage &page);

    // The rows of a loaded list, newest record first, with their models (no parent yet), and what the load
    // writes to the debug stream: the answer and a RecordLine per record.
    struct LoadedList
    {
        QList<ConversationItem> rows;
        bool prepared = false; // the rows are as the list shows them
        QJsonObject answer;    // empty when the answer came as text
        QVector<quint8> recordLines;
        QString ownId;
        QByteArray answerText; // the answer when it came as text, parsed only for the log
    };
    // Makes the rows of a list answer, on any thread; the models live on that thread.
    static LoadedList prepareConversationList(const QJsonObject &answer, const Account &account);
    // Appends the rows and record lines of records [first, end), in record order, to loaded.
    static void prepareRecords(const QJsonArray &records, int first, int end, const Account &account,
                               LoadedList &loaded);
    // Takes a loaded list's rows in one reset and sorts the views (GUI thread; the models are on it).
    void applyConversationList(const LoadedList &loaded);

    // The conversation's row shows the newest message of its cached list (after a recall or a deletion).
    void updateRowFromList(const QString &conversationId);
    // The time labels of an older page (its messages newest first, not listed yet), read from its oldest message
    // down; the listed message below the page loses the label it had for standing at the top when it is close to
    // the page's newest.
    void labelOlderPage(const QString &itemKey, const QVector<MessageModel *> &older);
    // Tells the open chat that a listed message of it changed (recalled): its row is replaced in place.
    void showChangedRow(MessageModel *messageModel);
    // Puts a message at the end of its conversation's list (a new list gets it at once); returns whether the
    // list existed with messages. Cuts the oldest messages of a full list.
    bool appendToList(MessageModel *messageModel);
    // Releases message models that left every list of the service.
    void releaseMessages(const QList<QObject *> &messages);
    // Empties every cached message list and releases their messages.
    void clearMessageCache();
    // Refills the search model from the friend and group hits and the fold flags.
    void refreshSearchContactModel();
    // Every loaded message from userId gets senderName newName.
    void updateGroupMenberUsername(QString userId, QString newName);
    // Runs call on the GUI thread: at once there, posted from any other thread (returns true then).
    template<typename Call> bool postedToGuiThread(Call call);
    // Applies change to every loaded message whose sender is userId.
    template<typename Change> void forEachMessageFrom(const QString &userId, Change change);
    QString groupKey(const QString &groupId) const;
    QString singleKey(const QString &userId) const;
    int findRowIndex(const QString &conversationId) const;
    // The unread messages of every list's rows that are not on do-not-disturb.
    int unreadTotal() const;
    // The list that holds the conversation's row, or null (conversationrows.cpp; a program with more than the one
    // conversation list replaces that file).
    ConversationListModel *rowList(const QString &conversationId) const;
    // Every list that holds conversation rows (conversationrows.cpp).
    QVector<ConversationListModel *> rowLists() const;
    // Lets go of the models a load of the list made (their holder), once the events queued before are handled:
    // those a row still shows (one moved to another list) move to the rows' holder of the list now, if any.
    void releaseRowModels(QObject *holder);
    ConversationModel *rowModel(const QString &conversationId) const;
    QString ownUserId() const;

    void sendTextMessage(const QString &itemKey, const QString &toUserId, int chatMode, int chatType,
                         const QString &text, const QList<QString> &toUserIds);
    // A text that is exactly one web address: its page is analysed and it leaves as a link card, or as the
    // text when the page gives none.
    bool sendTextAsLinkCard(const QString &itemKey, const QString &toUserId, int chatMode, int chatType,
                            const QString &text, const QList<QString> &toUserIds);
    void sendFileMessage(QString itemKey, QString toUserId, int chatMode, int chatType, QString path, bool isFile);
    void sendFaceMessage(QString itemKey, QString toUserId, int chatMode, int chatType, ExpressItem item);
    QStringList sendCard(QString userId, QString name, QString photo, QJsonArray toUsers);
    // The card of a contact (its remark before its name) to each target of toUsers; the queued cards' ids, none
    // when userId is no contact.
    QStringList sendContactCard(const QString &userId, const QJsonArray &toUsers);

    // --- failed sends ---
    // Why a message failed and, for one the engine never stored, how it is sent again into its listed model.
    struct FailedSend
    {
        QString reason;
        std::function<void(MessageModel *)> resend;
    };
    // Lists a message that failed before the engine stored it: FAIL under its local id (a new one when it has
    // none), with its reason and its way to be sent again; tells the pages (tell as for failSend). Takes the model.
    void listFailedSend(MessageModel *model, const QString &reason, std::function<void(MessageModel *)> resend,
                        bool tell = true);
    // The same for a record the engine refused: the record is kept (keepFailedRecord) and sent again as kept.
    void failRecord(MessageModel *model, const QString &reason, const QByteArray &record, int convType,
                    bool tell = true);
    // A record the engine refused before storing it, kept in the engine's store as failed under the message's
    // id (so the message stays in the conversation's history); answers the record as it was kept, which is
    // what goes out again. The write runs off the GUI thread; one the store refuses is written again
    // (m_failedRecords) until the store takes it, the message leaves the failed state or the user logs out.
    QByteArray keepFailedRecord(const QString &msgId, const QByteArray &record, int convType);
    // Whether the person is told of a send the engine refused with error: a store that refuses writes (a full
    // disk) refuses every send, and is told once until it takes writes again.
    bool tellsSendRefusal(const QString &error);
    // The store took a write (a send stored, a kept record written): the records it refused go in now.
    void storeTookWrite();
    // The records of failed messages on their way into the store.
    FailedRecords *m_failedRecords = nullptr;
    // The person was told that the store refuses writes.
    bool m_storeRefusalTold = false;
    // The failed texts the last logout lost, until the login page takes it.
    QString m_logoutNotice;
    // A failed message that went out again under the engine's new id: its stored row under the old id (the
    // engine's, or one keepFailedRecord kept) is deleted once the new one has its final state.
    void replaceStoredRow(const QString &conversationId, const QString &oldId, const QString &newId);
    // How a kept record is sent again: the same record through sendNewMsg.
    std::function<void(MessageModel *)> resendOfRecord(const QByteArray &record, int convType);
    // The pool that prepares files (made on first use).
    QThreadPool *preparePool();
    // Sends a record into a listed message that failed; the message follows the new send.
    void sendRecordInto(MessageModel *model, const QByteArray &record, int convType);
    // The listed message with that local id, or null.
    MessageModel *listedByLocalId(const QString &localId) const;
    // By the failed message's local id.
    QHash<QString, FailedSend> m_failedSends;
    // The ids of forwards the engine has not answered yet, by the forward batch's key.
    QHash<quintptr, QString> m_forwardRequests;
    void startSendMessage(int msec);

    ConversationListModel *m_conversationListModel = nullptr;
    // Owns the models of the rows the last load of the list made; null before a load and after logout.
    QObject *m_rowModels = nullptr;
    ConversationListSortFilterProxyModel *m_conversationListProxyModel = nullptr;
    ConversationListSortFilterProxyModel *m_conversationFilterRobotModel = nullptr;
    QHash<QString, ObjectListModel *> m_conversationMsgHash;
    QHash<QString, int> m_msgUnreadHash;
    QHash<QString, GroupModel *> m_conversationGroupHash;
    QHash<QString, int> m_sameDateCountHash;
    QHash<QString, QVector<AtMyEntry>> m_atMyMsgHash;
    QHash<QString, QString> m_conversationNameHash;
    ObjectListModel *m_historyMsgListModel = nullptr;
    QList<MessageModel> m_historyMsgList;
    QJsonArray m_historyImageArray;
    ObjectListModel *m_groupNoticeListModel = nullptr;
    QList<MessageModel> m_groupNoticeList;
    quintptr m_groupNoticeRequest = 0; // the number of the last notice request
    QString m_groupNoticeKey;          // and its conversation
    ObjectListModel *m_privateMessageConversationListModel = nullptr;
    QHash<QString, ObjectListModel *> m_privateMessageListHash;
    QMap<QString, int> m_msgPageTotalMap;
    int m_unreadMsgCount = 0;
    SearchContactModel *m_searchContactModel = nullptr;
    QList<SearchContactItem> m_searchContactList;
    QList<SearchContactItem> m_searchGroupList;
    bool m_isContactFold = false;
    bool m_isGroupFold = false;
    // The keywords whose member hits are still wanted; empty when none are.
    QString m_memberSearchKeyword;
    CustomerExpressModel *m_customerExpressModel = nullptr;
    ExpressTopProxyModel *m_expressTopProxyModel = nullptr;
    QNetworkAccessManager *m_networkAccessManager = nullptr;
    QMap<QNetworkReply *, QTimer *> m_replyTimerMap;
    QThread *m_sendThread = nullptr;
    SndMsgTask *m_sndMsgTask = nullptr;
    QMutex m_transferMutex;
    bool m_screenStatus = false;
    // Messages ("<conversation>\n<local id>") whose "另存为" waits for their file's download.
    QSet<QString> m_pendingSaveAs;
    PicturePreviewDialog *m_picturePreviewDialog = nullptr;
    SearchHistory *m_searchHistory = nullptr;
    // The chat-history search under way: its keyword, the conversations not answered yet (by request key) and the
    // hits so far.
    QString m_historySearchKeyword;
    QHash<quintptr, QString> m_historySearchParts;
    quintptr m_nextHistorySearchPart = 0;
    int m_historySearchHits = 0;
    Brevanto::IM::BIMManager m_bimMgr;

    // Operations: the message of a list by a rule; the forward batches the engine holds, by key; the link
    // analyses under way.
    MessageModel *findMessage(const QString &itemKey, const std::function<bool(MessageModel *)> &match) const;
    void parseHtml(const QByteArray &page);
    struct LinkAnalysis
    {
        MessageModel *model = nullptr; // owned until it is sent
        QByteArray body;
        bool capped = false;
        QNetworkReply *imageReply = nullptr;
        QJsonObject link;
        bool found = false;
    };
    void readLinkBody(QNetworkReply *reply, QByteArray &body, qint64 cap, bool &capped);
    // Sends a stored media message again under the engine's new id, which the listed message takes.
    void resendMediaMessage(const QString &localId, const QString &toId, int chatModel);
    // Sends the analysed message (card or text) and removes every trace of the analysis.
    void finishLinkAnalysis(QNetworkReply *reply, bool sendAsText);
    // What the page of the reply says of itself, read off the GUI thread; remain: its time left when it arrived.
    void onLinkPageRead(QNetworkReply *reply, const QString &url, const LinkPage::Found &found, int remain);
    QHash<quintptr, ObjectListModel *> m_forwardBatches;
    quintptr m_nextForwardBatch = 0;
    QHash<QNetworkReply *, LinkAnalysis> m_linkAnalyses;

    // --- media sending, transfer progress and re-download ---
public:
    // A report of a media transfer on the GUI thread, by the key of its entry in the table of pending sends and
    // transfers (conversationsend.h): progress to the views and the listed message, failures and finished
    // downloads to the message's state. An upload never makes its message sent: the acknowledgement does.
    void transferReport(quintptr key, quint32 increment, qint64 transferred, qint64 total);
    // A "另存为" that waited for the download: asked now when the file is on this computer.
    void retrySaveAs(const QString &itemKey, const QString &localId);
    // Fetches a message's media again (even when on disk) or downloads them; an empty localId or a type without
    // media does nothing.
    Q_INVOKABLE void receiveAgainMessage(QString itemKey, QString localId, int msgType);
    Q_INVOKABLE void receiveAgainDownloadFile(QString itemKey, QString localId, int msgType);
    // The file work of one file of the input box (copies, digests, compression, thumbnails) and its body, on
    // any thread: what the send of the file needs (see mediasend.h).
    static PreparedMedia prepareFileMessage(const QString &itemKey, const QString &toItemId, int chatMode,
                                            const QString &filePath, bool isFile);
    // Pauses (isStart: the upload runs) or resumes the video upload of the message whose id is uuid.
    Q_INVOKABLE bool stopUploadVideo(QString uuid, bool isStart);
    // The sticker of a received message; its state follows the download.
    Q_INVOKABLE void receiveDownloadFace(QString itemKey, QString localId, QString url);

private:
    // The first message with msgId in each cached list.
    QList<MessageModel *> listedMessages(const QString &msgId) const;

    // The bodies of the three media kinds; false when a picture could not be compressed. Any thread.
    static bool buildImageBodyMsg(ImgBody &body, const QString &filePath, const QString &itemKey);
    static bool buildFileBodyMsg(FileBody &body, const QString &filePath, const QString &itemKey);
    static void buildVideoBodyMsg(VideoBody &body, const QString &filePath, const QString &itemKey);
    // Lists a prepared file and hands it to the engine's media send; into, when given, is the listed failed
    // message that takes the send instead of a new one. GUI thread.
    void finishFileSend(const PreparedMedia &media, MessageModel *into = nullptr);
    // Sends a sticker whose file was looked at on the preparation thread; into as for finishFileSend. Answers
    // the key of the send's entry (0 when nothing was sent). GUI thread.
    quintptr finishFaceSend(const QString &itemKey, const QString &toUserId, int chatMode, int chatType,
                            const ExpressItem &item, bool missing, const QString &type, MessageModel *into = nullptr,
                            const QString &requestId = QString());
    // The file step of an input (the preparation off the GUI thread, then the send); into as for finishFileSend.
    void queueFileSend(const QString &itemKey, const QString &toUserId, int chatMode, int chatType, const QString &path,
                       bool isFile, MessageModel *into);
    // The sticker step of an input; into as for finishFileSend.
    void queueFaceSend(const QString &itemKey, const QString &toUserId, int chatMode, int chatType,
                       const ExpressItem &item, MessageModel *into);

    // The sends of the inputs. Each input (one sendHtmlMessage, one forward of a sticker, one resend) runs its
    // steps in document order, apart from every other input. A step with a preparation runs it on
    // m_preparePool and holds back the later steps of its input until its send was made; a media send holds
    // them back until its message is written (its final state), paused, the connection is lost or its upload
    // shows no progress for ConversationTimings::sendHoldStallMs, so one input's messages leave in the order
    // they were typed and nothing else waits for them.
    struct SendStep
    {
        std::function<std::function<void()>()> prepare; // any thread; returns the send
        std::function<void()> send;                     // GUI thread; the send of a step without preparation
    };
    struct SendInput
    {
        std::deque<SendStep> steps;
        bool preparing = false;
        QString holdMsgId;            // the media message the later steps wait for
        QTimer *stallTimer = nullptr; // ends the hold when the upload shows no progress
    };
    // Adds a step to the input being queued (m_queuingInput), or to an input of its own.
    void queueSend(SendStep step);
    void runSendSteps(quint64 input);
    // Ends the hold of every input waiting for msgId.
    void releaseSendHold(const QString &msgId);
    // The upload of msgId moved: the holds on it wait their full bound again.
    void sendHoldProgress(const QString &msgId);
    // Ends every hold (the connection was lost).
    void releaseAllSendHolds();
    void endSendHold(quint64 input, const char *why);
    // Drops the steps not sent yet; a preparation still running ends without its send (logout).
    void dropSendSteps();
    std::map<quint64, SendInput> m_sendInputs;
    quint64 m_nextSendInput = 0;
    quint64 m_queuingInput = 0;
    quint64 m_sendEpoch = 0;
    QThreadPool *m_preparePool = nullptr;

    // Group notices: the answer to the notice window's request.
signals:
    void sigCurrentGroupNotice(QJsonObject groupNoticeObj);
    // The group-notice list holds the notices requestGroupNoticeListModel asked for.
    void groupNoticesLoaded();

#ifdef TIVORA_PATRONDESK
    // --- the customer-service desk: the offline conversations, quick replies, cards and renames ---
    // (The offline conversations and the customers' sessions are the desk's own, in DeskConversations.)
public:
    // The sorted view of the conversations whose customer is not in session.
    Q_INVOKABLE QSortFilterProxyModel *getConversationListOfflineDataModel();
    // Moves the conversation between the conversation list and the offline list (offline true: into the
    // offline list) and reports the session status (0 offline, 1 back) to the customer-service web API,
    // whether or not either list held it.
    Q_INVOKABLE void setConversationOffline(QString conversationId, bool offline);
    Q_INVOKABLE void sortConversationListOfflineModel();
    // Puts a quick-reply text, HTML-escaped and ended by a line break, into the open conversation's input box.
    Q_INVOKABLE void setQuickReplyBody(QString replyBody);
    // The card of the contact userId to the conversation itemKey (toItemId in chatMode and chatType), through
    // the card sending of every card; toUserIdList is only logged.
    Q_INVOKABLE void sendCardMessage(QString itemKey, QString toItemId, int chatMode, int chatType, int userId,
                                     QList<int> toUserIdList);
    Q_INVOKABLE void forwardCardMessage(QString itemKey, QString toItemId, int chatMode, int chatType, int userId,
                                        QList<int> toUserIdList);

public slots:
    // A customer's new name: the row of the conversation with them, its group entry and the loaded messages
    // they sent.
    void slot_updateFrindName(QString userId, QString newName);

private:
    void sendDeskCard(const char *operation, const QString &itemKey, const QString &toItemId, int chatMode,
                      int chatType, int userId, const QList<int> &toUserIdList);
    // The customers whose conversation (in session or offline) matches the search by name or id: they are no
    // friends, so the friends' search does not find them.
    QList<SearchContactItem> customerRows(const QString &keywords);
#endif
};
