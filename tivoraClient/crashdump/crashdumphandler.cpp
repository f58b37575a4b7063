/*
 * Keeps one platform exception handler for the life of the process. init() builds it on the heap,
 * checks that it took hold and only then stores it, so a stored handler doubles as the installed
 * flag.
 */
#include "crashdumphandler.h"

#include "platform/crashdump/exceptionhandler.h"

#include <QFile>
#include <QtDebug>

#include <memory>

class CrashDumpHandlerPrivate
{
public:
    // The one process-wide handler; empty until init().
    std::unique_ptr<tivora::platform::ExceptionHandler> handler;
};

CrashDumpHandler::CrashDumpHandler()
    : d(new CrashDumpHandlerPrivate)
{}

CrashDumpHandler::~CrashDumpHandler()
{
    delete d; // removes the handler, which puts the previous ones back
}

CrashDumpHandler *CrashDumpHandler::instance()
{
    static CrashDumpHandler handler;
    return &handler;
}

void CrashDumpHandler::init(const QString &dumpFolder)
{
    if (d->handler)
        return;
    auto handler = std::make_unique<tivora::platform::ExceptionHandler>(QFile::encodeName(dumpFolder).toStdString());
    // A handler that did not install is destroyed on return and d->handler stays empty, so a later
    // init() can try again.
    if (!handler->isInstalled()) {
        qWarning() << "CrashDumpHandler::init: the crash handler could not be installed for" << dumpFolder;
        return;
    }
    d->handler = std::move(handler);
}

bool CrashDumpHandler::isInstalled() const
{
    return d->handler != nullptr;
}
