#pragma once

// What a log record or a line on standard output may say about what a person wrote or sent. A message's text,
// the input box's HTML, the name or path of a message's file, and an answer or push that carries them are
// described by what identifies them (ids, types, sequences, codes), their sizes and their length, never written.

#include "tivorainfrastructure_global.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace LogText {

// A JSON value by its identifying members: every member whose name is an id or a number of the record (msgId,
// toId, msgType, code, msgSequence, fileSize, …) with its value when that is a number or looks like an id, the
// size of every array and the short "error" text of an answer; nested objects and the first element of an array
// the same way, a few levels deep. Texts, names, paths and URLs are left out. Example:
// {msgId=m1, toId=u2, msgBody=[1 {msgType=1}]}
TIVORAINFRASTRUCTURE_EXPORT QString ofValue(const QJsonValue &value);

// A JSON text the same way, after its length: "312 bytes {msgId=m1, …}"; "40 bytes, not JSON" when it is none.
TIVORAINFRASTRUCTURE_EXPORT QString ofJson(const QByteArray &utf8);
TIVORAINFRASTRUCTURE_EXPORT QString ofJson(const QString &text);
TIVORAINFRASTRUCTURE_EXPORT QString ofJson(const char *utf8);

// A text (a message, a draft, the input's HTML, a link a person sent) by its length: "<text of 12 chars>".
TIVORAINFRASTRUCTURE_EXPORT QString ofText(const QString &text);

// A path, a file name or a file URL of a message by its length: "<path of 37 chars>".
TIVORAINFRASTRUCTURE_EXPORT QString ofPath(const QString &path);

} // namespace LogText
