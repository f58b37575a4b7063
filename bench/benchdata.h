#pragma once

// The stored data the history and conversation-list benchmarks read, written once into the engine's database
// and kept for later runs: one one-to-one conversation with 1,000,000 messages and 9,999 other conversations
// (7,999 one-to-one, 2,000 groups with three members each), each with its last message and its settings; every
// hundredth conversation's last message names the user in an unread mention.

#include <string>

namespace tivora::bench {

constexpr const char *kHistoryPeer = "history-peer";
constexpr long long kHistoryMessages = 1000000;
constexpr int kConversations = 10000;
constexpr int kGroupConversations = 2000;

// Writes what is missing; false with the reason when the engine refuses it.
bool ensureBenchData(std::string &error);

} // namespace tivora::bench
