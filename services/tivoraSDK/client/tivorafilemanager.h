#pragma once

#include "tivorasdk_global.h"

#include <QObject>

namespace Tivora::IM {

// Moves message files between the user's folders and object storage. The Client owns the one instance.
class TIVORASDK_EXPORT TivoraFileManager : public QObject
{
    Q_OBJECT
public:
    explicit TivoraFileManager(QObject *parent = nullptr);
};

} // namespace Tivora::IM
