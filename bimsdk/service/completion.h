#pragma once

// How the services answer a request: one call of the caller's completion.

#include "bimsdk/bimcommcallback.h"

#include <string>

namespace Brevanto::IM {

// Calls the completion with (code, error, data) and its own user data; an empty completion is not called. An
// exception thrown by the client's function is logged at ERROR with `where` and goes no further.
void complete(const BIMCommCallback &callback, int code, const std::string &error, const std::string &data,
              const char *where);

} // namespace Brevanto::IM
