#pragma once

#include "tivorasdk_global.h"

#include <QObject>

namespace Tivora::IM {

// Group requests and the handling of group packets. The Client owns the one instance.
class TIVORASDK_EXPORT TivoraGroupManager : public QObject
{
    Q_OBJECT
public:
    explicit TivoraGroupManager(QObject *parent = nullptr);
};

} // namespace Tivora::IM
