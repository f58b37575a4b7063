#pragma once

#include <QtCore/qglobal.h>

// Symbols of the infrastructure library are hidden by default; its interface is exported through this macro.
#if defined(TIVORAINFRASTRUCTURE_LIBRARY)
#define TIVORAINFRASTRUCTURE_EXPORT Q_DECL_EXPORT
#else
#define TIVORAINFRASTRUCTURE_EXPORT Q_DECL_IMPORT
#endif
