#pragma once

// The steps every web API call shares: the URL from the path and the current seconds, the two JSON text
// forms of a body, the caller's identity and one blocking POST.

#include "bimsdk/jsontext.h"
#include "bimsdk/logtext.h"

#include <json/json.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace Brevanto {
namespace IM {
namespace webapi {

// Styled JSON: one member per line, tab indentation, " : " between key and value, ends with a newline.
std::string writeStyled(const Json::Value &value);

// Current calendar time in whole seconds.
int64_t nowSeconds();

// The full request URL of `path`, stamped with the current seconds.
std::string buildUrl(const std::string &path);

// Posts `body` to a URL made by buildUrl for `path`, appending the reply to `response`.
// Returns the transport code; without a configured web API host nothing is sent, an ERROR line says so
// and the result is the transfer library's "malformed URL" code.
int send(const std::string &url, const std::string &path, const std::string &body, std::string &response,
         std::chrono::milliseconds timeout);

// Builds the URL of `path` into `url` and posts `body`, appending the reply to `response`.
// Returns the transport code; without a configured web API host nothing is sent, an ERROR line says so
// and the result is the transfer library's "malformed URL" code.
int post(const std::string &path, const std::string &body, std::string &response, std::chrono::milliseconds timeout,
         std::string &url);

// Same, with the engine's web API time-out.
int post(const std::string &path, const std::string &body, std::string &response, std::string &url);

// What a log line says of one exchange: the length of the posted body and the answer described by its ids and
// codes (describeJsonText); neither body is written, since both may carry messages, names and secrets.
std::string exchangeText(const std::string &body, const std::string &response);

// The signed-in user's id and the client type, as request bodies carry them.
std::string ownId();
int clientType();

// Adds every entry of the list as an array element of `key`; an empty list leaves the key out.
template<typename List> void appendList(Json::Value &object, const char *key, const List &list)
{
    for (const auto &item : list)
        object[key].append(Json::Value(item));
}

} // namespace webapi
} // namespace IM
} // namespace Brevanto
