#include "client/tivoracontactmanager.h"

namespace Tivora::IM {

TivoraContactManager::TivoraContactManager(QObject *parent)
    : QObject(parent)
{}

} // namespace Tivora::IM
