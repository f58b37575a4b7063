#pragma once

// What a log line may say about what a person wrote or sent. A message's text, the name or path of its files,
// a push or an answer that carries them never reach a log line or standard output as they stand: they are
// described by what identifies them (ids, types, sequences, codes), their sizes and their length.

#include <json/json.h>

#include <string>

namespace Brevanto::IM {

/// A JSON value by its identifying members: every member whose name is an id or a number of the record (msgId,
/// toId, msgType, code, msgSequence, fileSize, …) with its value when that is a number or looks like an id, the
/// size of every array, and the short "error" text of an answer; nested objects and the first element of an
/// array the same way, a few levels deep. Texts, names, paths and URLs are left out. Example:
/// {msgId=m1, toId=u2, msgBody=[1 {msgType=1}]}
std::string describeJson(const Json::Value &value);

/// A JSON text the same way, after its length: "312 bytes {msgId=m1, …}"; "40 bytes, not JSON" when it is none.
std::string describeJsonText(const char *begin, const char *end);

inline std::string describeJsonText(const std::string &text)
{
    return describeJsonText(text.data(), text.data() + text.size());
}

/// A text by its length: "<text of 12 bytes>".
std::string describeText(const std::string &text);

/// A file's path or name by its length: "<path of 37 bytes>". The folders the engine makes for itself may be
/// logged as they are; a path that names a message's file may not.
std::string describePath(const std::string &path);

} // namespace Brevanto::IM
