#pragma once

// Whether the cache databases take writes. A write the store itself refuses (the disk is full, an I/O error, the
// file cannot be written or opened, no memory) usually refuses every write after it for a while: a full disk under
// a burst of received messages would write one error record per message. Such a failure is logged once per kind
// (SQLite's code), with SQLite's text and code, and the host is told through TivoraIMService::responseSysNotify:
//     {"notifyType": "storeRefused", "code": <SQLite's code>, "error": <SQLite's text>, "function": <where>}
// Later refusals of that kind are only counted. When a received message is stored again the failure is over: the
// count is logged and the host is told {"notifyType": "storeWritable", "refused": <count>}.
//
// A statement refused for its own sake (a constraint, a trigger) is no failure of the store and is reported by
// the caller each time, as before.

#include <QSqlError>

namespace tivoraSDK::storehealth {

// Whether the error is the store failing rather than one statement being refused.
bool isStoreFailure(const QSqlError &error);

// A write refused by the store failing, under the function's name and the head of its report: the first of its
// kind since writes last succeeded is logged and told to the host, later ones are only counted.
void refused(const char *function, const QString &head, const QSqlError &error);

// A received message that could not be stored: true when its own record is to be written (the first such one
// while the store fails, or any while it does not), false when it is only counted.
bool receivedRefused();

// Received messages were stored: a failure of the store is over.
void receivedStored();

} // namespace tivoraSDK::storehealth
