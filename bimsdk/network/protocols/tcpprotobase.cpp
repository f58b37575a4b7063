/*
 * Sends the receipt of a push through the shared PipelineClient; cmd only decides whether one is
 * sent, and the receipt itself goes out as kPushAck.
 */
#include "bimsdk/network/protocols/tcpprotobase.h"

#include "bimsdk/network/pipelineclient.h"
#include "bimsdk/network/pipelineframe.h"

namespace Brevanto {
namespace IM {

void TcpProtoBase::sendAck(std::uint16_t cmd, const std::string &msgId)
{
    if (cmd == PipelineCommand::kLogin || cmd == PipelineCommand::kNoAction || cmd == PipelineCommand::kPong)
        return;
    PipelineClient::getInstance()->sendAck(PipelineCommand::kPushAck, msgId);
}

} // namespace IM
} // namespace Brevanto
