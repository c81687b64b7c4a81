/*
 * Turns the command line into an Options value and prints the help, both from one table of option
 * specs. parse_options looks up each argument by exact name, takes the next argument as the value
 * where the spec wants one, and lets the spec's apply function check and store it. The first
 * failure ends the parse with a message in error and no Options at all. Numbers and frame lists go
 * through two strict parsers that refuse signs, blanks and trailing text. The finished
 * FrameSelection later answers through contains whether a frame is recorded.
 */
#include "capture/options.h"

#include <functional>
#include <limits>

#include "capture/video_pipe.h"

namespace capture {

namespace {

// The help and the error text of --scale spell this limit out as 16, so a change here has to be
// made there too.
constexpr std::uint64_t MAX_SCALE = 16;

// One option: its name, the value it takes (empty for a flag), its help text
// and what it does to Options. The help is written here, beside the option,
// so that --help cannot drift from the code.
struct OptionSpec {
    const char* name;
    // This doubles as the switch between flag and valued option: an empty string makes
    // parse_options leave the next argument alone, and any other text is shown in the help and in
    // the "needs a value" message.
    const char* value;
    const char* help;
    // Gets the options to change, the value (an empty string for a flag) and error. Returning
    // false stops the parse, so an entry that refuses a value has to set error as well, or the
    // user is told nothing.
    std::function<bool(Options&, const std::string&, std::string&)> apply;
};

const std::vector<OptionSpec>& option_table() {
    // Built on the first call and kept for the rest of the run, so the OptionSpec pointer that
    // parse_options holds stays valid.
    static const std::vector<OptionSpec> table{
        {"--seed", "S",
         "seed of the snowfall's generator, 0 .. 2^64-1 (default: the wall clock,\n"
         "    printed to standard error)   e.g. --seed 1",
         [](Options& o, const std::string& v, std::string& error) {
             // The result goes straight into the optional, so a refused value leaves seed unset,
             // and the test below reads the field itself.
             o.seed = parse_unsigned(v, std::numeric_limits<std::uint64_t>::max());
             if (!o.seed) error = "--seed takes a whole number from 0 to 18446744073709551615, not '" + v + "'";
             return o.seed.has_value();
         }},
        {"--key-at", "F",
         "a key is waiting from the frame whose counter is F on (0 .. 65535)\n"
         "    e.g. --key-at 100",
         [](Options& o, const std::string& v, std::string& error) {
             // The limit of 65535 is what lets the cast to 16 bits below keep the value unchanged.
             const auto f = parse_unsigned(v, 65535);
             if (!f) error = "--key-at takes a frame number from 0 to 65535, not '" + v + "'";
             else o.key_at = static_cast<std::uint16_t>(*f);
             return f.has_value();
         }},
        {"--assets", "PATH",
         "the asset file to read (default: zizido.1 in the working directory,\n"
         "    beside the program, or in the installed data directory)\n"
         "    e.g. --assets tests/data/test-zizido.1",
         [](Options& o, const std::string& v, std::string& error) {
             if (v.empty()) error = "--assets takes the path of an asset file, not an empty name";
             // Stored even when empty, which does no harm: the false returned below makes
             // parse_options drop the whole Options.
             o.assets = v;
             return !v.empty();
         }},
        {"--crc", "",
         "print 'frame <counter> <crc32> <delay ms>' for every frame on standard output\n"
         "    e.g. --seed 1 --crc > seed1.crc",
         [](Options& o, const std::string&, std::string&) {
             o.crc = true;
             return true;
         }},
        {"--trace", "FILE",
         "write 'camera <counter> <x> <y> <z> <angle_x> <angle_y> <angle_z>' after\n"
         "    every frame's camera step (- for standard output)   e.g. --trace flight.txt",
         [](Options& o, const std::string& v, std::string&) {
             o.trace = v;
             return true;
         }},
        {"--png", "DIR",
         "write frames as 8-bit palette PNGs DIR/frame_NNN.png   e.g. --png shots",
         [](Options& o, const std::string& v, std::string&) {
             o.png_dir = v;
             return true;
         }},
        {"--frames", "LIST",
         "record only these frames, by counter: numbers and ranges\n"
         "    e.g. --frames 0,100,200-210",
         [](Options& o, const std::string& v, std::string& error) {
             const auto list = parse_frame_list(v);
             if (!list) error = "--frames takes numbers and ranges such as 0,100,200-210, not '" + v + "'";
             else o.frames = *list;
             return list.has_value();
         }},
        {"--scale", "N",
         "enlarge every pixel to N x N, 1 .. 16 (default: 1 for --png and --gif,\n"
         "    2 for --video and --y4m)   e.g. --scale 3",
         [](Options& o, const std::string& v, std::string& error) {
             // parse_unsigned checks the upper limit only, so zero comes through as a valid number
             // and is refused separately here and in the return value.
             const auto n = parse_unsigned(v, MAX_SCALE);
             if (!n || *n == 0) error = "--scale takes a whole number from 1 to 16, not '" + v + "'";
             else o.scale = static_cast<int>(*n);
             return n && *n != 0;
         }},
        {"--aspect", "",
         "show the picture at 4:3, as a monitor did: every pixel 5 wide and 6 high,\n"
         "    times --scale (default 1 here): 1600 x 1200   e.g. --aspect --gif tall.gif",
         [](Options& o, const std::string&, std::string&) {
             o.aspect = true;
             return true;
         }},
        {"--gif", "FILE",
         "write an animated GIF of the frames, each shown for the delay after it,\n"
         "    looping   e.g. --gif demo.gif --frames 100-200",
         [](Options& o, const std::string& v, std::string&) {
             o.gif = v;
             return true;
         }},
        {"--video", "FILE",
         "make a video with ffmpeg (.mp4, .m4v, .mov, .mkv or .webm) at a constant\n"
         "    frame rate that shows every frame for its delay   e.g. --video demo.mp4",
         [](Options& o, const std::string& v, std::string& error) {
             // Checked here because VideoRecording::start looks up the container by the same rule
             // and uses the result without testing it for null.
             if (!is_video_file_name(v)) {
                 error = "--video makes " + known_video_extensions() + " files, not '" + v + "'";
                 return false;
             }
             o.video = v;
             return true;
         }},
        {"--y4m", "FILE",
         "write the video's frames as YUV4MPEG2 (4:2:0, BT.601 limited range), no\n"
         "    ffmpeg needed (- for standard output)   e.g. --y4m run.y4m",
         [](Options& o, const std::string& v, std::string&) {
             o.y4m = v;
             return true;
         }},
        {"--dump-assets", "DIR",
         "decode the asset file and write its images as pictures to look at, then stop\n"
         "    without running the frames: DIR/plane_texture.png and branch_mask.png (8 x),\n"
         "    font.png (2 x, the glyph rectangles outlined) and messages.png (the six\n"
         "    messages as the demo writes them, 2 x)   e.g. --dump-assets pictures",
         [](Options& o, const std::string& v, std::string&) {
             o.dump_assets_dir = v;
             return true;
         }},
        {"--fillers", "PATH",
         "how the masked fillers plot their spans: scalar, avx2 (eight pixels at a\n"
         "    time; refused where the processor has no AVX2) or auto, the fastest the\n"
         "    processor runs (default); every path gives the same frames   e.g. --fillers scalar",
         [](Options& o, const std::string& v, std::string& error) {
             using vornikalo::SpanPath;
             // Clearing the choice, rather than just leaving it, lets a later auto undo an earlier
             // --fillers scalar.
             if (v == "auto") o.fillers.reset();
             else if (v == "scalar") o.fillers = SpanPath::Scalar;
             else if (v == "avx2") o.fillers = SpanPath::Avx2;
             else error = "--fillers takes scalar, avx2 or auto, not '" + v + "'";
             // Whether the name was known is read back from error, so error must be empty when
             // parse_options is called; leftover text would make a good value fail here.
             if (!error.empty()) return false;
             // Auto leaves fillers unset and skips this test. A named path is asked for
             // explicitly, so it is refused when unsupported instead of being swapped for another.
             if (o.fillers && !vornikalo::span_path_supported(*o.fillers))
                 error = "--fillers " + v + ": this processor (or this build) has no AVX2";
             return error.empty();
         }},
        {"--help", "", "show this help",
         [](Options& o, const std::string&, std::string&) {
             o.help = true;
             return true;
         }},
    };
    return table;
}

}  // namespace

bool FrameSelection::contains(std::uint32_t frame) const {
    // No ranges means --frames was not given: parse_frame_list refuses an empty list, so a parsed
    // selection holds at least one range.
    if (ranges.empty()) return true;
    // Ranges are kept as typed, neither sorted nor merged. Overlaps and repeats such as 5,1-9 only
    // cost an extra comparison.
    for (const FrameRange& r : ranges)
        if (frame >= r.first && frame <= r.last) return true;
    return false;
}

// Reads decimal digits and nothing else, so "+5", " 5" and "0x5" give nullopt, as do an empty text
// and a value above max. The limit of 20 characters is the length of 18446744073709551615, the
// largest 64-bit value; leading zeros count towards it.
std::optional<std::uint64_t> parse_unsigned(const std::string& text, std::uint64_t max) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests value * 10 + digit <= max without computing the product, which could wrap round.
        // With max 65535 and value 6553, a digit 5 gives (65535 - 5) / 10 = 6553 and passes, while
        // a digit 6 gives 6552 and is refused. The subtraction needs max to be no smaller than the
        // digit; the smallest limit passed in this file is 16.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Splits the text at commas and each item at its first dash. "0,100,200-210" becomes the ranges
// 0-0, 100-100 and 200-210. One bad item rejects the whole list.
std::optional<FrameSelection> parse_frame_list(const std::string& text) {
    FrameSelection selection;
    std::size_t start = 0;
    // The comparison includes the end of the text so that an empty last item is still looked at:
    // for "5," start becomes 2, equal to the size, and the empty item is refused. An empty text
    // fails the same way on the first pass.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t dash = item.find('-');
        const auto first = parse_unsigned(item.substr(0, dash), 65535);
        // A lone number is a range that ends where it starts. What follows the first dash must be
        // a number by itself, so "1-2-3" fails on "2-3" and "5-" on an empty text.
        const auto last =
            dash == std::string::npos ? first : parse_unsigned(item.substr(dash + 1), 65535);
        if (!first || !last || *last < *first) return std::nullopt;
        selection.ranges.push_back(
            {static_cast<std::uint32_t>(*first), static_cast<std::uint32_t>(*last)});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return selection;
}

std::optional<Options> parse_options(int argc, char** argv, std::string& error) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const OptionSpec* entry = nullptr;
        // Names are compared whole, so abbreviations and the form --seed=1 count as unknown
        // options.
        for (const OptionSpec& s : option_table())
            if (arg == s.name) entry = &s;
        if (entry == nullptr) {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
        std::string value;
        if (*entry->value != '\0') {
            if (i + 1 >= argc) {
                error = std::string(entry->name) + " needs a value (" + entry->value + ")";
                return std::nullopt;
            }
            // The next argument is taken whatever it looks like: in "--png --crc" the folder is
            // named --crc and no checksums are asked for.
            value = argv[++i];
        }
        // Options are applied in the order given, so when one is repeated the last value stands.
        if (!entry->apply(options, value, error)) return std::nullopt;
    }
    return options;
}

std::string usage_text() {
    std::string text =
        "usage: vornikalo-capture [options]\n"
        "Runs the whole demo under virtual time, with no window, and records it.\n\n"
        "options:\n";
    for (const OptionSpec& s : option_table()) {
        std::string head = std::string("  ") + s.name;
        if (*s.value != '\0') head += std::string(" ") + s.value;
        // The name starts two columns in and the help four. Line breaks inside a help text carry
        // their own four spaces, which keeps the continuation lines level with the first.
        text += head + "\n    " + s.help + "\n";
    }
    text +=
        "\nexamples:\n"
        "  vornikalo-capture --seed 1 --crc\n"
        "  vornikalo-capture --seed 1 --png shots --frames 30,120,200-210\n"
        "  vornikalo-capture --seed 1 --png big --scale 4 --frames 120\n"
        "  vornikalo-capture --seed 1 --gif demo.gif --frames 100-250\n"
        "  vornikalo-capture --seed 1 --video demo.mp4 --aspect\n"
        "  vornikalo-capture --seed 1 --y4m - | ffplay -\n"
        "\n"
        "A recording shows each frame for the delay that followed it. GIF delays\n"
        "are in hundredths of a second; the remainders are carried, so the GIF lasts\n"
        "as long as the demo. A video runs at 1000/g frames a second, g the greatest\n"
        "common divisor of the recorded delays in milliseconds, and repeats each\n"
        "frame delay/g times. Files appear under their names only when complete.\n";
    return text;
}

}  // namespace capture
