#include "client/tivorasysnotifymanager.h"

namespace Tivora::IM {

TivoraSysNotifyManager::TivoraSysNotifyManager(QObject *parent)
    : QObject(parent)
{}

} // namespace Tivora::IM
