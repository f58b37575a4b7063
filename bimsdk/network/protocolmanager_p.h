#pragma once

// Shared pieces of the ProtocolManager source files: how a handler hands its task to the request worker and how
// a task acknowledges a push.

#include <functional>
#include <string>

namespace Brevanto::IM::pushdetail {

// Posts the task of a push to the request worker.
void postTask(std::function<void()> task);

// The receipt of a push: 1045 {"msgId": msgId}.
void acknowledge(const std::string &msgId);

} // namespace Brevanto::IM::pushdetail
