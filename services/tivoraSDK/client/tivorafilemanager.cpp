#include "client/tivorafilemanager.h"

namespace Tivora::IM {

TivoraFileManager::TivoraFileManager(QObject *parent)
    : QObject(parent)
{}

} // namespace Tivora::IM
