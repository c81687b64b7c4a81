// A picture's checksum: the CRC-32 (zlib's) of its 64000 palette indices,
// as vornikalo-capture --crc prints it and the tests compare it.
#pragma once

#include <cstdint>

#include "video/video.h"

namespace vornikalo::platform {

std::uint32_t picture_crc(const std::uint8_t* picture);
inline std::uint32_t picture_crc(const Picture& picture) { return picture_crc(picture.data()); }

}  // namespace vornikalo::platform
