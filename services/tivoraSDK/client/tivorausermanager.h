#pragma once

#include "tivorasdk_global.h"

#include <QObject>

namespace Tivora::IM {

// The logged-in user's profile and the profiles of other users. The Client owns the one instance.
class TIVORASDK_EXPORT TivoraUserManager : public QObject
{
    Q_OBJECT
public:
    explicit TivoraUserManager(QObject *parent = nullptr);
};

} // namespace Tivora::IM
