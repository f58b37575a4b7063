// ProtocolManager: local files of media messages. The file naming and the thumbnail download come with the
// message pushes; until then a message keeps its own file name and nothing is fetched ahead of the client.

#include "bimsdk/network/protocolmanager.h"

namespace Brevanto {
namespace IM {

bool ProtocolManager::renameFileNameIfFileExist(const std::string &, const Json::Value &message, Json::Value &out)
{
    out = message;
    return false;
}

void ProtocolManager::autoDownloadImageThumbnailFile(const std::string &, const Json::Value &) {}

} // namespace IM
} // namespace Brevanto
