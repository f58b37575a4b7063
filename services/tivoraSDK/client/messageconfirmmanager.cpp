#include "client/messageconfirmmanager.h"

namespace Tivora::IM {

MessageConfirmManager::MessageConfirmManager(QObject *parent)
    : QObject(parent)
{}

} // namespace Tivora::IM
