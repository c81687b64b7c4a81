#include <array>

#include "host/picture_crc.h"

namespace vornikalo::platform {

namespace {

// zlib's CRC-32 (the reflected polynomial 0xEDB88320) a byte at a time, for
// the CRC-only build, which has no zlib: the same checksums on any processor.
constexpr std::array<std::uint32_t, 256> crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> CRC_TABLE = crc_table();

}  // namespace

std::uint32_t picture_crc(const std::uint8_t* picture) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < PICTURE_BYTES; ++i) c = CRC_TABLE[(c ^ picture[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

}  // namespace vornikalo::platform
