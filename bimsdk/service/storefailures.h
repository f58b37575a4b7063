#pragma once

// Writes the user's database refuses (a full disk, an I/O error) come in runs: while the disk stays full every
// message the server delivers again is refused for the same reason. Each kind of failure (SQLite's code) is logged
// once per run, with SQLite's own text and code, and told to the client once, at the first refusal of a store that
// is told; the run ends at the next write the database takes, which logs how many writes were refused meanwhile.

#include "bimsdk/cache/database.h"

#include <mutex>
#include <set>
#include <string>

namespace Brevanto::IM {

class StoreFailures
{
public:
    static StoreFailures &instance();

    // Whether the failure is the database refusing writes whatever they hold (a full disk, an I/O error, a file it
    // cannot open or write, a damaged file), rather than refusing one record (a constraint).
    static bool refusesWrites(const DatabaseFailure &cause);

    // A store of `what` (the storing method's name) failed; cause is what SQLite refused, if anything. When the
    // database refuses writes, a failure of a kind new in this run is logged at ERROR and, when tellClient is set,
    // reported through the error-message callback ({"code": 2, "error": "data base error: <SQLite's text>",
    // "data": {"sqliteCode", "store"}}); a repeat is only counted. Any other failure (a record refused, a message
    // stored already, no connection) is logged every time, with SQLite's text when there is one.
    void failed(const char *what, const DatabaseFailure &cause, bool tellClient);
    // A store went through: the run of refusals, if any, ends.
    void stored();

    // The error text of a request whose store failed: "data base error: <SQLite's text>" when SQLite refused it,
    // otherwise (no connection, nothing to change) `plain`.
    static std::string errorText(const DatabaseFailure &cause, const char *plain = "data base error");

private:
    StoreFailures() = default;

    std::mutex m_mutex;
    std::set<int> m_kinds;     // the codes logged in this run
    std::set<int> m_toldKinds; // the codes told to the client in this run
    long long m_refused = 0;
};

} // namespace Brevanto::IM
