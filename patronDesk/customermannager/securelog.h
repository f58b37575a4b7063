#pragma once

// Secrets kept out of the debug output: the values of "pwd", "accountPwd", "token" and "userSig", at any depth
// of a JSON object, are replaced by "***" in the text that is logged.

#include <QJsonObject>
#include <QString>

namespace deskLog {

QJsonObject masked(const QJsonObject &object);
// Compact JSON text of the masked object.
QString maskedText(const QJsonObject &object);

} // namespace deskLog
