#pragma once

// Writes a dump of the process when it dies of a fatal signal, for later analysis.
//
// init() installs the process's crash handler once, for one dump folder; a crash then leaves one file
// "<id>.dmp" directly in that folder and the process ends as it would have without the handler. The folder
// is neither created nor checked: when it cannot be written the crash goes unrecorded. At normal exit the
// handler is removed and the handlers that were in force before are back.

#include <QString>

class CrashDumpHandlerPrivate;

class CrashDumpHandler
{
public:
    // Created on first use (thread-safe), destroyed at normal process exit.
    static CrashDumpHandler *instance();

    // Installs the handler for dumpFolder unless one is installed already; a later call changes nothing.
    void init(const QString &dumpFolder);
    bool isInstalled() const;

    CrashDumpHandler(const CrashDumpHandler &) = delete;
    CrashDumpHandler &operator=(const CrashDumpHandler &) = delete;

private:
    CrashDumpHandler();
    ~CrashDumpHandler();

    CrashDumpHandlerPrivate *d;
};
