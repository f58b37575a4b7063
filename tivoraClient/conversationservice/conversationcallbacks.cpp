/*
 * Takes the messaging engine's callbacks, which bring their answers as C text, and turns them into
 * signals and calls on ConversationService. A callback parses the text with the helpers at the
 * top, writes it to the log or the debug stream, and then either reaches the service directly on
 * the calling thread or posts a lambda that runs later on the service's thread. The text dies with
 * the callback, so a posted lambda may carry only values that own their data. List and page
 * answers go to the service first and are written out afterwards by the log's thread. The userData
 * pointer is at most printed, never followed.
 */
#include "conversationservice/conversationcallbacks.h"

#include "contactservice/contactservice.h"
#include "conversationservice/conversationservice.h"
#include "conversationservice/conversationtexts.h"
#include "log/logtext.h"
#include "log/tivoralog.h"
#include "models/contactlistmodel.h"
#include "models/conversationlistmodel.h"
#include "pinyinutil.h"
#include "tivorainfrastructure.h"
#include "utils/enginetext.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaObject>
#include <QSortFilterProxyModel>
#include <QThread>
#include <QtDebug>

#include <cstring>

namespace {

// Source name given with the records that engineLog, answerLog and writePageAnswer write.
const char kSourceFile[] = "conversationservice";

// The engine's answer as it lies in the engine's buffer, valid only during its callback: parsed without a copy;
// whatever outlives the callback copies it (QByteArray(bytes.constData(), bytes.size())).
QByteArray engineBytes(const char *data)
{
    // Null gives an empty array, so callers need no test of their own. The length comes from
    // strlen because fromRawData only wraps the pointer; the array must not be captured by a
    // lambda or handed to another thread.
    return data ? QByteArray::fromRawData(data, static_cast<int>(std::strlen(data))) : QByteArray();
}

// Parses the engine's text into an object; error is QJsonParseError::NoError on success. Text that is JSON
// but not an object counts as not parsed.
QJsonObject parseObject(const QByteArray &text, QJsonParseError::ParseError *error = nullptr);

// For text used only for parsing: unlike engineBytes it copies the bytes, and null becomes empty
// text, which then fails to parse like any other bad input.
QJsonObject parseObject(const char *text, QJsonParseError::ParseError *error = nullptr)
{
    // The QByteArray overload has to be declared before this line. Otherwise the only candidate
    // would be this function itself, reached through QByteArray's implicit conversion to const
    // char *, and the call would recurse without end.
    return parseObject(QByteArray(text ? text : ""), error);
}

QJsonObject parseObject(const QByteArray &text, QJsonParseError::ParseError *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    QJsonParseError::ParseError code = parseError.error;
    // A text such as [1,2] is valid JSON, so Qt reports no error for it. Turning that into
    // IllegalValue lets callers decide with a single comparison instead of also asking for the
    // document's kind.
    if (code == QJsonParseError::NoError && !document.isObject())
        code = QJsonParseError::IllegalValue;
    if (error)
        *error = code;
    // After a failed parse, or for an array, this is an empty object. Callers that pass no error
    // pointer rely on it: their lookups then give empty strings and zeros.
    return document.object();
}

// The caller passes its own __FUNCTION__, since the macro used in here would name this helper. The
// line number in the record is that of the log call below, so the function name is what tells the
// records apart.
void engineLog(const char *function, int type, const QString &text1, const QString &text2, const char *title,
               const QString &text)
{
    TivoraLog::instance()->log(kSourceFile, function, __LINE__, type, text1, text2,
                               QStringLiteral(TIVORA_LOG_CLIENT_VERSION), QString::fromLatin1(title), text);
}

// Used by the callbacks about single messages: new, recalled, sent and failed ones. It differs
// from conversationLog in its title and in the two dashes, so the two are not interchangeable for
// anyone filtering the log.
void messageLog(const char *function, const QString &text)
{
    engineLog(function, TivoraLog::Debug, QStringLiteral("-"), QStringLiteral("-"), "apid_10000", text);
}

void conversationLog(const char *function, const QString &text)
{
    engineLog(function, TivoraLog::Debug, QString(), QString(), "appid_1000", text);
}

// A whole answer of the engine: its log record (as conversationLog writes it) and the debug line "<label> <text>"
// are made on the log's thread from the bytes, which are shared, not copied.
void answerLog(const char *function, const char *debugLabel, const QByteArray &text)
{
    // The record is written after this function may have returned, so text has to own its bytes.
    // An array straight from engineBytes would point into a buffer that is already gone; callers
    // make a deep copy first.
    TivoraLog::instance()->log(kSourceFile, function, __LINE__, TivoraLog::Debug, QString(), QString(),
                               QStringLiteral(TIVORA_LOG_CLIENT_VERSION), QStringLiteral("appid_1000"), text);
    // Only the pointer of debugLabel is captured, so it must be a string literal or something else
    // that lives as long as the program.
    TivoraLog::instance()->debugLater([debugLabel, text] { qDebug() << debugLabel << LogText::ofJson(text); });
}

// Runs work on the GUI thread, after the calling callback has returned.
template<typename Work> void postToService(Work &&work)
{
    // The service is the context object, so Qt queues the functor to the thread the service lives
    // in, and does so even if the caller is already on that thread. Nothing waits for the result,
    // and work posted from one thread runs in the order it was posted. Lambdas must capture by
    // value, because the callback's locals are gone by then.
    QMetaObject::invokeMethod(ConversationService::instance(), std::forward<Work>(work), Qt::QueuedConnection);
}

// Reads a flag that may come as a bool, a string or a number. "true", "1" and 1 are true; "0", ""
// and 0 are false, and so is a string like "yes", because toLongLong gives 0 for text that is no
// number. JSON null also ends as false through the last line.
bool isTrue(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isString())
        return value.toString() == QLatin1String("true") || value.toString().toLongLong() != 0;
    return value.toVariant().toLongLong() != 0;
}

} // namespace

void receiveNewMsgCallback(const char *json, const void *userData)
{
    Q_UNUSED(userData)
    const QString text = LogText::ofJson(json);
    qDebug() << "app receiveNewMsgCallback jsonMsgArray:" << text;
    // Logged before the parse result is looked at, so a text that cannot be parsed still leaves a
    // record.
    messageLog(__FUNCTION__, text);
    QJsonParseError::ParseError error;
    const QJsonObject object = parseObject(json, &error);
    // The signal below is emitted on the calling thread. With Qt's automatic connections,
    // receivers living on another thread get it queued, with their own copy of the object.
    qDebug() << "jsonError.error == QJsonParseError::NoError" << error << QJsonParseError::NoError;
    if (error == QJsonParseError::NoError)
        emit ConversationService::instance()->signal_receiveNewMsg(object);
}

// Same path as receiveNewMsgCallback, but ending in retractMessage: the object is passed on whole,
// and picking the message out of it is left to the receivers.
void revokeCallback(const char *json, const void *userData)
{
    const QString text = LogText::ofJson(json);
    qDebug() << "app revokeCallback jsonMsgArray:" << text;
    qDebug() << "app revokeCallback userData:" << userData;
    messageLog(__FUNCTION__, text);
    QJsonParseError::ParseError error;
    const QJsonObject object = parseObject(json, &error);
    qDebug() << "jsonError.error == QJsonParseError::NoError" << error << QJsonParseError::NoError;
    if (error == QJsonParseError::NoError)
        emit ConversationService::instance()->retractMessage(object);
}

void sendMessageCallback(const char *json, const void *userData)
{
    const QString text = LogText::ofJson(json);
    qDebug() << "sendMessageCallback jsonMsgArray:" << text << userData;
    qDebug() << "currentThreadId: " << QThread::currentThreadId();
    messageLog(__FUNCTION__, text);
    QJsonParseError::ParseError error;
    const QJsonObject object = parseObject(json, &error);
    // A missing code reads as 0, which means success. A text that does not parse also gives an
    // empty object and so code 0, which is why the parse error has to be tested as well before the
    // message is marked as sent.
    const int code = object.value(QStringLiteral("code")).toInt();
    if (code != 0 || error != QJsonParseError::NoError)
        return;
    const QString msgId = object.value(QStringLiteral("msgId")).toString();
    const QString conversationId = object.value(QStringLiteral("conversationId")).toString();
    // Only success is told from here. A failed send reaches the service through
    // errorMessageCallback, which calls failSend.
    postToService([conversationId, msgId] {
        ConversationService::instance()->updateSendMessageState(conversationId, msgId, MsgStateClass::SUCCESS);
    });
}

// Sorts an error report by what it names. A message id means a failed send, a store name means
// received data that was not kept, and a report with neither is only logged. The order counts: a
// report holding both is treated as a failed send.
void errorMessageCallback(const char *json, const void *userData)
{
    Q_UNUSED(userData)
    QJsonParseError::ParseError error;
    const QJsonObject object = parseObject(json, &error);
    qDebug() << "errorMessageCallback jsonObject:" << LogText::ofValue(object);
    messageLog(__FUNCTION__, LogText::ofJson(json));
    if (error != QJsonParseError::NoError)
        return;
    const QJsonObject data = object.value(QStringLiteral("data")).toObject();
    // The id may lie at the top level or inside "data"; the top level wins, and "data" is asked
    // only when it is empty there.
    QString msgId = object.value(QStringLiteral("msgId")).toString();
    if (msgId.isEmpty())
        msgId = data.value(QStringLiteral("msgId")).toString();
    // The server's own words are the reason the person sees.
    const QString reason = object.value(QStringLiteral("error")).toString();
    if (!msgId.isEmpty()) {
        // The first argument is where a conversation id would go; none is read from the report, so
        // the message id alone has to identify the send.
        postToService([msgId, reason] { ConversationService::instance()->failSend(QString(), msgId, reason); });
        return;
    }
    // No send of the user's failed: the engine could not store what the server delivered.
    const QString store = data.value(QStringLiteral("store")).toString();
    if (!store.isEmpty()) {
        const int sqliteCode = data.value(QStringLiteral("sqliteCode")).toInt();
        postToService([store, sqliteCode, reason] {
            ConversationService::instance()->receivedNotKept(store, sqliteCode, reason);
        });
        return;
    }
    // Only the key names of "data" are written, not their values. The two texts go into one arg
    // call so that a "%3" inside the server's reason stays as it is instead of being taken for the
    // next placeholder.
    TVLOG_ERROR(QStringLiteral("appid_1000"),
                QStringLiteral("an error report of the engine that names no message: code %1, \"%2\", data of %3")
                    .arg(object.value(QStringLiteral("code")).toInt())
                    .arg(reason, data.keys().join(QLatin1Char(','))));
}

namespace {

// A conversation event's changes, told on the GUI thread.
void tellConversationEvent(const QJsonObject &object)
{
    ConversationService *service = ConversationService::instance();
    // A missing list gives an empty array and the loop is skipped, so the same function also
    // serves events that carry only settings. Within an entry, a missing name goes out as an empty
    // string and a missing count as 0.
    for (const QJsonValue &value : object.value(QStringLiteral("conversationList")).toArray()) {
        const QJsonObject conversation = value.toObject();
        const QString conversationId = conversation.value(QStringLiteral("conversationId")).toString();
        emit service->updateConversationName(conversationId, conversation.value(QStringLiteral("showName")).toString());
        emit service->signalSetUnreadMsgCount(conversationId,
                                              conversation.value(QStringLiteral("unReadCount")).toInt());
    }

    // The settings push comes with the values at the top level or as {"key", "value"} pairs of "standardItem".
    QJsonValue doNotDisturb = object.value(QStringLiteral("doNotDisturb"));
    QJsonValue top = object.value(QStringLiteral("conversationTop"));
    // A top-level value has precedence, and among pairs with the same key the first one that has a
    // value is kept. For {"conversationId": "1_7_9", "standardItem": [{"key": "conversationTop",
    // "value": "1700"}]} top becomes "1700" while doNotDisturb stays undefined, so only the top
    // signal is sent, with 1700.
    for (const QJsonValue &value : object.value(QStringLiteral("standardItem")).toArray()) {
        const QJsonObject item = value.toObject();
        const QString key = item.value(QStringLiteral("key")).toString();
        if (key == QLatin1String("doNotDisturb") && doNotDisturb.isUndefined())
            doNotDisturb = item.value(QStringLiteral("value"));
        else if (key == QLatin1String("conversationTop") && top.isUndefined())
            top = item.value(QStringLiteral("value"));
    }
    qDebug() << "app converEventCallback:isUndefined:isDoNotUndefined:" << doNotDisturb.isUndefined();
    qDebug() << "app converEventCallback:isUndefined:isTop:" << top.isUndefined();
    const QString conversationId = object.value(QStringLiteral("conversationId")).toString();
    // Undefined means "not mentioned", which differs from false. Sending false for an absent
    // setting would switch off do-not-disturb whenever only the top state changed. A JSON null
    // counts as mentioned and is sent as false.
    if (!doNotDisturb.isUndefined())
        emit service->signalUpdateDoNotDisturb(conversationId, isTrue(doNotDisturb));
    if (!top.isUndefined()) {
        // The stamp comes as a string or as a number; "1700" and 1700 give the same result, and a
        // string that is no number gives 0. The 64-bit type matters, since a stamp of 13 digits
        // would not fit into an int.
        const qlonglong timeStamp =
            top.isString() ? top.toString().toLongLong() : static_cast<qlonglong>(top.toVariant().toLongLong());
        qDebug() << "===timeStamp========" << timeStamp;
        emit service->signalUpdateConversationTop(conversationId, timeStamp);
    }
}

} // namespace

// The kind of event is ignored: tellConversationEvent decides by the keys it finds. The parsed
// object owns its data, so the posted lambda can carry it after json is gone.
void converEventCallback(Brevanto::IM::BIMConvEvent event, const char *json, const void *userData)
{
    Q_UNUSED(event)
    Q_UNUSED(userData)
    QJsonParseError::ParseError error;
    const QJsonObject object = parseObject(json, &error);
    const QString text = LogText::ofJson(json);
    conversationLog(__FUNCTION__, text);
    qDebug() << "app converEventCallback:jsonConvArray:" << text;
    if (error != QJsonParseError::NoError)
        return;
    // Told from the GUI thread, where the service's receivers run.
    postToService([object] { tellConversationEvent(object); });
}

// Read receipts end here as a debug line; no signal is sent and no model is changed.
void bimMsgReadedReceiptCallback(const char *json, const void *userData)
{
    const QJsonObject object = parseObject(json);
    qDebug() << "bimMsgReadedReceiptCallback jsonObject:" << userData << LogText::ofValue(object);
}

// Ends in the same removeConversationRow as a successful deleteConversationCallback, but here the
// id has to be taken out of a JSON object, while there the data is the id itself.
void bimDeleteConversationCallback(const char *json)
{
    QJsonParseError::ParseError error;
    const QJsonObject object = parseObject(json, &error);
    conversationLog(__FUNCTION__, LogText::ofJson(json));
    if (error != QJsonParseError::NoError)
        return;
    const QString conversationId = object.value(QStringLiteral("conversationId")).toString();
    postToService([conversationId] { ConversationService::instance()->removeConversationRow(conversationId); });
}

void bimTransferMessageAckCallback(const char *json, const void *userData)
{
    const QString text = LogText::ofJson(json);
    qDebug() << "bimTransferMessageAckCallback:json:" << text;
    qDebug() << "bimTransferMessageAckCallback:userData:" << userData;
    conversationLog(__FUNCTION__, text);
    QJsonParseError::ParseError error;
    const QJsonObject object = parseObject(json, &error);
    if (error != QJsonParseError::NoError)
        return;
    // Every forwarded copy (one per target list) becomes sent in its model too, not only on the page.
    const QString msgId = object.value(QStringLiteral("msgId")).toString();
    // The conversation id is left empty because the copies lie in different conversations;
    // sendMessageCallback, which deals with one conversation, passes both ids.
    postToService(
        [msgId] { ConversationService::instance()->updateSendMessageState(QString(), msgId, MsgStateClass::SUCCESS); });
}

void getConversationListCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    qDebug() << "app getConversationListCallback code:" << code;
    const QByteArray answer = engineBytes(data);
    if (code != 0) {
        TVLOG_ERROR(QStringLiteral("appid_1000"),
                    QStringLiteral("the conversation list was refused: code %1, %2").arg(code).arg(textOf(error)));
    }
    // One copy of the engine's text, shared: the rows are read from it here, in parts, and reach the GUI thread
    // ready; the answer goes to the log and the debug stream once the rows are on their way, from the log's thread.
    const QByteArray text(answer.constData(), answer.size());
    // After a refusal the service is not told and the rows stay as they are, yet the answer is
    // still logged below. The text passed on is the owned copy, so the service may keep it beyond
    // this callback.
    if (code == 0)
        ConversationService::instance()->conversationListArrived(text);
    answerLog(__FUNCTION__, "app getConversationListCallback data:", text);
}

void getNewUserCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    qDebug() << QStringLiteral("getNewUserCallback,code: %1,error:%2,data:%3")
                    .arg(code)
                    .arg(textOf(error), LogText::ofJson(data));
    if (code != 0)
        return;
    QJsonParseError::ParseError parseError;
    const QJsonObject object = parseObject(data, &parseError);
    if (parseError != QJsonParseError::NoError)
        return;
    // The array is taken out here and captured by value; the account, the models and the contact
    // service are touched only in the posted lambda.
    const QJsonArray users = object.value(QStringLiteral("data")).toArray();
    postToService([users] {
        ConversationService *service = ConversationService::instance();
        const QString ownId = TivoraInfrastructure::instance()->getCurrentAccount().userId;
        for (const QJsonValue &value : users) {
            const QJsonObject user = value.toObject();
            const QString userId = user.value(QStringLiteral("userId")).toString();
            const QString userName = user.value(QStringLiteral("userName")).toString();
            const QString userPhoto = user.value(QStringLiteral("userPhoto")).toString();
            const int userType = user.value(QStringLiteral("userType")).toInt();
            // The key has the form mode_ownId_userId with mode 0: own id 12 and user 34 give
            // "0_12_34". Groups have 1 in front, as in createConversationCallback. Both ids go
            // into one arg call, so a percent sign in the first cannot swallow the second.
            const QString key = QStringLiteral("%1_%2_%3").arg(0).arg(ownId, userId);
            // Whatever the user's type, the profile names the row; a robot also becomes a robot row and a contact.
            ConversationListModel *list = service->conversationListModel();
            // The number picks the field of the row: the name goes into both 1 and 4, the photo
            // into 2, and for a robot the chat mode into 5. These numbers must agree with what the
            // list model expects.
            emit list->signal_update(key, 1, userName);
            emit list->signal_update(key, 4, userName);
            emit list->signal_update(key, 2, userPhoto);
            if (userType != 3)
                continue;
            emit list->signal_update(key, 5, ChatModeClass::ROTBOT);
            Contact contact;
            contact.userId = userId;
            contact.userName = userName;
            contact.headPhoto = userPhoto;
            contact.userSign = user.value(QStringLiteral("userSign")).toString();
            contact.userSex = user.value(QStringLiteral("userSex")).toInt();
            contact.userType = userType;
            // Both pinyin fields get the same string, computed once.
            contact.namePinyin = PinyinUtil::toPinyin(userName);
            contact.pinyinCode = contact.namePinyin;
            PinyinUtil::toPinyinComplete(userName, contact.nameCodes);
            // The contact model is a sorting and filtering proxy, so the new contact has to go to
            // the model beneath it. The cast gives null if that is of another class or not set,
            // and then no contact is added.
            auto *contacts =
                qobject_cast<ContactListModel *>(ContactService::instance()->getContactModel()->sourceModel());
            if (contacts)
                emit contacts->signal_append(contact);
            break;
        }
    });
}

void createConversationCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    qDebug() << "app createConversationCallback code:" << code;
    qDebug() << "app createConversationCallback error:" << textOf(error);
    qDebug() << "app createConversationCallback data:" << LogText::ofJson(data);
    if (code != 0)
        return;
    // No parse error is asked for: a bad text gives an empty conversation id, which fails the
    // prefix test in the lambda, so nothing is updated.
    const QJsonObject object = parseObject(data);
    const QString conversationId = object.value(QStringLiteral("conversationId")).toString();
    const QString trueName = object.value(QStringLiteral("itemTrueName")).toString();
    const QString photo = object.value(QStringLiteral("itemPhoto")).toString();
    const QString name = object.value(QStringLiteral("itemName")).toString();
    postToService([conversationId, trueName, photo, name] {
        // "mode_ownId_groupId": the own id is known, so ids holding "_" split correctly.
        const QString ownId = TivoraInfrastructure::instance()->getCurrentAccount().userId;
        // With own id "a_b" the prefix is "1_a_b_", and "1_a_b_77" leaves group id "77"; cutting
        // at each underscore would have given "b" as the third part. Ids that do not start this
        // way, such as those with mode 0, are left alone.
        const QString groupPrefix = QStringLiteral("1_%1_").arg(ownId);
        if (!conversationId.startsWith(groupPrefix))
            return;
        const QString groupId = conversationId.mid(groupPrefix.size());
        ConversationService *service = ConversationService::instance();
        // Two names are in play: itemTrueName becomes the group's name, and itemName becomes its
        // remark.
        service->slot_updatedGroupName(groupId, trueName);
        service->slot_updatedGroupPhoto(groupId, photo);
        service->slot_updateGroupRemark(groupId, name);
    });
}

void recallMsgAckCallback(const char *json, const void *userData)
{
    Q_UNUSED(userData)
    const QByteArray text = engineBytes(json);
    // Parsed directly from the engine's buffer, which is fine because everything needed later is
    // taken out as strings before the callback returns. An answer that is no object reads as code
    // 0 and goes no further.
    const QJsonObject ack = QJsonDocument::fromJson(text).object();
    const int code = ack.value(QStringLiteral("code")).toInt();
    qDebug() << "recallMsgAckCallback code:" << code;
    if (code == 0)
        return;
    // The server refused the recall: the message stays, and the chat that showed it recalled shows it again.
    const QJsonObject data = ack.value(QStringLiteral("data")).toObject();
    // Rebuilds the conversation key from the answer: itemType 1, fromId "7" and toId "9" give
    // "1_7_9", the form that is compared with the current conversation's key below.
    const QString itemKey =
        QStringLiteral("%1_%2_%3")
            .arg(data.value(QStringLiteral("itemType")).toInt())
            .arg(data.value(QStringLiteral("fromId")).toString(), data.value(QStringLiteral("toId")).toString());
    const QString shown =
        ConversationTexts::refusal(QStringLiteral("撤回失败"), code, ack.value(QStringLiteral("error")).toString());
    TVLOG_ERROR(QStringLiteral("appid_1000"), QStringLiteral("the recall of %1 was refused: code %2")
                                                  .arg(data.value(QStringLiteral("msgId")).toString())
                                                  .arg(code));
    postToService([itemKey, shown] {
        ConversationService *service = ConversationService::instance();
        // Only the open chat has its messages fetched again; the call is made for that effect and
        // its result is dropped. The notice that follows is sent whichever chat is open.
        if (service->getCurrentConversationKey() == itemKey)
            service->getMessageListModel(itemKey);
        service->tellMessageOperationFailed(itemKey, shown);
    });
}

// Removes the row only once the deletion is confirmed. A clear refusal sends one
// conversationSettingRefused; an unknown outcome sends two, the first with true as its last
// argument while the server is being asked, the second with false once that has ended.
void deleteConversationCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    const QString conversationId = textOf(data);
    qDebug() << "deleteConversationCallback code :" << code;
    qDebug() << "deleteConversationCallback data :" << conversationId;
    if (code != 0) {
        // The server kept the conversation, and so does the list; when its answer was lost, the list follows what
        // the server is found to hold.
        TVLOG_ERROR(QStringLiteral("appid_1000"), QStringLiteral("deleting conversation %1 was refused: code %2, %3")
                                                      .arg(conversationId)
                                                      .arg(code)
                                                      .arg(textOf(error)));
        const QString action = QStringLiteral("删除聊天");
        const QString shown = EngineTexts::failed(action, code, textOf(error));
        postToService([conversationId, shown, code, action] {
            ConversationService *service = ConversationService::instance();
            emit service->conversationSettingRefused(conversationId, shown, EngineTexts::outcomeUnknown(code));
            if (!EngineTexts::outcomeUnknown(code))
                return;
            service->reloadConversations(
                [service, conversationId, action](int askCode, const QString &askError, const QSet<QString> &ids) {
                    // The row goes only if the question itself succeeded and the id is not among
                    // those returned. When asking failed, a missing id proves nothing, so the row
                    // stays.
                    if (askCode == 0 && !ids.contains(conversationId))
                        service->removeConversationRow(conversationId);
                    // Sent whether or not the row was removed and also when asking failed, so
                    // whoever took the first signal as "still open" gets an end to it.
                    emit service->conversationSettingRefused(conversationId,
                                                             EngineTexts::checked(action, askCode, askError), false);
                });
        });
        return;
    }
    postToService([conversationId] { ConversationService::instance()->removeConversationRow(conversationId); });
}

namespace {

// A page's answer to the debug stream and the log, from the log's thread, once its messages are on their way.
void writePageAnswer(const char *function, int code, const char *error, const QByteArray &answer)
{
    // A deep copy, since answer is only a view of the engine's buffer and both uses below run
    // later on another thread. They share this one copy. The function name is captured as a bare
    // pointer, so callers pass a literal.
    const QByteArray text(answer.constData(), answer.size());
    TivoraLog::instance()->debugLater([function, code, error = textOf(error), text] {
        qDebug() << function << "code:" << code << "error:" << error << "data:" << LogText::ofJson(text);
    });
    TivoraLog::instance()->log(kSourceFile, function, __LINE__, TivoraLog::Debug, QString(), QString(),
                               QStringLiteral(TIVORA_LOG_CLIENT_VERSION), QStringLiteral("appid_1000"), text);
}

// deliver takes the parsed answer to the GUI thread.
template<typename Deliver>
void emitPage(const char *function, int code, const char *error, const char *data, Deliver &&deliver)
{
    // Parsed once and on its way to the GUI thread before the answer is copied and written out.
    const QByteArray answer = engineBytes(data);
    QJsonParseError::ParseError parseError;
    const QJsonObject object = parseObject(answer, &parseError);
    // deliver runs at once, on the calling thread. Null or empty data does not parse, so it is not
    // called then and the answer is only written out.
    if (parseError == QJsonParseError::NoError)
        deliver(object);
    writePageAnswer(function, code, error, answer);
}

} // namespace

void conversationMessageCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    // Its messages are made here, read straight from the engine's text, and reach the GUI thread ready, before the
    // answer is copied and written out from the log's thread.
    const QByteArray answer = engineBytes(data);
    // The array is a view that ends with this callback, so firstPageArrived has to finish reading
    // it, or copy what it keeps, before it returns.
    ConversationService::firstPageArrived(answer);
    writePageAnswer("conversationMessageCallback", code, error, answer);
}

void conversationPageMsgCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    emitPage("conversationPageMsgCallback", code, error, data, [](const QJsonObject &object) {
        // Emitted on the calling thread; the receivers' connections carry the object across to
        // theirs.
        emit ConversationService::instance()->signal_conversationPageMsg(object);
    });
}

void setMsgReadeCallback(int code, const char *error, const char *data, const void *userData)
{
    Q_UNUSED(userData)
    // One record of three lines: the GUI thread's lines of the same moment never come between them.
    QString codeLine, errorLine, dataLine;
    // Each line is built in its own string, which QDebug fills; nospace keeps it from adding a
    // blank between the label and the value.
    QDebug(&codeLine).nospace() << "setMsgReadeCallback:code: " << code;
    QDebug(&errorLine).nospace() << "setMsgReadeCallback:error: " << textOf(error);
    QDebug(&dataLine).nospace() << "setMsgReadeCallback:data: " << LogText::ofJson(data);
    // Without noquote the joined text would be printed as one quoted string, with its line breaks
    // shown as \n and the quotes inside escaped.
    qDebug().noquote() << codeLine + QLatin1Char('\n') + errorLine + QLatin1Char('\n') + dataLine;
    if (code != 0)
        TVLOG_ERROR(QStringLiteral("appid_1000"),
                    QStringLiteral("the read report was refused: code %1, %2").arg(code).arg(textOf(error)));
}
