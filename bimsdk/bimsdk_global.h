#pragma once

// Export macro of the engine's public interface. Symbols are hidden by default; only what carries
// BIMSDK_EXPORT is visible to the clients. BIMSDK_LIBRARY is defined while the engine itself is built.

#if defined(_WIN32)
#if defined(BIMSDK_LIBRARY)
#define BIMSDK_EXPORT __declspec(dllexport)
#else
#define BIMSDK_EXPORT __declspec(dllimport)
#endif
#else
#define BIMSDK_EXPORT __attribute__((visibility("default")))
#endif
