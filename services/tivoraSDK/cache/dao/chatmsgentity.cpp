/*
 * Holds the traced destructor outside the header, so QDebug is needed only here.
 */
#include "chatmsgentity.h"

#include <QDebug>

ChatMsgEntity::~ChatMsgEntity()
{
    qDebug() << "~ChatMsgEntity";
}
