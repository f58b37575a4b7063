#pragma once

#include "tivorasdk_global.h"

#include <QObject>

namespace Tivora::IM {

// System notifications pushed by the server. The Client owns the one instance.
class TIVORASDK_EXPORT TivoraSysNotifyManager : public QObject
{
    Q_OBJECT
public:
    explicit TivoraSysNotifyManager(QObject *parent = nullptr);
};

} // namespace Tivora::IM
