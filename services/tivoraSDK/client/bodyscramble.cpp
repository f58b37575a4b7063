/*
 * Adds or subtracts the two scramble constants byte by byte; unscrambling is the same pass with
 * the constants negated modulo 256.
 */
#include "bodyscramble.h"

namespace tivoraSDK {

namespace {

// sign 1 scrambles, -1 (255 modulo 256) unscrambles.
QByteArray shifted(const QByteArray &in, unsigned char sign)
{
    QByteArray out(in.size(), Qt::Uninitialized);
    // With sign 0xFF, 0x5B * 255 cut to eight bits is 0xA5, and 0x5B + 0xA5 wraps to 0.
    const auto even = static_cast<unsigned char>(kScrambleEven * sign);
    const auto odd = static_cast<unsigned char>(kScrambleOdd * sign);
    for (int i = 0; i < in.size(); ++i) {
        const auto byte = static_cast<unsigned char>(in[i]);
        out[i] = static_cast<char>(static_cast<unsigned char>(byte + ((i % 2) == 0 ? even : odd)));
    }
    return out;
}

} // namespace

QByteArray scrambleBody(const QByteArray &clear)
{
    return shifted(clear, 1);
}

QByteArray unscrambleBody(const QByteArray &scrambled)
{
    return shifted(scrambled, 0xFF);
}

} // namespace tivoraSDK
