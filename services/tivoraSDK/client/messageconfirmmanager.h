#pragma once

#include "tivorasdk_global.h"

#include <QObject>

namespace Tivora::IM {

// Sends the receipts that confirm handled packets to the IM server. The Client owns the one instance.
class TIVORASDK_EXPORT MessageConfirmManager : public QObject
{
    Q_OBJECT
public:
    explicit MessageConfirmManager(QObject *parent = nullptr);
};

} // namespace Tivora::IM
