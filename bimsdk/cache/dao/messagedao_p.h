#pragma once

// Shared helpers of the MessageDao source files.

#include "bimsdk/cache/dao/messagedao.h"
#include "bimsdk/cache/database.h"
#include "bimsdk/cache/sqlitepool.h"

#include <string>
#include <vector>

#include <json/json.h>

namespace Brevanto::IM::messagedao_detail {

// The per-user pool every method borrows its connection from.
inline const char *const &kPoolName = kUserPoolName;

inline constexpr int kStateRecalled = 4;
inline constexpr int kStateReceived = 5;

// "?,?,?" for n parameters (an empty text for none, which makes "in ()" match nothing).
std::string placeholders(size_t n);

// Compact JSON text, members in key order.
std::string writeCompact(const Json::Value &value);

// Parses text; false when it is not JSON.
bool parseJson(const std::string &text, Json::Value &out, std::string *errors = nullptr);

// The integer in the first column of the first row, 0 without a row or for NULL.
long long firstInteger(query &q);

// Rolls the transaction back; the failure value of the methods that return bool.
inline bool rollbackFalse(transaction &tr)
{
    tr.rollback();
    return false;
}

// Commits; a COMMIT that fails leaves the transaction open on the pooled connection, so it is rolled back.
inline bool commitOrRollback(transaction &tr, database &db)
{
    if (tr.commit() == 0)
        return true;
    db.execute("ROLLBACK");
    return false;
}

} // namespace Brevanto::IM::messagedao_detail
