// Recordings made by the capture tool, read back with the libraries that
// players use: PNG pictures hold each frame's exact indices and the demo's
// palette; a GIF and a video stream have one picture per frame and last as
// long as the demo's delays; a failed recording leaves no file behind.
//
// The frames are compared with the golden checksums of an independent
// implementation (tests/data/seed1*.crc), on its synthetic asset file.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/gif_writer.h"
#include "capture/progress.h"
#include "capture/run_outline.h"
#include "driver/demo.h"
#include "headless/headless.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/scratch_files.h"

namespace vornikalo {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The size of the demo's picture at one index a pixel. Pixel (x, y) is at y * WIDTH + x in the
// tests' buffers, so the last one, (319, 199), is at 199 * 320 + 319 = 63999. Enlarged sizes are
// worked out from these two.
constexpr int WIDTH = 320;
constexpr int HEIGHT = 200;

// ---- Helpers -------------------------------------------------------------------

struct GoldenFrame {
    // The frame's number in its run. golden_range() selects by it, while the picture test uses the
    // frame number as a list index, which needs a list that starts at 0 and has no gaps.
    unsigned counter = 0;
    // Checksum of the 320 x 200 indices. Enlarged pictures go through reduce() before they are
    // compared with it, so one golden list serves each scale.
    std::uint32_t crc = 0;
    unsigned delay_ms = 0;
};

// Each line holds a word that is skipped, a decimal counter, a hexadecimal checksum and a decimal
// delay. A file that cannot be opened gives an empty list, not an error, which is why several
// tests first assert the list's length.
std::vector<GoldenFrame> read_golden(const std::string& name) {
    std::ifstream in(TEST_DATA + "/" + name);
    std::vector<GoldenFrame> frames;
    std::string word;
    // One record is filled again for each line and copied into the list. A line cut short ends the
    // loop before its copy is made. The switch back to decimal before the delay also holds for the
    // next line's counter, since stream number bases stay set.
    GoldenFrame f;
    while (in >> word >> f.counter >> std::hex >> f.crc >> std::dec >> f.delay_ms) frames.push_back(f);
    return frames;
}

// Both ends are included: 5 to 12 gives 8 frames. A range that reaches past the run gives just the
// frames that exist.
std::vector<GoldenFrame> golden_range(const std::vector<GoldenFrame>& all, unsigned first, unsigned last) {
    std::vector<GoldenFrame> part;
    for (const GoldenFrame& f : all)
        if (f.counter >= first && f.counter <= last) part.push_back(f);
    return part;
}

// The time a recording of these frames has to last, the last frame's delay included. The whole run
// of seed 1 comes to 102350 ms.
unsigned total_ms(const std::vector<GoldenFrame>& frames) {
    unsigned total = 0;
    for (const GoldenFrame& f : frames) total += f.delay_ms;
    return total;
}

// The inner call with no data gives zlib's starting value, and the outer one runs over the whole
// buffer at once, so the result is the standard CRC-32 of the bytes.
std::uint32_t crc_of(const std::vector<std::uint8_t>& bytes) {
    return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// The 320 x 200 picture inside an enlarged one: one index of every block,
// and whether each block is that one index throughout.
struct Reduced {
    std::vector<std::uint8_t> picture;
    // Starts true and is cleared by the first pixel that differs from its block's top left one.
    // Nothing sets it back, so one stray pixel anywhere shows.
    bool blocks_uniform = true;
};

// A picture of width x height enlarged scale_x x scale_y, back at its size.
Reduced reduce(const std::vector<std::uint8_t>& big, int scale_x, int scale_y, int width = WIDTH,
               int height = HEIGHT) {
    // The big picture must hold width * scale_x * height * scale_y indices, since they are read
    // without a check of the size. With a scale of 5 x 6, big pixel (7, 13) belongs to small pixel
    // (7 / 5, 13 / 6) = (1, 2), whose block starts at (5, 12).
    Reduced r;
    r.picture.resize(static_cast<std::size_t>(width) * height);
    const std::size_t big_width = static_cast<std::size_t>(width) * scale_x;
    for (std::size_t y = 0; y < static_cast<std::size_t>(height) * scale_y; ++y)
        for (std::size_t x = 0; x < big_width; ++x) {
            const std::uint8_t v = big[y * big_width + x];
            // A reference into the result: the block's first pixel is stored through it and the
            // later ones are compared with it. The scan runs row by row from the top left, so a
            // block's top left pixel is met before the rest of that block.
            std::uint8_t& small = r.picture[(y / scale_y) * width + x / scale_x];
            if (y % scale_y == 0 && x % scale_x == 0) small = v;
            else if (v != small) r.blocks_uniform = false;
        }
    return r;
}

// The palette as the demo has set it up, at 8 bits, after its first frame.
std::vector<std::uint8_t> demo_palette_rgb() {
    // The expected palette comes from the demo itself, run in this process with the same seed and
    // asset file as the capture tool, so the tests hold no colour table of their own.
    const std::unique_ptr<const Tables> tables = build_lookup_tables();
    const auto demo = std::make_unique<Demo>();
    platform::HeadlessHost host({1, TEST_ASSETS, nullptr});
    // A demo that does not start is reported here as a failure, and the empty palette returned
    // then lets the caller go on without a crash.
    if (const auto stop = start_demo(*demo, host)) {
        ADD_FAILURE() << "the demo did not start: " << stop->message;
        return {};
    }
    // The scene is set up and one frame drawn before the palette is read, and the colours are
    // copied out before the demo is finished. The order red, green, blue is that of the PNG and
    // GIF palettes they are compared with.
    setup_demo_scene(*demo);
    draw_frame(*demo, *tables, false);
    std::vector<std::uint8_t> rgb;
    for (const Rgb6& c : demo->video.palette)
        for (const std::uint8_t v : {c.red, c.green, c.blue}) rgb.push_back(scale_6_to_8(v));
    finish_demo(*demo);
    return rgb;
}

// A GIF read whole by giflib, each frame laid over the previous ones as a
// player does with "do not dispose".
struct GifMovie {
    // Stays false when the file does not open, does not decode to its end or has no global colour
    // map. The tests check it before they look at the other fields.
    bool read = false;
    int width = 0, height = 0;
    std::vector<std::uint8_t> palette_rgb;
    bool loops_forever = false;
    // One entry, in hundredths of a second, for each image that has a graphics control block. An
    // image without one adds nothing here or to disposals, so the lists' lengths have to be
    // checked before they are matched with shown by index.
    std::vector<unsigned> delays_cs;
    std::vector<int> disposals;
    std::vector<std::vector<std::uint8_t>> shown;  // the whole picture after each frame
};

// giflib decodes the whole file into memory, then each image's rectangle is drawn onto one canvas
// and the canvas is copied. Comparing these copies tests what a viewer sees, whatever rectangles
// the writer chose to store.
GifMovie read_gif(const fs::path& path) {
    GifMovie movie;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return movie;
    if (DGifSlurp(gif) == GIF_OK && gif->SColorMap != nullptr) {
        movie.read = true;
        movie.width = gif->SWidth;
        movie.height = gif->SHeight;
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[i];
            movie.palette_rgb.insert(movie.palette_rgb.end(), {c.Red, c.Green, c.Blue});
        }
        // Begins as index 0 throughout and lives across the loop, so pixels outside an image's
        // rectangle keep what earlier images put there.
        std::vector<std::uint8_t> canvas(static_cast<std::size_t>(movie.width) * movie.height, 0);
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            // The repeat setting takes two blocks in a row, the application's name and then its
            // data, so they are looked at in pairs. The test b + 1 < count keeps the second of the
            // pair inside the array, also when the image has no blocks.
            for (int b = 0; b + 1 < image.ExtensionBlockCount; ++b) {
                const ExtensionBlock& app = image.ExtensionBlocks[b];
                const ExtensionBlock& data = image.ExtensionBlocks[b + 1];
                // The data block is the byte 1 and then a 16-bit repeat count, low byte first. A
                // count of 0 means for ever, so both count bytes have to be 0.
                if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
                    std::equal(app.Bytes, app.Bytes + 11, "NETSCAPE2.0") && data.ByteCount == 3 &&
                    data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0)
                    movie.loops_forever = true;
            }
            GraphicsControlBlock control{};
            if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
                movie.delays_cs.push_back(static_cast<unsigned>(control.DelayTime));
                movie.disposals.push_back(control.DisposalMode);
            }
            // Stored rows are d.Width long but canvas rows are movie.width long. For a 2 x 2 image
            // at (638, 398) on a canvas 640 wide, RasterBits[3] goes to (639, 399), which is index
            // 399 * 640 + 639 = 255999.
            const GifImageDesc& d = image.ImageDesc;
            for (int y = 0; y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x)
                    canvas[static_cast<std::size_t>(d.Top + y) * movie.width + d.Left + x] =
                        image.RasterBits[static_cast<std::size_t>(y) * d.Width + x];
            movie.shown.push_back(canvas);
        }
    }
    // Closing frees the decoded images and the colour map. Everything the caller needs has been
    // copied into movie by now, and the close is reached after a failed decode too.
    DGifCloseFile(gif, &error);
    return movie;
}

// A YUV4MPEG2 stream: its header's size, rate and pixel shape, and its frames.
struct Y4mVideo {
    int width = 0, height = 0;
    // The rate and the aspect keep their leading letter, so they can be compared directly with
    // texts such as "F200:1" and "A5:6".
    std::string rate;    // "F<num>:<den>"
    std::string aspect;  // "A<width>:<height>"
    std::vector<std::string> frames;
    // Set only when the data ends exactly at the end of a frame and the header gave a size above
    // zero. A stream of no frames passes as well, so the number of frames has to be compared
    // separately.
    bool well_formed = false;
};

// Reads the one-line text header, then steps through frames of a fixed size. Any mismatch returns
// what was read so far with well_formed still false.
Y4mVideo parse_y4m(const std::string& bytes) {
    Y4mVideo video;
    const std::size_t header_end = bytes.find('\n');
    if (bytes.rfind("YUV4MPEG2 ", 0) != 0 || header_end == std::string::npos) return video;
    // The signature with its space is 10 characters, so the fields start at offset 10 and run up
    // to the newline.
    std::istringstream header(bytes.substr(10, header_end - 10));
    std::string field;
    while (header >> field) {
        if (field[0] == 'W') video.width = std::stoi(field.substr(1));
        if (field[0] == 'H') video.height = std::stoi(field.substr(1));
        if (field[0] == 'F') video.rate = field;
        if (field[0] == 'A') video.aspect = field;
    }
    // One and a half bytes a pixel: a full plane of brightness and two colour planes, each a
    // quarter of its size. A 640 x 400 frame is 256000 + 2 * 64000 = 384000 bytes.
    const std::size_t frame_bytes = static_cast<std::size_t>(video.width) * video.height * 3 / 2;
    std::size_t at = header_end + 1;
    while (at < bytes.size()) {
        // A frame is the 6 bytes "FRAME\n" and then its pixels. A frame header with parameters is
        // not accepted, and neither is a last frame that has been cut short.
        if (bytes.compare(at, 6, "FRAME\n") != 0 || at + 6 + frame_bytes > bytes.size()) return video;
        video.frames.push_back(bytes.substr(at + 6, frame_bytes));
        at += 6 + frame_bytes;
    }
    video.well_formed = video.width > 0 && video.height > 0;
    return video;
}

// For each frame of a constant-rate video of frames_per_second, the frame
// of the recording it shows: the one whose start is the latest at or before
// the video frame's (k / rate seconds), until the recording's end.
std::vector<std::size_t> frames_shown(const std::vector<GoldenFrame>& recorded, unsigned frames_per_second) {
    // The length of this list doubles as the number of the next video frame to place. A recorded
    // frame shorter than the distance between video frames may get no entry at all, and a long one
    // gets several.
    std::vector<std::size_t> shown;
    std::uint64_t start_ms = 0;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        // Whole numbers are compared, so nothing is rounded. At 60 a second, frames of 50, 50 and
        // 55 ms end at 3000, 6000 and 9300 in these units and get video frames 0-2, 3-5 and 6-9.
        // At 7 a second the second of three 50 ms frames gets none, as 1000 is not below 700.
        const std::uint64_t end_ms = start_ms + recorded[i].delay_ms;
        // Video frame k starts at k * 1000 / rate ms.
        while (shown.size() * 1000 < end_ms * frames_per_second) shown.push_back(i);
        start_ms = end_ms;
    }
    return shown;
}

// The full path of a program on PATH, or "".
std::string find_program(const std::string& name) {
    // Folders are tried in PATH order and the first match wins, as in a shell. An empty entry
    // means the current folder, and an unset PATH gives no folders and so the empty result.
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

// The start of each frame of a recording, in ms from its first.
std::vector<std::uint64_t> start_times_ms(const std::vector<GoldenFrame>& frames) {
    // A running sum that leaves out the frame's own delay: delays of 50, 50 and 55 ms start at 0,
    // 50 and 100. The last delay does not show in the result, so a video's length has to be
    // checked by other means.
    std::vector<std::uint64_t> starts;
    std::uint64_t at = 0;
    for (const GoldenFrame& f : frames) {
        starts.push_back(at);
        at += f.delay_ms;
    }
    return starts;
}

// What ffprobe says of a video: one value ("-show_entries format=duration")
// or the time stamps of its packets, in ms.
std::string probe_value(const std::string& ffprobe, const fs::path& video, const std::string& entry) {
    // The output format leaves out section names and keys, so ffprobe prints bare values, one a
    // line. A failing ffprobe is recorded as a test failure, and whatever it printed is still
    // returned.
    const ProgramResult r =
        run_program({ffprobe, "-v", "error", "-select_streams", "v:0", "-show_entries", entry, "-of",
                     "default=nw=1:nk=1", video.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Without its final newlines a single value can be compared directly with a text, and a list
    // of values still splits into lines.
    std::string value = r.out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

// One value in seconds of every packet, in ms.
std::vector<std::uint64_t> probe_packet_values_ms(const std::string& ffprobe, const fs::path& video,
                                                  const std::string& entry) {
    // The seconds are rounded, not cut off: 0.055 has no exact binary form, and a product a hair
    // below 55 would otherwise become 54. A line that is not a number makes std::stod throw, which
    // fails the test.
    std::istringstream lines(probe_value(ffprobe, video, entry));
    std::vector<std::uint64_t> times;
    for (std::string line; std::getline(lines, line);)
        times.push_back(static_cast<std::uint64_t>(std::llround(std::stod(line) * 1000)));
    return times;
}

// ffprobe lists packets in the order in which they are stored. Equality with a list of rising
// start times therefore also shows that the encoder did not reorder the frames.
std::vector<std::uint64_t> probe_packet_times_ms(const std::string& ffprobe, const fs::path& video) {
    return probe_packet_values_ms(ffprobe, video, "packet=pts_time");
}

// The boxes of an MP4 or QuickTime file in order, those inside the boxes
// that hold others ("moov/trak/edts") included, as "moov", "moov/trak", ...
std::vector<std::string> quicktime_boxes(const std::string& bytes, std::size_t from, std::size_t to,
                                         const std::string& parent = "") {
    // The boxes opened up here hold nothing but other boxes after their header, so the walk can
    // start again right behind it. Other boxes are listed by name and stepped over.
    static const std::vector<std::string> holders{"moov", "trak", "edts", "mdia", "minf", "stbl"};
    std::vector<std::string> boxes;
    // A box starts with a 4-byte size, high byte first, that counts the header too, and a 4-byte
    // type. With fewer than 8 bytes left there is no further header to read.
    while (from + 8 <= to) {
        std::uint64_t size = 0;
        // The cast to an unsigned byte matters: a plain char of 0x80 or more may be negative, and
        // its sign bits would then spoil the higher bytes of the size.
        for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<std::uint8_t>(bytes[from + i]);
        const std::string type = bytes.substr(from + 4, 4);
        std::size_t header = 8;
        // A size of 1 says that the real size is in the 8 bytes after the type, which makes the
        // header 16 bytes long. This is how a data box beyond 4 GB is written.
        if (size == 1 && from + 16 <= to) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | static_cast<std::uint8_t>(bytes[from + i]);
            header = 16;
        }
        // A size of 0 means that the box runs to the end of what encloses it.
        if (size == 0) size = to - from;
        // A size smaller than its own header would not move the walk forward properly, and one
        // beyond the end would read outside the box. Either one ends the list here.
        if (size < header || from + size > to) break;
        const std::string name = parent.empty() ? type : parent + "/" + type;
        boxes.push_back(name);
        if (std::find(holders.begin(), holders.end(), type) != holders.end()) {
            // A box comes before its children and siblings keep the file's order, so positions in
            // the result can be compared to learn which top-level box comes first in the file.
            const std::vector<std::string> inner = quicktime_boxes(bytes, from + header, from + size, name);
            boxes.insert(boxes.end(), inner.begin(), inner.end());
        }
        from += size;
    }
    return boxes;
}

// The IDs of the elements inside a Matroska file's Segment, in order.
std::vector<std::uint32_t> matroska_segment_elements(const std::string& bytes) {
    // An element is an ID, a size and then its content, with both numbers of variable length. The
    // walk steps over what comes before the Segment, enters the Segment, and then notes and steps
    // over its direct children.
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
    // An EBML number's length from its first byte: the leading zero bits + 1.
    const auto length_of = [](std::uint8_t first) {
        // For 0x1A, binary 00011010, three zero bits come first, so the number takes 4 bytes. For
        // 0x80 and above it is a single byte.
        int length = 1;
        while (length <= 8 && (first & (0x80 >> (length - 1))) == 0) ++length;
        return length;
    };
    std::vector<std::uint32_t> ids;
    std::size_t at = 0;
    bool in_segment = false;
    while (at < bytes.size()) {
        const int id_length = length_of(byte(at));
        std::uint32_t id = 0;
        // The bits that give the length stay part of an ID, which is how Matroska IDs are usually
        // written, so the result can be compared directly with 0x18538067 and the constants below.
        for (int i = 0; i < id_length; ++i) id = id << 8 | byte(at + i);
        at += id_length;
        const int size_length = length_of(byte(at));
        // In a size the length marker is masked away. The bytes 0x40 0x02 have a length of 2 and a
        // mask of 0x3f, which leaves 0 from the first byte and makes the size 2.
        std::uint64_t size = byte(at) & (0xff >> size_length);
        // A size with all its value bits set means "unknown". In the 8-byte form the first byte,
        // 0x01, has no value bits, so the comparison is 0 == 0 and the seven bytes after it
        // decide.
        bool unknown = size == (0xffu >> size_length);
        for (int i = 1; i < size_length; ++i) {
            size = size << 8 | byte(at + i);
            unknown = unknown && byte(at + i) == 0xff;
        }
        at += size_length;
        // The Segment's size is read but not used. The walk goes on right after its header, so a
        // Segment of unknown size can be listed as well.
        if (!in_segment && id == 0x18538067) {  // Segment: its children follow
            in_segment = true;
            continue;
        }
        if (in_segment) ids.push_back(id);
        // Without a size there is no telling where the next element starts, so this element is the
        // last one in the list.
        if (unknown) break;
        at += size;
    }
    return ids;
}

// IDs with their length marker left in, the form in which matroska_segment_elements() returns
// them. Cues is the index, SeekHead says where other elements are, and Clusters hold the frames.
constexpr std::uint32_t MATROSKA_CUES = 0x1C53BB6B;
constexpr std::uint32_t MATROSKA_SEEK_HEAD = 0x114D9B74;
constexpr std::uint32_t MATROSKA_CLUSTER = 0x1F43B675;

// A video decoded to 8-bit RGB, one string of bytes per frame.
std::vector<std::string> decode_rgb_frames(const std::string& ffmpeg, const fs::path& video, int width, int height) {
    // "passthrough" keeps ffmpeg from repeating or dropping frames to reach a constant rate, which
    // it might do with delays that change between 50 and 55 ms. The raw pixels come back through
    // standard output.
    const ProgramResult r = run_program({ffmpeg, "-v", "error", "-i", video.string(), "-fps_mode", "passthrough",
                                         "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The raw output has no marks between frames, so width and height must be the video's own. A
    // 640 x 400 frame is 768000 bytes, and a remainder at the end means a wrong size or a frame
    // cut short.
    const std::size_t frame_bytes = static_cast<std::size_t>(width) * height * 3;
    std::vector<std::string> frames;
    for (std::size_t at = 0; at + frame_bytes <= r.out.size(); at += frame_bytes)
        frames.push_back(r.out.substr(at, frame_bytes));
    EXPECT_EQ(r.out.size() % frame_bytes, 0u);
    return frames;
}

// A palette picture as 8-bit RGB.
std::string rgb_of(const PngPicture& png) {
    // Three bytes a pixel in the order red, green, blue, the same layout as one frame from
    // decode_rgb_frames(), so the two can be compared as they are.
    std::string rgb;
    for (const std::uint8_t index : png.indices)
        for (int c = 0; c < 3; ++c) rgb.push_back(static_cast<char>(png.palette_rgb[index * 3 + c]));
    return rgb;
}

// The file or folder the tool writes aside for name in dir
// (dir/.NAME.XXXXXX.partial), once it is there.
std::optional<fs::path> aside_of(const fs::path& dir, const std::string& name) {
    // With an error code the iterator does not throw when the folder cannot be opened but is at
    // its end at once, so the answer is "not there yet". interrupt_when() can therefore ask again
    // and again while the tool starts.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        const std::string found = entry.path().filename().string();
        if (found.starts_with("." + name + ".") && found.ends_with(".partial")) return entry.path();
    }
    return std::nullopt;
}

// A scratch folder per test, removed afterwards; the capture tool runs on the
// test asset file with seed 1.
class RecordingTest : public ScratchTest {
protected:

    // The program comes first, so the list can be given to run_program(), run_in_terminal() and
    // interrupt_when() alike. "{dir}" stands for the test's scratch folder, which lets tables of
    // cases be written as plain text.
    std::vector<std::string> capture_args(const std::vector<std::string>& extra) const {
        std::vector<std::string> args{CAPTURE, "--assets", TEST_ASSETS, "--seed", "1"};
        for (const std::string& a : extra) args.push_back(replace_all(a, "{dir}", dir_.string()));
        return args;
    }

    // Runs the tool to its end and returns its exit code and both of its outputs. Tests that need
    // a terminal, another PATH or a signal start from capture_args() instead.
    ProgramResult capture(const std::vector<std::string>& extra, const RunSettings& settings = {}) const {
        return run_program(capture_args(extra), settings);
    }

};

// ---- PNG pictures --------------------------------------------------------------------

TEST_F(RecordingTest, PicturesHoldTheFramesIndicesAndThePalette) {
    struct Case {
        std::vector<std::string> args;
        int scale_x, scale_y;
    };
    // The aspect case enlarges by 5 x 6 because 320 * 5 = 1600 and 200 * 6 = 1200 are 4 to 3.
    // Scale 2 doubles both factors, to 10 and 12.
    const Case cases[] = {
        {{}, 1, 1},
        {{"--scale", "3"}, 3, 3},
        {{"--aspect"}, 5, 6},
        {{"--aspect", "--scale", "2"}, 10, 12},
    };
    const std::vector<GoldenFrame> golden = read_golden("seed1.crc");
    const std::vector<std::uint8_t> palette = demo_palette_rgb();
    // The first frame, one from the run and the last but one of frames 0 to 550. Each is used
    // directly as an index into the golden list.
    const unsigned chosen[] = {0, 120, 549};
    for (const Case& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale_x) + " x " + std::to_string(c.scale_y));
        // The horizontal scales 1, 3, 5 and 10 all differ, so each case has a folder of its own
        // and the count of exactly three files below is not disturbed by another case's pictures.
        const fs::path shots = dir_ / ("shots" + std::to_string(c.scale_x));
        std::vector<std::string> args{"--png", shots.string(), "--frames", "0,120,549"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = capture(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(std::distance(fs::directory_iterator(shots), fs::directory_iterator{}), 3);
        for (const unsigned frame : chosen) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%03u.png", frame);
            SCOPED_TRACE(name);
            const PngPicture png = read_png(shots / name);
            ASSERT_TRUE(png.read);
            EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
            EXPECT_EQ(png.bit_depth, 8);
            ASSERT_EQ(png.width, static_cast<png_uint_32>(WIDTH * c.scale_x));
            ASSERT_EQ(png.height, static_cast<png_uint_32>(HEIGHT * c.scale_y));
            EXPECT_EQ(png.palette_rgb, palette);
            // The size has been asserted by now, so reduce() has all the indices it reads. The
            // uniform blocks and the checksum together cover each pixel of the enlarged picture.
            const Reduced reduced = reduce(png.indices, c.scale_x, c.scale_y);
            EXPECT_TRUE(reduced.blocks_uniform) << "an enlarged pixel is not one index";
            EXPECT_EQ(crc_of(reduced.picture), golden[frame].crc);
        }
    }
}

TEST_F(RecordingTest, ACropHoldsThatRectangleOfTheFrame) {
    // The same frame is captured whole at scale 1 and serves as the reference for the crops, so
    // this test needs no golden data.
    const fs::path whole = dir_ / "whole", cropped = dir_ / "cropped";
    ASSERT_EQ(capture({"--png", whole.string(), "--frames", "520"}).exit_code, 0);
    struct Case {
        int x, y, width, height, scale;
    };
    // A rectangle inside the picture, one enlarged, the full picture, its very last pixel and a
    // flat strip. The third and fourth touch the right and bottom edges, where 319 + 1 = 320 and
    // 199 + 1 = 200 are still allowed.
    for (const Case& c : {Case{187, 57, 16, 16, 1}, Case{163, 33, 64, 64, 4}, Case{0, 0, 320, 200, 1},
                          Case{319, 199, 1, 1, 2}, Case{10, 150, 300, 7, 3}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.width) + "," +
                     std::to_string(c.height) + " x " + std::to_string(c.scale));
        // The cases share one folder. Emptying it first makes sure that the picture read back was
        // made by this case.
        fs::remove_all(cropped);
        const std::string crop = std::to_string(c.x) + "," + std::to_string(c.y) + "," +
                                 std::to_string(c.width) + "," + std::to_string(c.height);
        const ProgramResult r = capture({"--png", cropped.string(), "--frames", "520", "--crop", crop, "--scale",
                                         std::to_string(c.scale)});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const PngPicture frame = read_png(whole / "frame_520.png");
        const PngPicture png = read_png(cropped / "frame_520.png");
        ASSERT_TRUE(frame.read && png.read);
        ASSERT_EQ(png.width, static_cast<png_uint_32>(c.width * c.scale));
        ASSERT_EQ(png.height, static_cast<png_uint_32>(c.height * c.scale));
        EXPECT_EQ(png.palette_rgb, frame.palette_rgb);
        std::vector<std::uint8_t> expected;
        // The rectangle is read from the whole frame row by row, in the order in which reduce()
        // returns the cropped picture. The crop is given in pixels of the unenlarged picture, and
        // the enlarging comes after it.
        for (int y = c.y; y < c.y + c.height; ++y)
            for (int x = c.x; x < c.x + c.width; ++x) expected.push_back(frame.indices[y * WIDTH + x]);
        const Reduced reduced = reduce(png.indices, c.scale, c.scale, c.width, c.height);
        EXPECT_TRUE(reduced.blocks_uniform) << "an enlarged pixel is not one index";
        EXPECT_EQ(reduced.picture, expected);
    }
}

// ---- Animated GIF ----------------------------------------------------------------------

TEST_F(RecordingTest, GifHasEveryFrameForItsDelay) {
    const std::vector<GoldenFrame> full = read_golden("seed1.crc");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<GoldenFrame> expected;
        int scale;
    };
    const Case cases[] = {
        {"full run", {}, full, 1},
        {"key at frame 100", {"--key-at", "100"}, read_golden("seed1-key100.crc"), 1},
        {"a cut, enlarged", {"--frames", "200-260", "--scale", "2"}, golden_range(full, 200, 260), 2},
    };
    // The lengths are fixed here so that a golden file that was not found, which reads as an empty
    // list, cannot pass for a short run. The run with a key at frame 100 goes on to frame 102,
    // hence 103 frames.
    ASSERT_EQ(full.size(), 551u);
    ASSERT_EQ(cases[1].expected.size(), 103u);
    const std::vector<std::uint8_t> palette = demo_palette_rgb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--gif", "{dir}/run.gif"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = capture(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const GifMovie gif = read_gif(dir_ / "run.gif");
        ASSERT_TRUE(gif.read);
        EXPECT_EQ(gif.width, WIDTH * c.scale);
        EXPECT_EQ(gif.height, HEIGHT * c.scale);
        EXPECT_EQ(gif.palette_rgb, palette);
        EXPECT_TRUE(gif.loops_forever);
        ASSERT_EQ(gif.shown.size(), c.expected.size());
        // Both lists must be as long as the expected one before the loop below uses one index for
        // all of them.
        ASSERT_EQ(gif.delays_cs.size(), c.expected.size());

        // Hundredths carried from frame to frame: the total is the demo's.
        unsigned total_cs = 0;
        for (std::size_t i = 0; i < gif.delays_cs.size(); ++i) {
            SCOPED_TRACE("GIF frame " + std::to_string(i));
            // A GIF can say 50 ms but not 55 ms, so frames of 55 ms come out as 5 or 6 hundredths,
            // each less than 10 ms off. Rounding each on its own would let the error grow, which
            // the exact total after the loop rules out: 102350 ms must give 10235.
            total_cs += gif.delays_cs[i];
            EXPECT_LT(std::abs(static_cast<int>(gif.delays_cs[i] * 10) - static_cast<int>(c.expected[i].delay_ms)), 10);
            EXPECT_EQ(gif.disposals[i], DISPOSE_DO_NOT);
            // The picture checked is the canvas after this image, so a stored rectangle that is
            // too small leaves old pixels behind and shows up as a wrong checksum.
            const Reduced reduced = reduce(gif.shown[i], c.scale, c.scale);
            EXPECT_EQ(crc_of(reduced.picture), c.expected[i].crc) << "the picture shown differs";
        }
        EXPECT_EQ(total_cs, total_ms(c.expected) / 10);
    }
}

TEST_F(RecordingTest, GifStoresOnlyWhatChanged) {
    // The demo never shows the same picture twice, so the writer is handed
    // pictures of its own: one, the same again, then one pixel changed.
    Palette6 palette{};
    // One colour at 6 bits a channel, where 63 is the most. The pictures use just the indices 0
    // and 7.
    palette[7] = {63, 0, 0};
    std::vector<std::uint8_t> first(static_cast<std::size_t>(WIDTH) * HEIGHT, 0);
    first[20 * WIDTH + 10] = 7;
    std::vector<std::uint8_t> third = first;
    // The changed pixel is the picture's last, so its rectangle lies in the far corner and an
    // offset or size that is one too large would leave the picture.
    third[199 * WIDTH + 319] = 7;
    const fs::path path = dir_ / "own.gif";
    {
        // The recording is in a block of its own so that it is finished and destroyed before the
        // file is read back. The enlargement {2, 2} makes the stored picture 640 x 400.
        capture::GifRecording gif(path.string(), {2, 2}, "pictures of its own");
        std::string error;
        ASSERT_TRUE(gif.start(error)) << error;
        for (const std::vector<std::uint8_t>* picture : {&first, &first, &third})
            ASSERT_TRUE(gif.frame({0, 55, picture->data(), &palette, nullptr}, error)) << error;
        ASSERT_TRUE(gif.finish(error)) << error;
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 3);
    // Holds the four numbers of a stored rectangle so that one comparison covers them all.
    struct Area {
        int left, top, width, height;
        bool operator==(const Area&) const = default;
    };
    const Area stored[] = {
        {0, 0, 640, 400},    // the first frame whole
        {0, 0, 1, 1},        // unchanged: one pixel as it was
        {638, 398, 2, 2},    // the changed pixel, enlarged
    };
    // The ends in whole hundredths are 5, 11 and 16, and the differences between them are 5, 6 and
    // 5. The second frame gets the half hundredth left over from the first.
    const unsigned delays_cs[] = {5, 6, 5};  // 55, 110, 165 ms
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("GIF frame " + std::to_string(i));
        const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
        EXPECT_EQ((Area{d.Left, d.Top, d.Width, d.Height}), stored[i]);
        GraphicsControlBlock control{};
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        EXPECT_EQ(static_cast<unsigned>(control.DelayTime), delays_cs[i]);
    }
    // The single pixel stored for the unchanged picture is the top left one, which is index 0 in
    // the first picture.
    EXPECT_EQ(gif->SavedImages[1].RasterBits[0], 0);
    // Entry 3 is the lower right pixel of the 2 x 2 block, so the changed pixel has been enlarged
    // before it was stored.
    EXPECT_EQ(gif->SavedImages[2].RasterBits[3], 7);
    DGifCloseFile(gif, &error);
}

TEST_F(RecordingTest, AGifGoesToStandardOutputAsToAFile) {
    const ProgramResult to_file = capture({"--gif", "{dir}/part.gif", "--frames", "0-20"});
    ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
    const ProgramResult to_output = capture({"--gif", "-", "--frames", "0-20"});
    ASSERT_EQ(to_output.exit_code, 0) << to_output.err;
    // Two empty outputs would be equal too, so the output must first be shown to hold something.
    // The comparison below is a plain true or false, which keeps the GIF's bytes out of a failure
    // message.
    EXPECT_FALSE(to_output.out.empty());
    EXPECT_TRUE(to_output.out == read_file_text(dir_ / "part.gif")) << "the GIFs differ";
    // A reader that stops early ends the run quietly.
    RunSettings settings;
    // The reading end is closed after about 100 bytes, far less than a GIF of the whole run, so
    // the tool is still writing when its reader goes away.
    settings.close_output_after = 100;
    const ProgramResult stopped = capture({"--gif", "-"}, settings);
    EXPECT_EQ(stopped.exit_code, 0) << stopped.err;
    EXPECT_EQ(stopped.err.find("vornikalo-capture:"), std::string::npos) << stopped.err;
}

// GIF comments, in the order they come.
std::vector<std::string> gif_comments(const fs::path& path) {
    std::vector<std::string> comments;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return comments;
    if (DGifSlurp(gif) == GIF_OK) {
        // The bytes of a block have no terminating zero, so the text is built from the block's own
        // length.
        const auto take = [&](const ExtensionBlock* blocks, int count) {
            for (int b = 0; b < count; ++b)
                if (blocks[b].Function == COMMENT_EXT_FUNC_CODE)
                    comments.emplace_back(reinterpret_cast<const char*>(blocks[b].Bytes),
                                          static_cast<std::size_t>(blocks[b].ByteCount));
        };
        // giflib keeps the blocks found before an image with that image, and those after the last
        // image with the file. Going through the images first and the file's own list last gives
        // the order in the file.
        for (int i = 0; i < gif->ImageCount; ++i)
            take(gif->SavedImages[i].ExtensionBlocks, gif->SavedImages[i].ExtensionBlockCount);
        take(gif->ExtensionBlocks, gif->ExtensionBlockCount);
    }
    DGifCloseFile(gif, &error);
    return comments;
}

TEST_F(RecordingTest, FromAndToChooseTheFramesShownThen) {
    // Frames 0-8 last 50 ms, 9-18 55 ms: 0.4 s to 0.6 s shows frames 8 (from
    // 0.40) to 11 (from 0.56).
    const ProgramResult r = capture({"--png", "{dir}/shots", "--from", "0.4", "--to", "0.6"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Frame 9 starts at 450 ms and frame 10 at 505 ms. Frame 11 lasts from 560 to 615 ms, so it is
    // still on screen at 600 ms and frame 12 is left out.
    EXPECT_EQ(listing(), (std::vector<std::string>{"shots", "shots/frame_008.png", "shots/frame_009.png",
                                                   "shots/frame_010.png", "shots/frame_011.png"}));
}

TEST_F(RecordingTest, AGifPlaysAsManyTimesAsAsked) {
    struct Case {
        const char* plays;
        std::optional<unsigned> loop_count;  // none: no NETSCAPE2.0 block
    };
    // A GIF stores how often it is repeated after the first time, so 3 plays are a count of 2 and
    // a single play needs no block. 0 means for ever in the option and in the file, and 65536
    // plays give 65535, the most that 16 bits hold.
    for (const Case& c : {Case{"0", 0u}, Case{"1", std::nullopt}, Case{"3", 2u}, Case{"65536", 65535u}}) {
        SCOPED_TRACE(c.plays);
        const ProgramResult r = capture({"--gif", "{dir}/a.gif", "--frames", "0-2", "--plays", c.plays});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string bytes = read_file_text(dir_ / "a.gif");
        const std::size_t block = bytes.find("NETSCAPE2.0");
        EXPECT_EQ(block != std::string::npos, c.loop_count.has_value());
        if (block != std::string::npos && c.loop_count) {
            // The name takes 11 bytes, then come a length byte and the byte 1, so the count is at
            // offsets 13 and 14, low byte first.
            ASSERT_LT(block + 14, bytes.size());
            const unsigned count = static_cast<std::uint8_t>(bytes[block + 13]) |
                                   static_cast<unsigned>(static_cast<std::uint8_t>(bytes[block + 14])) << 8;
            EXPECT_EQ(count, *c.loop_count);
        }
    }
}

TEST_F(RecordingTest, RecordingsSayWhatTheyAre) {
    struct Case {
        std::vector<std::string> args;
        std::string picture_comment, gif_comment;
    };
    // A picture names the one frame it shows, while the GIF names the whole list it was made from.
    // The key is in the text because it changes the run. Frame 101 exists in the second case too,
    // as a key at frame 100 lets the run go on to 102.
    const Case cases[] = {
        {{"--frames", "101"}, "vornikalo-capture --seed 1, frame 101", "vornikalo-capture --seed 1, frames 101"},
        {{"--frames", "0-3,101", "--key-at", "100"}, "vornikalo-capture --seed 1 --key-at 100, frame 101",
         "vornikalo-capture --seed 1 --key-at 100, frames 0-3,101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gif_comment);
        std::vector<std::string> args{"--png", "{dir}/shots", "--gif", "{dir}/run.gif"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = capture(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const PngPicture png = read_png(dir_ / "shots" / "frame_101.png");
        ASSERT_TRUE(png.read);
        // Comparing the whole list also fixes the order of the texts and shows that there is no
        // further one.
        const std::vector<std::pair<std::string, std::string>> texts{{"Software", "vornikalo-capture"},
                                                                     {"Comment", c.picture_comment}};
        EXPECT_EQ(png.texts, texts);
        EXPECT_EQ(gif_comments(dir_ / "run.gif"), std::vector<std::string>{c.gif_comment});
    }
}

TEST_F(RecordingTest, AKeyThatEndsTheRunEarlySaysWhichFramesAreRecorded) {
    const ProgramResult r = capture({"--gif", "{dir}/run.gif", "--frames", "90-120,200", "--key-at", "100"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Frames asked for beyond the end are dropped with a notice and the run still succeeds. Of
    // 90-120 and 200, the frames 90 to 102 remain, which are the 13 counted below.
    EXPECT_NE(r.err.find("vornikalo-capture: this run has frames 0 to 102 (with a key from frame 100); recording "
                         "frames 90-102\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_gif(dir_ / "run.gif").shown.size(), 13u);
    // The same key with a list that lies within the run: nothing is dropped, so the notice must
    // not appear.
    const ProgramResult all_in = capture({"--gif", "{dir}/run.gif", "--frames", "90-102", "--key-at", "100"});
    ASSERT_EQ(all_in.exit_code, 0) << all_in.err;
    EXPECT_EQ(all_in.err.find("recording frames"), std::string::npos) << all_in.err;
}

TEST(RunOutline, HasTheRunsDelaysBeforeItStarts) {
    struct Case {
        std::optional<std::uint16_t> key_at;
        const char* golden;
    };
    for (const Case& c : {Case{std::nullopt, "seed1.crc"}, Case{100, "seed1-key100.crc"}}) {
        SCOPED_TRACE(c.golden);
        // The outline is computed from the key's frame alone, without assets or a recording, and
        // is compared with the golden delays of the same run.
        const capture::RunOutline outline = capture::outline_run(c.key_at);
        std::vector<std::uint16_t> delays;
        for (const GoldenFrame& f : read_golden(c.golden)) delays.push_back(static_cast<std::uint16_t>(f.delay_ms));
        EXPECT_EQ(outline.delays_ms, delays);
        EXPECT_EQ(outline.last_frame + 1u, delays.size());
    }
    const capture::RunOutline outline = capture::outline_run(100);
    const auto frames = capture::parse_frame_list("0-3,5,7-200");
    ASSERT_TRUE(frames.has_value());
    // The run with this key ends at frame 102, so the last range is cut there. That leaves 4 + 1 +
    // 96 = 101 frames, and the last frame chosen is 102.
    EXPECT_EQ(outline.frames_text(*frames), "0-3,5,7-102");
    EXPECT_EQ(outline.frames_in_run(*frames), 101u);
    EXPECT_EQ(outline.last_delay_ms(*frames), outline.delays_ms[102]);
}

// ---- Video stream -------------------------------------------------------------------------

TEST_F(RecordingTest, Y4mShowsEveryFrameForItsDelayAtAConstantRate) {
    const std::vector<GoldenFrame> full = read_golden("seed1.crc");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<GoldenFrame> expected;
        unsigned rate;
        const char* aspect;
        int width, height;
    };
    // The expected sizes of 640 x 400 show that a stream is enlarged twice unless --scale says
    // otherwise. A key at frame 5 ends the run at frame 7: 8 frames of 50 ms, which are 80 video
    // frames at 200 a second.
    const Case cases[] = {
        // 200 a second: every delay (a multiple of 5 ms) is a whole number of frames.
        {"50 ms frames", {"--y4m", "-", "--key-at", "5"}, golden_range(full, 0, 7), 200, "A1:1", 640, 400},
        {"50 and 55 ms frames", {"--y4m", "{dir}/cut.y4m", "--frames", "5-12"}, golden_range(full, 5, 12), 200,
         "A1:1", 640, 400},
        {"no enlargement", {"--y4m", "{dir}/cut.y4m", "--frames", "5-12", "--scale", "1"},
         golden_range(full, 5, 12), 200, "A1:1", 320, 200},
        // 60 a second: 50 and 55 ms frames take 3 or 4 video frames.
        {"60 frames a second", {"--y4m", "{dir}/cut.y4m", "--frames", "5-12", "--fps", "60"},
         golden_range(full, 5, 12), 60, "A1:1", 640, 400},
        // 7 a second, fewer than the demo's: some frames are never shown.
        {"7 frames a second", {"--y4m", "{dir}/cut.y4m", "--frames", "0-30", "--fps", "7"},
         golden_range(full, 0, 30), 7, "A1:1", 640, 400},
        // 4:3: the picture as it is, its pixels marked 5:6.
        {"4:3", {"--y4m", "{dir}/cut.y4m", "--frames", "0-2", "--aspect"}, golden_range(full, 0, 2), 200, "A5:6",
         640, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult r = capture(c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // This relies on each case naming its output as the second argument. The file cases share
        // one name, and each run replaces the file of the one before.
        const Y4mVideo video = parse_y4m(c.args[1] == "-" ? r.out : read_file_text(dir_ / "cut.y4m"));
        ASSERT_TRUE(video.well_formed);
        EXPECT_EQ(video.width, c.width);
        EXPECT_EQ(video.height, c.height);
        EXPECT_EQ(video.rate, "F" + std::to_string(c.rate) + ":1");
        EXPECT_EQ(video.aspect, c.aspect);

        // As long as the recording, to within one video frame.
        const std::vector<std::size_t> shown = frames_shown(c.expected, c.rate);
        // Frames 5 to 12 last 420 ms. That makes 84 video frames at 200 a second, and 26 at 60,
        // where the last one starts at 416.7 ms.
        ASSERT_EQ(video.frames.size(), shown.size());
        EXPECT_LT(std::abs(static_cast<double>(shown.size()) / c.rate - total_ms(c.expected) / 1000.0),
                  1.0 / c.rate);
        // Video frames of one demo frame are one picture; the next demo
        // frame's picture differs where the demo's does.
        for (std::size_t k = 1; k < shown.size(); ++k) {
            SCOPED_TRACE("video frame " + std::to_string(k));
            // Checksums are compared, not frame numbers, so that two demo frames with the same
            // picture would also be expected to give equal video frames.
            const bool same_picture = c.expected[shown[k]].crc == c.expected[shown[k - 1]].crc;
            EXPECT_EQ(video.frames[k] == video.frames[k - 1], same_picture);
        }
    }
}

TEST_F(RecordingTest, ALargeStreamIsToldBeforehand) {
    // 20 470 frames of 320 x 200: 1.97 GB, written to /dev/null.
    RunSettings settings;
    // Sends the stream straight to the device, so the test does not have to hold nearly 2 GB in
    // memory.
    settings.output_path = "/dev/null";
    const ProgramResult whole = capture({"--y4m", "-", "--scale", "1"}, settings);
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    // The run lasts 102.35 s, which at 200 a second is 20470 frames. Each is 96000 bytes of pixels
    // and 6 of header, so the total is 1965242820 bytes.
    EXPECT_NE(whole.err.find("vornikalo-capture: the YUV4MPEG2 stream will be 1.97 GB (20470 frames of 320 x 200 "
                             "at 200 a second)"),
              std::string::npos)
        << whole.err;
    // At 24 a second the stream has 2457 frames and about 0.24 GB, and the notice is not given.
    const ProgramResult part = capture({"--y4m", "-", "--scale", "1", "--fps", "24"}, settings);
    ASSERT_EQ(part.exit_code, 0) << part.err;
    EXPECT_EQ(part.err.find("YUV4MPEG2"), std::string::npos) << part.err;
}

// ffmpeg and ffprobe, or a skipped test.
#define NEED_FFMPEG()                                                               \
    const std::string ffmpeg = find_program("ffmpeg");                              \
    const std::string ffprobe = find_program("ffprobe");                            \
    if (ffmpeg.empty() || ffprobe.empty()) GTEST_SKIP() << "ffmpeg is not installed"

// A whole run in a container, read back: every frame at its start time for
// its delay, shown at 4:3, key frames at most 2 s apart, the comment.
void check_whole_run_video(const std::string& ffprobe, const fs::path& video, const std::string& comment_tag) {
    // The expected times come from the golden list, whose length is asserted first. With an empty
    // list the comparisons below would say nothing about the run.
    const std::vector<GoldenFrame> full = read_golden("seed1.crc");
    ASSERT_EQ(full.size(), 551u);
    std::vector<std::uint64_t> delays;
    for (const GoldenFrame& f : full) delays.push_back(f.delay_ms);
    // Time base 1 ms: every frame at the demo's start time, lasting its
    // delay, the last one too.
    EXPECT_EQ(probe_packet_times_ms(ffprobe, video), start_times_ms(full));
    EXPECT_EQ(probe_packet_values_ms(ffprobe, video, "packet=duration_time"), delays);
    // Shown at 4:3; a key frame, where a player can start, at least every 2 s.
    // (Matroska stores a display size, which rounds.)
    const std::string shape = probe_value(ffprobe, video, "stream=display_aspect_ratio");
    // The shape is printed as two numbers with a colon between them. It is compared as a quotient
    // with a small tolerance, because a display size in whole pixels does not always give exactly
    // 4:3.
    const std::size_t colon = shape.find(':');
    ASSERT_NE(colon, std::string::npos) << shape;
    EXPECT_NEAR(std::stod(shape.substr(0, colon)) / std::stod(shape.substr(colon + 1)), 4.0 / 3, 0.005) << shape;
    // The last key frame is taken to be at 0 to begin with, so a video that does not start with
    // one has the wait for its first key frame counted as a gap.
    std::uint64_t last_key = 0, widest_gap = 0;
    std::istringstream packets(probe_value(ffprobe, video, "packet=pts_time,flags"));
    // ffprobe prints two lines for each packet, the time and then the flags, so they are read in
    // pairs. A K among the flags marks a key frame.
    for (std::string time, flags; std::getline(packets, time) && std::getline(packets, flags);) {
        if (flags.find('K') == std::string::npos) continue;
        const auto at = static_cast<std::uint64_t>(std::llround(std::stod(time) * 1000));
        widest_gap = std::max(widest_gap, at - last_key);
        last_key = at;
    }
    // The stretch from the last key frame to the end of the run counts as a gap as well.
    widest_gap = std::max(widest_gap, total_ms(full) - last_key);
    EXPECT_LE(widest_gap, 2000u) << "key frames too far apart";
    // ffprobe prints six decimals. The next line ties this text to the golden delays, so a change
    // in the test data would show in both places.
    EXPECT_EQ(probe_value(ffprobe, video, "format=duration"), "102.350000");
    EXPECT_EQ(total_ms(full), 102350u);
    EXPECT_EQ(probe_value(ffprobe, video, "format_tags=" + comment_tag),
              "vornikalo-capture --seed 1, frames 0-550");

    // The index before the data; no edit list.
    const std::string bytes = read_file_text(video);
    if (video.extension() == ".mp4") {
        // The walk covers the nested boxes too, because the edit list looked for below would be
        // inside a track.
        const std::vector<std::string> boxes = quicktime_boxes(bytes, 0, bytes.size());
        const auto index = std::find(boxes.begin(), boxes.end(), "moov");
        const auto data = std::find(boxes.begin(), boxes.end(), "mdat");
        // The index has to be found before its place is compared: without this, a list holding
        // neither box would not say which one is missing.
        ASSERT_NE(index, boxes.end());
        EXPECT_LT(index, data) << "the index comes after the data";
        EXPECT_EQ(std::find(boxes.begin(), boxes.end(), "moov/trak/edts"), boxes.end()) << "an edit list";
    } else {
        // mkvmerge writes the index after the data, and where it is
        // in the seek head before the data.
        const std::vector<std::uint32_t> elements = matroska_segment_elements(bytes);
        const auto index = std::find(elements.begin(), elements.end(), MATROSKA_CUES);
        const auto seek_head = std::find(elements.begin(), elements.end(), MATROSKA_SEEK_HEAD);
        ASSERT_NE(index, elements.end());
        // A seek head that is not there gives the end of the list, which is not before any
        // position, so its absence fails here too.
        EXPECT_LT(seek_head, std::find(elements.begin(), elements.end(), MATROSKA_CLUSTER))
            << "nothing before the data says where the index is";
    }
}

// Whole runs, one a test, so that they run side by side.
TEST_F(RecordingTest, AWholeRunMp4HasEveryFrameOnceAtItsStartTime) {
    // Declares the two paths used below, or ends the test as skipped. It has to stand in the
    // test's own body, since skipping returns from the function it is in.
    NEED_FFMPEG();
    const ProgramResult r = capture({"--video", "{dir}/run.mp4"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    check_whole_run_video(ffprobe, dir_ / "run.mp4", "comment");
}

TEST_F(RecordingTest, AWholeRunMkvHasEveryFrameOnceForItsDelay) {
    NEED_FFMPEG();
    const ProgramResult r = capture({"--video", "{dir}/run.mkv"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    check_whole_run_video(ffprobe, dir_ / "run.mkv", "COMMENT");
}

TEST_F(RecordingTest, AWholeRunWebmHasEveryFrameOnceForItsDelay) {
    NEED_FFMPEG();
    // The fast setting goes through the same checks as the other containers, so speed must not
    // change the times, the key frames' spacing or the comment.
    const ProgramResult r = capture({"--video", "{dir}/run.webm", "--speed", "fast"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    check_whole_run_video(ffprobe, dir_ / "run.webm", "COMMENT");
}

TEST_F(RecordingTest, APartOfTheRunKeepsItsTimesInEveryContainer) {
    NEED_FFMPEG();
    const std::vector<GoldenFrame> part = golden_range(read_golden("seed1.crc"), 5, 40);
    char length[32];
    // Six decimals, the form in which ffprobe prints a duration, so that the two can be compared
    // as text.
    std::snprintf(length, sizeof length, "%.6f", total_ms(part) / 1000.0);
    // Extensions in any case; ffmpeg's output stays off standard output,
    // which carries --crc.
    for (const char* file : {"cut.MOV", "cut.webm", "cut.m4v"}) {
        SCOPED_TRACE(file);
        const fs::path video = dir_ / file;
        const ProgramResult r = capture({"--video", video.string(), "--frames", "5-40", "--crc"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // --crc lists the whole run although just frames 5 to 40 are recorded, so the output must
        // equal the complete golden file.
        EXPECT_EQ(r.out, read_file_text(TEST_DATA + "/seed1.crc"));
        // The part's times start again at 0 with frame 5. They are not the times that those frames
        // have in the whole run.
        EXPECT_EQ(probe_packet_times_ms(ffprobe, video), start_times_ms(part));
        EXPECT_EQ(probe_value(ffprobe, video, "format=duration"), length);
        EXPECT_FALSE(fs::exists(video.string() + ".partial"));
    }
    const std::string mov = read_file_text(dir_ / "cut.MOV");
    const std::vector<std::string> boxes = quicktime_boxes(mov, 0, mov.size());
    // An index that is missing gives the end of the list, which cannot come before the data, so
    // that fails as well.
    EXPECT_LT(std::find(boxes.begin(), boxes.end(), "moov"), std::find(boxes.begin(), boxes.end(), "mdat"));
    EXPECT_EQ(std::find(boxes.begin(), boxes.end(), "moov/trak/edts"), boxes.end()) << "an edit list";
}

TEST_F(RecordingTest, AConstantRateVideoShowsTheFrameOnScreenAtEachOfItsFrames) {
    NEED_FFMPEG();
    const std::vector<GoldenFrame> part = golden_range(read_golden("seed1.crc"), 5, 40);
    struct Case {
        const char* file;
        unsigned rate;
    };
    for (const Case& c : {Case{"cut.mp4", 60}, Case{"cut.mkv", 24}}) {
        SCOPED_TRACE(c.file);
        const fs::path video = dir_ / c.file;
        const ProgramResult r = capture({"--video", video.string(), "--frames", "5-40", "--fps", std::to_string(c.rate)});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(probe_value(ffprobe, video, "stream=r_frame_rate"), std::to_string(c.rate) + "/1");
        const std::vector<std::uint64_t> times = probe_packet_times_ms(ffprobe, video);
        // The number of packets must be the number of video frames worked out from the delays. It
        // is asserted so that the times below are those of the full list.
        ASSERT_EQ(times.size(), frames_shown(part, c.rate).size());
        // Frame 1 at 60 a second starts at 16.667 ms and is stored or read as 17, which is why
        // half a millisecond of difference is allowed.
        for (std::size_t k = 0; k < times.size(); ++k)
            EXPECT_NEAR(static_cast<double>(times[k]), k * 1000.0 / c.rate, 0.5) << "video frame " << k;
        // As long as the demo's frames, to within one video frame.
        EXPECT_NEAR(std::stod(probe_value(ffprobe, video, "format=duration")), total_ms(part) / 1000.0,
                    1.0 / c.rate);
    }
}

TEST_F(RecordingTest, ALosslessVideoHoldsThePicturesExactly) {
    NEED_FFMPEG();
    // H.264 in RGB, and lossless VP9 in GBR planes.
    for (const char* file : {"exact.mp4", "exact.webm"}) {
        SCOPED_TRACE(file);
        const fs::path shots = dir_ / (std::string(file) + "-shots");
        // The pictures and the video come from one run at the same scale, so each decoded frame
        // has a picture of the same 640 x 400 size to be compared with.
        const ProgramResult r = capture({"--video", (dir_ / file).string(), "--lossless", "--png", shots.string(),
                                         "--scale", "2", "--frames", "100-110"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::vector<std::string> frames = decode_rgb_frames(ffmpeg, dir_ / file, 640, 400);
        // The length is asserted because the names below are built from the frame's position:
        // entry 0 is frame 100 and entry 10 is frame 110.
        ASSERT_EQ(frames.size(), 11u);
        for (unsigned i = 0; i < frames.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%03u.png", 100 + i);
            const PngPicture png = read_png(shots / name);
            ASSERT_TRUE(png.read) << name;
            EXPECT_TRUE(frames[i] == rgb_of(png)) << "the video's frame differs from " << name;
        }
    }
}

TEST_F(RecordingTest, AVideoAt4To3KeepsThePictureAndMarksItsPixels) {
    NEED_FFMPEG();
    struct Case {
        const char* file;
        std::vector<std::string> args;
        int width, height;
        bool exact;  // Matroska stores a display size, which rounds
    };
    // 4:3 is the default; --aspect says it again. An odd scale needs
    // --lossless (4:2:0 colour would smear its pixels).
    const Case cases[] = {
        {"tall.mp4", {}, 640, 400, true},
        {"tall.mov", {"--scale", "1", "--lossless"}, 320, 200, true},
        {"tall.mkv", {"--scale", "4", "--aspect"}, 1280, 800, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path video = dir_ / c.file;
        std::vector<std::string> args{"--video", video.string(), "--frames", "0-2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = capture(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(probe_value(ffprobe, video, "stream=width"), std::to_string(c.width));
        EXPECT_EQ(probe_value(ffprobe, video, "stream=height"), std::to_string(c.height));
        const std::string sar = probe_value(ffprobe, video, "stream=sample_aspect_ratio");
        if (c.exact) {
            EXPECT_EQ(sar, "5:6");
        } else {
            // At 1280 x 800 the display width would be 1066.67. A whole number in its place moves
            // the quotient slightly away from 5 / 6, so it is compared with a tolerance.
            const std::size_t colon = sar.find(':');
            ASSERT_NE(colon, std::string::npos) << sar;
            EXPECT_NEAR(std::stod(sar.substr(0, colon)) / std::stod(sar.substr(colon + 1)), 5.0 / 6, 0.005) << sar;
        }
    }
}

// ---- What a recording leaves -------------------------------------------------------------

TEST_F(RecordingTest, RecordingsLeaveStandardOutputAsItWas) {
    // The frames recorded are those of the run that --crc lists.
    const ProgramResult r = capture({"--crc", "--gif", "{dir}/run.gif", "--png", "{dir}/shots", "--frames", "7"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The listing must be the golden file byte for byte. A message of a recorder or a progress
    // line on standard output would break it.
    EXPECT_EQ(r.out, read_file_text(TEST_DATA + "/seed1.crc"));
    EXPECT_EQ(r.err.find("recording ["), std::string::npos) << "a progress bar on a standard error that is no terminal";
    const std::vector<std::string> written{"run.gif", "shots", "shots/frame_007.png"};
    // The folder must hold the outputs named and nothing else, which also rules out files left
    // aside.
    EXPECT_EQ(listing(), written);
    // Nothing on standard error: the demo's notice is for its screen.
    EXPECT_EQ(r.err, "");
    // With --notice, the notice once, on a line of its own.
    const ProgramResult with_notice = capture({"--crc", "--notice"});
    ASSERT_EQ(with_notice.exit_code, 0) << with_notice.err;
    EXPECT_EQ(with_notice.out, r.out);
    EXPECT_EQ(with_notice.err, "\tLasketaan......\n");
}

// A program run in a terminal of columns x 24 until it ends: all it showed,
// and its exit code (-1 when a signal ended it).
struct TerminalRun {
    // Standard output and standard error together, since both go to the terminal. The terminal
    // turns each newline into a carriage return and a newline.
    std::string shown;
    int exit_code = -1;
};

TerminalRun run_in_terminal(const std::vector<std::string>& args, unsigned short columns) {
    TerminalRun run;
    int terminal = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    // The child gets a new terminal as its input, output and error, and the parent holds the other
    // end. This is what makes the tool draw its bar, which it leaves out when standard error is no
    // terminal.
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (pid < 0) return run;
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    char buffer[4096];
    // Reading ends when the child's side is closed, which Linux reports as an error and not as an
    // end of file. Everything is read before the wait below: a child that filled the terminal's
    // buffer would otherwise block and not exit.
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
        run.shown.append(buffer, static_cast<std::size_t>(got));
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal keeps the exit code -1 from the declaration. A program that
    // could not be started gives 127.
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    return run;
}

TEST_F(RecordingTest, AProgressBarIsOneLineThatFitsTheTerminal) {
    constexpr std::string_view ERASE = "\033[K";
    struct Case {
        unsigned short columns;
        const char* last_drawn;  // the bar's line at the end
    };
    // At 80 columns the line is 75 characters. At 40 the frame count is dropped and the bar is cut
    // to 22 marks, which makes 11 + 22 + 6 = 39, and at 12 just the first 11 characters fit. The
    // count is of frames done, so frame 99 gives 100 of 100.
    const Case cases[] = {
        {80, "recording [########################################] 100%  frame 100 of 100"},
        {40, "recording [######################] 100%"},
        {12, "recording ["},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " columns");
        const TerminalRun run = run_in_terminal(capture_args({"--gif", "{dir}/run.gif", "--frames", "0-99"}), c.columns);
        ASSERT_EQ(run.exit_code, 0) << run.shown;
        // Only the bar, drawn again and again from the line's start, erased
        // at the end.
        ASSERT_EQ(run.shown.rfind("\r", 0), 0u) << run.shown;
        std::string bar = run.shown;
        ASSERT_TRUE(bar.ends_with(std::string("\r") + std::string(ERASE))) << "the bar is not erased: " << bar;
        EXPECT_EQ(bar.find('\n'), std::string::npos) << "the bar took more than one line";
        std::vector<std::string> drawn;
        // Splits the output at its carriage returns, as each one starts a new drawing of the line.
        // The last piece is the erasing, whose text is empty.
        for (std::size_t at = 0; (at = bar.find('\r', at)) != std::string::npos;) {
            const std::size_t next = bar.find('\r', at + 1);
            std::string line = bar.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
            EXPECT_TRUE(line.ends_with(ERASE)) << line;
            // Takes off the erase sequence, which has 3 bytes but no width on the screen. The
            // minimum keeps the length from going below zero for a shorter piece.
            line.resize(line.size() - std::min(line.size(), ERASE.size()));
            // The line must leave the last column free, so equal to the width is already too long.
            EXPECT_LT(line.size(), c.columns) << "'" << line << "' would wrap";
            drawn.push_back(line);
            at = next == std::string::npos ? bar.size() : next;
        }
        // At least two drawings and the erasing are needed, so that the entry before the last can
        // be read.
        ASSERT_GE(drawn.size(), 3u);
        EXPECT_EQ(drawn[drawn.size() - 2], c.last_drawn);
        EXPECT_EQ(drawn.back(), "");
    }
}

TEST_F(RecordingTest, WhatFfmpegSaysComesAfterTheBar) {
    // An ffmpeg that fails at once, with a message.
    fs::create_directory(dir_ / "bin");
    write_file_text(dir_ / "bin" / "ffmpeg", "#!/bin/sh\necho 'ffmpeg: no encoder here' >&2\nexit 1\n");
    fs::permissions(dir_ / "bin" / "ffmpeg", fs::perms::owner_all);
    write_file_text(dir_ / "bin" / "ffprobe", "#!/bin/sh\nexit 1\n");
    fs::permissions(dir_ / "bin" / "ffprobe", fs::perms::owner_all);
    // The tool's PATH holds just the folder with the two scripts, so it cannot find a real ffmpeg.
    // The scripts themselves need nothing from PATH, as echo and exit are built into the shell.
    std::vector<std::string> args{"/usr/bin/env", "PATH=" + (dir_ / "bin").string()};
    for (const std::string& a : capture_args({"--video", "{dir}/a.mp4"})) args.push_back(a);
    const TerminalRun run = run_in_terminal(args, 80);
    EXPECT_EQ(run.exit_code, 2) << run.shown;
    // The bar erased, then ffmpeg's line, then the tool's.
    EXPECT_NE(run.shown.find("\r\033[Kffmpeg: no encoder here\r\nvornikalo-capture: cannot make " +
                             (dir_ / "a.mp4").string() + ": ffmpeg failed (exit code 1)\r\n"),
              std::string::npos)
        << run.shown;
    EXPECT_FALSE(fs::exists(dir_ / "a.mp4"));
    EXPECT_FALSE(aside_of(dir_, "a.mp4")) << "a file left aside";
}

TEST_F(RecordingTest, AnyFailureOfFfmpegFailsTheRecording) {
    NEED_FFMPEG();
    // ffmpeg in each way it fails, some of which exit with 0; the real one
    // does the work where a case needs a video. Its output is its last
    // argument.
    struct Case {
        const char* name;
        std::string script;
        std::string message;
    };
    // Most scripts read their input to the end first, so that the tool can send all 21 frames and
    // the failure comes afterwards. The empty loop over the arguments leaves the last one in
    // $last, and the test source makes 1 s at 5 a second, the 5 frames read back.
    const Case cases[] = {
        {"an error line and exit code 0",
         "cat >/dev/null; echo 'Error closing file: No space left on device' >&2; exit 0",
         "cannot make {dir}/a.mp4: the disk is full"},
        {"an error line of another kind", "cat >/dev/null; echo 'something broke' >&2; exit 0",
         "cannot make {dir}/a.mp4: ffmpeg reported an error"},
        {"no video and exit code 0", "cat >/dev/null; exit 0",
         "cannot make {dir}/a.mp4: the video ffmpeg made is not whole (21 frames sent, none read back)"},
        {"a video too short",
         "for last; do :; done; cat >/dev/null; " + ffmpeg +
             " -v quiet -y -f lavfi -i testsrc=duration=1:size=64x64:rate=5 -f mp4 \"$last\"",
         "cannot make {dir}/a.mp4: the video ffmpeg made is not whole (21 frames sent, 5 read back)"},
        {"ended by a signal", "kill -9 $$", "cannot make {dir}/a.mp4: ffmpeg failed"},
        {"exit code 1", "cat >/dev/null; exit 1", "cannot make {dir}/a.mp4: ffmpeg failed (exit code 1)"},
    };
    fs::create_directory(dir_ / "bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file_text(dir_ / "bin" / "ffmpeg", "#!/bin/sh\n" + c.script + "\n");
        fs::permissions(dir_ / "bin" / "ffmpeg", fs::perms::owner_all);
        // The script's folder comes first, so it is found before a real ffmpeg. The system folders
        // are there for programs such as cat.
        std::vector<std::string> args{"/usr/bin/env", "PATH=" + (dir_ / "bin").string() + ":/usr/bin:/bin"};
        for (const std::string& a : capture_args({"--video", "{dir}/a.mp4", "--frames", "0-20"})) args.push_back(a);
        const ProgramResult r = run_program(args);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        const std::string message = replace_all(c.message, "{dir}", dir_.string());
        EXPECT_NE(r.err.find(message), std::string::npos) << "no '" << message << "' in:\n" << r.err;
        // Whatever the script wrote, neither the video nor a file set aside for it may remain. The
        // list has just the folder and the script that the test made.
        EXPECT_EQ(listing(), (std::vector<std::string>{"bin", "bin/ffmpeg"}));
    }
}

TEST_F(RecordingTest, NoOutputIsWrittenThroughALink) {
    NEED_FFMPEG();
    // Someone else's file, linked from the names the tool once wrote aside
    // (NAME.partial) and from the outputs' own names: the file stays as it
    // was, each output becomes a file of its own.
    const fs::path theirs = dir_ / "theirs";
    write_file_text(theirs, "theirs");
    const char* names[] = {"a.gif", "a.y4m", "a.txt", "a.mkv", "a.mp4"};
    for (const char* name : names) {
        fs::create_symlink(theirs, dir_ / (std::string(name) + ".partial"));
        fs::create_symlink(theirs, dir_ / name);
    }
    fs::create_symlink(theirs, dir_ / "shots.partial");
    fs::create_directory(dir_ / "shots");
    // A link inside the folder of pictures as well, since the pictures are written there under
    // names of their own.
    fs::create_symlink(theirs, dir_ / "shots" / "frame_001.png.partial");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--gif", "{dir}/a.gif", "--y4m", "{dir}/a.y4m", "--trace", "{dir}/a.txt", "--png",
                                   "{dir}/shots"},
          std::vector<std::string>{"--video", "{dir}/a.mkv"}, std::vector<std::string>{"--video", "{dir}/a.mp4"}}) {
        std::vector<std::string> run = args;
        // The four frames 0 to 3 are enough here, and they include frame 1, whose picture is
        // looked for below.
        run.insert(run.end(), {"--frames", "0-3"});
        const ProgramResult r = capture(run);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    // Had any output followed a link, this content would be gone. The checks below then show that
    // the links under the outputs' names were replaced and the ones ending in .partial were left
    // alone.
    EXPECT_EQ(read_file_text(theirs), "theirs");
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(fs::is_symlink(dir_ / name));
        EXPECT_TRUE(fs::is_regular_file(dir_ / name));
        EXPECT_TRUE(fs::is_symlink(dir_ / (std::string(name) + ".partial")));
    }
    EXPECT_TRUE(fs::is_regular_file(dir_ / "shots" / "frame_001.png"));
    // Files set aside have names that start with a dot, so none with such a name may be left in
    // the folder or in the one for pictures.
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "left aside: " << entry.path();
}

TEST_F(RecordingTest, APipeOrADeviceIsWrittenInPlace) {
    NEED_FFMPEG();
    for (const char* name : {"a.gif", "a.mkv"}) {
        SCOPED_TRACE(name);
        const fs::path pipe = dir_ / name;
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::string read_back;
        // The reader has to run beside the tool, because opening a named pipe waits until the
        // other end is opened too.
        std::thread reader([&] { read_back = read_file_text(pipe); });
        const ProgramResult r =
            capture({std::string(name).ends_with(".gif") ? "--gif" : "--video", pipe.string(), "--frames", "0-3"});
        // read_back is filled by the other thread, so it may be looked at only after the join.
        reader.join();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(fs::is_fifo(pipe)) << "the pipe was replaced";
        EXPECT_GT(read_back.size(), 1000u);
        // The first bytes show which format came through: a GIF's signature, or the start of the
        // EBML header with which a Matroska file begins.
        EXPECT_EQ(read_back.substr(0, 3), std::string(name).ends_with(".gif") ? "GIF" : "\x1a\x45\xdf");
        fs::remove(pipe);
    }
}

TEST_F(RecordingTest, AVideoGoesToStandardOutputWhole) {
    NEED_FFMPEG();
    const std::vector<GoldenFrame> part = golden_range(read_golden("seed1.crc"), 0, 12);
    // Standard output has no name from which a container could be told, so --container gives it.
    const ProgramResult r = capture({"--video", "-", "--container", "webm", "--frames", "0-12"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const fs::path video = dir_ / "out.webm";
    // The bytes are saved under a name first, so that ffprobe can read them as it does the other
    // videos. A message mixed into the output would damage the file.
    write_file_text(video, r.out);
    EXPECT_EQ(probe_value(ffprobe, video, "format=format_name"), "matroska,webm");
    std::vector<std::uint64_t> delays;
    for (const GoldenFrame& f : part) delays.push_back(f.delay_ms);
    EXPECT_EQ(probe_packet_values_ms(ffprobe, video, "packet=duration_time"), delays);
    const ProgramResult title = run_program({ffprobe, "-v", "error", "-show_entries", "format_tags=title", "-of",
                                             "default=nw=1:nk=1", video.string()});
    // Just the beginning is compared; what follows it in the title is left open.
    EXPECT_TRUE(title.out.starts_with("Vornikalo 99, recorded by vornikalo-capture ")) << title.out;
}

TEST(ProgressLine, NeverReachesTheLastColumn) {
    for (int columns = 0; columns <= 120; ++columns) {
        // None done, about half and all of the whole run's 551 frames, each at 121 widths. The
        // number of digits changes between them, and with it the room left for the bar.
        for (const std::size_t done : {std::size_t{0}, std::size_t{275}, std::size_t{551}}) {
            SCOPED_TRACE(std::to_string(columns) + " columns, " + std::to_string(done) + " done");
            const std::string line = capture::progress_line(done, 551, columns);
            // The line must be shorter than the width, so with 0 columns or 1 it has to be empty.
            // The maximum keeps the limit at 1, as no length is below 0.
            EXPECT_LT(line.size(), static_cast<std::size_t>(std::max(columns, 1)));
            if (columns >= 80) {
                EXPECT_TRUE(line.ends_with("frame " + std::to_string(done) + " of 551")) << line;
            }
        }
    }
}

TEST_F(RecordingTest, AFailedRecordingStopsWithAMessageAndLeavesNoFile) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    // Shared by the cases that expect it. "{dir}" is put in when the message is compared, as it is
    // in the arguments.
    const std::string picture_error =
        "cannot write {dir}/shots/frame_005.png: something other than a picture is in the way";
    const std::string crop_error = "--crop takes X,Y,W,H, a rectangle within the 320 x 200 picture, not ";
    // Each case is refused with exit code 2, some for the arguments alone and some for what is in
    // the folder. The crops are just too large, for example 300 + 21 = 321 and 190 + 11 = 201, and
    // the limits of the numbers are tried one step outside.
    const Case cases[] = {
        {"scale 0", {"--scale", "0", "--gif", "{dir}/a.gif"}, "--scale takes a whole number from 1 to 16, not '0'"},
        {"scale 17", {"--scale", "17", "--gif", "{dir}/a.gif"}, "--scale takes a whole number from 1 to 16, not '17'"},
        {"scale not a number", {"--scale", "2x", "--gif", "{dir}/a.gif"}, "--scale takes a whole number from 1 to 16, not '2x'"},
        {"GIF without a file", {"--gif"}, "--gif needs a value (FILE)"},
        {"aspect with a value", {"--aspect", "4:3"}, "unexpected argument '4:3'"},
        {"crop beyond the right edge", {"--crop", "300,0,21,5", "--png", "{dir}/shots"},
         crop_error + "'300,0,21,5'"},
        {"crop beyond the bottom", {"--crop", "0,190,5,11", "--png", "{dir}/shots"}, crop_error + "'0,190,5,11'"},
        {"crop of no width", {"--crop", "0,0,0,5", "--png", "{dir}/shots"}, crop_error + "'0,0,0,5'"},
        {"crop of three numbers", {"--crop", "1,2,3", "--png", "{dir}/shots"}, crop_error + "'1,2,3'"},
        {"crop of five numbers", {"--crop", "1,2,3,4,5", "--png", "{dir}/shots"}, crop_error + "'1,2,3,4,5'"},
        {"crop with a sign", {"--crop", "-1,0,5,5", "--png", "{dir}/shots"}, crop_error + "'-1,0,5,5'"},
        {"unknown video container", {"--video", "{dir}/a.avi"},
         "--video makes .mp4, .m4v, .mov, .mkv or .webm files, not '{dir}/a.avi'"},
        {"video file without a name", {"--video", ".mp4"},
         "--video makes .mp4, .m4v, .mov, .mkv or .webm files, not '.mp4'"},
        {"two outputs of one name", {"--video", "{dir}/v.mkv", "--gif", "{dir}/./v.mkv"},
         "--gif and --video would both write {dir}/v.mkv; give each its own name"},
        {"a GIF under a video's name", {"--gif", "{dir}/x.MP4"}, "--gif {dir}/x.MP4: a .mp4 name is for --video"},
        {"a stream under a GIF's name", {"--y4m", "{dir}/x.gif"}, "--y4m {dir}/x.gif: a .gif name is for --gif"},
        {"an odd scale with 4:2:0 colour", {"--video", "{dir}/a.mp4", "--scale", "3"},
         "--scale 3 with --video: 4:2:0 colour (one colour for each 2 x 2 pixels) would smear"},
        {"seconds with a sign", {"--from", "-1", "--gif", "{dir}/a.gif"},
         "--from takes seconds of the run such as 12 or 12.5, not '-1'"},
        {"seconds of four decimals", {"--to", "1.2345", "--gif", "{dir}/a.gif"},
         "--to takes seconds of the run such as 12 or 12.5, not '1.2345'"},
        {"times beyond the run", {"--from", "200", "--gif", "{dir}/a.gif"},
         "no frame is shown between --from and --to: the run lasts 102.350 s"},
        {"times and frames", {"--from", "1", "--frames", "3", "--gif", "{dir}/a.gif"},
         "--frames and --from or --to both choose frames; give one"},
        {"plays beyond a GIF's count", {"--plays", "65537", "--gif", "{dir}/a.gif"},
         "--plays takes a number of times from 0 (for ever) to 65536, not '65537'"},
        {"a container for a file", {"--video", "{dir}/a.mp4", "--container", "webm"},
         "--container is for --video - (a file's name says its container)"},
        {"an unknown speed", {"--video", "{dir}/a.mp4", "--speed", "warp"},
         "--speed takes fast, normal or small, not 'warp'"},
        {"two streams on standard output", {"--y4m", "-", "--crc"},
         "--y4m - and --crc would both write to standard output"},
        {"no frame chosen is in the run", {"--gif", "{dir}/a.gif", "--frames", "551-600"},
         "none of the frames of --frames is in this run, which has frames 0 to 550"},
        {"pictures of no frame make no folder", {"--png", "{dir}/new", "--frames", "600"},
         "none of the frames of --frames is in this run, which has frames 0 to 550"},
        {"no frame chosen is in a run that a key ends", {"--gif", "{dir}/a.gif", "--frames", "200", "--key-at", "100"},
         "none of the frames of --frames is in this run, which has frames 0 to 102 (with a key from frame 100)"},
        {"a GIF and checksums on standard output", {"--gif", "-", "--crc"},
         "--gif - and --crc would both write to standard output"},
        {"fps 0", {"--fps", "0", "--y4m", "{dir}/a.y4m"}, "--fps takes a frame rate from 1 to 240, not '0'"},
        {"fps 241", {"--fps", "241", "--y4m", "{dir}/a.y4m"}, "--fps takes a frame rate from 1 to 240, not '241'"},
        {"fps for a GIF", {"--fps", "30", "--gif", "{dir}/a.gif"}, "--fps is for --video and --y4m"},
        {"quality for a stream", {"--quality", "20", "--y4m", "{dir}/a.y4m"}, "--quality is for --video"},
        {"lossless pictures", {"--lossless", "--png", "{dir}/shots"}, "--lossless is for --video"},
        {"quality not a number", {"--quality", "high", "--video", "{dir}/a.mp4"},
         "--quality takes a whole number from 0 to 63, not 'high'"},
        {"quality above H.264's", {"--quality", "52", "--video", "{dir}/a.mkv"},
         "--quality for {dir}/a.mkv goes from 0 to 51, not 52"},
        {"quality and lossless", {"--quality", "20", "--lossless", "--video", "{dir}/a.mp4"},
         "--quality and --lossless both set the video's quality"},
        {"GIF under a file", {"--gif", "{dir}/file/a.gif"}, "cannot write {dir}/file/a.gif: Not a directory"},
        {"GIF in a missing folder", {"--gif", "{dir}/missing/a.gif"},
         "cannot write {dir}/missing/a.gif: No such file or directory"},
        {"GIF where nothing can be made", {"--gif", "/proc/self/a.gif"}, "cannot write /proc/self/a.gif"},
        {"stream under a file", {"--y4m", "{dir}/file/a.y4m"}, "cannot write {dir}/file/a.y4m: Not a directory"},
        {"video under a file", {"--video", "{dir}/file/a.mp4"}, "cannot write {dir}/file/a.mp4: Not a directory"},
        {"pictures under a file", {"--png", "{dir}/file/shots", "--gif", "{dir}/a.gif"},
         "cannot write the pictures into {dir}/file/shots: Not a directory"},
        // A picture could not be put in place: refused before the run.
        {"a picture cannot be put in place",
         {"--png", "{dir}/shots", "--gif", "{dir}/a.gif", "--y4m", "{dir}/a.y4m", "--scale", "1"},
         picture_error},
    };
    std::ofstream(dir_ / "file") << "in the way";
    // Two obstacles: a file where a folder would be needed, and a folder that has the name of a
    // picture. The listing is taken after both are made, so it is what each case must leave.
    fs::create_directories(dir_ / "shots" / "frame_005.png");
    const std::vector<std::string> before = listing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult r = capture(c.args);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        // A refusal must come by itself and not by the time limit of the run.
        EXPECT_FALSE(r.timed_out);
        const std::string message = "vornikalo-capture: " + replace_all(c.message, "{dir}", dir_.string());
        // The message is looked for inside standard error, so other lines around it are allowed,
        // while standard output has to stay empty.
        EXPECT_NE(r.err.find(message), std::string::npos) << "no '" << message << "' in:\n" << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listing(), before) << "a failed run left a file behind";
    }
}

TEST_F(RecordingTest, WithoutFfmpegAVideoIsRefused) {
    // PATH holds no ffmpeg; /usr/bin/env starts the tool with that PATH.
    fs::create_directory(dir_ / "empty");
    std::vector<std::string> args{"/usr/bin/env", "PATH=" + (dir_ / "empty").string()};
    // A GIF is asked for as well. It could be made without ffmpeg, but the run is refused as a
    // whole and must not leave it behind.
    for (const std::string& a : capture_args({"--video", "{dir}/a.mp4", "--gif", "{dir}/a.gif"})) args.push_back(a);
    const ProgramResult r = run_program(args);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("vornikalo-capture: --video needs ffmpeg, which is not installed"), std::string::npos)
        << r.err;
    const std::vector<std::string> left{"empty"};
    EXPECT_EQ(listing(), left);
}

// Starts the capture tool, waits until appeared() holds (and then wait_ms
// more), then sends it sig: how it ended.
int interrupt_when(const std::vector<std::string>& args, const std::function<bool()>& appeared, int sig,
                   int wait_ms = 50) {
    // The arguments are prepared before the fork, so the child has little to do before it becomes
    // the tool.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The messages of a tool about to be interrupted are of no interest here and would mix
        // with the test's own output.
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDERR_FILENO);
        // A test started in the background by a shell has SIGINT and SIGQUIT
        // ignored, which the tool would keep.
        for (const int ending : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(ending, SIG_DFL);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // After a minute without the sign waited for, the signal is sent all the same, so a tool that
    // gets stuck early cannot hold up the test for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!appeared() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    ::kill(pid, sig);
    // The raw status from the wait, not an exit code: callers take it apart with WIFSIGNALED,
    // WIFEXITED and their companions. A failed fork gives -1.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST_F(RecordingTest, AnInterruptedRecordingLeavesNoFile) {
    // A stream of the whole run is many gigabytes: it is still being written
    // when the interrupt comes.
    for (const int sig : {SIGINT, SIGQUIT}) {
        SCOPED_TRACE(sig);
        // The GIF's file set aside is the sign that recording has begun. A signal sent earlier
        // could arrive before there is anything to clean up.
        const int status = interrupt_when(capture_args({"--y4m", "{dir}/a.y4m", "--gif", "{dir}/a.gif"}),
                                          [&] { return aside_of(dir_, "a.gif").has_value(); }, sig);
        // The tool must end by the signal itself and not with an exit code of its own, so that a
        // shell that started it can see the interruption.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        // SIGQUIT normally writes a core file, which would be one more thing left behind.
        EXPECT_FALSE(WCOREDUMP(status)) << "a core file was written";
        EXPECT_TRUE(listing().empty()) << "left: " << listing().front();
    }
}

TEST_F(RecordingTest, AnInterruptedVideoLeavesNoFileAndStopsFfmpeg) {
    NEED_FFMPEG();
    for (const char* name : {"a.mp4", "a.webm"}) {
        SCOPED_TRACE(name);
        // The longer wait of 300 ms gives ffmpeg time to be at work when the signal comes.
        const int status = interrupt_when(capture_args({"--video", "{dir}/" + std::string(name)}),
                                          [&] { return aside_of(dir_, name).has_value(); }, SIGQUIT, 300);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGQUIT) << "status " << status;
        EXPECT_TRUE(listing().empty()) << "left: " << listing().front();
        // ffmpeg went with the tool: no process of this test's folder runs on.
        const ProgramResult still = run_program({"pgrep", "-f", dir_.string()});
        EXPECT_EQ(still.out, "") << "ffmpeg runs on";
    }
}

TEST_F(RecordingTest, ASignalIgnoredAtTheStartStaysIgnored) {
    // As nohup starts it: SIGHUP ignored; the run goes on and completes.
    const std::vector<std::string> args = capture_args({"--gif", "{dir}/a.gif", "--frames", "0-60"});
    // interrupt_when() sets SIGHUP back to its default, so the shell ignores it anew and then
    // becomes the tool. An ignored signal stays ignored across exec. The last "sh" is the shell's
    // own name, and the tool's arguments follow it.
    std::vector<std::string> shell{"/bin/sh", "-c", "trap '' HUP; exec \"$@\"", "sh"};
    shell.insert(shell.end(), args.begin(), args.end());
    // No further wait: the signal is sent as soon as the file set aside is seen, so that it
    // arrives while the 61 frames are still being recorded.
    const int status = interrupt_when(shell, [&] { return aside_of(dir_, "a.gif").has_value(); }, SIGHUP, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(listing(), std::vector<std::string>{"a.gif"});
}

// A folder of pictures and a copy of what it held.
struct PictureFolder {
    std::map<std::string, std::string> files;  // name: contents

    // Reads the files directly in the folder with their full contents. A folder that cannot be
    // opened gives an empty map.
    static PictureFolder read(const fs::path& dir) {
        PictureFolder folder;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir, error))
            folder.files[entry.path().filename().string()] = read_file_text(entry.path());
        return folder;
    }
    // Equal means the same names with the same bytes, so a picture replaced by another of the same
    // name counts as a change.
    bool operator==(const PictureFolder&) const = default;
};

TEST_F(RecordingTest, AnInterruptedPictureRunLeavesTheFolderAsItWas) {
    // An earlier run's pictures and a file of the user's are in the folder;
    // a second run of other frames is interrupted at a random time, while
    // its pictures (16 times enlarged, slow to make) are being written.
    const fs::path shots = dir_ / "shots";
    ASSERT_EQ(capture({"--png", shots.string(), "--frames", "0-3"}).exit_code, 0);
    write_file_text(shots / "notes.txt", "kept");
    const PictureFolder before = PictureFolder::read(shots);
    // Four pictures and the note. Knowing the number makes sure that the later comparisons are not
    // between two empty folders.
    ASSERT_EQ(before.files.size(), 5u);
    std::mt19937 random(std::random_device{}());
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The wait differs from run to run so that, over time, the signal hits different
            // moments of the work. The trace gives the signal and the wait, with which a failure
            // can be tried again.
            const int wait_ms = std::uniform_int_distribution<int>(0, 300)(random);
            SCOPED_TRACE("signal " + std::to_string(sig) + " after " + std::to_string(wait_ms) + " ms");
            // Frames 2 and 3 are also among the earlier pictures but would now be 16 times as
            // large, so putting even one new picture in place too early would change the folder.
            const int status = interrupt_when(capture_args({"--png", shots.string(), "--scale", "16", "--frames", "2-40"}),
                                              [&] { return aside_of(dir_, "shots").has_value(); }, sig, wait_ms);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
            EXPECT_TRUE(PictureFolder::read(shots) == before) << "the folder changed";
            EXPECT_FALSE(aside_of(dir_, "shots")) << "pictures left aside";
        }
    }
    // A run that completes leaves its own pictures and the user's file.
    ASSERT_EQ(capture({"--png", shots.string(), "--frames", "10-11"}).exit_code, 0);
    std::vector<std::string> names;
    // The map is sorted by name, so the names come out in the order in which they are listed
    // below.
    for (const auto& [name, contents] : PictureFolder::read(shots).files) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"frame_010.png", "frame_011.png", "notes.txt"}));
}

TEST_F(RecordingTest, AnInterruptedPictureRunInANewFolderLeavesNothing) {
    const fs::path shots = dir_ / "shots";
    // No frames are chosen, so the whole run is being made at 5120 x 3200 a picture and is far
    // from done after 100 ms.
    const int status = interrupt_when(capture_args({"--png", shots.string(), "--scale", "16"}),
                                      [&] { return aside_of(dir_, "shots").has_value(); }, SIGTERM, 100);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    // The folder for the pictures did not exist before the run, so it must not exist afterwards
    // either, not even empty.
    EXPECT_TRUE(listing().empty()) << "left: " << listing().front();
}

}  // namespace
}  // namespace vornikalo
