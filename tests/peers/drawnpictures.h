#pragma once

// Small pictures the peers draw for the loopback world's photos: a PNG of a person (a head over shoulders) or of a
// group (three heads) in white on a coloured ground. The colour follows the seed, so each user and group of the
// world has a picture of its own.

#include <cstdint>
#include <string>

namespace tivora::peers {

struct Rgb
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

enum class PictureKind
{
    Person,
    Group,
};

// The ground colour of the picture drawn for this seed.
Rgb pictureGround(const std::string &seed);

// A square PNG (size x size pixels, 8-bit RGB) of the kind, on the seed's ground.
std::string drawnPicture(const std::string &seed, PictureKind kind, int size = 64);

} // namespace tivora::peers
