#include "client/tivoragroupmanager.h"

namespace Tivora::IM {

TivoraGroupManager::TivoraGroupManager(QObject *parent)
    : QObject(parent)
{}

} // namespace Tivora::IM
