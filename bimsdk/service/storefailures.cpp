/*
 * Sorts failed writes into refusals by the database as a whole and failures of a single store, and
 * keeps the count and codes of the current run of refusals. failed adds to the run and stored ends
 * it. Both touch this state under m_mutex, but log and call the client after releasing it.
 */
#include "bimsdk/service/storefailures.h"

#include "bimsdk/cache/sqlitelibrary.h"
#include "bimsdk/enginecallbacktable.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"

#include <json/json.h>

namespace Brevanto::IM {

namespace {

// The completion code of a request whose store failed.
constexpr int kDatabaseErrorCode = 2;

} // namespace

StoreFailures &StoreFailures::instance()
{
    static StoreFailures failures;
    return failures;
}

std::string StoreFailures::errorText(const DatabaseFailure &cause, const char *plain)
{
    return cause ? "data base error: " + cause.text : std::string(plain);
}

bool StoreFailures::refusesWrites(const DatabaseFailure &cause)
{
    // SQLite's extended codes keep the primary code in the low byte: SQLITE_IOERR_WRITE is 778,
    // and 778 & 0xff is 10, SQLITE_IOERR.
    switch (cause.code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

void StoreFailures::failed(const char *what, const DatabaseFailure &cause, bool tellClient)
{
    if (!refusesWrites(cause)) {
        if (cause)
            BIMLOG_ERROR("%s data base error! %s (SQLite code %d)", what, cause.text.c_str(), cause.code);
        else
            BIMLOG_ERROR("%s data base error!%s%s", what, cause.text.empty() ? "" : " ", cause.text.c_str());
        return;
    }
    bool log = false;
    bool tell = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_refused;
        // The full code is kept, so two different extended I/O errors count as two kinds and get a
        // line each.
        log = m_kinds.insert(cause.code).second;
        // Told apart from the log: a refused store the client hears of through its own completion (a send) may
        // start the run, and the first refused delivery after it must still be told.
        tell = tellClient && m_toldKinds.insert(cause.code).second;
    }
    if (log)
        BIMLOG_ERROR("%s data base error! %s (SQLite code %d); further refusals of this kind are counted, not "
                     "logged, until a store goes through",
                     what, cause.text.c_str(), cause.code);
    // The mutex is free by now, so a client callback that leads back into failed or stored on this
    // thread does not deadlock.
    const auto &slot = EngineCallbackTable::instance().errorMessage;
    if (!tell || !slot.isSet())
        return;
    Json::Value report(Json::objectValue);
    report["code"] = kDatabaseErrorCode;
    report["error"] = errorText(cause);
    report["data"]["sqliteCode"] = cause.code;
    report["data"]["store"] = what;
    const std::string text = writeCompactJson(report);
    slot.fire(text.c_str());
}

void StoreFailures::stored()
{
    long long refused = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With no refusal counted there is no run to end, and ordinary stores log nothing.
        if (m_refused == 0)
            return;
        refused = m_refused;
        m_refused = 0;
        m_kinds.clear();
        m_toldKinds.clear();
    }
    BIMLOG_INFO("the user's database takes writes again after %lld refused", refused);
}

} // namespace Brevanto::IM
