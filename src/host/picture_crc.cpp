/*
 * Runs zlib's CRC-32, from its starting value, over the picture's PICTURE_BYTES bytes in one call.
 */
#include "host/picture_crc.h"

#include <zlib.h>

namespace vornikalo::platform {

std::uint32_t picture_crc(const std::uint8_t* picture) {
    return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), picture, static_cast<uInt>(PICTURE_BYTES)));
}

}  // namespace vornikalo::platform
