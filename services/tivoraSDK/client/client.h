#pragma once

#include "tivorasdk_global.h"

#include <QObject>

#include <memory>

namespace Tivora::IM {

class MessageConfirmManager;
class TivoraContactManager;
class TivoraGroupManager;
class TivoraMessageManager;
class TivoraFileManager;
class TivoraUserManager;
class TivoraSysNotifyManager;

// The library's facade: the one object through which a host and the library's own queues and managers reach
// every manager. It owns one of each as its children, made with it and never replaced.
class TIVORASDK_EXPORT Client : public QObject
{
    Q_OBJECT
public:
    // The process-wide client, made with its managers on the first call (from any thread, once).
    static Client *instance();
    ~Client() override;

    MessageConfirmManager &messageConfirmManager();
    TivoraContactManager &contactManager();
    TivoraGroupManager &groupManager();
    TivoraMessageManager &messageManager();
    TivoraFileManager &fileManager();
    TivoraUserManager &userManager();
    TivoraSysNotifyManager &sysNotifyManager();

private:
    Client();

    struct Private;
    const std::unique_ptr<Private> d;
};

} // namespace Tivora::IM
