#pragma once

// The per-user database "bimdb.db": schema, seed rows and the reset of unsent messages at every login.

namespace Brevanto::IM {

// Creates the tables, indexes and seed rows of the logged-in user's database where they are missing and
// marks messages left in the sending state as failed. Runs at every login, before the login thread starts.
void initLocalDatabase();

} // namespace Brevanto::IM
