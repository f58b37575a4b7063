#include "bimsdk/jsontext.h"

#include "bimsdk/enginelog.h"

#include <exception>
#include <memory>

namespace Brevanto::IM {

namespace {

std::string writeCompact(const Json::Value &value, bool rawUtf8)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = rawUtf8;
    return Json::writeString(builder, value);
}

} // namespace

std::string writeCompactJson(const Json::Value &value)
{
    return writeCompact(value, true);
}

std::string writeCompactJsonEscaped(const Json::Value &value)
{
    return writeCompact(value, false);
}

bool readJson(const char *begin, const char *end, Json::Value &value, std::string &errors)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        return reader->parse(begin, end, &value, &errors);
    } catch (const std::exception &e) {
        // The reader throws instead of failing for some input, such as values nested deeper than it allows.
        errors = e.what();
        BIMLOG_ERROR("readJson: text of %zu bytes cannot be read: %s", static_cast<size_t>(end - begin), e.what());
        value = Json::Value();
        return false;
    }
}

} // namespace Brevanto::IM
