// The settings service's feedback form: the text goes to the web API's feedback address through the task
// dispatcher, and its answer (or the failure) comes back as sendFeedbackMessagesResult. patronDesk's settings
// service posts its feedback through these same members.

#include "setting/settingservice.h"

#include "log/logtext.h"
#include "task/httprequesttask.h"
#include "task/jobdispatchservice.h"
#include "tivorainfrastructure.h"

#include <QJsonDocument>
#include <QtDebug>

// Reports the outcome through sendFeedbackMessagesResult whether the request is answered, fails or
// is refused by the dispatcher, so the form has one signal to listen to.
void SettingService::sendFeedbackMessages(QString msg)
{
    const Account account = TivoraInfrastructure::instance()->getCurrentAccount();
    const ServerConfig server = TivoraInfrastructure::instance()->getServerConfig();
    const QString url = QStringLiteral("%1/v1.2/Public/AddFeedBack").arg(server.apiBaseUrl);
    const QJsonObject body{{QStringLiteral("appName"), QStringLiteral("tivora_pc")},
                           {QStringLiteral("appId"), 0},
                           {QStringLiteral("appKey"), QString()},
                           {QStringLiteral("userId"), account.userId},
                           {QStringLiteral("content"), msg},
                           {QStringLiteral("sourceType"), 2}};
    auto *task = new HttpRequestTask(url, QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)),
                                     QStringLiteral("Task-HttpRequest"));
    // Both connections are made before runTask, since the task may finish on another thread at
    // once. Being queued, they run the slots on this service's thread.
    connect(task, &HttpRequestTask::signal_done, this, &SettingService::slot_requestFeedbackMessagesDone,
            Qt::QueuedConnection);
    connect(task, &HttpRequestTask::signal_error, this, &SettingService::slot_requestFeedbackMessagesError,
            Qt::QueuedConnection);
    const auto accepted = JobDispatchService::instance()->runTask(task, 64);
    // A refused task never runs, so it emits nothing and is still owned here. It is deleted, and
    // the error slot is called directly: the result signal then goes out before
    // sendFeedbackMessages returns.
    if (accepted != JobDispatchService::Accepted) {
        delete task;
        slot_requestFeedbackMessagesError(
            QStringLiteral("the task dispatcher refused the feedback request (%1)").arg(accepted));
    }
}

void SettingService::slot_requestFeedbackMessagesDone(QByteArray response)
{
    // A response that is not a JSON object gives an empty object here, so listeners may receive a
    // result without a "code".
    const QJsonObject reply = QJsonDocument::fromJson(response).object();
    qDebug().noquote() << "SettingService::slot_requestFeedbackMessagesDone response:" << LogText::ofJson(response);
    emit sendFeedbackMessagesResult(reply);
}

void SettingService::slot_requestFeedbackMessagesError(QString error)
{
    qWarning() << "SettingService::slot_requestFeedbackMessagesError error: " << error;
    // A failure takes the shape of a reply: a refusal, for instance, arrives as code -1 with its
    // text under "error".
    emit sendFeedbackMessagesResult(QJsonObject{{QStringLiteral("code"), -1}, {QStringLiteral("error"), error}});
}
