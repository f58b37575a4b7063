#pragma once

#include <QtCore/qglobal.h>

// Symbols of the network library are hidden by default; its interface is exported through this macro.
#if defined(TIVORANETWORK_LIBRARY)
#define TIVORANETWORK_EXPORT Q_DECL_EXPORT
#else
#define TIVORANETWORK_EXPORT Q_DECL_IMPORT
#endif
