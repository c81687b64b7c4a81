#include "capture/nut_stream.h"

#include <array>
#include <string>

namespace capture {

namespace {

constexpr char FILE_ID[] = "nut/multimedia container";  // written with its closing 0
constexpr std::uint64_t MAIN_STARTCODE = 0x4E4D7A561F5F04ADull;
constexpr std::uint64_t STREAM_STARTCODE = 0x4E5311405BF2F9DBull;
constexpr std::uint64_t SYNCPOINT_STARTCODE = 0x4E4BE4ADEECA4569ull;
constexpr std::uint64_t INFO_STARTCODE = 0x4E49AB68B596BA78ull;

constexpr unsigned VERSION = 3;
// Bytes between syncpoints at most, apart from a syncpoint and its one frame.
constexpr unsigned MAX_DISTANCE = 65536;
constexpr unsigned MSB_PTS_SHIFT = 7;  // unused: every frame spells its time stamp out
constexpr unsigned MAX_PTS_DISTANCE = 65536;
// Packets whose forward pointer is larger carry a checksum of their header too.
constexpr std::uint64_t LARGE_PACKET = 4096;

// Frame flags.
constexpr unsigned FLAG_KEY = 1;
constexpr unsigned FLAG_CODED_PTS = 8;
constexpr unsigned FLAG_SIZE_MSB = 32;
constexpr unsigned FLAG_CHECKSUM = 64;
constexpr unsigned FLAG_CODED = 4096;
// A frame's flags: a key frame, its full time stamp, its size, a checksum of
// its header (which frames larger than twice MAX_DISTANCE need).
constexpr unsigned FRAME_FLAGS = FLAG_KEY | FLAG_CODED_PTS | FLAG_SIZE_MSB | FLAG_CHECKSUM;

constexpr std::array<std::uint32_t, 256> crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> CRC_TABLE = crc_table();

std::uint32_t crc(std::uint32_t value, const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) ^ CRC_TABLE[(value >> 24) ^ bytes[i]];
    return value;
}

// NUT's numbers: v, 7 bits a byte, most significant first, the high bit set
// on every byte but the last; s, a signed v; vb, a length and bytes; u(32)
// and f(64), big-endian.
void put_v(std::vector<std::uint8_t>& out, std::uint64_t value) {
    int bytes = 1;
    while (bytes < 10 && (value >> (7 * bytes)) != 0) ++bytes;
    for (int i = bytes - 1; i > 0; --i) out.push_back(static_cast<std::uint8_t>(0x80 | ((value >> (7 * i)) & 0x7f)));
    out.push_back(static_cast<std::uint8_t>(value & 0x7f));
}

void put_s(std::vector<std::uint8_t>& out, std::int64_t value) {
    put_v(out, value > 0 ? 2 * static_cast<std::uint64_t>(value) - 1 : 2 * static_cast<std::uint64_t>(-value));
}

void put_vb(std::vector<std::uint8_t>& out, std::string_view bytes) {
    put_v(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_f64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

bool write_bytes(std::FILE* out, const std::vector<std::uint8_t>& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

}  // namespace

bool NutStream::write_packet(std::FILE* out, std::uint64_t startcode, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> header;
    put_f64(header, startcode);
    const std::uint64_t forward = body.size() + 4;  // the body and its checksum
    put_v(header, forward);
    if (forward > LARGE_PACKET) put_u32(header, crc(0, header.data(), header.size()));
    std::vector<std::uint8_t> checksum;
    put_u32(checksum, crc(0, body.data(), body.size()));
    return write_bytes(out, header) && write_bytes(out, body) && write_bytes(out, checksum);
}

bool NutStream::write_header(std::FILE* out) {
    if (std::fwrite(FILE_ID, 1, sizeof FILE_ID, out) != sizeof FILE_ID) return false;

    body_.clear();
    put_v(body_, VERSION);
    put_v(body_, 1);  // streams
    put_v(body_, MAX_DISTANCE);
    put_v(body_, 1);  // time bases
    put_v(body_, 1);
    put_v(body_, video_.time_base_den);
    // One row for all 255 frame codes (all but 'N'): each frame's flags
    // coded in the frame; time stamp delta 0, size multiplier 1, stream 0,
    // size 0, no reserved fields.
    put_v(body_, FLAG_CODED);
    put_v(body_, 6);  // fields in the row
    put_s(body_, 0);
    put_v(body_, 1);
    put_v(body_, 0);
    put_v(body_, 0);
    put_v(body_, 0);
    put_v(body_, 255);  // codes
    put_v(body_, 0);    // elision headers beyond the empty one
    if (!write_packet(out, MAIN_STARTCODE, body_)) return false;

    body_.clear();
    put_v(body_, 0);  // stream 0
    put_v(body_, 0);  // video
    put_vb(body_, video_.pixel_format);
    put_v(body_, 0);  // time base 0
    put_v(body_, MSB_PTS_SHIFT);
    put_v(body_, MAX_PTS_DISTANCE);
    put_v(body_, 0);  // decode delay
    put_v(body_, 0);  // stream flags
    put_vb(body_, {});  // codec data
    put_v(body_, static_cast<std::uint64_t>(video_.width));
    put_v(body_, static_cast<std::uint64_t>(video_.height));
    put_v(body_, static_cast<std::uint64_t>(video_.sample_width));
    put_v(body_, static_cast<std::uint64_t>(video_.sample_height));
    put_v(body_, 0);  // colour space: unknown
    if (!write_packet(out, STREAM_STARTCODE, body_)) return false;

    // The nominal rate: one frame per last picture's length. (ffmpeg takes
    // rates below 1000 frames a second only: the demo's delays are 5 ms at
    // least, and a constant rate is at most 240 frames a second.)
    body_.clear();
    put_v(body_, 1);  // of stream 0
    put_s(body_, 0);  // no chapter
    put_v(body_, 0);
    put_v(body_, 0);
    put_v(body_, 1);  // one field
    put_vb(body_, "r_frame_rate");
    put_s(body_, -1);  // a UTF-8 text
    put_vb(body_, std::to_string(video_.time_base_den) + "/" + std::to_string(video_.last_length));
    return write_packet(out, INFO_STARTCODE, body_);
}

bool NutStream::write_picture(std::FILE* out, std::uint64_t pts, const std::uint8_t* picture,
                              std::size_t size) {

    body_.clear();
    put_v(body_, pts);  // the key frame's time stamp, time base 0
    put_v(body_, 0);    // back pointer: the key frame is the one that follows
    if (!write_packet(out, SYNCPOINT_STARTCODE, body_)) return false;

    body_.clear();
    body_.push_back(0);  // frame code 0
    put_v(body_, FLAG_CODED ^ FRAME_FLAGS);
    put_v(body_, pts + (std::uint64_t{1} << MSB_PTS_SHIFT));
    put_v(body_, size);  // size = lsb 0 + msb * multiplier 1
    put_u32(body_, crc(0, body_.data(), body_.size()));
    return write_bytes(out, body_) && std::fwrite(picture, 1, size, out) == size;
}

}  // namespace capture
