#pragma once

// The byte-wise scramble of frame bodies, shared with the IM server and the QR-code login server: each body
// byte gets one constant added at an even offset and another at an odd offset (counted from the first body
// byte), modulo 256. It takes no key and keeps the length; it hides nothing from anyone who reads the wire.

#include <QByteArray>

namespace tivoraSDK {

constexpr unsigned char kScrambleEven = 0x5B;
constexpr unsigned char kScrambleOdd = 0xA7;

QByteArray scrambleBody(const QByteArray &clear);
QByteArray unscrambleBody(const QByteArray &scrambled);

} // namespace tivoraSDK
