#include "secretstore/desksecretstore.h"

// libsecret's headers use "signals" as a field name, which Qt's keyword macro would replace.
#undef signals
#include <libsecret/secret.h>

#include <QEventLoop>
#include <QThread>
#include <QtDebug>

#include <functional>

namespace deskSecrets {

namespace {

const char kAttribute[] = "loginName";

const SecretSchema *schema()
{
    static const SecretSchema agentSchema = {
        "com.brevanto.patronDesk.AgentPassword",
        SECRET_SCHEMA_NONE,
        {{kAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &agentSchema;
}

QString takeError(GError *error)
{
    const QString text = QString::fromUtf8(error && error->message ? error->message : "unknown error");
    if (error)
        g_error_free(error);
    return text;
}

// Runs the store's blocking call on a thread of its own; the caller's events go on meanwhile.
Outcome run(const std::function<Outcome()> &call)
{
    Outcome outcome;
    QThread *worker = QThread::create([&outcome, &call] { outcome = call(); });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished())
        loop.exec();
    worker->wait();
    delete worker;
    return outcome;
}

} // namespace

Outcome store(const QString &loginName, const QString &password)
{
    const QByteArray name = loginName.toUtf8();
    const QByteArray secret = password.toUtf8();
    const QByteArray label = QStringLiteral("patronDesk agent %1").arg(loginName).toUtf8();
    Outcome outcome = run([&] {
        Outcome result;
        GError *error = nullptr;
        if (secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(),
                                       nullptr, &error, kAttribute, name.constData(), nullptr)) {
            result.result = Result::Done;
        } else {
            result.error = takeError(error);
        }
        return result;
    });
    if (outcome.result != Result::Done)
        qWarning().noquote() << "deskSecrets::store: the secret store is not available:" << outcome.error;
    return outcome;
}

Outcome lookup(const QString &loginName)
{
    const QByteArray name = loginName.toUtf8();
    Outcome outcome = run([&] {
        Outcome result;
        GError *error = nullptr;
        gchar *secret = secret_password_lookup_sync(schema(), nullptr, &error, kAttribute, name.constData(), nullptr);
        if (error) {
            result.error = takeError(error);
        } else if (!secret) {
            result.result = Result::NotFound;
        } else {
            result.result = Result::Done;
            result.password = QString::fromUtf8(secret);
            secret_password_free(secret);
        }
        return result;
    });
    if (outcome.result == Result::Unavailable)
        qWarning().noquote() << "deskSecrets::lookup: the secret store is not available:" << outcome.error;
    return outcome;
}

Outcome clear(const QString &loginName)
{
    const QByteArray name = loginName.toUtf8();
    Outcome outcome = run([&] {
        Outcome result;
        GError *error = nullptr;
        secret_password_clear_sync(schema(), nullptr, &error, kAttribute, name.constData(), nullptr);
        if (error)
            result.error = takeError(error);
        else
            result.result = Result::Done;
        return result;
    });
    if (outcome.result != Result::Done)
        qWarning().noquote() << "deskSecrets::clear: the secret store is not available:" << outcome.error;
    return outcome;
}

} // namespace deskSecrets
