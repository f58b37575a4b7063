#pragma once

#include <QtCore/qglobal.h>

// Symbols of the IM service library are hidden by default; its interface is exported through this macro.
#if defined(TIVORASDK_LIBRARY)
#define TIVORASDK_EXPORT Q_DECL_EXPORT
#else
#define TIVORASDK_EXPORT Q_DECL_IMPORT
#endif
