#pragma once

// What the engine's store holds of a conversation, read back through the engine itself.

#include "bimsdk/bimmanager.h"
#include "qt_test_env.h"

#include <QString>

#include <atomic>
#include <string>

namespace tivora::test {

// The engine's first page of the conversation's stored messages (its JSON text); empty when it did not answer.
inline QString storedPage(Brevanto::IM::BIMManager &engine, const std::string &conversationId)
{
    auto page = std::make_shared<QString>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    engine.getConversationMessage(conversationId, 20, 0,
                                  Brevanto::IM::BIMCommCallback(
                                      [page, done](int, const char *, const char *data, const void *) {
                                          *page = QString::fromUtf8(data ? data : "");
                                          *done = true;
                                      },
                                      nullptr));
    return waitUntil([&] { return done->load(); }) ? *page : QString();
}

} // namespace tivora::test
