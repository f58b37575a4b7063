#pragma once

#include <QtCore/qglobal.h>

// Symbols of the task library are hidden by default; its interface is exported through this macro.
#if defined(JOBDISPATCHSERVICE_LIBRARY)
#define JOBDISPATCHSERVICE_EXPORT Q_DECL_EXPORT
#else
#define JOBDISPATCHSERVICE_EXPORT Q_DECL_IMPORT
#endif
