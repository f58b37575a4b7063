#pragma once

// Small helpers shared by the stores of the user's database (messages, conversations, groups, friends, users,
// black list and stickers).
//
// Statement texts of these stores only ever carry fixed table and column names; every value
// (ids, names, keywords, numbers) travels as a bound parameter, so no text coming from the
// server or the client can change what a statement does.

#include "bimsdk/cache/database.h"
#include "bimsdk/cache/sqlitepool.h"
#include "bimsdk/enginelog.h"
#include "bimsdk/jsontext.h"

#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace Brevanto::IM {
namespace daoutil {

/// A value for a column whose type is only known at run time (profile and group updates).
using SqlValue = std::variant<std::string, long long>;

/// One "column = ?" assignment of an update built from a fixed key→column table.
struct Assignment
{
    std::string column;
    SqlValue value;
};

/// head + "(?,?,…)" with n marks + tail: a statement with one list of values (see runWithList).
std::string withList(const char *head, std::size_t n, const char *tail);

/// "a = ?,b = ?" for the columns of the assignments.
std::string assignmentList(const std::vector<Assignment> &assignments);

/// Commits; when the database refuses, rolls back so that the connection goes back to the pool without an
/// open transaction. True when the commit went through.
bool commitOrRollBack(database &db, transaction &tx);

/// Rolls the transaction back; the failure value of the methods that return bool.
inline bool rollbackFalse(transaction &tx)
{
    tx.rollback();
    return false;
}

/// Appends a member to JSON text being written by hand in the compact writer's form: name is the member's key with
/// its quotes, colon and any comma before it.
inline void appendJsonMember(std::string &out, const char *name, const std::string &text)
{
    out += name;
    appendJsonStringEscaped(out, text);
}

inline void appendJsonMember(std::string &out, const char *name, long long number)
{
    out += name;
    out += std::to_string(number);
}

/// The integer in the first column of the first row; 0 without a row or for NULL.
long long firstInteger(query &q);

/// Current time in whole seconds since 1970.
long long nowSeconds();

inline constexpr BIMLogLevel kLogInfo = kBIMLogInfo;
inline constexpr BIMLogLevel kLogWarn = kBIMLogWarn;
inline constexpr BIMLogLevel kLogError = kBIMLogError;

/// What SQLite refused in the last withUserDatabase call of this thread: its code and text, taken when the call
/// ended. Empty (code 0) when SQLite refused nothing: the call succeeded, or failed for a reason of its own (a
/// message stored already); without a connection the text is "can't connect database" with code 0. A caller that
/// sees its data-access call fail reads the cause here, on the same thread, before its next call.
DatabaseFailure &lastStoreFailure();

/// What SQLite refused last on this thread (a code other than 0), kept until the thread clears it, whatever
/// succeeded since: a step made of many stores (the login's synchronisation) reads why it failed.
DatabaseFailure &lastRefusalOnThread();

/// Runs body(db) on a connection of the user's database and returns what it returns. Without a connection the
/// result is `failed`; when body throws, onError is handed the exception and the result is `failed` too.
/// A transaction opened in body has ended (its destructor has run) before onError runs, as with an inline try.
/// Either way the cause of a failure is kept in lastStoreFailure().
template<typename Result, typename OnError, typename Body>
Result withUserDatabase(Result failed, OnError onError, Body body)
{
    ConnectionGuard guard(SqlitePool::acquire(kUserPoolName));
    database *db = guard.get();
    DatabaseFailure &cause = lastStoreFailure();
    cause = DatabaseFailure();
    if (!db) {
        cause.text = "can't connect database";
        return failed;
    }
    db->takeFailure(); // what an earlier user of the connection left is not this call's cause
    try {
        Result result = body(*db);
        cause = db->takeFailure();
        if (cause)
            lastRefusalOnThread() = cause;
        return result;
    } catch (const std::exception &e) {
        cause = db->takeFailure();
        if (cause)
            lastRefusalOnThread() = cause;
        else
            cause.text = e.what();
        onError(e);
    }
    return failed;
}

/// Runs body(db) on a connection of the user's database for its effect on the caller's variables (a query
/// filling a result, say). Without a connection body does not run; when it throws, onError is handed the
/// exception and what body filled so far stays.
template<typename OnError, typename Body> void withUserDatabase(OnError onError, Body body)
{
    withUserDatabase(false, onError, [&body](database &db) {
        body(db);
        return true;
    });
}

// --- binding -------------------------------------------------------------------------------

inline int bindOne(statement &st, int &index, const std::string &v)
{
    return st.bind(index++, v);
}
inline int bindOne(statement &st, int &index, const char *v)
{
    return st.bind(index++, std::string(v ? v : ""));
}
inline int bindOne(statement &st, int &index, int v)
{
    return st.bind(index++, v);
}
inline int bindOne(statement &st, int &index, long long v)
{
    return st.bind(index++, v);
}
inline int bindOne(statement &st, int &index, const SqlValue &v)
{
    if (const auto *text = std::get_if<std::string>(&v))
        return st.bind(index++, *text);
    return st.bind(index++, std::get<long long>(v));
}
template<typename Container> int bindTexts(statement &st, int &index, const Container &values)
{
    for (const auto &v : values) {
        const int rc = st.bind(index++, v);
        if (rc != 0)
            return rc;
    }
    return 0;
}
inline int bindOne(statement &st, int &index, const std::vector<std::string> &values)
{
    return bindTexts(st, index, values);
}
inline int bindOne(statement &st, int &index, const std::list<std::string> &values)
{
    return bindTexts(st, index, values);
}
inline int bindOne(statement &st, int &index, const std::vector<Assignment> &assignments)
{
    for (const auto &a : assignments) {
        const int rc = bindOne(st, index, a.value);
        if (rc != 0)
            return rc;
    }
    return 0;
}

/// Binds the arguments from index 1 on; lists take one index per element. Returns the first
/// non-zero bind result, or 0.
template<typename... Args> int bindAll(statement &st, const Args &...args)
{
    int index = 1;
    int rc = 0;
    ((rc = (rc != 0 ? rc : bindOne(st, index, args))), ...);
    (void)index; // unused for a statement without parameters
    return rc;
}

/// Prepares, binds and runs one statement for its effect; returns the step result (0 = done).
/// Preparing throws database_error like any other statement of the layer.
template<typename... Args> int run(database &db, const std::string &sql, const Args &...args)
{
    command cmd(db, sql.c_str());
    const int rc = bindAll(cmd, args...);
    if (rc != 0)
        return rc;
    return cmd.execute();
}

/// Rebinds a prepared command for the next row and runs it.
template<typename... Args> int rerun(command &cmd, const Args &...args)
{
    cmd.reset();
    const int rc = bindAll(cmd, args...);
    if (rc != 0)
        return rc;
    return cmd.execute();
}

// --- lists of values ------------------------------------------------------------------------
//
// A statement that binds a list ("where user_id in (?,?,…)") may not have more parameters than the SQLite library
// in use allows (sqlite3_limit; 999 in the older builds): a longer list goes through the statement once per slice.
// The slices are made of the distinct values, so that a value named twice acts once, as it does in one "in (…)".
// The caller holds a transaction around them, so that the slices stand or fall together.

/// How many values of a list one statement may bind besides its `others` parameters; throws database_error when
/// the connection allows not even one.
std::size_t sliceWidth(database &db, std::size_t others);

/// Calls body(slice) for consecutive slices of the distinct values (in their first order), each a vector of at
/// most sliceWidth(db, others) values. Stops at the first body that returns non-zero and returns that; 0 when
/// every slice went through, and without a call for an empty list.
template<typename Values, typename Body>
int forEachSlice(database &db, const Values &values, std::size_t others, Body body)
{
    const std::size_t width = sliceWidth(db, others);
    std::unordered_set<std::string_view> seen;
    std::vector<std::string> slice;
    slice.reserve(std::min(width, static_cast<std::size_t>(values.size())));
    for (const std::string &value : values) {
        if (!seen.insert(value).second)
            continue;
        slice.push_back(value);
        if (slice.size() == width) {
            const int rc = body(static_cast<const std::vector<std::string> &>(slice));
            if (rc != 0)
                return rc;
            slice.clear();
        }
    }
    return slice.empty() ? 0 : body(static_cast<const std::vector<std::string> &>(slice));
}

/// Runs head(…)tail for each slice of the values, binding the slice and then the trailing values. Returns the first
/// non-zero step result, or 0 (also for an empty list, which runs nothing).
template<typename Values, typename... Trailing>
int runWithList(database &db, const char *head, const Values &values, const char *tail, const Trailing &...trailing)
{
    return forEachSlice(db, values, sizeof...(Trailing), [&](const std::vector<std::string> &slice) {
        return run(db, withList(head, slice.size(), tail), slice, trailing...);
    });
}

/// Reads head(…)tail for each slice of the values (the slice bound first, then the trailing values) and hands
/// every row to take(row). Rows come slice by slice. Returns the first non-zero bind result, or 0; a step that
/// fails throws database_error like any other query.
template<typename Values, typename Take, typename... Trailing>
int readWithList(database &db, const char *head, const Values &values, const char *tail, Take take,
                 const Trailing &...trailing)
{
    return forEachSlice(db, values, sizeof...(Trailing), [&](const std::vector<std::string> &slice) {
        query q(db, withList(head, slice.size(), tail));
        const int rc = bindAll(q, slice, trailing...);
        if (rc != 0)
            return rc;
        for (auto it = q.begin(); it != q.end(); ++it) {
            auto row = *it;
            take(row);
        }
        return 0;
    });
}

} // namespace daoutil
} // namespace Brevanto::IM

// Engine log line with the store's source file and the method's qualified name.
#define DAO_LOG(level, file, function, ...)                                                                            \
    do {                                                                                                               \
        if (::Brevanto::IM::logEnabled(level))                                                                         \
            ::Brevanto::IM::writeLog(level, file, __LINE__, function, __VA_ARGS__);                                    \
    } while (0)
