#pragma once

// Integers read from one table's rows (a conversation's message count, its highest received sequence) that take
// a scan over many rows. Each is remembered per connection and key, and read again once a row has changed through
// that connection (a row of the table, or any row at all) or another connection has committed to the file since.

#include "bimsdk/cache/database.h"

#include <functional>
#include <string>

namespace Brevanto::IM::daoutil {

// The value read() gives, remembered under (db, table, key) while the table is unchanged. read may throw; then
// nothing is remembered. Not for reads inside a transaction that writes the table and may still roll back.
long long rememberedInteger(database &db, const char *table, const std::string &key,
                            const std::function<long long()> &read);

} // namespace Brevanto::IM::daoutil
