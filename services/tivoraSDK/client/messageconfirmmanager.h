#pragma once

#include "tivorasdk_global.h"

#include <QObject>
#include <QString>

namespace Tivora::IM {

// Sends the receipts that confirm handled packets to the IM server. The Client owns the one instance.
class TIVORASDK_EXPORT MessageConfirmManager : public QObject
{
    Q_OBJECT
public:
    explicit MessageConfirmManager(QObject *parent = nullptr);

    // Tells the IM server that the packet with this id has been handled (apiId 1045, from the own user). Any
    // thread; nothing is reported when the receipt cannot reach the server.
    void sendMessageConfirm(const QString &msgId);
};

} // namespace Tivora::IM
