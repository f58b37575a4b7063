/*
 * Tracks for the whole process whether SQLite refuses writes, and turns a run of refusals into a
 * few records. refused() begins or continues such a run, receivedRefused() decides whether a
 * message that was not stored gets its own record, and receivedStored() ends the run and reports
 * its counts. They share one Health object guarded by a mutex; logging and the signal to the host
 * come after the lock is given up.
 */
#include "cache/storehealth.h"

#include "sdklog.h"
#include "tivoraimservice.h"

#include <QDebug>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <atomic>

namespace tivoraSDK::storehealth {

namespace {

// SQLite's primary result codes of a store that cannot write.
constexpr int kNoMemory = 7;
constexpr int kReadOnly = 8;
constexpr int kIoError = 10;
constexpr int kFull = 13;
constexpr int kCannotOpen = 14;

int primaryCode(const QSqlError &error)
{
    bool isNumber = false;
    const int code = error.nativeErrorCode().toInt(&isNumber);
    // SQLite keeps the primary code in the low eight bits of an extended one: 778 & 0xff is 10, an
    // I/O error, while 2067 & 0xff is 19, a constraint. Text that is no number gives 0, which
    // matches none of the codes above.
    return isNumber ? (code & 0xff) : 0;
}

struct Health
{
    QMutex mutex;
    QSet<int> kinds;          // the kinds of failure logged since writes last succeeded
    int refusals = 0;         // writes refused meanwhile
    int receivedRefusals = 0; // received messages not stored meanwhile
    // Written under the mutex, yet atomic because receivedStored() first reads it without locking.
    std::atomic<bool> failing{false};
};

Health &health()
{
    // Built on first use and never deleted, so a thread still storing while the process exits
    // finds it intact.
    static Health *const state = new Health;
    return *state;
}

} // namespace

bool isStoreFailure(const QSqlError &error)
{
    switch (primaryCode(error)) {
    case kNoMemory:
    case kReadOnly:
    case kIoError:
    case kFull:
    case kCannotOpen:
        return true;
    default:
        return false;
    }
}

void refused(const char *function, const QString &head, const QSqlError &error)
{
    Health &state = health();
    const int code = primaryCode(error);
    {
        QMutexLocker locker(&state.mutex);
        ++state.refusals;
        state.failing = true;
        // The refusal is counted by now in any case. With codes 13, 13, 10 the first and third get
        // past this test and the second returns.
        if (state.kinds.contains(code))
            return;
        state.kinds.insert(code);
    }
    // arg() fills the literal before the head is put in front, so a percent sign in the head is
    // not taken for a placeholder.
    const QString text = head + QStringLiteral(", type:%1,nativeErrorCode:%2,text:%3; the store refuses writes "
                                               "(SQLite code %4): further refusals of this kind are counted until a "
                                               "received message is stored again")
                                    .arg(QString::number(int(error.type())), error.nativeErrorCode(), error.text())
                                    .arg(code);
    qDebug().noquote() << text;
    TivoraLog::instance()->log(__FILE__, function, __LINE__, TivoraLog::Error, QStringLiteral("-"), QStringLiteral("-"),
                               QStringLiteral(TIVORA_SDK_VERSION), QStringLiteral("0000"), text);
    // Sent with the lock released: a directly connected slot may call back into these functions,
    // and the mutex is not recursive.
    emit TivoraIMService::intance()->responseSysNotify(
        QJsonObject{{QStringLiteral("notifyType"), QStringLiteral("storeRefused")},
                    {QStringLiteral("code"), code},
                    {QStringLiteral("error"), error.text()},
                    {QStringLiteral("function"), QLatin1String(function)}});
}

bool receivedRefused()
{
    Health &state = health();
    QMutexLocker locker(&state.mutex);
    if (!state.failing)
        return true;
    // During a failure the first call counts 1 and gives true, the next counts 2 and gives false.
    return ++state.receivedRefusals == 1;
}

void receivedStored()
{
    Health &state = health();
    // While writes work, this test spares every stored message the lock.
    if (!state.failing)
        return;
    int refusals = 0;
    int receivedRefusals = 0;
    {
        QMutexLocker locker(&state.mutex);
        // Another thread may have ended the run between the first test and the lock; without this
        // second test both would report it.
        if (!state.failing)
            return;
        refusals = state.refusals;
        receivedRefusals = state.receivedRefusals;
        state.kinds.clear();
        state.refusals = 0;
        state.receivedRefusals = 0;
        state.failing = false;
    }
    TVSDKLOG_INFO(QStringLiteral("0000"),
                  QStringLiteral("the store takes writes again; %1 writes were refused meanwhile, among them %2 "
                                 "received messages, which were not confirmed and are asked for again")
                      .arg(refusals)
                      .arg(receivedRefusals));
    emit TivoraIMService::intance()->responseSysNotify(QJsonObject{
        {QStringLiteral("notifyType"), QStringLiteral("storeWritable")}, {QStringLiteral("refused"), refusals}});
}

} // namespace tivoraSDK::storehealth
