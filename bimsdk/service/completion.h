#pragma once

// How the services answer a request: one call of the caller's completion, made on the thread at hand or on a
// report thread of its own.

#include "bimsdk/bimcommcallback.h"

#include <functional>
#include <string>

namespace Brevanto::IM {

// Calls the completion with (code, error, data) and its own user data; an empty completion is not called. An
// exception thrown by the client's function is logged at ERROR with `where` and goes no further.
void complete(const BIMCommCallback &callback, int code, const std::string &error, const std::string &data,
              const char *where);

// Runs the report on a new thread and returns at once. The caller never waits for it, but the engine owns the
// thread: finished ones are joined when the next report starts, the rest when the library unloads.
void runDetachedReport(std::function<void()> report);

} // namespace Brevanto::IM
