/*
 * Supplies the building blocks the table classes share: SQL fragments, value binding, statement
 * execution, error reports and a transaction guard. The run functions only answer false and leave
 * the error in the query, and the caller passes it to one of the report functions. Those send
 * failures of the store itself to storehealth and write the rest to the log. A Transaction rolls
 * back on destruction unless commit() was called.
 */
#include "daoutil.h"

#include "cache/cachetables.h"
#include "cache/storehealth.h"
#include "sdklog.h"

#include <QDebug>
#include <QSet>

#include <dlfcn.h>

#include <algorithm>

namespace tivoraSDK::daoutil {

QString columns(const QStringList &names)
{
    return names.join(QLatin1Char(','));
}

// placeholders(3) gives "?,?,?", and 0 gives an empty text.
QString placeholders(int n)
{
    QString marks;
    marks.reserve(n * 2);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            marks += QLatin1Char(',');
        marks += QLatin1Char('?');
    }
    return marks;
}

namespace {

// The entry point of the SQLite library the driver uses; null when the driver's library cannot be found.
using LimitFunction = int (*)(void *connection, int id, int newValue);

// Looked up once, on first use, and kept for the life of the process. The handle is not closed, so
// the library stays loaded as long as the pointer may be used.
LimitFunction limitFunction()
{
    static const LimitFunction function = [] {
        // The driver's own copy, already loaded with it: no library is loaded here.
        void *library = ::dlopen("libsqlite3.so.0", RTLD_LAZY | RTLD_NOLOAD);
        return library ? reinterpret_cast<LimitFunction>(::dlsym(library, "sqlite3_limit")) : nullptr;
    }();
    return function;
}

} // namespace

int variableLimit(const QSqlDriver *driver)
{
    constexpr int kOldestDefault = 999; // SQLITE_MAX_VARIABLE_NUMBER of the builds before 3.32
    constexpr int kVariableNumber = 9;  // SQLITE_LIMIT_VARIABLE_NUMBER
    const QVariant driverHandle = driver ? driver->handle() : QVariant();
    const LimitFunction limit = limitFunction();
    // The type name is checked before the cast below, because another driver's handle would be
    // read as a wrong pointer type.
    if (!limit || !driverHandle.isValid() || qstrcmp(driverHandle.typeName(), "sqlite3*") != 0)
        return kOldestDefault;
    void *connection = *static_cast<void *const *>(driverHandle.constData());
    // A new value of -1 makes sqlite3_limit report the current limit without changing it.
    const int value = connection ? limit(connection, kVariableNumber, -1) : 0;
    return value > 0 ? value : kOldestDefault;
}

// Runs one statement per slice of distinct values. With 1200 distinct values and a limit of 999
// the slices hold 500, 500 and 200; with 600 fixed values around them, a slice holds 399. An empty
// list runs nothing and answers true. Slices are not atomic by themselves: when a later one fails,
// earlier ones have taken effect and their rows have already been passed to take.
bool runWithList(QSqlQuery &query, const std::function<QString(int n)> &sqlFor, const QVariantList &leading,
                 const QVariantList &values, const QVariantList &trailing,
                 const std::function<void(const QSqlQuery &)> &take)
{
    // Qt's driver binds positional values one at a time, at a cost that grows with the statement's count: a slice
    // stays well below a newer library's limit.
    constexpr int kMostPerSlice = 500;
    const int width = std::min(kMostPerSlice, variableLimit(query.driver()) - leading.size() - trailing.size());
    QSet<QString> seen;
    QVariantList slice;
    const auto runSlice = [&]() {
        // sqlFor has to place its question marks in this same order. A width below 1 means the
        // fixed values alone use up the limit, and the call fails without running anything.
        if (width < 1 || !run(query, sqlFor(slice.size()), leading + slice + trailing))
            return false;
        if (take) {
            while (query.next())
                take(static_cast<const QSqlQuery &>(query));
        }
        query.finish();
        slice.clear();
        return true;
    };
    for (const QVariant &value : values) {
        // Values are compared as text, so the number 5 and the string "5" count as one. This also
        // keeps a value from being handled again in a later slice.
        const QString key = value.toString();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        slice << value;
        if (slice.size() >= width && !runSlice())
            return false;
    }
    return slice.isEmpty() || runSlice();
}

// Qt binds a null QString as SQL NULL; the non-null literal keeps the column a text.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// Unlike text(), both null and empty strings end up as SQL NULL here.
QVariant textOrNull(const QString &value)
{
    return value.isEmpty() ? QVariant(QVariant::String) : QVariant(value);
}

bool run(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (!query.prepare(sql))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

bool runKept(TVDatabase *database, const QString &sql, const QVariantList &values, QSqlQuery *&query)
{
    if (!database->keptQuery(sql, query))
        return false;
    // Binding by position overwrites what the previous run of this kept statement had bound.
    for (int i = 0; i < values.size(); ++i)
        query->bindValue(i, values.at(i));
    return query->exec();
}

// Only describes the statement; the caller runs it. Being an UPDATE, it changes nothing, and still
// succeeds, when the item has no row yet.
Step syncStamp(const char *head, const ContactSyncRecordEntity &record)
{
    using S = ContactSyncRecordTable;
    return {
        head,
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(S::TableName, S::ColumnSyncDateTime, S::ColumnItemName),
        {text(record.syncDateTime()), record.itemName()}};
}

namespace {

void report(const char *file, int line, const char *function, const QString &message)
{
    qDebug().noquote() << message;
    TivoraLog::instance()->log(file, function, line, TivoraLog::Error, QStringLiteral("-"), QStringLiteral("-"),
                               QStringLiteral(TIVORA_SDK_VERSION), QStringLiteral("0000"), message);
}

} // namespace

// All or nothing: "12" followed by "x" leaves values empty and answers false. An empty id and a
// number beyond the range of int, such as 3000000000, are refused as well. Duplicates are kept,
// and an empty list answers true.
bool idValues(const QList<QString> &ids, QVariantList &values, const char *function)
{
    values.clear();
    values.reserve(ids.size());
    for (const QString &id : ids) {
        bool isNumber = false;
        const int value = id.toInt(&isNumber, 10);
        if (!isNumber) {
            values.clear();
            report(__FILE__, __LINE__, function,
                   QStringLiteral("%1 refused the id list: \"%2\" is not a number; nothing was run")
                       .arg(QString::fromLatin1(function), id));
            return false;
        }
        values << value;
    }
    return true;
}

void reportText(const char *file, int line, const char *function, const QString &message)
{
    report(file, line, function, message);
}

void reportError(const char *file, int line, const char *function, const QString &head, const QSqlError &error)
{
    // Failures of the store itself are handed over here and do not also go through the log call
    // below.
    if (storehealth::isStoreFailure(error)) {
        storehealth::refused(function, head, error);
        return;
    }
    report(file, line, function,
           head + QStringLiteral(", type:%1,nativeErrorCode:%2,text:%3")
                      .arg(QString::number(static_cast<int>(error.type())), error.nativeErrorCode(), error.text()));
}

// Same routing as reportError(), but the message carries only the error text, without type and
// native code.
void reportShortError(const char *file, int line, const char *function, const QString &head, const QSqlError &error)
{
    if (storehealth::isStoreFailure(error)) {
        storehealth::refused(function, head, error);
        return;
    }
    report(file, line, function, head + error.text());
}

// A failed begin is reported here, and the object stays inactive: commit() then answers false and
// the destructor does nothing. Callers have to test isActive() before writing, or their statements
// would take effect one by one.
Transaction::Transaction(QSqlDatabase &handle, const char *function)
    : m_handle(handle)
    , m_active(handle.transaction())
{
    if (!m_active)
        reportError(__FILE__, __LINE__, function, QString::fromLatin1(function) + QStringLiteral(" transaction error"),
                    handle.lastError());
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    // Cleared before the attempt, so the destructor does not roll back a second time whatever the
    // outcome.
    m_active = false;
    if (m_handle.commit())
        return true;
    // Read before the rollback, which may overwrite the connection's last error. The rollback is
    // needed because SQLite can keep a transaction open after refusing its commit, for instance
    // when the database is busy.
    const QSqlError refused = m_handle.lastError();
    m_handle.rollback();
    reportError(__FILE__, __LINE__, "Transaction::commit", QStringLiteral("commit refused, rolled back"), refused);
    return false;
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    m_handle.rollback();
}

} // namespace tivoraSDK::daoutil
