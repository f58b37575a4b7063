#include "bimsdk/cache/dao/daoutil.h"

#include <chrono>
#include <memory>
#include <sstream>

namespace Brevanto::IM {
namespace daoutil {

std::string placeholders(std::size_t n)
{
    std::string marks;
    for (std::size_t i = 0; i < n; ++i)
        marks += i == 0 ? "?" : ",?";
    return marks;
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
    thread_local DatabaseFailure failure;
    return failure;
}

bool commitOrRollBack(database &db, transaction &tx)
{
    if (tx.commit() == 0)
        return true;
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
