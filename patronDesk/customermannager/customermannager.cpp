/*
 * Carries the desk's requests to the customer-service web API and passes the engine's notices on
 * to the user interface. A web operation builds its JSON body and goes through get() or post() to
 * send(), which waits for the reply and emits sigWebReply before the operation goes on. Notices
 * arrive in plain callback functions, which emit a signal of the singleton; queued connections
 * bring it to the object's thread, where a slot emits the matching sigUI signal. Status reports
 * take a third path, as dispatched tasks that m_statusInFlight holds to one at a time for each
 * conversation. getCustomerList() fills the agent list that searchCustomer() filters locally.
 */
#include "customermannager/customermannager.h"

#include "bimsdk/bimcallback.h"
#include "customermannager/desktimings.h"
#include "log/logtext.h"
#include "model/usermodel.h"
#include "pinyinutil.h"
#include "task/httprequesttask.h"
#include "task/jobdispatchservice.h"
#include "tivorainfrastructure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QtDebug>

namespace {

// The client type that the session operations send as a constant.
const int kSessionClientType = 4;

// Null, malformed JSON and JSON that is not an object all give an empty object, so a notice that
// cannot be parsed is still relayed, as {}.
QJsonObject objectOf(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json ? json : "")).object();
}

// The account's user id read as a decimal number, 0 when it is none.
qint64 decimalOf(const QString &text)
{
    // The whole text has to be a number that fits 64 bits: "010" gives 10, while "12a" gives 0.
    return text.toLongLong(nullptr, 10);
}

// Runs on the engine's thread, so it only parses, logs and emits. The signal carries a QJsonObject
// of its own, so nothing later depends on the engine's json buffer.
void bimApplyTransferConversationNotifyCabllback(const char *json, const void *)
{
    const QJsonObject object = objectOf(json);
    qDebug() << "bimApplyTransferConversationNotifyCabllback jsonObject:" << LogText::ofValue(object);
    emit CustomerMannager::instance()->sigTransferConversation(object);
}

void bimApprovTransferConversationApplyNotifyCallback(const char *json, const void *)
{
    const QJsonObject object = objectOf(json);
    qDebug() << "bimApprovTransferConversationApplyNotifyCallback jsonObject:" << LogText::ofValue(object);
    emit CustomerMannager::instance()->sigApprovConversationNotify(object);
}

// Unlike the transfer and conversation callbacks, this one and the next end in the log: no signal
// is emitted, so the user interface does not learn of these notices here.
void bimRepeatLoginNotifyCallback(const char *json, const void *)
{
    qDebug() << "bimRepeatLoginNotifyCallback jsonObject:" << LogText::ofJson(json);
}

void bimAdminDeleteUserNotifycallback(const char *json, const void *)
{
    qDebug() << "bimAdminDeleteUserNotifycallback jsonObject:" << LogText::ofJson(json);
}

void bimCreateConversationNotify(const char *json, const void *)
{
    const QJsonObject object = objectOf(json);
    qDebug() << "bimCreateConversationNotify jsonObject:" << LogText::ofValue(object);
    emit CustomerMannager::instance()->sigConversationNotice(object);
}

} // namespace

// The object belongs to the thread of the first caller, and its queued slots run there. That call
// therefore has to come from the GUI thread, before an engine callback can ask for the instance.
CustomerMannager *CustomerMannager::instance()
{
    static CustomerMannager *self = nullptr;
    if (!self)
        self = new CustomerMannager;
    return self;
}

CustomerMannager::CustomerMannager()
    : m_network(new QNetworkAccessManager(this))
{
    using namespace Brevanto::IM;
    // The callbacks get no user data and find the object through instance() instead, which is why
    // nullptr is passed each time.
    BIMSetApplyTransferConversationNotifyCallback(bimApplyTransferConversationNotifyCabllback, nullptr);
    BIMSetApprovTransferConversationApplyNotifyCallback(bimApprovTransferConversationApplyNotifyCallback, nullptr);
    BIMSetRepeatLoginNotifyCallback(bimRepeatLoginNotifyCallback, nullptr);
    BIMSetAdminDeletedUserNotifyCallback(bimAdminDeleteUserNotifycallback, nullptr);
    BIMSetCreateConversationNotifyCallback(bimCreateConversationNotify, nullptr);

    // The engine's thread emits these signals, so the connections are queued: the slots, and the
    // sigUI signals they emit, then run on this object's thread. With a direct connection, QML
    // handlers would be called on the engine's thread.
    connect(this, &CustomerMannager::sigTransferConversation, this, &CustomerMannager::slotTransferConversation,
            Qt::QueuedConnection);
    connect(this, &CustomerMannager::sigApprovConversationNotify, this, &CustomerMannager::slotApprovConversationNotify,
            Qt::QueuedConnection);
    connect(this, &CustomerMannager::sigConversationNotice, this, &CustomerMannager::slotConversationNotice,
            Qt::QueuedConnection);
}

// --- request pattern ------------------------------------------------------------------------------------------------

CustomerMannager::WebReply CustomerMannager::get(const char *operation, const QString &url)
{
    // The null body is what makes this a GET; post() always passes the address of a body, even of
    // an empty one.
    return send(operation, url, nullptr, nullptr);
}

CustomerMannager::WebReply CustomerMannager::post(const char *operation, const QString &url, const QJsonObject &body,
                                                  const char *bodyLabel)
{
    return send(operation, url, &body, bodyLabel);
}

// The operation name serves twice, as the log prefix "CustomerMannager::<operation>" and as the
// key by which listeners of sigWebReply tell the replies apart. Renaming one therefore changes
// what those listeners receive.
CustomerMannager::WebReply CustomerMannager::send(const char *operation, const QString &url, const QJsonObject *body,
                                                  const char *bodyLabel)
{
    const WebReply reply =
        deskWeb::send(m_network, QStringLiteral("CustomerMannager::%1").arg(QLatin1String(operation)), url, body,
                      deskWeb::Token::Send, bodyLabel, "jsonObject:", [this](QNetworkReply *reply) {
                          // Connected for each request, and for the log only. The caller learns of
                          // the failure from the returned reply.
                          connect(reply, &QNetworkReply::errorOccurred, this, &CustomerMannager::slot_http_error);
                      });
    // Emitted before the return, so directly connected listeners run before the operation acts on
    // its reply. In setOnlineStatus() they still see the old agentStatus, and in addCustomer()
    // they run before sigAddcustome.
    emit sigWebReply(QLatin1String(operation), codeOf(reply), reply.object, deskWeb::reasonOf(reply));
    return reply;
}

int CustomerMannager::codeOf(const WebReply &reply)
{
    return deskWeb::codeOf(reply);
}

int CustomerMannager::recheckDelayMs() const
{
    return DeskTimings::current().recheckDelayMs;
}

int CustomerMannager::recheckTries() const
{
    return DeskTimings::current().recheckTries;
}

void CustomerMannager::slot_http_error(QNetworkReply::NetworkError err)
{
    // valueToKey() turns the number into the enumerator's name for the log, for example
    // "ConnectionRefusedError" for 1.
    qWarning() << "CustomerMannager::slot_http_error"
               << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(err);
}

// --- notices --------------------------------------------------------------------------------------------------------

void CustomerMannager::slotTransferConversation(QJsonObject jsonObj)
{
    // Second half of the relay, now on the object's thread. The object is passed on unchanged, an
    // empty one included, so receivers have to cope with absent keys.
    qDebug() << "CustomerMannager::slotTransferConversation:" << LogText::ofValue(jsonObj);
    emit sigUITransferConversation(jsonObj);
}

void CustomerMannager::slotApprovConversationNotify(QJsonObject jsonObj)
{
    qDebug() << "CustomerMannager::slotApprovConversationNotify:" << LogText::ofValue(jsonObj);
    emit sigUIApprovConversationNotify(jsonObj);
}

void CustomerMannager::slotConversationNotice(QJsonObject jsonObj)
{
    qDebug() << "CustomerMannager::slotConversationNotice:" << LogText::ofValue(jsonObj);
    emit sigUIConversationNotice(jsonObj);
}

// --- agents ---------------------------------------------------------------------------------------------------------

void CustomerMannager::getCustomerList()
{
    // Emptied before the wait as well as after it: QML can call searchCustomer() while the request
    // is under way, and it then finds nobody instead of agents from the previous list. clear() has
    // to follow qDeleteAll() at once, since that leaves the deleted pointers in the list.
    qDeleteAll(m_userListModel);
    m_userListModel.clear();

    const WebReply reply = get("getCustomerList", deskWeb::url(QStringLiteral("csAccount/v1/pc/onlineCustomer")));
    // A list asked for meanwhile by a nested call is replaced by this one.
    qDeleteAll(m_userListModel);
    m_userListModel.clear();
    // A reply without a "data" array reads as an empty array, so after a failed request the list
    // stays empty. sigCustomList is emitted all the same.
    const QJsonArray data = reply.object.value(QStringLiteral("data")).toArray();
    for (const QJsonValue &value : data) {
        const QJsonObject item = value.toObject();
        auto *model = new UserModel(this);
        // Going through QVariant accepts a JSON number as well as a numeric string: 1001 and
        // "1001" both become "1001". An absent serviceId becomes "0".
        model->setUserId(QString::number(item.value(QStringLiteral("serviceId")).toVariant().toLongLong()));
        model->setUserName(item.value(QStringLiteral("accountName")).toString());
        model->setUserPhoto(item.value(QStringLiteral("photo")).toString());
        m_userListModel.append(model);
    }
    qDebug() << "CustomerMannager::getCustomerList m_userListModel.size:" << m_userListModel.size();
    emit sigCustomList(reply.object);
}

QString CustomerMannager::pinyinCode(QString name) const
{
    return PinyinUtil::toPinyin(name);
}

// Searches the list of the last getCustomerList() without asking the service. An empty keyword
// matches every agent; otherwise it must occur in the name in the same case, so "an" finds "Dana"
// but not "Ana".
void CustomerMannager::searchCustomer(QString keyword)
{
    QJsonArray found;
    for (const UserModel *model : qAsConst(m_userListModel)) {
        if (!keyword.isEmpty() && !model->getUserName().contains(keyword, Qt::CaseSensitive))
            continue;
        QJsonObject item;
        item.insert(QStringLiteral("accountName"), model->getUserName());
        // Always a string here, because UserModel holds the id as text, while getCustomerList()
        // passes on whatever type the service sent. Receivers of sigCustomList have to accept
        // both.
        item.insert(QStringLiteral("serviceId"), model->getUserId());
        item.insert(QStringLiteral("photo"), model->getUserPhoto());
        found.append(item);
    }
    QJsonObject result;
    // Wrapped under "data" like the service's own reply, so one sigCustomList handler can read the
    // full list and a search result alike. No match gives an empty array, which clears the view
    // just as an empty reply would.
    result.insert(QStringLiteral("data"), found);
    qDebug() << "CustomerMannager::searchCustomer jsonObject:" << found.size() << LogText::ofValue(result);
    emit sigCustomList(result);
}

void CustomerMannager::setOnlineStatus(int status)
{
    QJsonObject body;
    body.insert(QStringLiteral("status"), status);
    body.insert(QStringLiteral("clientType"), TivoraInfrastructure::instance()->getAppConfig().clientType);
    const WebReply reply =
        post("setOnlineStatus", deskWeb::url(QStringLiteral("csAccount/v1/pc/SetOnlineStatus")), body);
    // Only code 1 counts as kept. A refusal, a missing code (0) and the negative codes for no
    // answer all leave the local status as it was.
    if (codeOf(reply) != 1)
        return;
    // The status the service now holds is the agent's.
    TivoraInfrastructure *infrastructure = TivoraInfrastructure::instance();
    // Read after the wait, not before it: the whole account is written back, and a copy taken
    // earlier would undo changes made to it while the request was under way.
    Account account = infrastructure->getCurrentAccount();
    account.agentStatus = status;
    infrastructure->setCurrentAccount(account);
}

void CustomerMannager::addCustomer(QString accountNo, QString accountName, QString accountPwd, QString realName,
                                   int role, int onlineNumber)
{
    QJsonObject body;
    body.insert(QStringLiteral("accountNo"), accountNo);
    body.insert(QStringLiteral("accountPwd"), accountPwd);
    body.insert(QStringLiteral("accountName"), accountName);
    body.insert(QStringLiteral("realName"), realName);
    body.insert(QStringLiteral("onlineNum"), onlineNumber);
    body.insert(QStringLiteral("roleId"), role);
    const WebReply reply = post("addCustomer", deskWeb::url(QStringLiteral("csAccount/v1/pc/addCustomer")), body);
    // Passes the code on as it is, so a listener can get 0 for a reply without a code and a
    // negative value when there was no answer, besides the service's own codes.
    emit sigAddcustome(codeOf(reply));
}

// Emits no signal of its own: the result reaches the pages through sigWebReply under the name
// "customers". The same holds for the other operations below that drop the return value of get()
// or post().
void CustomerMannager::customers()
{
    get("customers", deskWeb::url(QStringLiteral("customerapi/csAccount/v1/pc/customers")));
}

void CustomerMannager::customer()
{
    get("customer", deskWeb::url(QStringLiteral("customerapi/csAccount/v1/pc/customer")));
}

void CustomerMannager::updateAccount(QString accountName, QString pwd, QString realName, int status)
{
    QJsonObject body;
    // serviceId, onlineNum and roleId have no parameter here and are sent as 0 in every call;
    // updateAccountName() leaves these keys out altogether.
    body.insert(QStringLiteral("serviceId"), 0);
    body.insert(QStringLiteral("accountName"), accountName);
    body.insert(QStringLiteral("pwd"), pwd);
    body.insert(QStringLiteral("realName"), realName);
    body.insert(QStringLiteral("status"), status);
    body.insert(QStringLiteral("onlineNum"), 0);
    body.insert(QStringLiteral("roleId"), 0);
    post("updateAccount", deskWeb::url(QStringLiteral("customerapi/csAccount/v1/pc/updateAccount")), body);
}

void CustomerMannager::updateAccountName(QString accountName, QString pwd, QString realName)
{
    QJsonObject body;
    body.insert(QStringLiteral("accountName"), accountName);
    body.insert(QStringLiteral("pwd"), pwd);
    body.insert(QStringLiteral("realName"), realName);
    post("updateAccountName", deskWeb::url(QStringLiteral("customerapi/csAccount/v1/pc/updateAccountName")), body);
}

// --- roles and service hours ----------------------------------------------------------------------------------------

void CustomerMannager::roles()
{
    get("roles", deskWeb::url(QStringLiteral("customerapi/csAccount/v1/pc/roles")));
}

// purviews goes out as the one string the caller gave, neither split nor checked, so the caller
// has to supply it in the form the service expects.
void CustomerMannager::addRoles(QString roleName, QString purviews)
{
    QJsonObject body;
    body.insert(QStringLiteral("roleName"), roleName);
    body.insert(QStringLiteral("purviews"), purviews);
    post("addRoles", deskWeb::url(QStringLiteral("customerapi/csAccount/v1/pc/addRoles")), body);
}

void CustomerMannager::updateRoles(int rolesId, QString roleName, QString purviews, int roleStatus)
{
    QJsonObject body;
    body.insert(QStringLiteral("rolesId"), rolesId);
    body.insert(QStringLiteral("roleName"), roleName);
    body.insert(QStringLiteral("purviews"), purviews);
    // Sent with every update along with the name and purviews. The caller has to pass the present
    // value of a field it does not mean to change.
    body.insert(QStringLiteral("roleStatus"), roleStatus);
    post("updateRoles", deskWeb::url(QStringLiteral("customerapi/csAccount/v1/pc/updateRoles")), body);
}

void CustomerMannager::getServiceTime()
{
    get("getServiceTime", deskWeb::url(QStringLiteral("customerapi/csAccount/v1/pc/getServiceTime")));
}

// The times are passed on as text. Neither their format nor that startTime comes before endTime is
// checked here.
void CustomerMannager::addServiceTime(QString startTime, QString endTime, QString content)
{
    QJsonObject body;
    body.insert(QStringLiteral("startTime"), startTime);
    body.insert(QStringLiteral("endTime"), endTime);
    body.insert(QStringLiteral("content"), content);
    post("addServiceTime", deskWeb::url(QStringLiteral("customerapi/csAccount/v1/pc/addServiceTime")), body);
}

// --- quick replies --------------------------------------------------------------------------------------------------

namespace {

// The operation name is the last part of the path, so "addNormCategory" gives
// "customerapi/csQuickReply/v1/pc/addNormCategory". Callers pass the same name to get() or post(),
// which keeps the path and the sigWebReply key alike.
QString quickReplyUrl(const char *operation)
{
    return deskWeb::url(QStringLiteral("customerapi/csQuickReply/v1/pc/") + QLatin1String(operation));
}

// The Norm and Custom variants of an operation share one body builder and differ only in the URL.
// A key changed in this or the next three functions changes both requests.
QJsonObject categoryBody(const QString &categoryName, int seqId)
{
    QJsonObject body;
    body.insert(QStringLiteral("categoryName"), categoryName);
    body.insert(QStringLiteral("seqId"), seqId);
    return body;
}

QJsonObject categoryStateBody(int categoryId, int categoryState)
{
    QJsonObject body;
    body.insert(QStringLiteral("categoryId"), categoryId);
    body.insert(QStringLiteral("categoryState"), categoryState);
    return body;
}

QJsonObject replyBody(int categoryId, const QString &replyContent, int seqId)
{
    QJsonObject body;
    body.insert(QStringLiteral("categoryId"), categoryId);
    body.insert(QStringLiteral("replyContent"), replyContent);
    body.insert(QStringLiteral("seqId"), seqId);
    return body;
}

// Has the fields of replyBody() plus relId, which names the reply to change, and status. All five
// are sent each time, so an update of the text alone still has to carry the current categoryId,
// status and seqId.
QJsonObject replyUpdateBody(int relId, int categoryId, int status, const QString &replyContent, int seqId)
{
    QJsonObject body;
    body.insert(QStringLiteral("relId"), relId);
    body.insert(QStringLiteral("categoryId"), categoryId);
    body.insert(QStringLiteral("status"), status);
    body.insert(QStringLiteral("replyContent"), replyContent);
    body.insert(QStringLiteral("seqId"), seqId);
    return body;
}

} // namespace

void CustomerMannager::getNormCategorys()
{
    get("getNormCategorys", quickReplyUrl("getNormCategorys"));
}

void CustomerMannager::getCustomCategorys()
{
    get("getCustomCategorys", quickReplyUrl("getCustomCategorys"));
}

void CustomerMannager::addNormCategory(QString categoryName, int seqId)
{
    post("addNormCategory", quickReplyUrl("addNormCategory"), categoryBody(categoryName, seqId));
}

void CustomerMannager::addCustomCategory(QString categoryName, int seqId)
{
    post("addCustomCategory", quickReplyUrl("addCustomCategory"), categoryBody(categoryName, seqId));
}

// Sends only the id and the state; the category's name and seqId are not part of this request.
void CustomerMannager::updateNormCategoryState(int categoryId, int categoryState)
{
    post("updateNormCategoryState", quickReplyUrl("updateNormCategoryState"),
         categoryStateBody(categoryId, categoryState));
}

void CustomerMannager::updateCustomCategoryState(int categoryId, int categoryState)
{
    post("updateCustomCategoryState", quickReplyUrl("updateCustomCategoryState"),
         categoryStateBody(categoryId, categoryState));
}

void CustomerMannager::getNormQuickReplys()
{
    // The two reply-list reads live outside "customerapi".
    get("getNormQuickReplys", deskWeb::url(QStringLiteral("csQuickReply/v1/pc/getNormQuickReplys")));
}

void CustomerMannager::getCustomQuickReplys()
{
    get("getCustomQuickReplys", deskWeb::url(QStringLiteral("csQuickReply/v1/pc/getCustomQuickReplys")));
}

// Sends two ids and no text, so the service has to look up the content by contentId itself.
void CustomerMannager::addNormQuickReplyToCustom(int categoryId, int contentId)
{
    QJsonObject body;
    body.insert(QStringLiteral("categoryId"), categoryId);
    body.insert(QStringLiteral("contentId"), contentId);
    post("addNormQuickReplyToCustom", quickReplyUrl("addNormQuickReplyToCustom"), body);
}

void CustomerMannager::addNormQuickReply(int categoryId, QString replyContent, int seqId)
{
    post("addNormQuickReply", quickReplyUrl("addNormQuickReply"), replyBody(categoryId, replyContent, seqId));
}

void CustomerMannager::addCustomQuickReply(int categoryId, QString replyContent, int seqId)
{
    post("addCustomQuickReply", quickReplyUrl("addCustomQuickReply"), replyBody(categoryId, replyContent, seqId));
}

void CustomerMannager::updateNormQuickReply(int relId, int categoryId, int status, QString replyContent, int seqId)
{
    post("updateNormQuickReply", quickReplyUrl("updateNormQuickReply"),
         replyUpdateBody(relId, categoryId, status, replyContent, seqId));
}

void CustomerMannager::updateCustomQuickReply(int relId, int categoryId, int status, QString replyContent, int seqId)
{
    post("updateCustomQuickReply", quickReplyUrl("updateCustomQuickReply"),
         replyUpdateBody(relId, categoryId, status, replyContent, seqId));
}

// --- conversation transfer and session status -----------------------------------------------------------------------

void CustomerMannager::applyTransferConversation(QString toId, QString conversationId)
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    QJsonObject body;
    body.insert(QStringLiteral("toId"), toId);
    // The agent's own id goes out as a JSON number, while toId stays the string the caller gave.
    // An account id that is not decimal is sent as 0.
    body.insert(QStringLiteral("userId"), decimalOf(account.userId));
    body.insert(QStringLiteral("userName"), account.userName);
    body.insert(QStringLiteral("conversationId"), conversationId);
    body.insert(QStringLiteral("clientType"), kSessionClientType);
    const WebReply reply = post("applyTransferConversation",
                                deskWeb::url(QStringLiteral("csIMSession/v1/pc/transfer/apply")), body, "data:");
    // Reports the outcome of the application, not of the transfer itself, and is the only
    // sigUIExecute emitted here: approvTransferConversationApply() and executeConversation()
    // answer through sigWebReply alone.
    emit sigUIExecute(codeOf(reply));
}

void CustomerMannager::approvTransferConversationApply(QString toId, QString conversationId, int approvStatus)
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    QJsonObject body;
    body.insert(QStringLiteral("toId"), toId);
    body.insert(QStringLiteral("userId"), decimalOf(account.userId));
    body.insert(QStringLiteral("userName"), account.userName);
    body.insert(QStringLiteral("conversationId"), conversationId);
    // Passed on unchecked; the decision is the caller's, and the account fields above tell the
    // service who made it.
    body.insert(QStringLiteral("approvStatus"), approvStatus);
    body.insert(QStringLiteral("clientType"), kSessionClientType);
    post("approvTransferConversationApply", deskWeb::url(QStringLiteral("csIMSession/v1/pc/transfer/approve")), body,
         "data:");
}

// Unlike the apply and approve requests, this one does not name the signed-in agent, only the
// target and the conversation.
void CustomerMannager::executeConversation(QString toId, QString conversationId)
{
    QJsonObject body;
    body.insert(QStringLiteral("toId"), toId);
    body.insert(QStringLiteral("conversationId"), conversationId);
    body.insert(QStringLiteral("clientType"), kSessionClientType);
    post("executeConversation", deskWeb::url(QStringLiteral("csIMSession/v1/pc/transfer/execute")), body, "data:");
}

void CustomerMannager::stopCustomConversation(QString userId)
{
    qDebug() << "CustomerMannager::stopCustomConversation userId:" << userId;
    QJsonObject body;
    // This operation identifies the session by a user id, not by a conversation id. Text that is
    // not a decimal number would be sent as 0.
    body.insert(QStringLiteral("userId"), decimalOf(userId));
    body.insert(QStringLiteral("clientType"), kSessionClientType);
    post("stopCustomConversation", deskWeb::url(QStringLiteral("csIMSession/v1/pc/imSession/stop")), body);
}

// Holds each conversation to one report at a time. If 1 is on its way and 0 and then 1 are asked
// for, the 0 is overwritten and only the last 1 follows. A status kept back must not be negative,
// since statusReportEnded() reads a negative value as nothing to send.
void CustomerMannager::setConversationStatus(QString conversationId, int status)
{
    const auto inFlight = m_statusInFlight.find(conversationId);
    if (inFlight != m_statusInFlight.end()) {
        *inFlight = status;
        return;
    }
    // The entry is made only for an accepted report. After a refusal no end would ever be
    // signalled, and an entry would hold back all later reports of this conversation. Inserting
    // after the start is early enough, because the task's finished signal is queued to this thread
    // and not handled at once.
    if (startStatusReport(conversationId, status))
        m_statusInFlight.insert(conversationId, -1);
}

// Does not go through send(): it returns without waiting for the service, and no sigWebReply is
// emitted for it.
bool CustomerMannager::startStatusReport(const QString &conversationId, int status)
{
    QJsonObject body;
    body.insert(QStringLiteral("conversationId"), conversationId);
    body.insert(QStringLiteral("conversationStatus"), status);
    // Taken from the application's configuration, as in setOnlineStatus(), and not from
    // kSessionClientType, which the transfer and stop requests send.
    body.insert(QStringLiteral("clientType"), TivoraInfrastructure::instance()->getAppConfig().clientType);
    const QString postData = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    qDebug().noquote() << "CustomerMannager::setConversationStatus postData:" << LogText::ofJson(postData);

    auto *task = new HttpRequestTask(deskWeb::url(QStringLiteral("csIMSession/v1/pc/imSession/setStatus")), postData,
                                     QStringLiteral("Task-HttpRequest"));
    // Connected before runTask(), as the task may finish as soon as it is accepted. A finished
    // signal missed here would leave the conversation's entry in m_statusInFlight for good.
    connect(task, &HttpRequestTask::signal_done, this, &CustomerMannager::slot_requestAttentionListDone);
    connect(task, &HttpRequestTask::signal_error, this, &CustomerMannager::slot_requestAttentionListError);
    // The task ends on its own thread, answered or not; the conversation's next report starts on this one.
    connect(task, &QThread::finished, this, [this, conversationId] { statusReportEnded(conversationId); });
    const auto accepted = JobDispatchService::instance()->runTask(task, 64);
    if (accepted != JobDispatchService::Accepted) {
        // The dispatcher did not take it: nothing else will run or free it.
        qWarning() << "CustomerMannager::setConversationStatus task refused:" << accepted << "conversation"
                   << conversationId << "status" << status;
        // The task was never started, so it emits no finished signal and statusReportEnded() is
        // not called for it. The false return tells the caller to make no entry.
        delete task;
        return false;
    }
    return true;
}

// Runs after a success and after an error alike, since it hangs on the thread's end. Otherwise one
// failed report would block its conversation.
void CustomerMannager::statusReportEnded(const QString &conversationId)
{
    const int next = m_statusInFlight.value(conversationId, -1);
    // Removed before the next call: with the entry still there, setConversationStatus() would only
    // store the status again and send nothing.
    m_statusInFlight.remove(conversationId);
    // 0 is a real status, so the test is against -1 and not for a nonzero value. With 0 kept back,
    // the next report goes out with 0; with -1 the conversation is idle again.
    if (next >= 0)
        setConversationStatus(conversationId, next);
}

// Only logs the reply to a status report, as the error slot below only logs the failure. Neither
// touches m_statusInFlight; the next report waits for the finished signal.
void CustomerMannager::slot_requestAttentionListDone(QByteArray response)
{
    qDebug() << "CustomerMannager::slot_requestAttentionListDone response:" << LogText::ofJson(response);
}

void CustomerMannager::slot_requestAttentionListError(QString error)
{
    qWarning().noquote() << "slot_requestAttentionListError error: " << error;
}
