#pragma once

// The per-user database "bimdb.db": schema, seed rows and the reset of unsent messages at every login.

#include <string>
#include <vector>

namespace Brevanto::IM {

// Creates the tables, indexes and seed rows of the logged-in user's database where they are missing and
// marks messages left in the sending state as failed. Runs at every login, before the login thread starts.
void initLocalDatabase();

// The same set-up on the given database file.
void initLocalDatabaseAt(const std::string &path);

// The set-up's statements, in the order they run.
const std::vector<std::string> &localDatabaseSetupStatements();

} // namespace Brevanto::IM
