#pragma once

// The per-user database "bimdb.db": schema, seed rows and the reset of unsent messages at every login.

namespace Brevanto::IM {

// Creates the tables, indexes and seed rows of the logged-in user's database where they are missing and
// marks messages left in the sending state as failed. Runs at every login, before the login thread starts.
// False, with an ERROR line, when the database cannot be opened or a statement fails for another reason
// than finding its table, index or seed row there already.
bool initLocalDatabase();

// Indexes over columns that the upgrade adds, so they are made at every login once the database is upgraded:
// the index of unread mentions (the at-member lists that name someone) the conversation list reads. An index only
// speeds reads up: a failure is logged (ERROR) and the login goes on; false then.
bool createUpgradedIndexes();

} // namespace Brevanto::IM
