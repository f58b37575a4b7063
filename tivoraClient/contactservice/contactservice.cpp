/*
 * Keeps the contacts, the black list, the friend applications and the user search in models and
 * ties them to the messaging engine. Requests go out through m_bimMgr; answers and events come
 * back to callback functions on engine threads, which hand them to the service. postToGui() and
 * queued signals carry the work over to the GUI thread. A friend-list load is a chain:
 * getContactList(), handleFriendList(), replaceContacts(), then getRobotInfo() for the robots.
 * When the answer to a deletion or a black-list change is lost, reloadFriends() asks the server
 * before the page is told again.
 */
#include "contactservice/contactservice.h"

#include "conversationservice/conversationservice.h"
#include "groupservice/groupservice.h"
#include "log/logtext.h"
#include "models/contactlistmodel.h"
#include "models/conversationlistsortfilterproxymodel.h"
#include "models/newfrienditemmodel.h"
#include "models/objectlistmodel.h"
#include "network/webanswer.h"
#include "shell/appbackstageevents.h"
#include "utils/clientlogtags.h"
#include "utils/enginetext.h"
#include "widgets/findnewfrienddlg.h"

#include "log/tivoralog.h"
#include "model/contactmodel.h"
#include "pinyinutil.h"
#include "tivorainfrastructure.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QtDebug>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <list>
#include <string>
#include <vector>

using Brevanto::IM::BIMCommCallback;

namespace {

// One entry of an engine callback's text in the client log.
void logEngineText(const char *function, const QString &text)
{
    // __FILE__ and __LINE__ name this helper and not its caller, so the function argument is what
    // tells the callbacks apart in the log.
    TivoraLog::instance()->log(__FILE__, function, __LINE__, TivoraLog::Debug, QString(), QString(),
                               QString::fromLatin1(kClientLogVersion), QString::fromLatin1(kClientLogTitle), text);
}

// A failure that ends a request: kept with its code and text in the error log.
void logEngineFailure(const char *function, int code, const QString &error)
{
    // The placeholders are filled one after the other with the engine's free text last, so a
    // percent sign in that text cannot be taken for a later placeholder.
    TivoraLog::instance()->log(
        __FILE__, function, __LINE__, TivoraLog::Error, QStringLiteral("-"), QStringLiteral("-"),
        QString::fromLatin1(kClientLogVersion), QStringLiteral("apid_1025"),
        QStringLiteral("%1 failed: code %2, %3").arg(QLatin1String(function)).arg(code).arg(error));
}

// A null pointer gives a null string, so the callbacks can pass the engine's pointers on without
// testing them.
QString text(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// Copies the engine's text, so that a lambda posted to the GUI thread can keep it after the
// callback has returned. getFriendCallback() avoids this copy and must therefore be done with the
// text before it returns.
QByteArray bytes(const char *utf8)
{
    return utf8 ? QByteArray(utf8) : QByteArray();
}

// The JSON object of an engine text; false (and a log line) when the text is not one.
bool parseObject(const QByteArray &data, QJsonObject &object, const char *function)
{
    // object is assigned only on success, so after a failure a fresh reply is still empty and a
    // caller may go on and simply find no fields. An empty text and a JSON array both count as
    // failures. The log gets the size of the text and the parser's message, not the contents.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning() << function << "the engine's text is not a JSON object:" << error.errorString() << data.size()
                   << "bytes";
        return false;
    }
    object = document.object();
    return true;
}

// Keeps the order and also empty ids; getInviteUserInfo() has a loop of its own because it drops
// those.
std::list<std::string> toStdList(const QList<QString> &ids)
{
    std::list<std::string> out;
    for (const QString &id : ids)
        out.push_back(id.toStdString());
    return out;
}

QString ownUserId()
{
    return TivoraInfrastructure::instance()->getCurrentAccount().userId;
}

// The remark wins over the user's own name: remark "Boss" and name "Ann" show "Boss", an empty
// remark shows "Ann". contactFromJson() and handleUpdateFriend() make the sort key from this name
// too, so the list is ordered by what it shows.
QString displayName(const Contact &contact)
{
    return contact.remark.isEmpty() ? contact.userName : contact.remark;
}

// "userSex" as the engine writes it: a decimal text, anything else 0.
int sexOf(const QJsonValue &value)
{
    // A JSON number such as 1 is taken as it is and the text "2" gives 2, while "abc", an empty
    // text or a missing value give 0.
    if (value.isDouble())
        return value.toInt();
    bool ok = false;
    const int sex = value.toString().toInt(&ok, 10);
    return ok ? sex : 0;
}

// Compares the rows one by one and returns the list's own object, not a copy, so a change made
// through the pointer changes the black-list row itself. Null means that the user is not listed.
ContactModel *findInBlacklist(ObjectListModel *blacklist, const QString &userId)
{
    for (QObject *object : blacklist->objectList()) {
        auto *model = qobject_cast<ContactModel *>(object);
        if (model && model->getUserId() == userId)
            return model;
    }
    return nullptr;
}

// Packs the search number into the engine's userData pointer; getUserInfoCallback() reverses the
// casts. It is a number and not an address, so it must not be dereferenced. A 32-bit build carries
// the low 32 bits only, which is enough up to search 4294967295.
void *serialData(quint64 serial)
{
    return reinterpret_cast<void *>(static_cast<quintptr>(serial));
}

// --- engine completions (engine threads) ------------------------------------------------------------------------

void getFriendCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    // The list may hold tens of thousands of friends: its length is logged, and it is read where the engine holds it.
    const QByteArray list = data ? QByteArray::fromRawData(data, static_cast<int>(std::strlen(data))) : QByteArray();
    const QString line = QStringLiteral("getFriendCallback,code: %1,error: %2,data: %3 bytes")
                             .arg(code)
                             .arg(text(error))
                             .arg(list.size());
    logEngineText("getFriendCallback", line);
    qDebug().noquote() << line;
    if (code != 0) {
        // The engine could not read its store: the list shown stays as it was.
        logEngineFailure("getFriendCallback", code, text(error));
        return;
    }
    // list points into the engine's buffer and is good only while this callback runs.
    // handleFriendList() parses it before returning and posts objects of its own to the GUI
    // thread; posting list itself would leave a dangling pointer.
    ContactService::instance()->handleFriendList(code, list);
}

void getFriendDetailCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    QJsonObject reply;
    const bool parsed = parseObject(bytes(data), reply, "getFriendDetailCallback");
    qDebug() << QStringLiteral("getFriendDetailCallback,code: %1,error: %2,data: %3")
                    .arg(code)
                    .arg(text(error), LogText::ofJson(data));
    if (!parsed || code != 0)
        return;
    ContactService *service = ContactService::instance();
    // reply is captured by value because the lambda runs after this function has returned. Qt's
    // JSON objects share their data, so the capture is cheap.
    service->postToGui([service, reply] { service->slot_getUserInfo(reply); });
}

void getUserInfoCallback(int code, const char *error, const char *data, const void *userData)
{
    qDebug() << "getUserInfoCallback::code:" << code << text(error);
    qDebug() << "getUserInfoCallback::data:" << LogText::ofJson(data) << userData;
    if (code != 0) {
        logEngineFailure("getUserInfoCallback", code, text(error));
        return;
    }
    const quint64 serial = static_cast<quint64>(reinterpret_cast<quintptr>(userData));
    const QByteArray copy = bytes(data);
    ContactService *service = ContactService::instance();
    // The numbers are compared inside the posted lambda, on the thread where searches start, so a
    // search begun after this callback but before the lambda still counts as the newer one. If
    // answer 4 arrives while the counter stands at 5, nothing is shown.
    service->postToGui([service, copy, serial] {
        // The answer of a search that a newer one replaced is dropped.
        if (serial != service->currentSearchSerial()) {
            qDebug() << "getUserInfoCallback: the answer of an earlier search is dropped";
            return;
        }
        service->handleUserInfo(0, copy);
    });
}

void getUserListInfoCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    logEngineText("getUserListInfoCallback", LogText::ofJson(data));
    if (code != 0) {
        logEngineFailure("getUserListInfoCallback", code, text(error));
        return;
    }
    QJsonObject reply;
    if (!parseObject(bytes(data), reply, "getUserListInfoCallback"))
        return;
    ContactService *service = ContactService::instance();
    const QJsonArray users = reply.value(QLatin1String("data")).toArray();
    // The whole array is announced first, then each user's name and photo go to the contacts, the
    // conversations and the groups within one turn of the GUI thread. slot_updateFriendInfo()
    // skips users without a contact row, so strangers can be asked for as well.
    service->postToGui([service, users] {
        emit service->sigInviteJoinGroupInfo(users);
        for (const QJsonValue &value : users) {
            const QJsonObject user = value.toObject();
            const QString userId = user.value(QLatin1String("userId")).toString();
            const QString userName = user.value(QLatin1String("userName")).toString();
            const QString userPhoto = user.value(QLatin1String("userPhoto")).toString();
            service->slot_updateFriendInfo(userId, userName, userPhoto);
            emit ConversationService::instance()->signal_updateGroupContactName(userId, userName, userPhoto);
            GroupService::instance()->slot_updateGroupMememberInfo(userId, userName, userPhoto);
        }
    });
}

void getRobotInfoCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    qDebug() << QStringLiteral("getRobotInfoCallback,code: %1,error: %2,data: %3")
                    .arg(code)
                    .arg(text(error), LogText::ofJson(data));
    // The code is passed on untested; handleRobots() checks it together with the parse result.
    ContactService::instance()->handleRobots(code, bytes(data));
}

// Serves the friend-group requests of the class, from createFriendGroup() to deleteFriendGroup().
// It writes the answer to the debug log and emits nothing, so no page learns the outcome from
// here.
void createFriendGrouCallback(int code, const char *error, const char *data, const void *userData)
{
    qDebug() << "app createFriendGrouCallback code:" << code;
    qDebug() << "app createFriendGrouCallback error:" << text(error);
    qDebug() << "app createFriendGrouCallback data:" << LogText::ofJson(data);
    qDebug() << "app createFriendGrouCallback userData:" << userData;
}

// The add-friend result, handed to the GUI thread: the pages that asked show it ({"code", "error": the server's
// text, or what became of a request whose answer could not be read, "toId"}).
void emitAddFriendResult(const QString &toId, int code, const QString &error)
{
    // On success the text is passed on as it came; after a failure EngineTexts::cause() words it.
    // toId goes into the object so that a page can match the result with its request.
    const QJsonObject result{{QStringLiteral("code"), code},
                             {QStringLiteral("error"), code == 0 ? error : EngineTexts::cause(code, error)},
                             {QStringLiteral("toId"), toId}};
    ContactService *service = ContactService::instance();
    QMetaObject::invokeMethod(
        service, [service, result] { emit service->response_addFriend(result); }, Qt::QueuedConnection);
}

void addFriendCallback(const QString &toId, int code, const char *error, const char *data)
{
    qDebug() << "addFriendCallback code:" << code << "error:" << text(error) << "data:" << LogText::ofJson(data);
    if (code != 0) {
        logEngineFailure("addFriendCallback", code, text(error));
        emitAddFriendResult(toId, code, text(error));
        return;
    }
    QJsonObject reply;
    if (!parseObject(bytes(data), reply, "addFriendCallback")) {
        // -1 stands for an answer that cannot be read, as in the other callbacks that report to a
        // page. The code 0 given by the engine would tell the page that the request succeeded.
        emitAddFriendResult(toId, -1, QStringLiteral("the add-friend reply is no JSON object"));
        return;
    }
    // The reply's code, or the first user's the server refused.
    int resultCode = reply.value(QLatin1String("code")).toInt();
    QString resultError = reply.value(QLatin1String("error")).toString();
    // Each user has a code besides the reply's own. With reply code 0 and user codes 0, 5 and 7
    // the result becomes 5 with that user's text, because both tests need resultCode to be still 0
    // and the 7 is passed over. A user accepted before the first refusal starts a reload of the
    // contact list.
    for (const QJsonValue &item : reply.value(QLatin1String("data")).toArray()) {
        const int itemCode = item.toObject().value(QLatin1String("code")).toInt();
        if (resultCode == 0 && itemCode == 0)
            ContactService::instance()->getContactList();
        if (resultCode == 0 && itemCode != 0) {
            resultCode = itemCode;
            resultError = item.toObject().value(QLatin1String("error")).toString();
        }
    }
    if (resultCode != 0)
        logEngineFailure("addFriendCallback", resultCode, resultError);
    emitAddFriendResult(toId, resultCode, resultError);
}

void getFriendApplicationListCallback(int code, const char *error, const char *data, const void *userData)
{
    qDebug() << "getFriendApplicationListCallback code:" << code << "error:" << text(error) << "userData:" << userData;
    logEngineText("getFriendApplicationListCallback", LogText::ofJson(data));
    if (code != 0) {
        logEngineFailure("getFriendApplicationListCallback", code, text(error));
        return;
    }
    ContactService::instance()->handleApplicationList(code, bytes(data));
}

void setFriendApplicationReadCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    qDebug() << "app setFriendApplicationReadCallback:" << code << LogText::ofJson(data);
    // setIsHasNewFriends() changes threads itself, so it can be called straight from this engine
    // thread. After a failure the mark stays as it was.
    if (code == 0)
        ContactService::instance()->setIsHasNewFriends(false);
    else
        logEngineFailure("setFriendApplicationReadCallback", code, text(error));
}

void acceptedCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    qDebug() << "acceptedCallback code:" << code << "error:" << text(error) << "data:" << LogText::ofJson(data);
    logEngineText("acceptedCallback", LogText::ofJson(data));
    // The code is not filtered here, because handleAccepted() has to report failures to the page
    // too.
    ContactService::instance()->handleAccepted(code, text(error), bytes(data));
}

// Shared by refused and ignored applications. Their answers are only logged; unlike an acceptance
// they bring no new contact and touch no model.
void answerOnlyLoggedCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    qDebug() << "friend application answered, code:" << code << "error:" << text(error)
             << "data:" << LogText::ofJson(data);
    if (code != 0)
        logEngineFailure("answerFriendApplication", code, text(error));
}

void deleteFriendApplyCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    logEngineText("deleteFriendApplyCallback", LogText::ofJson(data));
    if (code != 0) {
        logEngineFailure("deleteFriendApplyCallback", code, text(error));
        return;
    }
    QJsonObject reply;
    if (!parseObject(bytes(data), reply, "deleteFriendApplyCallback"))
        return;
    // The row goes only after the engine confirmed the deletion, and by the id in the reply rather
    // than the one asked for.
    emit ContactService::instance()->getNewFriendItemModel()->signal_removeUserId(
        reply.value(QLatin1String("friendId")).toString());
}

void getBlackListCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    qDebug() << "getBlackListCallback code:" << code << "error:" << text(error) << "data:" << LogText::ofJson(data);
    logEngineText("getBlackListCallback", LogText::ofJson(data));
    QJsonObject reply;
    // The answer is read whatever the code: a list of zero users also comes as an object.
    if (parseObject(bytes(data), reply, "getBlackListCallback") && !reply.isEmpty()) {
        // The queued slot behind this signal tests the reply's own "code" and reports a failure
        // through loadingBlackListFailed(), so an object that describes an error is dealt with
        // there.
        emit ContactService::instance()->signal_getBlacklistInfo(reply);
        return;
    }
    // Nothing readable came back: the window must stop waiting for a list.
    logEngineFailure("getBlackListCallback", code, text(error));
    // A code of 0 is replaced by -1, since an unreadable answer would otherwise reach the window
    // as a failure with the code for success.
    emit ContactService::instance()->loadingBlackListFailed(code != 0 ? code : -1, text(error));
}

// The outcome of a black-list change of the user, for the page that asked, on the GUI thread. When the answer was
// lost, the friends and the black list are asked for again, and the page is told again as the server holds them
// (code 0 when the change is there: the world moves a user between the two lists).
void reportBlacklistChange(const QString &userId, bool toBlacklist, int code, const QString &error)
{
    ContactService *service = ContactService::instance();
    const QString shown = ContactService::blacklistChangeText(toBlacklist, code, error);
    service->postToGui([service, userId, toBlacklist, code, shown] {
        emit service->blacklistResult(userId, toBlacklist, code, shown);
        if (!EngineTexts::outcomeUnknown(code))
            return;
        service->reloadFriends(
            [service, userId, toBlacklist, code](int askCode, const QString &askError, const QSet<QString> &friends) {
                // For a move to the black list the user has to be missing from the friends (false
                // != true), for a move out of it the user has to be among them (true != false).
                // When the question itself failed, askCode is not 0 and the page gets the first
                // code again.
                const bool done = askCode == 0 && friends.contains(userId) != toBlacklist;
                const QString action = toBlacklist ? QStringLiteral("移至黑名单") : QStringLiteral("移出黑名单");
                emit service->blacklistResult(userId, toBlacklist, done ? 0 : code,
                                              EngineTexts::checked(action, askCode, askError));
            });
    });
}

// The engine answers an accepted addition with the whole black list; a user the server refused is not on it.
void addBlackCallback(const QString &userId, int code, const char *error, const char *data)
{
    qDebug() << "addBlackCallback code:" << code << "error:" << text(error) << "data:" << LogText::ofJson(data)
             << QThread::currentThreadId();
    logEngineText("addBlackCallback", LogText::ofJson(data));
    QJsonObject reply;
    const bool parsed = parseObject(bytes(data), reply, "addBlackCallback");
    if (code != 0 || !parsed) {
        logEngineFailure("addBlackCallback", code, text(error));
        reportBlacklistChange(userId, true, code != 0 ? code : -1, text(error));
        return;
    }
    bool listed = false;
    for (const QJsonValue &value : reply.value(QLatin1String("blackList")).toArray())
        listed = listed || value.toObject().value(QLatin1String("userId")).toString() == userId;
    // The slot of this signal and the lambda posted by reportBlacklistChange() are both queued to
    // the service, and Qt delivers them in the order they were posted. The slot has therefore
    // taken in the new list before the page hears the result. A user missing from the list is
    // reported with -1.
    emit ContactService::instance()->signal_getBlacklistInfo(reply);
    reportBlacklistChange(userId, true, listed ? 0 : -1, QString());
}

void deleteBlackListCallback(const QString &userId, int code, const char *error, const char *data)
{
    qDebug() << "deleteBlackListCallback code:" << code << "error:" << text(error) << "data:" << LogText::ofJson(data);
    logEngineText("deleteBlackListCallback", LogText::ofJson(data));
    QJsonObject reply;
    const bool parsed = parseObject(bytes(data), reply, "deleteBlackListCallback");
    if (code != 0 || !parsed) {
        logEngineFailure("deleteBlackListCallback", code, text(error));
        // A failed removal is told in two ways: removeBlacklistItemResult carries a JSON object,
        // blacklistResult the user, the direction and the text. Pages may listen to either, so
        // both have to go out.
        const QJsonObject refusal{
            {QStringLiteral("code"), code != 0 ? code : -1},
            {QStringLiteral("error"), ContactService::blacklistChangeText(false, code, text(error))}};
        ContactService *service = ContactService::instance();
        service->postToGui([service, refusal] { emit service->removeBlacklistItemResult(refusal); });
        reportBlacklistChange(userId, false, code != 0 ? code : -1, text(error));
        return;
    }
    // The server answers each user with a code of its own.
    int itemCode = -1;
    QString itemError;
    // itemCode starts at -1, so a reply that does not name this user counts as a failure, and so
    // does an entry without a numeric code. With the single entry toId "7", code 0, the result is
    // 0 for user "7" and stays -1 for user "8".
    for (const QJsonValue &value : reply.value(QLatin1String("data")).toArray()) {
        const QJsonObject item = value.toObject();
        if (item.value(QLatin1String("toId")).toString() != userId)
            continue;
        itemCode = item.value(QLatin1String("code")).toInt(-1);
        itemError = item.value(QLatin1String("error")).toString();
    }
    ContactService *service = ContactService::instance();
    // Posted ahead of the report below, so the slot has worked through the reply before the page
    // is told.
    service->postToGui([service, reply] { service->slot_blacklistToFriendResponse(reply); });
    reportBlacklistChange(userId, false, itemCode, itemError);
}

void deleteFriendCallback(const QString &friendId, int code, const char *error, const char *data)
{
    qDebug() << "deleteFriendCallback code:" << code << "data:" << LogText::ofJson(data);
    logEngineText("deleteFriendCallback", LogText::ofJson(data));
    if (code != 0)
        logEngineFailure("deleteFriendCallback", code, text(error));
    // Called after a failure too, because handleDeleteFriend() reports it and may have to ask the
    // server again. friendId comes from the request: an answer that failed need not name the user.
    ContactService::instance()->handleDeleteFriend(friendId, code, text(error), bytes(data));
}

void updateFriendCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    qDebug() << "updateFriendCallback code:" << code << "error:" << text(error) << "data:" << LogText::ofJson(data);
    logEngineText("updateFriendCallback", LogText::ofJson(data));
    if (code != 0) {
        logEngineFailure("updateFriendCallback", code, text(error));
        return;
    }
    ContactService::instance()->handleUpdateFriend(code, bytes(data));
}

// --- engine events (engine threads) -----------------------------------------------------------------------------

void friendAddRequestCallback(const char *json, const void *userData)
{
    Q_UNUSED(userData)
    std::printf("friendAddRequestCallback::jsonFriendAddRequestPendencyArray:%s\n",
                qUtf8Printable(LogText::ofJson(json)));
    // stdout is usually fully buffered when it goes to a file or a pipe; the flush makes the line
    // appear at once.
    std::fflush(stdout);
    qDebug() << "friendAddRequestCallback:" << LogText::ofJson(json);
    logEngineText("friendAddRequestCallback", LogText::ofJson(json));
    ContactService::instance()->handleFriendAddRequest(bytes(json));
}

void onDeleteFriendCallback(const char *json, const void *userData)
{
    Q_UNUSED(userData)
    std::printf("app onDeleteFriendCallback::deleteFriendJsondata:%s\n", qUtf8Printable(LogText::ofJson(json)));
    std::fflush(stdout);
    logEngineText("onDeleteFriendCallback", LogText::ofJson(json));
    ContactService::instance()->handleOnDeleteFriend(bytes(json));
}

void onAddFriendCallback(const char *json, const void *userData)
{
    Q_UNUSED(userData)
    qDebug() << "onAddFriendCallback:" << LogText::ofJson(json);
    logEngineText("onAddFriendCallback", LogText::ofJson(json));
    // Like the other callbacks for JSON events, this one only logs and copies the text. The
    // handler parses it and changes threads.
    ContactService::instance()->handleOnAddFriend(bytes(json));
}

void onUpdateFriendProfileCallback(const char *json, const void *userData)
{
    Q_UNUSED(userData)
    qDebug() << "onUpdateFriendProfileCallback:json:" << LogText::ofJson(json);
    logEngineText("onUpdateFriendProfileCallback", LogText::ofJson(json));
    ContactService::instance()->handleUpdateFriendProfile(bytes(json));
}

void onAddUserToBlackListCallback(const char *json, const void *userData)
{
    Q_UNUSED(userData)
    logEngineText("onAddUserToBlackListCallback", LogText::ofJson(json));
    ContactService::instance()->handleAddUserToBlackList(bytes(json));
}

void onDelUserFromBalckCallback(const char *json, const void *userData)
{
    Q_UNUSED(userData)
    logEngineText("onDelUserFromBalckCallback", LogText::ofJson(json));
    ContactService::instance()->handleDelUserFromBlackList(bytes(json));
}

void onAfterLoginLoadStatusCallback(Brevanto::IM::BIMLoadingStatus status, int code, const char *message,
                                    const void *userData)
{
    Q_UNUSED(userData)
    qDebug() << "onAfterLoginLoadStatusCallback:" << static_cast<int>(status) << code << text(message);
    // The status travels as a plain int, so handleLoadStatus() switches on numbers. If the
    // engine's enumeration were renumbered, the compiler would not point to that switch.
    ContactService::instance()->handleLoadStatus(static_cast<int>(status), code, text(message));
}

void bimFriendApplyReadedCallback(const char *json, const void *userData)
{
    qDebug() << "bimFriendApplyReadedCallback:" << LogText::ofJson(json) << userData;
    logEngineText("bimFriendApplyReadedCallback", LogText::ofJson(json));
    ContactService::instance()->handleFriendApplyReaded(bytes(json));
}

} // namespace

// --- frame ------------------------------------------------------------------------------------------------------

ContactService::ContactService(QObject *parent)
    : QObject(parent)
    , m_contactListModel(new ContactListModel(this))
    , m_searchNewContactModel(new ContactListModel(this))
    , m_newFriendItemModel(new NewFriendItemModel(this))
    , m_blacklistModel(new ObjectListModel(this))
    , m_contactProxyModel(new ConversationListSortFilterProxyModel(this))
    , m_contactFilterRobotModel(new ConversationListSortFilterProxyModel(this))
    , m_groupContactListModel(new ContactListModel(this))
    , m_contactModelList(new ObjectListModel(this))
    , m_findNewFriendDlg(new findNewFriendDlg)
    , m_network(new QNetworkAccessManager(this))
{
    // Queued connections store copies of their arguments through Qt's meta-type system. Without
    // the registration a queued signal carrying one of these types would be dropped at run time
    // with a warning.
    qRegisterMetaType<Contact>("Contact");
    qRegisterMetaType<QList<QString>>("QList<QString>");

    // Both proxies read the same source rows and sort them by pinyin code. They differ once
    // getContactFilterRobotModel() sets a filter on the second.
    for (ConversationListSortFilterProxyModel *proxy : {m_contactProxyModel, m_contactFilterRobotModel}) {
        proxy->setSourceModel(m_contactListModel);
        proxy->setFilterKeyColumn(0);
        proxy->setSortRoles({{ContactListModel::PinyinCodeRole, Qt::AscendingOrder}});
    }

    using namespace Brevanto::IM;
    // From here on engine events can arrive. One that comes on another thread during construction
    // waits inside instance(), because C++ lets other threads past a function-local static only
    // when it is complete; it then finds the connections below in place. The user data is null
    // since the callbacks reach the service through instance().
    BIMSetFriendAddRequestCallback(&friendAddRequestCallback, nullptr);
    BIMSetOnDeleteFriendCallback(&onDeleteFriendCallback, nullptr);
    BIMSetOnAddFriendCallback(&onAddFriendCallback, nullptr);
    BIMSetUpdateFriendProfileCallback(&onUpdateFriendProfileCallback, nullptr);
    BIMSetAddUserToBlackListCallback(&onAddUserToBlackListCallback, nullptr);
    BIMSetDelUserFromBlackListCallback(&onDelUserFromBalckCallback, nullptr);
    BIMSetAfterLoginLoadStatusCallback(&onAfterLoginLoadStatusCallback, nullptr);
    BIMSetFriendApplyReadedCallback(&bimFriendApplyReadedCallback, nullptr);

#ifndef TIVORA_PATRONDESK
    // The patronDesk build does not tie the dialog to the search. There the results leave through
    // signalSearchFriend and signalSearchSuccess instead.
    connect(m_findNewFriendDlg, &findNewFriendDlg::signals_requestSearchNewContactList, this,
            &ContactService::slot_requestSearchNewContactList);
    connect(this, &ContactService::response_searchFriend, m_findNewFriendDlg,
            &findNewFriendDlg::Slots_response_searchFriend);
    connect(this, &ContactService::response_addFriend, m_findNewFriendDlg, &findNewFriendDlg::showAddFriendResult);
    connect(this, &ContactService::addFriendAbandoned, m_findNewFriendDlg, &findNewFriendDlg::addFriendAbandoned);
#endif
    connect(m_findNewFriendDlg, &findNewFriendDlg::signal_StartChatSession, this,
            &ContactService::signalStartChatSession);
    connect(m_findNewFriendDlg, &findNewFriendDlg::signal_addFriendRequest, this,
            &ContactService::signalAddFriendRequest);
    // Queued because these signals are also emitted on engine threads while their slots change
    // models that belong to the GUI thread. Queued calls from one thread also keep the order of
    // emission, on which handleRobots() and handleApplicationList() depend.
    connect(this, &ContactService::addNewFriendApply, this, &ContactService::slot_addNewFriendApply,
            Qt::QueuedConnection);
    connect(this, &ContactService::addNewContact, this, &ContactService::slot_addNewContact, Qt::QueuedConnection);
    connect(this, &ContactService::signal_getBlacklistInfo, this, &ContactService::slot_friendToBlacklistResponse,
            Qt::QueuedConnection);
}

ContactService *ContactService::instance()
{
    // The first call has to be made on the GUI thread: the constructor creates a dialog, and the
    // thread it runs on becomes the one postToGui() delivers to. The object is not deleted, so
    // lambdas that captured the pointer stay valid.
    static ContactService *const self = new ContactService;
    return self;
}

void ContactService::onGuiThread(std::function<void()> fn)
{
    // Runs fn at once when the caller is already on the service's thread. Such a direct call
    // overtakes work that is still queued, so postToGui() is the one to use where the order
    // matters.
    if (QThread::currentThread() == thread())
        fn();
    else
        postToGui(std::move(fn));
}

void ContactService::postToGui(std::function<void()> fn)
{
    // Queues even when called on the GUI thread, so fn runs later from the event loop, after work
    // posted earlier by the same thread. fn must own what it uses; references to the caller's
    // locals would be dead by then.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void ContactService::setIsHasNewFriends(bool isHasNewFriends)
{
    // The comparison with the stored value comes after the change of thread. Two engine threads
    // calling at once are thus handled one after the other on the GUI thread, and no lock is
    // needed here.
    if (QThread::currentThread() != thread()) {
        postToGui([this, isHasNewFriends] { setIsHasNewFriends(isHasNewFriends); });
        return;
    }
    if (isHasNewFriends == m_isHasNewFriends)
        return;
    m_isHasNewFriends = isHasNewFriends;
    emit isHasNewFriendsChanged();
}

void ContactService::setSelectedFriendId(QString selectedFriendId)
{
    // Returning on an equal value keeps two objects that follow each other's signals from going
    // round in circles.
    if (selectedFriendId == m_selectedFriendId)
        return;
    m_selectedFriendId = selectedFriendId;
    emit selectedFriendIdChanged(m_selectedFriendId);
}

QString ContactService::textDataMigration()
{
    // The function-local static builds the text once, on first use, and C++ guards that step
    // between threads. The other text functions work the same way.
    static const QString value = QStringLiteral("正在数据迁移,请稍后");
    return value;
}

QString ContactService::textGetUserInfo()
{
    static const QString value = QStringLiteral("获取用户信息");
    return value;
}

QString ContactService::textGetGroupInfo()
{
    static const QString value = QStringLiteral("获取群组信息");
    return value;
}

QString ContactService::textGetOfflineInfo()
{
    static const QString value = QStringLiteral("获取离线信息");
    return value;
}

QString ContactService::textGetConversationInfo()
{
    static const QString value = QStringLiteral("获取会话信息");
    return value;
}

QString ContactService::textAddFriendFailed()
{
    static const QString value = QStringLiteral("添加好友失败!");
    return value;
}

QString ContactService::joinPinyin(const QVector<QPair<QString, QString>> &codes)
{
    // Joins the second halves of the pairs without a separator: ("a", "x") and ("b", "y") give
    // "xy". No pairs give an empty text.
    QString joined;
    for (const auto &code : codes)
        joined += code.second;
    return joined;
}

QString ContactService::singleConversationId(const QString &peerId)
{
    // Own id "7" and peer "9" give "0_7_9". The own id stands before the peer's, and swapping them
    // would name a different conversation. The two ids are filled in by one arg() call, so a
    // percent sign in the first cannot take the place of the second.
    return QStringLiteral("%1_%2_%3").arg(0).arg(ownUserId(), peerId);
}

bool ContactService::contactFromJson(const QJsonObject &object, Contact &contact)
{
    // A missing or null userState counts as 0. Any other value that converts to a number besides
    // 0, also the text "1", rejects the user. This happens before contact is touched, so on false
    // the caller's object is unchanged.
    const QJsonValue state = object.value(QLatin1String("userState"));
    if (!state.isUndefined() && !state.isNull() && state.toVariant().toInt() != 0) {
        qDebug() << "ContactService::slot_addNewContact,userState: " << LogText::ofValue(state);
        return false;
    }
    contact = Contact();
    contact.userId = object.value(QLatin1String("userId")).toString();
    contact.userName = object.value(QLatin1String("userName")).toString();
    contact.remark = object.value(QLatin1String("remark")).toString();
    const QJsonValue type = object.value(QLatin1String("userType"));
    contact.userType = type.isUndefined() || type.isNull() ? 0 : type.toVariant().toInt();
    // Remark and user name get codes of their own, whatever the list shows. pinyinCode is
    // different: it is made from the displayed name and is the key both proxies sort by, so it has
    // to be renewed whenever remark or name change what is shown.
    PinyinUtil::toPinyinComplete(contact.remark, contact.remarkCodes);
    PinyinUtil::toPinyinComplete(contact.userName, contact.nameCodes);
    contact.remarkPinyin = joinPinyin(contact.remarkCodes);
    contact.namePinyin = joinPinyin(contact.nameCodes);
    contact.pinyinCode = PinyinUtil::toPinyin(displayName(contact));
    contact.headPhoto = object.value(QLatin1String("userPhoto")).toString();
    contact.userSign = object.value(QLatin1String("userSign")).toString();
    contact.userSex = object.value(QLatin1String("userSex")).toVariant().toInt();
    contact.tivoraId = object.value(QLatin1String("tivoraId")).toString();
    contact.userMobile = object.value(QLatin1String("mobile")).toString();
    // 0 is the value for a contact; slot_friendToBlacklistResponse() gives black-listed users a
    // relationType of 1, and getContactDetail() gives -1 to an applicant without a contact row.
    contact.relationType = 0;
    contact.relationDelType = 0;
    return true;
}

void ContactService::slot_logout()
{
    // The dialog is only closed, not deleted: startFindFriendGui() uses the same object again
    // after the next login.
    m_findNewFriendDlg->close();
    qDebug() << "ContactService::slot_logout begin";
    emit m_contactListModel->signal_clear();
    emit m_searchNewContactModel->signal_clear();
    emit m_groupContactListModel->signal_clear();
    m_blacklistModel->clear();
    m_contactModelList->clear();
    m_newFriendItemModel->clear();
    // Cleared without notice: the pages that show the mark are gone with the logout.
    m_isHasNewFriends = false;
    qDebug() << "ContactService::slot_logout end";
}

// --- the contact list -------------------------------------------------------------------------------------------

void ContactService::getContactList()
{
    // Returns at once; the rows arrive later through getFriendCallback(). Each readable answer
    // replaces the whole list, so callers use this as a plain reload after a change instead of
    // patching single rows.
    m_bimMgr.getFriendList(BIMCommCallback(&getFriendCallback, nullptr));
}

void ContactService::handleFriendList(int code, const QByteArray &data)
{
    Q_UNUSED(code)
    QJsonObject reply;
    if (!parseObject(data, reply, "getFriendCallback"))
        return;
    // The rows are built and put in the contacts page's order here, off the GUI thread, and replace the list in
    // one step there.
    const QString ownId = ownUserId();
    QList<Contact> rows;
    QVector<ShownName> names; // of the users who get no row
    const QJsonArray friends = reply.value(QLatin1String("friendList")).toArray();
    TVAPPLOG(TivoraLog::Debug, QStringLiteral("getFriend==>"), "%d friends", friends.size());
    rows.reserve(friends.size());
    for (const QJsonValue &value : friends) {
        const QJsonObject element = value.toObject();
        const QString userId = element.value(QLatin1String("userId")).toString();
        // The own account gets neither a contact row nor an entry among the names.
        if (userId == ownId)
            continue;
        Contact contact;
        if (contactFromJson(element, contact)) {
            rows.append(contact);
            continue;
        }
        // A user who gets no row is named in the conversations all the same.
        const QString remark = element.value(QLatin1String("remark")).toString();
        const QString name = remark.isEmpty() ? element.value(QLatin1String("userName")).toString() : remark;
        names.append({userId, name, element.value(QLatin1String("userPhoto")).toString()});
    }
    // In the order the page shows them, so that the view takes each slice of rows in after those before it.
    const Qt::CaseSensitivity cs = m_contactProxyModel->sortCaseSensitivity();
    const bool localeAware = m_contactProxyModel->isSortLocaleAware();
    // The comparison uses the proxy's own function and settings; with any other order the proxy
    // would have to move the rows again. stable_sort leaves users with equal pinyin codes in the
    // order the engine listed them.
    std::stable_sort(rows.begin(), rows.end(), [cs, localeAware](const Contact &a, const Contact &b) {
        return ConversationListSortFilterProxyModel::compareTexts(a.pinyinCode, b.pinyinCode, cs, localeAware) < 0;
    });
    // A hash, since replaceContacts() looks names up by user id. If the engine lists a rejected
    // user twice, the later entry wins.
    QHash<QString, ShownName> others;
    for (const ShownName &name : qAsConst(names))
        others.insert(name.userId, name);
    // The index maps user ids to row numbers, so it has to be built after the sort. Sorting the
    // rows later would make it point to the wrong users.
    const QMultiHash<QString, int> index = ContactListModel::rowsOfUsers(rows);
    postToGui([this, rows, index, others] { replaceContacts(rows, index, others); });
}

void ContactService::replaceContacts(const QList<Contact> &rows, const QMultiHash<QString, int> &index,
                                     const QHash<QString, ShownName> &others)
{
    emit m_contactListModel->signal_clear();
    m_contactListModel->setContactList(rows, index);
    // Sorted from the first load on: an account without robots gets no robot answer that would sort it.
    sortContactModelList();
    // The conversations show the name and photo of each friend, and of each user the list names without a row.
    ConversationService::instance()->updateUserNames([this, &others](const QString &userId, ShownName &name) {
        // Users without a row are tried first, then the contact rows; the result is false when
        // neither knows the user. The lambda holds others by reference and is therefore valid only
        // during this call: it must not be stored or queued.
        if (const auto other = others.constFind(userId); other != others.cend()) {
            name = other.value();
            return true;
        }
        if (!m_contactListModel->isExist(userId))
            return false;
        const Contact contact = m_contactListModel->getContactByUserId(userId);
        name = {userId, displayName(contact), contact.headPhoto};
        return true;
    });
    // The new list holds only what the friend list named, so the robots have to be asked for after
    // each load; handleRobots() adds them to the rows.
    getRobotInfo();
}

void ContactService::slot_addNewContact(QJsonObject jsonObject)
{
    qDebug() << "slot_addNewContact,jsonObject: " << LogText::ofValue(jsonObject);
    Contact contact;
    if (!contactFromJson(jsonObject, contact))
        return;
    qDebug() << QStringLiteral("ContactService::slot_addNewContact,userName: %1,remark: %2, tivoraId: %3, mobile: %4")
                    .arg(contact.userName, contact.remark, contact.tivoraId, LogText::ofText(contact.userMobile));
    // Appended here, on the GUI thread, in the order the rows were announced: through the model's own queued
    // append a row of one load could land after the clear of the next one and be listed twice. A row already
    // listed (a robot announced again by a load overlapping the friend list's replacement) is updated instead.
    if (m_contactListModel->isExist(contact.userId)) {
        emit m_contactListModel->signal_update(contact);
        return;
    }
    m_contactListModel->append(contact);
}

QSortFilterProxyModel *ContactService::getContactModel()
{
    return m_contactProxyModel;
}

QSortFilterProxyModel *ContactService::getContactFilterRobotModel()
{
    // The filter belongs to this proxy alone. The source rows, which getContactModel() shows as
    // well, are not changed by it. Repeated calls set the same values and return the same object.
    m_contactFilterRobotModel->setFilterRoleValue(ContactListModel::UserTypeRole, 3);
    m_contactFilterRobotModel->setFilterEnabled(true);
    // Setting the role re-evaluates the filter.
    m_contactFilterRobotModel->setFilterRole(ContactListModel::UserTypeRole);
    m_contactFilterRobotModel->invalidate();
    return m_contactFilterRobotModel;
}

void ContactService::sortContactModelList()
{
    // handleRobots() calls this method by its name as text, so after a renaming the code would
    // still compile and the call would fail at run time.
    m_contactProxyModel->sort(0, Qt::AscendingOrder);
}

ContactListModel *ContactService::getNewCreateGroupContactListModel()
{
    // The page gets a copy of the contacts in a model of its own, so what happens there does not
    // reach the contact list. seachGroupList() fills the same model: each call replaces the rows
    // the other one left.
    emit m_groupContactListModel->signal_clear();
    m_groupContactListModel->setContactList(m_contactListModel->getContactList());
    return m_groupContactListModel;
}

ContactListModel *ContactService::seachGroupList(QString seachKey)
{
    // A contact is kept when its name, its pinyin code or its remark contains the key, in any
    // case. The key "li" thus finds a contact whose pinyin code is "LIMING" although the name is
    // written in Chinese. An empty key is contained in every text and keeps the whole list.
    const QString upperKey = seachKey.toUpper();
    QList<Contact> kept;
    const QList<Contact> contacts = m_contactListModel->getContactList();
    for (const Contact &contact : contacts) {
        if (contact.userName.contains(seachKey, Qt::CaseInsensitive) ||
            contact.pinyinCode.contains(upperKey, Qt::CaseInsensitive) ||
            contact.remark.contains(seachKey, Qt::CaseInsensitive))
            kept.append(contact);
    }
    emit m_groupContactListModel->signal_clear();
    m_groupContactListModel->setContactList(kept);
    return m_groupContactListModel;
}

ObjectListModel *ContactService::getContactModelList()
{
    return m_contactModelList;
}

ContactListModel *ContactService::getSearchNewContactModel()
{
    return m_searchNewContactModel;
}

void ContactService::startFindFriendGui()
{
    // Closing first makes a dialog that is already open start over. showNormal() brings it back
    // from a minimised or maximised state.
    m_findNewFriendDlg->close();
    m_findNewFriendDlg->resetSearchPage();
    m_findNewFriendDlg->showNormal();
    m_findNewFriendDlg->show();
}

void ContactService::startFindFriendTxtGui(QString showTxt)
{
    m_findNewFriendDlg->close();
    m_findNewFriendDlg->resetSearchPage();
    m_findNewFriendDlg->showNormal();
    // The text is set after resetSearchPage(), so the reset cannot undo it.
    m_findNewFriendDlg->setSearchText(showTxt);
    m_findNewFriendDlg->show();
}

QObject *ContactService::getContactDetail(QString userId)
{
    qDebug() << "ContactService::getContactDetail userId:" << userId;
    qDebug() << "ContactService::getContactDetail:" << m_blacklistModel->cnt();
    // A black-listed user is answered with the black list's own row. In the other cases a new
    // model is made on each call, with the service as parent; it is a snapshot, and later changes
    // to the contact row do not reach it.
    if (ContactModel *listed = findInBlacklist(m_blacklistModel, userId)) {
        qDebug() << "ContactService::getContactDetail:contactModel:" << listed->getUserName()
                 << listed->getRelationType();
        return listed;
    }
    auto *model = new ContactModel(this);
    // The pinyin code is copied for contacts only, since handleUserInfo() builds the search rows
    // without one.
    auto fill = [model](const Contact &row, bool withPinyin) {
        model->setUserId(row.userId);
        model->setUserType(row.userType);
        model->setUserName(row.userName);
        model->setUserRemark(row.remark);
        model->setUserPhoto(row.headPhoto);
        model->setUserSign(row.userSign);
        model->setProvince(row.userArea);
        model->setSex(row.userSex);
        model->setRelationType(row.relationType);
        model->setRelationDelType(row.relationDelType);
        if (withPinyin)
            model->setUserPinyinCode(row.pinyinCode);
    };
    const Contact contact = m_contactListModel->getContactByUserId(userId);
    if (!contact.userId.isEmpty()) {
        qDebug() << "ContactService::getContactDetail userId:AA" << contact.remark << contact.userName
                 << contact.headPhoto;
        fill(contact, true);
    }
    if (model->getUserId().isEmpty()) {
        const Contact found = m_searchNewContactModel->getContactByUserId(userId);
        if (!found.userId.isEmpty()) {
            qDebug() << "ContactService::getContactDetail userId:BB";
            fill(found, false);
        }
    }
    // The applications are tried when nothing was found so far, and also when a row was found but
    // its name is empty. The relation values then come from the contact row if there is one; -1
    // marks an applicant who is not a contact.
    if (model->getUserId().isEmpty() || model->getUserName().isEmpty()) {
        const FriendApplyItem apply = m_newFriendItemModel->findByUserId(userId);
        if (!apply.userId.isEmpty()) {
            qDebug() << "ContactService::getContactDetail userId:CC";
            model->setUserId(apply.userId);
            model->setUserType(1);
            model->setUserName(apply.userName);
            model->setUserPhoto(apply.userPhoto);
            model->setUserSign(apply.userSign);
            model->setProvince(apply.userArea);
            model->setSex(apply.userSex);
            model->setRelationType(contact.userId.isEmpty() ? -1 : contact.relationType);
            model->setRelationDelType(contact.userId.isEmpty() ? -1 : contact.relationDelType);
        }
    }
    // Without both an id and a name there is nothing to show. Callers have to be ready for null,
    // as handleUpdateFriendProfile() is.
    if (model->getUserId().isEmpty() || model->getUserName().isEmpty())
        return nullptr;
    return model;
}

void ContactService::getFriendDetail(QVector<QString> userIdList)
{
    // Nothing is returned here; the details arrive later through signalGetUserInfo.
    m_bimMgr.getFriendsDetailInfo(toStdList(userIdList.toList()), BIMCommCallback(&getFriendDetailCallback, nullptr));
}

void ContactService::requestApply() {}

void ContactService::slot_getUserInfo(QJsonObject jsonObject)
{
    emit signalGetUserInfo(jsonObject);
}

void ContactService::slot_contactNameChanged(QString contactId, QString newName, QString pinyinCode, bool isRemark)
{
    // For an unknown user the row comes back with an empty userId, which is how this class tests
    // for a missing contact. The row is a copy, so the list changes only when signal_update hands
    // it back.
    Contact row = m_contactListModel->getContactByUserId(contactId);
    if (row.userId.isEmpty())
        return;
    row.pinyinCode = pinyinCode;
    if (isRemark) {
        row.remark = newName;
        // The old codes are cleared first so that none of them can stay beside those of the new
        // text. The codes of the other name, which did not change, are left alone.
        row.remarkCodes.clear();
        PinyinUtil::toPinyinComplete(newName, row.remarkCodes);
        row.remarkPinyin = joinPinyin(row.remarkCodes);
    } else {
        row.userName = newName;
        row.nameCodes.clear();
        PinyinUtil::toPinyinComplete(newName, row.nameCodes);
        row.namePinyin = joinPinyin(row.nameCodes);
    }
    emit m_contactListModel->signal_update(row);
    // pinyinCode is the sort key, so a renamed contact may belong in another place.
    sortContactModelList();
}

void ContactService::slot_updateFriendInfo(QString contactId, QString userName, QString userPhoto)
{
    Contact row = m_contactListModel->getContactByUserId(contactId);
    if (row.userId.isEmpty())
        return;
    row.userName = userName;
    row.headPhoto = userPhoto;
    emit m_contactListModel->signal_update(row);
    // The conversations get the displayed name, not the new user name: with remark "Boss", a
    // change of the user name from "Ann" to "Anna" still shows "Boss".
    emit ConversationService::instance()->sigUpdateFriendName(contactId, displayName(row));
}

// --- users, robots and the search -------------------------------------------------------------------------------

#ifndef TIVORA_PATRONDESK
void ContactService::slot_requestSearchNewContactList(QString keyword)
{
    searchByMobile(keyword);
}
#endif

void ContactService::searchByMobile(const QString &keyword)
{
    // Raising the number first makes the answers still on their way outdated. If search 1 is
    // waiting for its answer when search 2 starts, the counter is 2, and both finishSearch() and
    // getUserInfoCallback() drop what belongs to 1.
    const quint64 serial = ++m_searchSerial;
    const QString url =
        QStringLiteral("%1/user/userByMobile").arg(TivoraInfrastructure::instance()->getServerConfig().apiBaseUrl);
    qDebug() << "ContactService::requestSearchNewContactList url:" << url;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QJsonObject body;
    body.insert(QStringLiteral("mobile"), keyword);
    QNetworkReply *reply = m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Indented));
    const TivoraWebAnswer answer = TivoraWebAnswer::await(reply, ContactTimings::instance().searchTimeoutMs);
    // Released before the answer is tested, so the early return does not leak the reply.
    // deleteLater() postpones the destruction until control is back in the event loop.
    reply->deleteLater();
    if (!answer.answered()) {
        TVLOG_ERROR(QStringLiteral("apid_1025"),
                    QStringLiteral("ContactService::requestSearchNewContactList: %1: %2").arg(url, answer.errorText));
        return;
    }
    finishSearch(answer, serial);
}

void ContactService::finishSearch(const TivoraWebAnswer &answer, quint64 serial)
{
    if (!answer.ok())
        TVLOG_ERROR(QStringLiteral("apid_1025"), QStringLiteral("ContactService::requestSearchNewContactList: %1 (%2)")
                                                     .arg(answer.errorText)
                                                     .arg(answer.error));
    if (serial != m_searchSerial) {
        qDebug() << "ContactService::requestSearchNewContactList: a newer search started, this answer is dropped";
        return;
    }
    const QJsonObject object = QJsonDocument::fromJson(answer.body).object();
    qDebug().noquote() << "ContactService::requestSearchNewContactList:" << answer.description();
    // A search has two steps: the web service turns the mobile number into a user id, and the
    // engine turns the id into a name and a photo. Code 0 leads on to the second step, with the
    // search number sent along as user data. Any other code clears the earlier hits and passes the
    // server's object to the page.
    if (object.value(QLatin1String("code")).toInt() == 0) {
        const QString userId = object.value(QLatin1String("data")).toString();
        if (!userId.isEmpty())
            m_bimMgr.getUsersInfo({userId.toStdString()}, BIMCommCallback(&getUserInfoCallback, serialData(serial)));
        return;
    }
    emit m_searchNewContactModel->signal_clear();
#ifdef TIVORA_PATRONDESK
    emit signalSearchFriend(object);
#else
    emit response_searchFriend(object);
#endif
}

void ContactService::handleUserInfo(int code, const QByteArray &data)
{
    Q_UNUSED(code)
    QJsonObject reply;
    if (!parseObject(data, reply, "getUserInfoCallback"))
        return;
    // The earlier hits are removed only now that the new answer could be read, so an unreadable
    // one leaves them in place.
    emit m_searchNewContactModel->signal_clear();
    for (const QJsonValue &value : reply.value(QLatin1String("data")).toArray()) {
        const QJsonObject user = value.toObject();
        Contact contact;
        contact.userId = user.value(QLatin1String("userId")).toString();
        contact.userName = user.value(QLatin1String("userName")).toString();
        contact.headPhoto = user.value(QLatin1String("userPhoto")).toString();
        contact.userSex = sexOf(user.value(QLatin1String("userSex")));
        // -1 marks a user who is not known yet. The test below sets it to 0 for somebody in the
        // black list or the contacts, and the value travels to the page in "relationDelType", so
        // that it can tell a stranger from a known user.
        contact.relationDelType = -1;
        // The mobile number is one of the custom items. The first item whose key contains "mobile"
        // in any case is taken, so "userMobile" matches too; without one the number stays empty.
        for (const QJsonValue &item : user.value(QLatin1String("customItem")).toArray()) {
            if (item.toObject()
                    .value(QLatin1String("key"))
                    .toString()
                    .contains(QLatin1String("mobile"), Qt::CaseInsensitive)) {
                contact.userMobile = item.toObject().value(QLatin1String("value")).toString();
                break;
            }
        }
        qDebug() << "ContactService::getContactDetail:" << m_blacklistModel->cnt();
        if (findInBlacklist(m_blacklistModel, contact.userId) || m_contactListModel->isExist(contact.userId))
            contact.relationDelType = 0;
        slot_addSeachFriend(contact);
    }
}

void ContactService::slot_addSeachFriend(Contact contact)
{
    qDebug() << "ContactService::slot_addSeachFriend:" << contact.userId << contact.userName;
    // The hit is kept in the model besides being announced, because getContactDetail() looks there
    // for users who are not contacts.
    m_searchNewContactModel->append(contact);
    // The keys differ from those of the engine's JSON: "headPhoto" here is "userPhoto" there, and
    // "userRemark" is "remark". Objects of the two kinds cannot be exchanged.
    QJsonObject object;
    object.insert(QStringLiteral("userId"), contact.userId);
    object.insert(QStringLiteral("userName"), contact.userName);
    object.insert(QStringLiteral("headPhoto"), contact.headPhoto);
    object.insert(QStringLiteral("userSex"), contact.userSex);
    object.insert(QStringLiteral("userArea"), contact.userArea);
    object.insert(QStringLiteral("userMobile"), contact.userMobile);
    object.insert(QStringLiteral("userRemark"), contact.remark);
    object.insert(QStringLiteral("relationDelType"), contact.relationDelType);
    object.insert(QStringLiteral("userSign"), contact.userSign);
#ifdef TIVORA_PATRONDESK
    emit signalSearchSuccess(object);
#else
    emit response_searchFriend(object);
#endif
}

void ContactService::slot_requestSearchNewContactListDone(QByteArray response)
{
    qDebug() << "slot_requestSearchNewContactListDone response: " << LogText::ofJson(response);
}

void ContactService::slot_requestSearchNewContactListError(QString error)
{
    qDebug() << "slot_requestSearchNewContactListError error: " << error;
}

void ContactService::getInviteUserInfo(QList<QString> userIdList)
{
    // Empty ids are dropped, as they can name no user. slot_friendAcceptedResponse() passes on
    // whatever ids its event carries.
    std::list<std::string> ids;
    for (const QString &id : userIdList)
        if (!id.isEmpty())
            ids.push_back(id.toStdString());
    m_bimMgr.getUsersInfo(ids, BIMCommCallback(&getUserListInfoCallback, nullptr));
}

void ContactService::getRobotInfo()
{
    m_bimMgr.getRobotsInfo(true, std::vector<std::string>(), BIMCommCallback(&getRobotInfoCallback, nullptr));
}

void ContactService::handleRobots(int code, const QByteArray &data)
{
    QJsonObject reply;
    if (!parseObject(data, reply, "getRobotInfoCallback") || code != 0)
        return;
    for (const QJsonValue &robot : reply.value(QLatin1String("users")).toArray()) {
        emit addNewContact(robot.toObject());
        TVAPPLOG(TivoraLog::Debug, QStringLiteral("getRobot==>"), "%s",
                 qUtf8Printable(robot.toObject().value(QLatin1String("userId")).toString()));
    }
    // Queued after the addNewContact signals above and to the same object, so it runs once the
    // last robot has its row. A direct call would sort on the engine's thread and before the rows
    // exist.
    QMetaObject::invokeMethod(this, "sortContactModelList", Qt::QueuedConnection);
}

// --- friend applications ----------------------------------------------------------------------------------------

void ContactService::addFriend(QString friendId, QString friendName, QString friendPhoto, QString applayRemark,
                               QString friendMemo, int friendSource, QString sourceGroup, QString sourceGroupName)
{
    Q_UNUSED(friendName)
    Q_UNUSED(friendPhoto)
    Q_UNUSED(friendMemo)
    Q_UNUSED(friendSource)
    Q_UNUSED(sourceGroup)
    Q_UNUSED(sourceGroupName)
    qDebug() << "ContactService::addFriend friendId:" << friendId;
    // "data" is an array because the request can name several users; this one names a single user.
    // Remark and group name go out empty, and the parameters marked as unused do not reach the
    // server. Only the applicant's message is taken from the caller besides the id.
    QJsonObject item;
    item.insert(QStringLiteral("toId"), friendId);
    item.insert(QStringLiteral("remark"), QString());
    item.insert(QStringLiteral("groupName"), QString());
    item.insert(QStringLiteral("addSource"), QStringLiteral("8"));
    item.insert(QStringLiteral("addWording"), applayRemark);
    QJsonObject request;
    request.insert(QStringLiteral("fromId"), ownUserId());
    request.insert(QStringLiteral("data"), QJsonArray{item});
    request.insert(QStringLiteral("addType"), 0);
    request.insert(QStringLiteral("forceAddFlags"), 0);
    request.insert(QStringLiteral("clientType"), TivoraInfrastructure::instance()->getAppConfig().clientType);
    // friendId is captured by value because the page needs it to match the result with its
    // request, and an answer that failed or cannot be read would not give it.
    m_bimMgr.addFriend(QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString(),
                       BIMCommCallback([friendId](int code, const char *error, const char *data,
                                                  const void *) { addFriendCallback(friendId, code, error, data); },
                                       nullptr));
}

void ContactService::requestNewFriendList()
{
    // Cleared before asking, because the rows of the answer are only appended: without this a
    // second request would list the applications twice.
    m_newFriendItemModel->clear();
    m_bimMgr.getFriendApplicationList(BIMCommCallback(&getFriendApplicationListCallback, nullptr));
}

void ContactService::handleApplicationList(int code, const QByteArray &data)
{
    Q_UNUSED(code)
    QJsonObject reply;
    // The result need not be tested: after a failure reply is still empty, "data" is undefined and
    // the method returns below.
    parseObject(data, reply, "getFriendApplicationListCallback");
    const QJsonValue value = reply.value(QLatin1String("data"));
    if (value.isUndefined() || value.isNull())
        return;
    const QJsonObject list = value.toObject();
    const QJsonArray items = list.value(QLatin1String("friendshipApplyList")).toArray();
    const int unreadCount = list.value(QLatin1String("unreadCount")).toInt();
    qDebug() << "slot_requestNewFriendListDone itemArray.count(): " << items.size();
    // The items are announced from the last to the first, so a reply with A, B, C reaches the
    // model as C, B, A. The connection is queued and keeps this order.
    for (int i = items.size() - 1; i >= 0; --i)
        emit addNewFriendApply(items.at(i).toObject());
    // Only raises the mark. A reply without unread applications does not clear it; that is left to
    // the acceptance, the confirmed read request and the read event.
    if (unreadCount > 0)
        setIsHasNewFriends(true);
}

void ContactService::slot_addNewFriendApply(QJsonObject jsonObject)
{
    const QString userName = jsonObject.value(QLatin1String("fromUserName")).toString();
    const QDateTime now = QDateTime::currentDateTime();
    m_newFriendItemModel->append(jsonObject.value(QLatin1String("fromId")).toString(), userName,
                                 jsonObject.value(QLatin1String("fromUserPhoto")).toString(),
                                 jsonObject.value(QLatin1String("auditRemark")).toString(),
                                 jsonObject.value(QLatin1String("applyToRemark")).toString(),
                                 jsonObject.value(QLatin1String("approvStatus")).toInt(), now, QString(), 0, QString(),
                                 QString());
    qDebug() << "ContactService::slot_addNewFriendApply applicantName:" << userName << now;
    emit signalUpdateFriendApply();
}

void ContactService::setFriendApplyAllReade()
{
    // Changes nothing at once: the mark goes in setFriendApplicationReadCallback() when the engine
    // has confirmed.
    m_bimMgr.setFriendApplicationRead(BIMCommCallback(&setFriendApplicationReadCallback, nullptr));
}

NewFriendItemModel *ContactService::getNewFriendItemModel()
{
    return m_newFriendItemModel;
}

void ContactService::addFriendAccepted(QString userId, QString userName, QString userPhoto, int auditStatus)
{
    qDebug() << "ContactService::addFriendAccepted" << userId << userName << userPhoto << auditStatus;
    const std::string id = userId.toStdString();
    // 1 accepts, 3 refuses and 0 ignores the application; any other status sends nothing. Only an
    // acceptance has an answer that changes the lists, so the other two share a callback that just
    // logs.
    switch (auditStatus) {
    case 1:
        m_bimMgr.acceptFriendApplication(id, 2, BIMCommCallback(&acceptedCallback, nullptr));
        break;
    case 3:
        m_bimMgr.refuseFriendApplication(id, BIMCommCallback(&answerOnlyLoggedCallback, nullptr));
        break;
    case 0:
        m_bimMgr.ignoreFriendApplication(id, BIMCommCallback(&answerOnlyLoggedCallback, nullptr));
        break;
    default:
        break;
    }
}

void ContactService::handleAccepted(int code, const QString &error, const QByteArray &data)
{
    QJsonObject reply;
    // The two checks are kept apart: a failure has to be reported even when its answer is
    // unreadable, while a success is of no use without the "friendId" in the object.
    const bool parsed = parseObject(data, reply, "acceptedCallback");
    if (code != 0) {
        // A failed acceptance always reaches the page, also when the engine had no answer text to give.
        QString message = error;
        // The engine's text comes first, then the one in the reply, then the fixed text, so the
        // page does not get an empty message.
        if (message.isEmpty())
            message = reply.value(QLatin1String("error")).toString();
        if (message.isEmpty())
            message = textAddFriendFailed();
        logEngineFailure("acceptedCallback", code, message);
        QJsonObject result;
        result.insert(QStringLiteral("code"), code);
        result.insert(QStringLiteral("error"), message);
        postToGui([this, result] { emit signalAccepted(result); });
        return;
    }
    if (!parsed)
        return;
    // The applicant's row goes to status 2, and the reload brings the new friend into the
    // contacts. The mark is cleared here for the page, and the read request passes the same state
    // to the engine.
    emit m_newFriendItemModel->signal_updateAuditStatus(reply.value(QLatin1String("friendId")).toString(), 2);
    getContactList();
    setIsHasNewFriends(false);
    setFriendApplyAllReade();
}

void ContactService::deleteFriendApply(QString userId)
{
    m_bimMgr.deleteFriendApplication(userId.toStdString(), BIMCommCallback(&deleteFriendApplyCallback, nullptr));
}

void ContactService::slot_deleteFriendApplyResponse(QList<QString> friendIdList)
{
    qDebug() << "ContactService::slot_deleteFriendApplyResponse friendIdList.count():" << friendIdList.size();
    for (const QString &id : friendIdList)
        emit m_newFriendItemModel->signal_removeUserId(id);
}

void ContactService::slot_requestAddFriendResult(QJsonObject jsonObject)
{
    qDebug() << "ContactService::slot_requestAddFriendResult reply:"
             << jsonObject.value(QLatin1String("reply")).toInt();
}

void ContactService::slot_requestNewFriendListDone(QByteArray response)
{
    qDebug() << "ContactService::slot_requestNewFriendListDone" << LogText::ofJson(response);
}

void ContactService::slot_requestNewFriendListError(QString error)
{
    qDebug() << "ContactService::slot_requestNewFriendListError" << error;
}

void ContactService::slot_requestAddFriendAcceptedResult(QJsonObject jsonObject)
{
    qDebug() << "ContactService::slot_requestAddFriendAcceptedResult" << LogText::ofValue(jsonObject);
    // The same user list is used twice: first for the status of the application rows, then by
    // slot_friendAcceptedResponse() for the contact rows. A user without an application row still
    // becomes a contact.
    for (const QJsonValue &user : jsonObject.value(QLatin1String("userList")).toArray())
        emit m_newFriendItemModel->signal_updateAuditStatus(user.toObject().value(QLatin1String("userId")).toString(),
                                                            2);
    slot_friendAcceptedResponse(jsonObject);
}

void ContactService::slot_friendAcceptedResponse(QJsonObject jsonObject)
{
    qDebug() << "ContactService::slot_friendAcceptedResponse" << LogText::ofValue(jsonObject);
    QList<QString> ids;
    for (const QJsonValue &value : jsonObject.value(QLatin1String("userList")).toArray()) {
        const QJsonObject user = value.toObject();
        // A provisional row from the little the event carries, so that the new friend appears at
        // once. The remark is set to the user name and the sex to a fixed 1, since neither is read
        // from the event. getInviteUserInfo() below asks for the current name and photo of the
        // same users.
        Contact contact;
        contact.userId = user.value(QLatin1String("userId")).toString();
        contact.userName = user.value(QLatin1String("userName")).toString();
        contact.remark = contact.userName;
        contact.headPhoto = user.value(QLatin1String("userPhoto")).toString();
        contact.userSign = user.value(QLatin1String("userSign")).toString();
        contact.pinyinCode = PinyinUtil::toPinyin(contact.userName);
        contact.userType = 0;
        contact.userSex = 1;
        contact.relationDelType = 0;
        ids.append(contact.userId);
        // The friend may be listed already, for instance by the reload that handleAccepted()
        // starts, and must not get a second row.
        if (!m_contactListModel->isExist(contact.userId))
            m_contactListModel->append(contact);
    }
    getInviteUserInfo(ids);
    sortContactModelList();
}

// --- deleting friends, the black list, remarks and friend groups -------------------------------------------------

ObjectListModel *ContactService::getBlacklistListModel()
{
    qDebug() << "ContactService::getBlacklistListModel count:" << m_blacklistModel->cnt();
    return m_blacklistModel;
}

void ContactService::requestGetBlacklist()
{
    qDebug() << "ContactService::requestGetBlacklist thread:" << QThread::currentThreadId();
    // Changes the model directly, so engine-thread code has to come here through postToGui(), as
    // reloadFriends() and handleAddUserToBlackList() do. The list stays empty until
    // slot_friendToBlacklistResponse() fills it from the answer.
    if (m_blacklistModel->cnt() > 0)
        m_blacklistModel->clear();
    m_bimMgr.getBlackList(BIMCommCallback(&getBlackListCallback, nullptr));
}

void ContactService::slot_friendToBlacklistResponse(QJsonObject jsonObject)
{
    // Takes the answer to a load as well as the list that comes back from an addition; both carry
    // the complete black list. A code other than 0 returns before any row is touched.
    const int code = jsonObject.value(QLatin1String("code")).toInt();
    qDebug() << "ContactService::slot_friendToBlacklistResponse code:" << code << LogText::ofValue(jsonObject)
             << QThread::currentThreadId();
    if (code != 0) {
        const QString error = jsonObject.value(QLatin1String("error")).toString();
        qWarning() << "ContactService: the black list was not loaded, code:" << code << "error:" << error;
        emit loadingBlackListFailed(code, error);
        return;
    }
    // The reply is the whole list and not a change to it, so the old rows have to go first or they
    // would be listed twice.
    m_blacklistModel->clear();
    for (const QJsonValue &value : jsonObject.value(QLatin1String("blackList")).toArray()) {
        const QJsonObject entry = value.toObject();
        auto *model = new ContactModel(this);
        const QString userId = entry.value(QLatin1String("userId")).toString();
        const QString userName = entry.value(QLatin1String("userName")).toString();
        model->setUserId(userId);
        model->setUserName(userName);
        model->setUserRemark(entry.value(QLatin1String("remark")).toString());
        model->setUserPhoto(entry.value(QLatin1String("userPhoto")).toString());
        model->setSex(sexOf(entry.value(QLatin1String("userSex"))));
        model->setRelationDelType(0);
        model->setRelationType(1);
        model->setUserPinyinCode(PinyinUtil::toPinyin(userName));
        // The contact is read before signal_remove takes it out, and it is a copy, so its values
        // are still there afterwards. They replace those of the black-list entry, which keeps the
        // name and remark the user saw until now. A user is thus moved from one list to the other.
        const Contact contact = m_contactListModel->getContactByUserId(userId);
        if (!contact.userId.isEmpty()) {
            model->setUserName(contact.userName);
            model->setUserRemark(contact.remark);
            model->setUserPhoto(contact.headPhoto);
            emit m_contactListModel->signal_remove(userId);
            qDebug() << "ContactService::slot_friendToBlacklistResponse:_contactModel:update";
        }
        emit blacklistItemResult(jsonObject);
        emit m_blacklistModel->signal_append(model);
    }
    // An empty black list also ends here, so the window learns that loading is over although no
    // row was added.
    emit loadingBlackListSuccess();
}

void ContactService::blacklistToFriend(QString friendId, int relationType)
{
    qDebug() << "ContactService::blacklistToFriend" << friendId << relationType;
    // 1 moves the user to the black list and 0 takes the user off it; any other value sends
    // nothing. The id is captured for the callback, which needs it to find this user in the
    // answer.
    if (relationType == 1)
        m_bimMgr.addToBlackList(
            {friendId.toStdString()}, Brevanto::IM::kAddFriendBlackTypeDefault,
            BIMCommCallback([friendId](int code, const char *error, const char *data,
                                       const void *) { addBlackCallback(friendId, code, error, data); },
                            nullptr));
    else if (relationType == 0)
        removeBlacklistItem(friendId);
}

bool ContactService::removeBlacklistItem(QString userId)
{
    qDebug() << "ContactService::removeBlacklistItem" << userId;
    m_bimMgr.deleteFromBlackList(
        {userId.toStdString()}, Brevanto::IM::kAddFriendBlackTypeDefault,
        BIMCommCallback([userId](int code, const char *error, const char *data,
                                 const void *) { deleteBlackListCallback(userId, code, error, data); },
                        nullptr));
    // The request has only been sent at this point, so the return value says nothing about its
    // outcome. That comes through blacklistResult and removeBlacklistItemResult.
    return false;
}

QString ContactService::blacklistChangeText(bool toBlacklist, int code, const QString &error)
{
    if (code == 0)
        return toBlacklist ? QStringLiteral("已移至黑名单") : QStringLiteral("已移出黑名单");
    return EngineTexts::failed(toBlacklist ? QStringLiteral("移至黑名单") : QStringLiteral("移出黑名单"), code, error);
}

void ContactService::reloadFriends(std::function<void(int, const QString &, const QSet<QString> &)> checked)
{
    m_bimMgr.reloadFriendsFromServer(BIMCommCallback(
        [checked](int code, const char *error, const char *data, const void *) {
            const QString errorText = text(error);
            qDebug() << "ContactService::reloadFriends code" << code << errorText;
            // The ids are gathered on the engine's thread, and the finished set travels to the GUI
            // thread by value. checked runs there after both reloads have been requested, not
            // after they have been answered, so it has to judge by the set and not by the models.
            QSet<QString> friends;
            QJsonObject reply;
            if (parseObject(bytes(data), reply, "reloadFriendsCallback"))
                for (const QJsonValue &value : reply.value(QLatin1String("friendList")).toArray())
                    friends.insert(value.toObject().value(QLatin1String("userId")).toString());
            ContactService *service = ContactService::instance();
            service->postToGui([service, code, errorText, friends, checked] {
                // The lists show what is stored now.
                service->getContactList();
                service->requestGetBlacklist();
                checked(code, errorText, friends);
            });
        },
        nullptr));
}

void ContactService::slot_blacklistToFriendResponse(QJsonObject jsonObject)
{
    const int code = jsonObject.value(QLatin1String("code")).toInt();
    qDebug() << "ContactService::slot_blacklistToFriendResponse code:" << code << LogText::ofValue(jsonObject);
    if (code != 0)
        return;
    // The code above covers the request, the one in each entry a single user. With entries "7",
    // code 0, and "8", code 3, only user "7" leaves the black list.
    for (const QJsonValue &value : jsonObject.value(QLatin1String("data")).toArray()) {
        const QJsonObject item = value.toObject();
        if (item.value(QLatin1String("code")).toInt() != 0)
            continue;
        if (ContactModel *model = findInBlacklist(m_blacklistModel, item.value(QLatin1String("toId")).toString())) {
            qDebug() << "getBlacklistListModel:" << model->getUserName() << model->getUserId();
            emit m_blacklistModel->signal_remove(model);
        }
    }
    // A user taken off the black list belongs to the contacts again, and the row is built from a
    // fresh friend list because the reply holds no name or photo that this method could use.
    getContactList();
    emit removeBlacklistItemResult(jsonObject);
}

void ContactService::slot_requestFriendToBlacklistResult(QJsonObject jsonObject)
{
    qDebug() << "ContactService::slot_requestFriendToBlacklistResult code:" << jsonObject.value(QLatin1String("code"));
    emit signal_getBlacklistInfo(jsonObject);
    emit blacklistItemResult(jsonObject);
}

void ContactService::slot_requestBlacklistToFriendResult(QJsonObject jsonObject)
{
    qDebug() << "ContactService::slot_requestBlacklistToFriendResult code:" << jsonObject.value(QLatin1String("code"));
    slot_blacklistToFriendResponse(jsonObject);
    emit removeBlacklistItemResult(jsonObject);
}

void ContactService::deleteFriend(QString friendId)
{
    qDebug() << "ContactService::deleteFriend:listFriendId:" << friendId;
    m_bimMgr.deleteFriendList(
        {friendId.toStdString()}, 0,
        BIMCommCallback([friendId](int code, const char *error, const char *data,
                                   const void *) { deleteFriendCallback(friendId, code, error, data); },
                        nullptr));
}

void ContactService::handleDeleteFriend(const QString &friendId, int code, const QString &error, const QByteArray &data)
{
    // The pages learn each outcome as the web path tells it: {"code", "friendId"}, with "error" for a failure.
    const auto failure = [](int failed, const QString &text) {
        // An empty text is replaced, so "error" always says something: code 5 without a text gives
        // "删除好友失败（5）".
        return QJsonObject{
            {QStringLiteral("code"), failed},
            {QStringLiteral("error"), text.isEmpty() ? QStringLiteral("删除好友失败（%1）").arg(failed) : text}};
    };
    QJsonObject reply;
    if (code != 0 || !parseObject(data, reply, "deleteFriendCallback")) {
        const int failed = code != 0 ? code : -1;
        QJsonObject result = failure(failed, EngineTexts::failed(QStringLiteral("删除好友"), failed, error));
        result.insert(QStringLiteral("friendId"), friendId);
        postToGui([this, result, friendId, failed] {
            emit response_deleteFriend(result);
            if (!EngineTexts::outcomeUnknown(failed))
                return;
            // The answer was lost: the friends are asked for again, and the page is told as the server holds them.
            reloadFriends([this, friendId, failed](int askCode, const QString &askError, const QSet<QString> &friends) {
                // If the server no longer lists the friend, the deletion did happen and is
                // finished like a confirmed one, with code 0 for the page. Otherwise the page
                // hears a second time, with the first code and a text that tells what the check
                // found.
                if (askCode == 0 && !friends.contains(friendId)) {
                    removeDeletedFriend(friendId);
                    return;
                }
                QJsonObject checked = QJsonObject{
                    {QStringLiteral("code"), failed},
                    {QStringLiteral("error"), EngineTexts::checked(QStringLiteral("删除好友"), askCode, askError)},
                    {QStringLiteral("friendId"), friendId}};
                emit response_deleteFriend(checked);
            });
        });
        return;
    }
    const QJsonArray items =
        reply.value(QLatin1String("data")).toObject().value(QLatin1String("resultItems")).toArray();
    postToGui([this, items, failure] {
        // Each user is reported separately. With "7", code 0, and "8", code 3, the first goes
        // through removeDeletedFriend() and the second gives a failure with its own id, without
        // holding up the rest.
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            const QString toId = item.value(QLatin1String("toId")).toString();
            const int itemCode = item.value(QLatin1String("code")).toInt();
            if (itemCode != 0) {
                QJsonObject result = failure(itemCode, item.value(QLatin1String("error")).toString());
                result.insert(QStringLiteral("friendId"), toId);
                emit response_deleteFriend(result);
                continue;
            }
            removeDeletedFriend(toId);
        }
    });
}

void ContactService::removeDeletedFriend(const QString &friendId)
{
    // Ends the conversation together with the contact. The pages are told last, after the removal
    // requests for the contact and its conversation have gone out. It works on models, so both
    // callers run it on the GUI thread.
    emit m_contactListModel->signal_remove(friendId);
    const QString conversationId = singleConversationId(friendId);
    ConversationService::instance()->deleteConversation(conversationId);
    emit ConversationService::instance()->clearConversationMsg(conversationId);
    emit response_deleteFriend(QJsonObject{{QStringLiteral("code"), 0}, {QStringLiteral("friendId"), friendId}});
}

void ContactService::slot_requestDeleteFriendResult(QJsonObject jsonObject)
{
    qDebug() << "ContactService::slot_requestDeleteFriendResult code:" << jsonObject.value(QLatin1String("code"));
    slot_deleteFriendResponse(jsonObject);
    emit response_deleteFriend(jsonObject);
}

void ContactService::slot_deleteFriendResponse(QJsonObject jsonObject)
{
    const int code = jsonObject.value(QLatin1String("code")).toInt();
    qDebug() << "ContactService::slot_deleteFriendResponse code:" << code;
    if (code != 0)
        return;
    // The id as the wire gives it, a decimal number of up to 64 bits, or a text.
    const QJsonValue value = jsonObject.value(QLatin1String("friendId"));
    // The variant of a JSON integer keeps all 64 bits; a double would round ids past 2^53.
    const QString friendId = value.isString() ? value.toString() : QString::number(value.toVariant().toLongLong());
    const QString conversationId = singleConversationId(friendId);
    // This path clears the cached messages of the conversation, while removeDeletedFriend()
    // deletes the conversation as well.
    ConversationService::instance()->clearMsgUICache(conversationId);
    emit m_contactListModel->signal_remove(friendId);
}

void ContactService::updateFriendRemark(QString friendId, QString remark)
{
    qDebug() << "ContactService::updateFriendRemark" << friendId << remark;
    // The request nests three levels: "data" lists the users, each with its "toId" and a
    // "standardItem" list of key and value pairs, here only "remark". An empty remark is sent like
    // any other. The contact row is not touched until handleUpdateFriend() gets the confirmed
    // values.
    QJsonObject standardItem;
    standardItem.insert(QStringLiteral("key"), QStringLiteral("remark"));
    standardItem.insert(QStringLiteral("value"), remark);
    QJsonObject item;
    item.insert(QStringLiteral("toId"), friendId);
    item.insert(QStringLiteral("standardItem"), QJsonArray{standardItem});
    QJsonObject request;
    request.insert(QStringLiteral("data"), QJsonArray{item});
    request.insert(QStringLiteral("fromId"), ownUserId());
    request.insert(QStringLiteral("clientType"), TivoraInfrastructure::instance()->getAppConfig().clientType);
    qDebug() << "ContactService::updateFriendRemark request:" << LogText::ofValue(request);
    m_bimMgr.updateFriendInfos(QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString(),
                               BIMCommCallback(&updateFriendCallback, nullptr));
}

void ContactService::handleUpdateFriend(int code, const QByteArray &data)
{
    Q_UNUSED(code)
    QJsonObject reply;
    if (!parseObject(data, reply, "updateFriendCallback"))
        return;
    const QJsonArray items = reply.value(QLatin1String("data")).toArray();
    postToGui([this, items] {
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            const QString toId = item.value(QLatin1String("toId")).toString();
            for (const QJsonValue &standard : item.value(QLatin1String("standardItem")).toArray()) {
                qDebug() << "updateFriendCallback:" << LogText::ofValue(standard);
                const QString key = standard.toObject().value(QLatin1String("key")).toString();
                // Other keys may stand in the same list and are passed over. The test is for
                // containing "remark", so a longer key with that word in it matches too.
                if (!key.contains(QLatin1String("remark")))
                    continue;
                Contact row = m_contactListModel->getContactByUserId(toId);
                row.remark = standard.toObject().value(QLatin1String("value")).toString();
                // An emptied remark falls back to the user name: remark "" and name "Ann" show
                // "Ann", and the sort key is then made from "Ann". Making it from the remark alone
                // would leave the contact without a key.
                const QString shown = displayName(row);
                row.pinyinCode = PinyinUtil::toPinyin(shown);
                // Both code lists are emptied before they are built again, so that codes of the
                // old remark cannot stay among the new ones.
                row.remarkCodes.clear();
                row.nameCodes.clear();
                PinyinUtil::toPinyinComplete(row.remark, row.remarkCodes);
                PinyinUtil::toPinyinComplete(row.userName, row.nameCodes);
                row.remarkPinyin = joinPinyin(row.remarkCodes);
                row.namePinyin = joinPinyin(row.nameCodes);
                // The contact first: the chat's title, renewed by the conversation service, reads it.
                emit m_contactListModel->signal_update(row);
#ifdef TIVORA_PATRONDESK
                ConversationService::instance()->slot_updateFrindName(toId, shown);
#else
                // Here the conversation service gets remark and user name separately, while the
                // patronDesk build hands it the finished text to show.
                ConversationService::instance()->slot_updateFrindName(toId, row.remark, row.userName);
#endif
                qDebug() << "showName: " << shown << row.pinyinCode << row.remark << row.userName;
            }
        }
    });
}

void ContactService::createFriendGroup(QList<QString> groupNameList, QList<QString> userIdList)
{
    m_bimMgr.createFriendGroup(toStdList(groupNameList), toStdList(userIdList),
                               BIMCommCallback(&createFriendGrouCallback, nullptr));
}

void ContactService::getFriendGroups(QList<QString> groupIdList)
{
    m_bimMgr.getFriendGroups(toStdList(groupIdList), BIMCommCallback(&createFriendGrouCallback, nullptr));
}

void ContactService::addFriendsToFriendGroup(QString groupId, QList<QString> userIdList)
{
    m_bimMgr.addFriendsToFriendGroup(groupId.toStdString(), toStdList(userIdList),
                                     BIMCommCallback(&createFriendGrouCallback, nullptr));
}

void ContactService::renameFriendGroup(QString groupId, QString groupNewName)
{
    m_bimMgr.renameFriendGroup(groupId.toStdString(), groupNewName.toStdString(),
                               BIMCommCallback(&createFriendGrouCallback, nullptr));
}

void ContactService::deleteFriendsFromFriendGroup(QString groupId, QList<QString> userIdList)
{
    m_bimMgr.deleteFriendsFromFriendGroup(groupId.toStdString(), toStdList(userIdList),
                                          BIMCommCallback(&createFriendGrouCallback, nullptr));
}

void ContactService::deleteFriendGroup(QList<QString> groupIdList)
{
    m_bimMgr.deleteFriendGroup(toStdList(groupIdList), BIMCommCallback(&createFriendGrouCallback, nullptr));
}

// --- engine events ----------------------------------------------------------------------------------------------

namespace {

// The first of the keys the event carries; the engine passes the server's push through, whose keys name the
// applicant "fromId", "fromUserName" and "fromUserPhoto" and the status "approvStatus".
QJsonValue firstOf(const QJsonObject &event, std::initializer_list<const char *> keys)
{
    // The order of the keys is their rank. A key that is present but null is passed over: with
    // "userId" null and "fromId" "42" the result is "42". If no key has a value, a null value
    // comes back, which reads as an empty text or 0.
    for (const char *key : keys) {
        const QJsonValue value = event.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull())
            return value;
    }
    return QJsonValue();
}

// An application's time: ISO 8601 text with milliseconds, or the push's milliseconds since the epoch.
QDateTime applicationTime(const QJsonValue &value)
{
    // The number 1500 is one and a half seconds after the start of 1970. The variant is used
    // because it takes the value as a 64-bit integer; present-day milliseconds do not fit in 32
    // bits. A missing or malformed text gives an invalid time.
    if (value.isDouble())
        return QDateTime::fromMSecsSinceEpoch(value.toVariant().toLongLong());
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

} // namespace

void ContactService::handleFriendAddRequest(const QByteArray &json)
{
    // An unreadable event and one without an id both end as an empty applicant, are logged and
    // dropped, so no row without a user can arise. Going through a variant accepts an id sent as a
    // number as well: 42 becomes "42".
    QJsonObject event;
    const QString applicant = parseObject(json, event, "friendAddRequestCallback")
                                  ? firstOf(event, {"userId", "fromId"}).toVariant().toString()
                                  : QString();
    if (applicant.isEmpty()) {
        TVLOG_ERROR(QStringLiteral("apid_1025"),
                    QStringLiteral("friendAddRequestCallback: an application without a user is ignored: %1")
                        .arg(LogText::ofJson(json)));
        return;
    }
    postToGui([this, event, applicant] {
        // Several fields are known under two names, and firstOf() takes whichever the event has.
        // The status goes through a variant, so the number 1 and the text "1" both give 1.
        m_newFriendItemModel->append(
            applicant, firstOf(event, {"userName", "fromUserName"}).toString(),
            firstOf(event, {"applyUserPhoto", "fromUserPhoto"}).toString(),
            event.value(QLatin1String("userNote")).toString(), event.value(QLatin1String("applyToRemark")).toString(),
            firstOf(event, {"auditStatus", "approvStatus"}).toVariant().toInt(),
            applicationTime(event.value(QLatin1String("applyTime"))), QString(), 0, QString(), QString());
        // The row is appended before the mark is raised, so a page that reacts to the mark can
        // find the application.
        setIsHasNewFriends(true);
    });
}

void ContactService::handleOnDeleteFriend(const QByteArray &json)
{
    QJsonObject event;
    // After a failed parse the event stays empty, the user list with it, and the loop below has
    // nothing to remove.
    parseObject(json, event, "onDeleteFriendCallback");
    const QJsonArray users = event.value(QLatin1String("userList")).toArray();
    qDebug() << "app onDeleteFriendCallback::userList:" << LogText::ofValue(users);
    postToGui([this, users] {
        for (const QJsonValue &value : users) {
            const QString userId = value.toString();
            qDebug() << "app onDeleteFriendCallback::userId:" << userId;
            // Does the same as removeDeletedFriend() for the contact and the conversation, but
            // emits no response_deleteFriend, since the event does not answer a request of a page.
            emit m_contactListModel->signal_remove(userId);
            ConversationService::instance()->deleteConversation(singleConversationId(userId));
        }
    });
}

void ContactService::handleOnAddFriend(const QByteArray &json)
{
    QJsonObject event;
    if (!parseObject(json, event, "onAddFriendCallback"))
        return;
    // Posted as one piece, so that the change of the application rows and the new contact rows
    // happen in the same turn of the GUI thread.
    postToGui([this, event] { slot_requestAddFriendAcceptedResult(event); });
    qDebug() << "contactservice::onAddFriendCallback:" << LogText::ofValue(event);
}

void ContactService::handleUpdateFriendProfile(const QByteArray &json)
{
    QJsonObject event;
    if (!parseObject(json, event, "onUpdateFriendProfileCallback"))
        return;
    postToGui([this, event] {
        for (const QJsonValue &userValue : event.value(QLatin1String("userList")).toArray()) {
            const QJsonObject user = userValue.toObject();
            const QString userId = user.value(QLatin1String("userId")).toString();
            for (const QJsonValue &itemValue : user.value(QLatin1String("standardItem")).toArray()) {
                const QJsonObject item = itemValue.toObject();
                if (!item.value(QLatin1String("key")).toString().contains(QLatin1String("remark")))
                    continue;
                QString value = item.value(QLatin1String("value")).toString();
                // An emptied remark is replaced by the user name, so contact and conversation have
                // something to show and to sort by. For a black-listed user getContactDetail()
                // returns the list's own row, and clearing the remark there updates the black
                // list; for others it changes only a snapshot. An unknown user keeps the empty
                // value.
                if (value.isEmpty()) {
                    if (auto *detail = qobject_cast<ContactModel *>(getContactDetail(userId))) {
                        value = detail->getUserName();
                        detail->setUserRemark(QString());
                    }
                }
                const QString pinyin = PinyinUtil::toPinyin(value);
                // The pinyin is made once from the final value and given to both, so that the
                // contact list and the conversations agree. A user without a contact row is
                // skipped by the first call, but the conversations are told all the same.
                slot_contactNameChanged(userId, value, pinyin, true);
                ConversationService::instance()->slot_contactNameChanged(userId, value, pinyin, true);
            }
        }
    });
}

void ContactService::handleAddUserToBlackList(const QByteArray &json)
{
    QJsonObject event;
    if (!parseObject(json, event, "onAddUserToBlackListCallback"))
        return;
    qDebug() << "onAddUserToBlackListCallback:" << LogText::ofValue(event);
    postToGui([this, event] {
        // The entries of this event are plain ids, unlike those of the profile event, which are
        // objects with a "userId".
        for (const QJsonValue &value : event.value(QLatin1String("userList")).toArray()) {
            const QString userId = value.toString();
            if (m_contactListModel->isExist(userId)) {
                emit m_contactListModel->signal_remove(userId);
                qDebug() << "ContactService::slot_friendToBlacklistResponse:_contactModel:update";
            }
        }
        // The event names only ids, while a black-list row needs name, photo and sex, so the whole
        // list is fetched again.
        requestGetBlacklist();
        emit blacklistItemResult(QJsonObject{{QStringLiteral("code"), 0}});
    });
}

void ContactService::handleDelUserFromBlackList(const QByteArray &json)
{
    QJsonObject event;
    if (!parseObject(json, event, "onDelUserFromBalckCallback"))
        return;
    qDebug() << "onDelUserFromBalckCallback:" << LogText::ofValue(event);
    postToGui([this, event] {
        for (const QJsonValue &value : event.value(QLatin1String("userList")).toArray())
            if (ContactModel *model = findInBlacklist(m_blacklistModel, value.toString()))
                emit m_blacklistModel->signal_remove(model);
        // The load only starts here, so the sort works on the rows present now; replaceContacts()
        // sorts again when the new rows are in.
        getContactList();
        sortContactModelList();
    });
}

void ContactService::handleLoadStatus(int status, int code, const QString &text)
{
    // The numbers given to the progress bar rise with the status: 10, 20, 60, 80 and finally 90. A
    // status without a case, such as 1, changes nothing. The lambda does not capture the service,
    // because it reaches everything through static functions.
    postToGui([status, code, text] {
        qDebug() << "onAfterLoginLoadStatusCallback:" << status << code << text;
        AppBackstageEvents *events = AppBackstageEvents::instance();
        switch (status) {
        case 0:
            emit events->initProgressBarValue(10, textDataMigration());
            break;
        case 2:
            emit events->initProgressBarValue(20, textGetUserInfo());
            break;
        case 3:
            emit events->initProgressBarValue(60, textGetGroupInfo());
            break;
        case 4:
            emit events->initProgressBarValue(80, textGetOfflineInfo());
            break;
        case 5:
            // This step starts the loading of conversations, contacts and groups, and only then
            // announces 90, through a signal of its own. The contacts arrive later, so 90 means
            // that their loading has begun, not that it is finished.
            ConversationService::instance()->getConversationListModel();
            ContactService::instance()->getContactList();
            GroupService::instance()->getMyGroupList();
            emit events->dataInitProgressBarValue(90, textGetConversationInfo());
            break;
        default:
            break;
        }
    });
}

void ContactService::handleFriendApplyReaded(const QByteArray &json)
{
    QJsonObject event;
    if (!parseObject(json, event, "bimFriendApplyReadedCallback"))
        return;
    // Only the own user's read mark clears the mark: an id that merely contains the own id is another user. The
    // reader is "fromId"; the server's read mark (4000) names it "userId". The friend-group pushes that reach this
    // callback too name nobody and change nothing.
    const QString reader = firstOf(event, {"fromId", "userId"}).toVariant().toString();
    // The empty reader is tested separately: an event that names nobody would otherwise match an
    // own id that is empty as well, and the mark would be cleared.
    if (!reader.isEmpty() && reader == ownUserId())
        setIsHasNewFriends(false);
}
