/*
 * Builds list and assignment SQL, keeps per-thread failure records, and supplies the commit,
 * integer-read and clock helpers.
 */
#include "bimsdk/cache/dao/daoutil.h"

#include <chrono>
#include <memory>
#include <sstream>

namespace Brevanto::IM {
namespace daoutil {

std::string withList(const char *head, std::size_t n, const char *tail)
{
    std::string sql(head);
    // n marks with commas and brackets take 2n + 1 characters, so this avoids regrowth: three
    // values give "(?,?,?)", 7 characters of the 8 reserved.
    sql.reserve(sql.size() + 2 * n + 2 + std::char_traits<char>::length(tail));
    sql += '(';
    for (std::size_t i = 0; i < n; ++i)
        sql += i == 0 ? "?" : ",?";
    sql += ')';
    sql += tail;
    return sql;
}

std::size_t sliceWidth(database &db, std::size_t others)
{
    const int limit = db.variableLimit();
    // Checked before the unsigned subtraction, which would wrap; a limit of 999 with 2 other
    // parameters leaves 997.
    if (limit <= 0 || static_cast<std::size_t>(limit) <= others)
        throw database_error("the statement's list leaves no room under the parameter limit of " +
                             std::to_string(limit));
    return static_cast<std::size_t>(limit) - others;
}

std::string assignmentList(const std::vector<Assignment> &assignments)
{
    std::string list;
    for (const auto &a : assignments) {
        if (!list.empty())
            list += ",";
        list += a.column + " = ?";
    }
    return list;
}

DatabaseFailure &lastStoreFailure()
{
    // One record per thread, so the returned reference must not be used from another thread.
    thread_local DatabaseFailure failure;
    return failure;
}

DatabaseFailure &lastRefusalOnThread()
{
    thread_local DatabaseFailure refusal;
    return refusal;
}

bool commitOrRollBack(database &db, transaction &tx)
{
    if (tx.commit() == 0)
        return true;
    // A refused commit can leave the transaction open, so it is ended on the connection itself.
    db.execute("ROLLBACK");
    return false;
}

long long firstInteger(query &q)
{
    long long value = 0;
    for (auto it = q.begin(); it != q.end(); ++it) {
        value = (*it).get<long long>(0);
        break;
    }
    return value;
}

long long nowSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace daoutil
} // namespace Brevanto::IM
