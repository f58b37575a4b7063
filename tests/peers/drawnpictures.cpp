/*
 * Draws small avatar-like pictures and encodes them as PNG bytes without an image library. The
 * seed's hash picks the background colour, each pixel is tested against discs that form white
 * figures, and the rows of raw RGB are wrapped in a zlib stream and then in PNG chunks. Nothing is
 * random, so the same seed, kind and size give the same bytes.
 */
#include "drawnpictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tivora::peers {

namespace {

std::uint32_t crc32(const std::string &bytes)
{
    // Built on the first call and reused; entry n is the remainder of byte n under the reflected
    // CRC-32 polynomial that PNG prescribes.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char byte : bytes)
        c = table[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void putBigEndian(std::string &out, std::uint32_t value)
{
    out += static_cast<char>(value >> 24);
    out += static_cast<char>((value >> 16) & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

// The length counts the data alone, while the checksum covers the type and the data; a reader
// rejects the chunk if either differs. The type must have four characters.
void putChunk(std::string &png, const char *type, const std::string &data)
{
    putBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    putBigEndian(png, crc32(typed));
}

// A zlib stream of stored (uncompressed) deflate blocks: the pictures are small, no compressor is needed.
std::string storedZlib(const std::string &raw)
{
    std::string out("\x78\x01", 2);
    std::size_t offset = 0;
    // A stored block holds its length in 16 bits, hence the 65535 limit. A 200-pixel picture has
    // 200 * 601 = 120200 raw bytes, giving blocks of 65535 and 54665. Testing at the end writes a
    // final block even for empty input.
    do {
        const std::size_t length = std::min<std::size_t>(raw.size() - offset, 65535);
        const bool last = offset + length == raw.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(length & 0xFF);
        // Length and its complement go low byte first, unlike the big-endian checksum that closes
        // the stream.
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(~length & 0xFF);
        out += static_cast<char>((~length >> 8) & 0xFF);
        out.append(raw, offset, length);
        offset += length;
    } while (offset < raw.size());
    // Adler-32 of the uncompressed bytes; both sums stay below 65521, so they fit the two halves
    // of one 32-bit value.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(out, (b << 16) | a);
    return out;
}

bool inDisc(double x, double y, double cx, double cy, double radius)
{
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// A head and the top of the shoulders below it, centred on cx, scaled to the picture's size s.
bool inPerson(double x, double y, double cx, double top, double scale)
{
    // With scale 100 and top 20 the head spans 20 to 52 and the shoulder disc starts at 58.4,
    // leaving a gap as the neck; the picture's lower edge cuts off the rest.
    const double headRadius = 0.16 * scale;
    const double headY = top + headRadius;
    const double shoulderY = top + 2.9 * headRadius;
    return inDisc(x, y, cx, headY, headRadius) ||
           (y >= shoulderY - 0.2 * scale && inDisc(x, y, cx, shoulderY + 0.26 * scale, 0.34 * scale));
}

} // namespace

Rgb pictureGround(const std::string &seed)
{
    std::uint32_t hash = 2166136261u;
    for (unsigned char byte : seed)
        hash = (hash ^ byte) * 16777619u;
    // A hue of its own at a saturation and brightness that keep white figures readable.
    const double hue = (hash % 3600) / 600.0; // 0 <= hue < 6
    // Channels run from 0.34 to 0.85, that is 87 to 217. Hue 1.5 gives x = 0.255 and the colour
    // 152, 217, 87.
    const double chroma = 0.85 * 0.6;
    const double x = chroma * (1 - std::fabs(std::fmod(hue, 2.0) - 1));
    const double m = 0.85 - chroma;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
    case 0:
        r = chroma;
        g = x;
        break;
    case 1:
        r = x;
        g = chroma;
        break;
    case 2:
        g = chroma;
        b = x;
        break;
    case 3:
        g = x;
        b = chroma;
        break;
    case 4:
        r = x;
        b = chroma;
        break;
    default:
        r = chroma;
        b = x;
        break;
    }
    const auto channel = [m](double value) { return static_cast<std::uint8_t>((value + m) * 255 + 0.5); };
    return {channel(r), channel(g), channel(b)};
}

std::string drawnPicture(const std::string &seed, PictureKind kind, int size)
{
    const Rgb ground = pictureGround(seed);
    const Rgb white{0xFF, 0xFF, 0xFF};
    const double s = size;
    std::string raw;
    raw.reserve(static_cast<std::size_t>(size) * (size * 3 + 1));
    for (int row = 0; row < size; ++row) {
        raw += '\0'; // no filter
        for (int column = 0; column < size; ++column) {
            // Sampling at pixel centres keeps the figure symmetrical.
            const double x = column + 0.5;
            const double y = row + 0.5;
            bool figure = false;
            if (kind == PictureKind::Person) {
                figure = inPerson(x, y, s / 2, 0.2 * s, s);
            } else {
                figure = inPerson(x, y, 0.27 * s, 0.34 * s, 0.62 * s) || inPerson(x, y, 0.73 * s, 0.34 * s, 0.62 * s) ||
                         inPerson(x, y, s / 2, 0.18 * s, 0.7 * s);
            }
            const Rgb &colour = figure ? white : ground;
            raw += static_cast<char>(colour.r);
            raw += static_cast<char>(colour.g);
            raw += static_cast<char>(colour.b);
        }
    }

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBigEndian(header, static_cast<std::uint32_t>(size));
    putBigEndian(header, static_cast<std::uint32_t>(size));
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, deflate, no filter, no interlace
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", storedZlib(raw));
    putChunk(png, "IEND", std::string());
    return png;
}

} // namespace tivora::peers
