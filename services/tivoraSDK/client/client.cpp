#include "client/client.h"

#include "client/messageconfirmmanager.h"
#include "client/tivoracontactmanager.h"
#include "client/tivorafilemanager.h"
#include "client/tivoragroupmanager.h"
#include "client/tivoramessagemanager.h"
#include "client/tivorasysnotifymanager.h"
#include "client/tivorausermanager.h"

namespace Tivora::IM {

// The managers are the client's children: they are made in this order and go with it.
struct Client::Private
{
    explicit Private(Client *client)
        : q(client)
        , messageConfirmManager(new MessageConfirmManager(client))
        , contactManager(new TivoraContactManager(client))
        , groupManager(new TivoraGroupManager(client))
        , messageManager(new TivoraMessageManager(client))
        , fileManager(new TivoraFileManager(client))
        , userManager(new TivoraUserManager(client))
        , sysNotifyManager(new TivoraSysNotifyManager(client))
    {}

    Client *const q;
    MessageConfirmManager *const messageConfirmManager;
    TivoraContactManager *const contactManager;
    TivoraGroupManager *const groupManager;
    TivoraMessageManager *const messageManager;
    TivoraFileManager *const fileManager;
    TivoraUserManager *const userManager;
    TivoraSysNotifyManager *const sysNotifyManager;
};

Client *Client::instance()
{
    // Never deleted by the library: the queues and managers reach it until the process ends.
    static Client *const client = new Client;
    return client;
}

Client::Client()
    : QObject(nullptr)
    , d(std::make_unique<Private>(this))
{}

Client::~Client() = default;

MessageConfirmManager &Client::messageConfirmManager()
{
    return *d->messageConfirmManager;
}

TivoraContactManager &Client::contactManager()
{
    return *d->contactManager;
}

TivoraGroupManager &Client::groupManager()
{
    return *d->groupManager;
}

TivoraMessageManager &Client::messageManager()
{
    return *d->messageManager;
}

TivoraFileManager &Client::fileManager()
{
    return *d->fileManager;
}

TivoraUserManager &Client::userManager()
{
    return *d->userManager;
}

TivoraSysNotifyManager &Client::sysNotifyManager()
{
    return *d->sysNotifyManager;
}

} // namespace Tivora::IM
