#pragma once

// Pieces the data initialisation task shares with its web phase: progress reports, its log records and the
// incremental contact synchronisation.

#include "tivorainfrastructure.h"

#include <QString>

namespace tivoraSDK::datainit {

// Sends one progress value and text to the host through the message manager.
void reportProgress(int value, const QString &text);

// One record of the task's log (title "0000"); type 0 information, 2 error.
void logRecord(const char *file, int line, int type, const QString &text);

// The last synchronisation time of each list, as the server gave it.
struct SyncTimes
{
    QString myGroup;
    QString contact;
    QString stranger;
    QString myBlack;
    QString msgItemSet;
};

enum class SyncEnd
{
    NoReply,  // nothing usable came back (network failure, time-out, not a JSON object)
    Refused,  // the server answered without data; its error was reported
    Completed // the lists were stored (each as far as its store allowed)
};

// Asks the web API for everything changed since times, stores each list with its new time, tells the runtime
// cache of changed friends and groups, then fetches the members of each synchronised group. Blocks the calling
// thread; every request is bounded by the library's web time-out.
SyncEnd syncContacts(const Account &account, const ServerConfig &server, const SyncTimes &times);

} // namespace tivoraSDK::datainit

#define DATAINIT_LOG_INFO(text) tivoraSDK::datainit::logRecord(__FILE__, __LINE__, 0, (text))
#define DATAINIT_LOG_ERROR(text) tivoraSDK::datainit::logRecord(__FILE__, __LINE__, 2, (text))
