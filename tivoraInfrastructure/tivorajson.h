#pragma once

// Whole numbers read from JSON a server or a store sent: a number (its whole part) or a decimal text; anything else,
// and a number beyond 64 bits, reads as 0. The range is checked before the conversion.

#include "tivorainfrastructure_global.h"

#include <QJsonValue>
#include <QtGlobal>

namespace TivoraJson {

TIVORAINFRASTRUCTURE_EXPORT qint64 int64Of(const QJsonValue &value);

} // namespace TivoraJson
