#pragma once

// The engine's one way of turning JSON values into text and text into values.

#include <json/json.h>

#include <string>

namespace Brevanto::IM {

/// Compact text: no blanks or line breaks, members in ascending key order, text kept as UTF-8 bytes.
std::string writeCompactJson(const Json::Value &value);

/// The same, with every character outside ASCII written as a \u escape.
std::string writeCompactJsonEscaped(const Json::Value &value);

/// Appends the text as a JSON string exactly as writeCompactJsonEscaped writes a string value.
void appendJsonStringEscaped(std::string &out, const std::string &text);

/// True when the text is exactly what writeCompactJsonEscaped makes of the value it holds, so it can be copied into
/// such a text as it is: compact, ASCII only, members in ascending key order without repeats, the writer's escapes,
/// whole numbers only. False for anything else (which is not necessarily bad JSON).
bool isCompactEscapedJson(const char *begin, const char *end);

/// Reads [begin, end) with the reader's default settings; on failure errors receives the reader's message.
/// Never throws: text the reader refuses by throwing (values nested deeper than it allows) is a failure too.
bool readJson(const char *begin, const char *end, Json::Value &value, std::string &errors);

inline bool readJson(const std::string &text, Json::Value &value, std::string &errors)
{
    return readJson(text.data(), text.data() + text.size(), value, errors);
}

/// False when the text is not JSON.
inline bool readJson(const std::string &text, Json::Value &value)
{
    std::string errors;
    return readJson(text, value, errors);
}

} // namespace Brevanto::IM
