#pragma once

// What the logs of the suite say of a JSON record, in one table for both descriptions: the engine's (describeJson)
// and the infrastructure's (LogText::ofValue). Ids, types, sequences, codes and sizes; never a text, a file name, a
// path, an address or a secret.

#include <vector>

namespace tivora::test {

struct LogTextCase
{
    const char *name;
    const char *json;
    const char *described;
};

inline const std::vector<LogTextCase> &logTextCases()
{
    static const std::vector<LogTextCase> cases = {
        {"a text message",
         R"({"msgId":"m1","fromId":"u1","toId":"u2","msgTime":1700000000000,"msgBody":[)"
         R"({"msgType":1,"msgContent":{"text":"MARKER hello"}}]})",
         "{fromId=u1, msgBody=[1 {msgType=1}], msgId=m1, msgTime=1700000000000, toId=u2}"},
        {"a file message keeps its size, not its name, path or address",
         R"({"msgBody":[{"msgType":7,"msgContent":{"fileName":"plan.doc","filePath":"/home/a/plan.doc",)"
         R"("url":"chat/plan.doc","fileSize":46}}]})",
         "{msgBody=[1 {msgContent={fileSize=46}, msgType=7}]}"},
        {"an answer keeps its code, its error and the size of its list",
         R"({"code":3,"error":"not a friend","data":[{"conversationId":"0_u1_u2","lastMsgContent":"hi"},{}]})",
         R"({code=3, data=[2 {conversationId=0_u1_u2}], error="not a friend"})"},
        {"secrets are left out whatever their names end in",
         R"({"userSig":"abc","tokenIds":[1],"accessKeySecret":"s","keyId":"k","userId":"u9","isTop":true})",
         "{userId=u9}"},
        {"nesting ends after a few levels", R"({"a":{"b":{"c":{"d":{"msgId":"deep"}},"msgId":"m3"}}})",
         "{a={b={msgId=m3}}}"},
        {"a packet of the second SDK",
         R"({"id":"4242","apiId":1003,"from":7,"to":30,"chatMode":2,"data":{"subType":"txt","body":{"text":"M"}}})",
         "{apiId=1003, chatMode=2, data={subType=txt}, from=7, id=4242, to=30}"},
        {"a list at the top", R"([{"msgId":"m1"},{"msgId":"m2"}])", "[2 {msgId=m1}]"},
        {"an error text cannot break the line", R"({"error":"line\nbreak \"quoted\""})",
         R"({error="line?break ?quoted?"})"},
    };
    return cases;
}

// A number of a record as each description shows it. The engine's reader keeps a whole number of up to 64 bits (and
// an unsigned one) exactly; the infrastructure's has a double of every number. A double is converted to an integer
// only when it fits 64 bits (the conversion is undefined beyond): any other is shown by its shortest exact form.
struct LogNumberCase
{
    const char *json;
    const char *engine;
    const char *infrastructure;
};

inline const std::vector<LogNumberCase> &logNumberCases()
{
    static const std::vector<LogNumberCase> cases = {
        {"0", "0", "0"},
        {"-5", "-5", "-5"},
        {"1.5", "1.5", "1.5"},
        {"1e-7", "1e-07", "1e-07"},
        {"1700000000000", "1700000000000", "1700000000000"},
        {"9007199254740993", "9007199254740993", "9007199254740992"}, // beyond a double's 53 bits
        {"9.2e18", "9200000000000000000", "9200000000000000000"},
        {"9223372036854775807", "9223372036854775807", "9223372036854775808"}, // as a double: 2^63, beyond
        {"-9223372036854775808", "-9223372036854775808", "-9223372036854775808"},
        {"-9223372036854777856", "-9223372036854777856", "-9223372036854777856"},
        {"18446744073709551615", "18446744073709551615", "18446744073709551616"},
        {"1e19", "10000000000000000000", "1e+19"},
        {"1e30", "1e+30", "1e+30"},
        {"-1e300", "-1e+300", "-1e+300"},
    };
    return cases;
}

} // namespace tivora::test
