/*
 * Stores, looks up and clears an agent's password through libsecret's blocking calls. Each
 * operation wraps its call in a lambda and gives it to run(), which executes it on a worker
 * thread, keeps the caller's event loop turning and cancels the call when the wait runs out. The
 * three share one schema and one attribute, so an item stored under a login name is the one that
 * lookup and clear find. Because events are processed meanwhile, other slots of the caller's
 * thread can run before an operation returns.
 */
#include "secretstore/desksecretstore.h"

// libsecret's headers use "signals" as a field name, which Qt's keyword macro would replace.
#undef signals
#include <libsecret/secret.h>

#include "customermannager/desktimings.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <functional>

namespace deskSecrets {

namespace {

const char kAttribute[] = "loginName";

const SecretSchema *schema()
{
    // Static, so the pointer stays valid for calls on any worker thread. The entry with the null
    // name ends the attribute list.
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

// Takes ownership of the error: its text is copied first, then it is freed, so the caller must not
// use it again. Null gives "unknown error".
QString takeError(GError *error)
{
    const QString text = QString::fromUtf8(error && error->message ? error->message : "unknown error");
    if (error)
        g_error_free(error);
    return text;
}

// Runs the store's blocking call on a thread of its own while the caller's events go on, for at most the desk's
// secret-store wait: a store that does not answer by then (a prompt nobody sees, a service that hangs) is
// cancelled, and the call reports Unavailable. The thread is joined before this returns.
Outcome run(const std::function<Outcome(GCancellable *)> &call)
{
    Outcome outcome;
    GCancellable *cancellable = g_cancellable_new();
    // The lambda writes to this function's locals by reference, which holds only because the
    // thread is joined before the function returns.
    QThread *worker = QThread::create([&outcome, &call, cancellable] { outcome = call(cancellable); });
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QObject::connect(&bound, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    // Read once, so the error text below quotes the same limit that the timer used.
    const int waitMs = DeskTimings::current().secretStoreWaitMs;
    worker->start();
    bound.start(waitMs);
    // Skips the loop when the call is already over. If the worker ends between this test and
    // exec(), its quit is still delivered: the signal comes from another thread and is queued for
    // this one.
    if (!worker->isFinished())
        loop.exec();
    if (timedOut && !worker->isFinished()) {
        // The blocking calls give up at once when cancelled.
        g_cancellable_cancel(cancellable);
    }
    // Must come before outcome is read and the worker deleted: until then the other thread may
    // still be writing the result or using the cancellable.
    worker->wait();
    delete worker;
    g_object_unref(cancellable);
    // A call that succeeded just as the time ran out keeps its result; only a failure gets the
    // wait put in front of the store's text. With the default wait it begins "no answer within
    // 10000 ms".
    if (timedOut && outcome.result == Result::Unavailable)
        outcome.error = QStringLiteral("no answer within %1 ms (%2)").arg(waitMs).arg(outcome.error);
    return outcome;
}

} // namespace

Outcome store(const QString &loginName, const QString &password)
{
    // The UTF-8 copies are made here because the lambda passes their raw pointers to libsecret on
    // the worker thread; they live until run() has returned.
    const QByteArray name = loginName.toUtf8();
    const QByteArray secret = password.toUtf8();
    const QByteArray label = QStringLiteral("patronDesk agent %1").arg(loginName).toUtf8();
    Outcome outcome = run([&](GCancellable *cancellable) {
        Outcome result;
        GError *error = nullptr;
        // Attributes are passed as name and value pairs, and the final nullptr ends the list. An
        // item with the same attributes is replaced, so storing twice leaves one password.
        if (secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(),
                                       cancellable, &error, kAttribute, name.constData(), nullptr)) {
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
    Outcome outcome = run([&](GCancellable *cancellable) {
        Outcome result;
        GError *error = nullptr;
        gchar *secret =
            secret_password_lookup_sync(schema(), cancellable, &error, kAttribute, name.constData(), nullptr);
        // A null secret comes back both for a failure and for an unknown name, so the error has to
        // be tested first.
        if (error) {
            result.error = takeError(error);
        } else if (!secret) {
            result.result = Result::NotFound;
        } else {
            result.result = Result::Done;
            result.password = QString::fromUtf8(secret);
            // The string belongs to the caller and needs libsecret's own free function, after the
            // copy into the QString.
            secret_password_free(secret);
        }
        return result;
    });
    // NotFound is an ordinary answer and is not logged as a warning.
    if (outcome.result == Result::Unavailable)
        qWarning().noquote() << "deskSecrets::lookup: the secret store is not available:" << outcome.error;
    return outcome;
}

Outcome clear(const QString &loginName)
{
    const QByteArray name = loginName.toUtf8();
    Outcome outcome = run([&](GCancellable *cancellable) {
        Outcome result;
        GError *error = nullptr;
        // The return value is left aside: it is false also when no item matched. Only a set error
        // counts as a failure, so clearing an unknown name gives Done.
        secret_password_clear_sync(schema(), cancellable, &error, kAttribute, name.constData(), nullptr);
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
