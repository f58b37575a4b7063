/*
 * Fetches the fans and followings lists over HTTP and keeps each in an item model of its own. A
 * request goes out as a background task with two member slots, one for the answer and one for a
 * failure, and queued connections bring the result back to the service's thread. The slot that is
 * called decides which model the shared reply parser fills. The parser replaces rows only once the
 * reply has proved to be an object with code 0.
 */
#include "fansattention/fansattentionservice.h"

#include "log/logtext.h"
#include "models/fansitemmodel.h"

#include "task/httprequesttask.h"
#include "task/jobdispatchservice.h"
#include "tivorainfrastructure.h"

#include <QJsonDocument>
#include <QtDebug>

FansAttentionService::FansAttentionService(QObject *parent)
    : QObject(parent)
    , m_fansItemModel(new FansItemModel(this))
    , m_attentionItemModel(new FansItemModel(this))
{}

FansAttentionService *FansAttentionService::instance()
{
    static FansAttentionService *self = nullptr;
    // A plain check without a lock, so the first call has to come from the GUI thread. The object
    // also belongs to the thread of that first call, and queued answers are delivered there.
    if (!self)
        self = new FansAttentionService;
    return self;
}

void FansAttentionService::post(const QString &path, const QByteArray &body,
                                void (FansAttentionService::*done)(QByteArray),
                                void (FansAttentionService::*error)(QString))
{
    const ServerConfig server = TivoraInfrastructure::instance()->getServerConfig();
    // The two-argument arg() fills both places in one step, so a percent sequence inside the base
    // address is not taken for a place to put the path.
    const QString url = QStringLiteral("%1/%2").arg(server.apiBaseUrl, path);
    auto *task = new HttpRequestTask(url, QString::fromUtf8(body), QStringLiteral("Task-HttpRequest"));
    // The task runs on its own thread; its answer reaches this service on the GUI thread.
    connect(task, &HttpRequestTask::signal_done, this, done, Qt::QueuedConnection);
    // Both connections are made before the task is handed over; a quick task could otherwise
    // report before anyone listens.
    connect(task, &HttpRequestTask::signal_error, this, error, Qt::QueuedConnection);
    // A refused task is still owned here, so it is deleted and the error slot is called directly.
    // The caller's error slot can therefore run before post() returns, not only later through the
    // queue.
    const auto accepted = JobDispatchService::instance()->runTask(task, 64);
    if (accepted != JobDispatchService::Accepted) {
        delete task;
        (this->*error)(QStringLiteral("%1: the task dispatcher refused the request (%2)").arg(url).arg(accepted));
    }
}

void FansAttentionService::requestFansAttentionList(ItemType type)
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const QJsonObject request{{QStringLiteral("userId"), account.userId},
                              {QStringLiteral("type"), static_cast<int>(type)},
                              {QStringLiteral("min"), 1},
                              {QStringLiteral("max"), 100}};
    const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Indented);
    qDebug().noquote() << "FansAttentionService::requestFansAttentionList" << LogText::ofJson(body);
    // Both lists use the same path. The type in the body picks the list and the slots given here
    // pick the model, so the two must agree.
    if (type == Fans)
        post(QStringLiteral("v2.0/Contacts/GetFansAttentionList"), body,
             &FansAttentionService::slot_requestFansListDone, &FansAttentionService::slot_requestFansListError);
    else
        post(QStringLiteral("v2.0/Contacts/GetFansAttentionList"), body,
             &FansAttentionService::slot_requestAttentionListDone,
             &FansAttentionService::slot_requestAttentionListError);
}

void FansAttentionService::applyListReply(FansItemModel *model, const QByteArray &response, const char *list)
{
    qDebug() << "FansAttentionService:" << list << "reply of" << response.size()
             << "bytes:" << LogText::ofJson(response);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response, &parseError);
    // True for broken text, which gives a null document, and for valid JSON of another kind such
    // as an array. parseError tells the two apart in the log.
    if (!document.isObject()) {
        qWarning() << "FansAttentionService:" << list << "reply is not a JSON object ("
                   << (parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                    : QStringLiteral("another JSON value"))
                   << "); the list keeps its rows";
        return;
    }
    const QJsonObject reply = document.object();
    // A missing code reads as 0 and counts as success.
    const int code = reply.value(QLatin1String("code")).toInt();
    if (code != 0) {
        qWarning() << "FansAttentionService:" << list << "reply with code" << code
                   << reply.value(QLatin1String("error")).toString() << reply.value(QLatin1String("msg")).toString()
                   << "; the list keeps its rows";
        return;
    }
    // Cleared only after the checks above, which is what lets a failed reply keep the old rows. A
    // good reply without items leaves the list empty.
    model->clear();
    for (const QJsonValue &value : reply.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        model->append(item.value(QLatin1String("userId")).toInt(), item.value(QLatin1String("userName")).toString(),
                      item.value(QLatin1String("photo")).toString());
    }
}

void FansAttentionService::slot_requestFansListDone(QByteArray response)
{
    applyListReply(m_fansItemModel, response, "fans");
}

void FansAttentionService::slot_requestFansListError(QString error)
{
    qWarning() << "FansAttentionService: the fans list request failed:" << error;
}

void FansAttentionService::slot_requestAttentionListDone(QByteArray response)
{
    applyListReply(m_attentionItemModel, response, "followings");
}

void FansAttentionService::slot_requestAttentionListError(QString error)
{
    // Also the failure slot of the merged-forward requests, so the text names no list.
    qWarning() << "FansAttentionService: the request failed:" << error;
}

FansItemModel *FansAttentionService::getFansItemModel()
{
    return m_fansItemModel;
}

FansItemModel *FansAttentionService::getAttentionItemModel()
{
    return m_attentionItemModel;
}

bool FansAttentionService::isAttention(int friendId)
{
    return m_attentionItemModel->contains(friendId);
}

void FansAttentionService::addAttention(int friendId)
{
    qDebug() << "FansAttentionService::addAttention" << friendId << "- following a user has no request";
}

void FansAttentionService::slot_logout()
{
    // The service outlives a sign-in, so the rows are dropped here and not with the object.
    m_fansItemModel->clear();
    m_attentionItemModel->clear();
}
