#pragma once

// Hand-written golden bytes of the IM framing, shared by the peer's tests and the IM service library's tests,
// so both ends are held to the same bytes.

#include <string>

namespace tivora::peers::golden {

inline std::string imBytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// The ping frame: FF FF, body length 0, apiId 1073, FF FE.
const std::string kImPing = imBytes({0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x31, 0x04, 0x00, 0x00, 0xFF, 0xFE});

// apiId 1003, id 1234567890123, appId 10000, from 7, to 8, time 1700000000123, reply 1, chatMode 2, chatType 3,
// body "{}" scrambled.
const std::string kImMessage = imBytes({
    0xFF, 0xFF,                                                 // start
    0x02, 0x00, 0x00, 0x00,                                     // body length 2
    0xEB, 0x03, 0x00, 0x00,                                     // apiId 1003
    0xCB, 0x04, 0xFB, 0x71, 0x1F, 0x01, 0x00, 0x00,             // id 1234567890123
    0x10, 0x27, 0x00, 0x00,                                     // appId 10000
    0x07, 0x00, 0x00, 0x00,                                     // from 7
    0x08, 0x00, 0x00, 0x00,                                     // to 8
    0x00, 0xB0, 0x87, 0x56, 0xFE, 0xBC, 0x78, 0x42,             // time 1700000000123.0
    0x01, 0x02, 0x03,                                           // reply, chatMode, chatType
    0xD6, 0x24,                                                 // "{}": 0x7B + 0x5B, 0x7D + 0xA7
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFE, // tail
});

} // namespace tivora::peers::golden
