#pragma once

// The pushes about the account's custom stickers, made on another device: 1030 one added, 1031 some deleted,
// 1032 some changed. Each brings the local sticker table up to date on the request worker, then acknowledges
// the push and tells the client; a refused write ends the task without either.

#include "bimsdk/network/protocols/tcpprotobase.h"

#include <json/json.h>

#include <memory>
#include <string>

namespace Brevanto {
namespace IM {

class ProtocolManager;

// Must be owned by a shared pointer before registerProtocols: the table entries and the queued tasks keep it.
class TcpCustomEmoji : public TcpProtoBase, public std::enable_shared_from_this<TcpCustomEmoji>
{
public:
    explicit TcpCustomEmoji(ProtocolManager *manager);
    virtual ~TcpCustomEmoji() = default;

    // 1032, 1031 and 1030 into the manager's table.
    void registerProtocols() override;

    // Network thread: each copies the push and posts its task.
    void onAccountAddEmojis(const std::string &text, const Json::Value &json);
    void onAccountDelEmojis(const std::string &text, const Json::Value &json);
    void onAccountUpdEmojis(const std::string &text, const Json::Value &json);

private:
    // Request worker.
    void addEmojis(const std::string &text, const Json::Value &json);
    void delEmojis(const std::string &text, const Json::Value &json);
    void updEmojis(const std::string &text, const Json::Value &json);

    ProtocolManager *m_manager; // not owned: the manager owns this object
};

} // namespace IM
} // namespace Brevanto
