#include "client/tivorausermanager.h"

namespace Tivora::IM {

TivoraUserManager::TivoraUserManager(QObject *parent)
    : QObject(parent)
{}

} // namespace Tivora::IM
