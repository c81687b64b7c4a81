/*
 * Reads the editable images, checks them strictly and turns them into the padded run-length blocks
 * of the asset file. The data goes from load_sources, which fills an AssetSources through the text
 * art and PBM readers, to encode_blocks and then to assemble_file. The last two report no errors:
 * they rely on images of the right size and on blocks that fit, so the caller has to compare each
 * block with its budget in between. Readers and writers return false with a message in error, and
 * their output may then be partly filled.
 */
#include "assets/asset_sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "host/safe_files.h"
#include "video/assets.h"

namespace asset_tools {

namespace {

namespace va = vornikalo;

// The longest run a single code byte can hold: 192 + 63 is 255.
constexpr int LONGEST_RUN = 63;
constexpr std::uint8_t REPEAT_BASE = 192;  // a code byte above it repeats the next byte

// The largest source file read: far above what the images can be (the
// font as plain PBM is about 72 KB), so that a wrong file is refused before
// it is read into memory.
constexpr std::size_t MAX_SOURCE_BYTES = 1 << 20;

// Reads through one descriptor and closes it on each way out. The size limit is applied twice,
// before reading and again while the data arrives.
bool read_whole_file(const std::string& path, std::string& contents, std::string& error) {
    std::string why;
    const int fd = vornikalo::platform::open_regular_file(path, why);
    if (fd < 0) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    struct stat info {};
    // If fstat fails the read still goes ahead, since the loop below enforces the same limit.
    if (::fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) > MAX_SOURCE_BYTES) {
        error = path + " is " + std::to_string(info.st_size) + " bytes, larger than any asset source can be (" +
                std::to_string(MAX_SOURCE_BYTES) + " at most)";
        ::close(fd);
        return false;
    }
    contents.clear();
    char buffer[1 << 14];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read is no error, so the read is simply tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        contents.append(buffer, static_cast<std::size_t>(got));
        // The size taken above may be out of date by now, so the limit also holds for what was
        // really read. At most one buffer is appended beyond it before the file is refused.
        if (contents.size() > MAX_SOURCE_BYTES) {
            error = path + " grew beyond " + std::to_string(MAX_SOURCE_BYTES) + " bytes while it was read";
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

// The PBM header's fields: whitespace and '#' comments between them.
class PbmHeader {
public:
    // Keeps a reference, so the text must outlive this object.
    explicit PbmHeader(const std::string& text) : text_(text) {}

    // Reads one unsigned decimal field and leaves the position just after its last digit. On
    // failure value is left as it was.
    bool number(int& value) {
        skip_space_and_comments();
        if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') return false;
        long long v = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            v = v * 10 + (text_[pos_++] - '0');
            // Checked at each digit, so v cannot overflow however long the number is. It also
            // keeps width times height within 10,000,000,000, which a 64-bit size_t holds.
            if (v > 100000) return false;
        }
        value = static_cast<int>(v);
        return true;
    }
    void skip_space_and_comments() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '#') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++pos_;
            } else {
                return;
            }
        }
    }
    // Gives out the cursor itself, so that read_pbm can go on through the pixels from where the
    // header ended.
    std::size_t& position() { return pos_; }

private:
    const std::string& text_;
    // Starts after the two characters of "P1" or "P4", which read_pbm has checked before it makes
    // this object.
    std::size_t pos_ = 2;
};

}  // namespace

bool read_pbm(const std::string& path, Bitmap& bitmap, std::string& error) {
    std::string text;
    if (!read_whole_file(path, text, error)) return false;
    const bool plain = text.compare(0, 2, "P1") == 0;
    if (!plain && text.compare(0, 2, "P4") != 0) {
        error = path + " is not a PBM image (P1 or P4)";
        return false;
    }
    PbmHeader header(text);
    int width = 0, height = 0;
    if (!header.number(width) || !header.number(height) || width <= 0 || height <= 0) {
        error = path + ": bad PBM header";
        return false;
    }
    // A reference: moving pos moves the header's cursor, and the other way round.
    std::size_t& pos = header.position();
    // The pixels must be in the file before room is made for them: a plain
    // image has a character for each, a raw one a bit.
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Raw rows are padded to whole bytes: a width of 742 takes (742 + 7) / 8 = 93 bytes.
    const std::size_t raster_bytes = plain ? pixels : (static_cast<std::size_t>(width) + 7) / 8 * height;
    // The extra 1 is the whitespace after the height. The first test must come first, as the
    // subtraction in the second would wrap round if pos were at the end of the text.
    if (text.size() < pos + 1 || text.size() - pos - 1 < raster_bytes) {
        error = path + ": the PBM image ends early (" + std::to_string(width) + " x " + std::to_string(height) +
                " pixels do not fit in " + std::to_string(text.size()) + " bytes)";
        return false;
    }
    // The caller's bitmap is replaced from here on, so a later failure leaves it partly filled.
    bitmap = Bitmap{width, height, std::vector<std::uint8_t>(pixels)};
    if (plain) {
        for (std::uint8_t& bit : bitmap.bits) {
            // Digits may touch or be spread over lines with comments between them, so line ends
            // mean nothing here. The size check above is only a lower bound, and the end must be
            // tested again at each pixel.
            header.skip_space_and_comments();
            if (pos >= text.size() || (text[pos] != '0' && text[pos] != '1')) {
                error = path + ": the PBM image ends early or holds something other than 0 and 1";
                return false;
            }
            bit = text[pos++] == '1';
        }
        return true;
    }
    ++pos;  // the single whitespace byte before the raster
    const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
    if (text.size() < pos + row_bytes * height) {
        error = path + ": the PBM image ends early";
        return false;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto byte = static_cast<std::uint8_t>(text[pos + y * row_bytes + x / 8]);
            // The leftmost pixel is the highest bit: x = 10 is in byte 1 of its row, shifted down
            // by 7 - 2 = 5.
            bitmap.bits[static_cast<std::size_t>(y) * width + x] = (byte >> (7 - x % 8)) & 1;
        }
    return true;
}

bool write_pbm(const std::string& path, const Bitmap& bitmap, const std::string& comment,
               std::string& error) {
    std::string text = "P1\n";
    std::istringstream comment_lines(comment);
    // An empty comment yields no lines and so no '#' line at all.
    for (std::string line; std::getline(comment_lines, line);) text += "# " + line + "\n";
    text += std::to_string(bitmap.width) + " " + std::to_string(bitmap.height) + "\n";
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) text += bitmap.at(x, y) ? '1' : '0';
        text += '\n';
    }
    return write_whole_file(path, text.data(), text.size(), error);
}

// Every failure ends in the one message built from why. The name in made is empty unless a new
// file was created beside path, and so decides whether there is something to rename or remove.
bool write_whole_file(const std::string& path, const void* bytes, std::size_t size,
                      std::string& error) {
    namespace vp = vornikalo::platform;
    std::string made, why;
    int fd = -1;
    switch (vp::output_target(path)) {
    case vp::OutputTarget::folder: why = "is a folder, not a file"; break;
    case vp::OutputTarget::in_place:  // a device or a pipe is written as it is
        // There is no O_CREAT, so a device or pipe that has gone in the meantime is an error and
        // no plain file takes its place. O_NOCTTY keeps a terminal opened here from becoming the
        // controlling one.
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) why = std::strerror(errno);
        break;
    case vp::OutputTarget::absent:
    case vp::OutputTarget::regular: fd = vp::make_file_beside(path, made, why); break;
    }
    if (fd < 0) {
        error = "cannot write " + path + ": " + why;
        return false;
    }
    bool written = vp::write_all(fd, bytes, size);
    if (!written) why = vp::write_error_text(errno);
    // Some write errors only show on close, so it counts as part of writing. An earlier error
    // keeps its own message.
    if (::close(fd) != 0 && written) {
        written = false;
        why = vp::write_error_text(errno);
    }
    // The rename waits until all bytes are written and the file is closed, so a failure before it
    // leaves the old file at path untouched.
    if (written && !made.empty()) written = vp::rename_over_regular(made, path, why);
    if (!written) {
        error = "cannot write " + path + ": " + why;
        if (!made.empty()) ::unlink(made.c_str());
        return false;
    }
    return true;
}

bool read_text_art(const std::string& path, int width, int rows, std::uint8_t lit_value,
                   std::vector<std::uint8_t>& pixels, std::string& error) {
    std::string text;
    if (!read_whole_file(path, text, error)) return false;
    std::istringstream lines(text);
    std::string line;
    int line_number = 0;
    pixels.clear();
    while (std::getline(lines, line)) {
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Comment lines are skipped anywhere, even between rows, but still count for the line
        // numbers in messages.
        if (!line.empty() && line[0] == ';') continue;
        const std::string where = path + ":" + std::to_string(line_number) + ": ";
        // Once the art is complete, blank lines may follow. Before that, a blank line fails the
        // width check below as a row of 0 characters.
        if (static_cast<int>(pixels.size()) == width * rows) {
            if (line.empty()) continue;
            error = where + "more than " + std::to_string(rows) + " rows of art";
            return false;
        }
        if (static_cast<int>(line.size()) != width) {
            error = where + "a row must have " + std::to_string(width) + " characters, not " +
                    std::to_string(line.size());
            return false;
        }
        for (const char c : line) {
            if (c != '#' && c != '.' && c != '-') {
                error = where + "unexpected character '" + std::string(1, c) +
                        "' (use '#', '.' or '-')";
                return false;
            }
            pixels.push_back(c == '#' ? lit_value : 0);
        }
    }
    if (static_cast<int>(pixels.size()) != width * rows) {
        // Only whole rows get this far, so the division is exact: 896 pixels at width 32 are 28
        // rows.
        error = path + ": " + std::to_string(pixels.size() / width) + " rows of art, " +
                std::to_string(rows) + " wanted";
        return false;
    }
    return true;
}

// Stops at the first source that fails, so images loaded before it stay in sources.
bool load_sources(const std::string& dir, AssetSources& sources, std::string& error) {
    if (!read_text_art(dir + "/" + PLANE_TEXTURE_SOURCE, va::PLANE_TEXTURE_WIDTH,
                       va::PLANE_TEXTURE_ROWS, PLANE_LIT, sources.plane_texture, error) ||
        !read_text_art(dir + "/" + BRANCH_MASK_SOURCE, va::BRANCH_MASK_WIDTH,
                       va::BRANCH_MASK_ROWS, BRANCH_DRAWN, sources.branch_mask, error))
        return false;
    Bitmap font;
    const std::string font_path = dir + "/" + FONT_SOURCE;
    if (!read_pbm(font_path, font, error)) return false;
    if (font.width != FONT_SOURCE_WIDTH || font.height != FONT_SOURCE_ROWS) {
        error = font_path + " is " + std::to_string(font.width) + " x " +
                std::to_string(font.height) + ", it must be " + std::to_string(FONT_SOURCE_WIDTH) +
                " x " + std::to_string(FONT_SOURCE_ROWS);
        return false;
    }
    sources.font_image.resize(font.bits.size());
    // This turns the values round: a black pixel is 1 in the bitmap but FONT_INK, which is 0, in
    // the image.
    for (std::size_t i = 0; i < font.bits.size(); ++i)
        sources.font_image[i] = font.bits[i] ? FONT_INK : FONT_BACKGROUND;
    return true;
}

// Three pixels of 1 become 195, 1. A run of 100 is split into 63 and 37, giving 255, v, 229, v.
// The caller must supply width * rows pixels, as no length is checked.
std::vector<std::uint8_t> encode_rows(const std::uint8_t* pixels, int width, int rows) {
    std::vector<std::uint8_t> codes;
    for (int row = 0; row < rows; ++row) {
        const std::uint8_t* p = pixels + static_cast<std::size_t>(row) * width;
        for (int x = 0; x < width;) {
            int run = 1;
            while (x + run < width && run < LONGEST_RUN && p[x + run] == p[x]) ++run;
            // A single pixel above 192 would read as a repeat code if written as itself, so it
            // takes two bytes: 254 becomes 193, 254.
            if (run == 1 && p[x] <= REPEAT_BASE) {
                codes.push_back(p[x]);
            } else {
                codes.push_back(static_cast<std::uint8_t>(REPEAT_BASE + run));
                codes.push_back(p[x]);
            }
            x += run;
        }
    }
    return codes;
}

// The order here is the order in the file. The font is cut at FONT_IMAGE_WIDTH and not at its own
// row length, so its runs break where the decoder's rows end; width times rows must not exceed the
// pixels in font_image.
std::array<EncodedBlock, 3> encode_blocks(const AssetSources& sources) {
    return {{
        {"plane texture",
         encode_rows(sources.plane_texture.data(), va::PLANE_TEXTURE_WIDTH, va::PLANE_TEXTURE_ROWS),
         va::PLANE_BLOCK_BYTES},
        {"branch mask",
         encode_rows(sources.branch_mask.data(), va::BRANCH_MASK_WIDTH, va::BRANCH_MASK_ROWS),
         va::BRANCH_BLOCK_BYTES},
        {"font", encode_rows(sources.font_image.data(), va::FONT_IMAGE_WIDTH, va::FONT_IMAGE_ROWS),
         va::FONT_BLOCK_BYTES},
    }};
}

std::vector<std::uint8_t> assemble_file(const std::array<EncodedBlock, 3>& blocks) {
    std::vector<std::uint8_t> file;
    for (const EncodedBlock& block : blocks) {
        file.insert(file.end(), block.codes.begin(), block.codes.end());
        // The test keeps the unsigned subtraction from wrapping. A block over its budget would go
        // in whole and push the later blocks out of place.
        if (block.codes.size() < block.budget) file.resize(file.size() + block.budget - block.codes.size(), 0);
    }
    return file;
}

}  // namespace asset_tools
