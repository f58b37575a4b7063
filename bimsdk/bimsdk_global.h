#pragma once

// Export macro of the engine's public interface. Symbols are hidden by default; only what carries
// BIMSDK_EXPORT is visible to the clients.

#if defined(BIMSDK_LIBRARY)
#define BIMSDK_EXPORT __attribute__((visibility("default")))
#else
#define BIMSDK_EXPORT __attribute__((visibility("default")))
#endif
