#pragma once

// Base of the protocol objects that add the commands they handle to the ProtocolManager's table themselves.

#include <cstdint>
#include <string>

namespace Brevanto {
namespace IM {

class TcpProtoBase
{
public:
    // Puts the object's handlers into the command table.
    virtual void registerProtocols() = 0;

    // The receipt of a push: 1045 {"msgId": msgId} on the pipe. Commands that are never acknowledged (the login
    // answer 1002, 1004 and the pong) write nothing.
    void sendAck(std::uint16_t cmd, const std::string &msgId);

protected:
    TcpProtoBase() = default;
    // Owners hold the derived object; it is never deleted through this base.
    ~TcpProtoBase() = default;
};

} // namespace IM
} // namespace Brevanto
