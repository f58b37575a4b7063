#pragma once

// The engine's exported handle. BIMManager objects hold nothing; the engine's state exists once per
// process and lives until the process ends.

#include "bimsdk/bimcallback.h"
#include "bimsdk/bimcommcallback.h"
#include "bimsdk/bimdefine.h"
#include "bimsdk/bimface.h"
#include "bimsdk/bimfriendinfo.h"
#include "bimsdk/bimsdk_global.h"
#include "bimsdk/bimupdatefriendinfo.h"
#include "bimsdk/bimuserfullinfo.h"

#include <memory>
#include <string>
#include <vector>

namespace Brevanto {
namespace IM {

class BIMManagerImpl;

class BIMSDK_EXPORT BIMManager
{
public:
    BIMManager();
    BIMManager(const BIMManager &other);
    BIMManager &operator=(const BIMManager &other);
    BIMManager &operator=(BIMManager &&other) noexcept;
    ~BIMManager();

    // Starts the engine once per process. sdkConfig is JSON text with the optional keys
    // "sdk_config_file_dir" (root data folder), "sdk_config_web_api_host" ("host" or "host:port"),
    // "sdk_config_oss_endpoint", "sdk_config_oss_bucket", "sdk_config_oss_key_id" and
    // "sdk_config_oss_key_secret". 0 on success and on every later call; 1001 when sdkConfig is not a
    // JSON object.
    int init(const std::string &appId, const std::string &sdkConfig);
    // The engine has no shutdown step; always 0.
    int uninit();
    // "3.0.0"
    const char *getSDKVersion() const;
    // BIMLoginStatus value of the connection.
    int getLoginStatus();
    // Always empty.
    std::string getLoginUserId();

    // Stores a message record (UTF-8 JSON text) on the caller's thread with the given state; groupFlag 1 for
    // a group message, 0 for one-to-one. True when stored.
    bool saveLocalMessage(int groupFlag, int state, const std::string &record);
    // Deletes the listed messages of one conversation on the caller's thread. True when deleted.
    bool deleteLocalMessage(const std::string &conversationId, const std::vector<std::string> &msgIds);

private:
    static std::shared_ptr<BIMManagerImpl> m_manager;
};

} // namespace IM
} // namespace Brevanto
