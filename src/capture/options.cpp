/*
 * Turns the command line into an Options value by way of one table, in which each row pairs an
 * option's texts with a small function that checks the value and stores it. parse_options gives
 * the table and an empty Options to the platform's parser, while option_texts gives the same table
 * out for its texts. The parsers for seconds, frame lists and crops return nothing for bad text
 * and leave the wording of the error to the row that called them. A row judges its own value
 * alone, so options may come in any order as far as the rows are concerned, and no row compares
 * two options. The table and the program's texts are statics, built on first use and then shared.
 */
#include "capture/options.h"

#include "arith/screen.h"
#include "capture/video_pipe.h"
#include "host/host_files.h"

namespace capture {

namespace {

using vornikalo::platform::Option;
using vornikalo::platform::parse_unsigned;

// The texts of --scale and --fps spell these limits out as 16 and 240, so a change here has to be
// made in those strings too.
constexpr std::uint64_t MAX_SCALE = 16;
constexpr std::uint64_t MAX_FPS = 240;

// One row an option: its names, the value it takes (empty for none), its
// help, an example, and what it does to Options. The help is written here,
// beside the option, so that --help, the manual page and the completion
// cannot drift from the code.
const std::vector<Option<Options>>& option_table() {
    // Static because the row below is given this string's c_str(): the characters have to live as
    // long as the table does. It also has to come before the table, which reads it while it is
    // being built.
    static const std::string quality_help =
        "the encoder's constant quality for --video, lower for better and larger: 0 .. " +
        std::to_string(MAX_H264_QUALITY) + " for H.264 (default " + std::to_string(DEFAULT_H264_QUALITY) +
        "), 0 .. " + std::to_string(MAX_VP9_QUALITY) + " for VP9 (default " + std::to_string(DEFAULT_VP9_QUALITY) +
        ")";
    // Kept static for the same reason as the quality text, since its path is put together at run
    // time and cannot be a literal.
    static const std::string assets_example =
        "--assets " + vornikalo::platform::installed_asset_file() + " --crc";
    // Each function gets the Options to fill, the value as typed and the error text to set. It
    // returns true when the value was taken; on false it, or the helper it called, is to have put
    // the reason in error. The functions capture nothing, so all they change is what they reach
    // through these parameters.
    static const std::vector<Option<Options>> table{
        {{"--seed", "", "S",
          "seed of the snowfall's generator, 0 .. 2^64-1 (default: the wall clock, printed to standard error)",
          "--seed 1"},
         [](Options& o, const std::string& v, std::string& error) {
             return vornikalo::platform::parse_seed(v, o.seed, error);
         }},
        {{"--key-at", "", "F", "a key is waiting from the frame whose counter is F on (0 .. 65535)",
          "--key-at 100"},
         [](Options& o, const std::string& v, std::string& error) {
             // The limit of 65535 is what makes the cast to 16 bits below lossless. A refused
             // value leaves key_at as it was.
             const auto f = parse_unsigned(v, 65535);
             if (!f) error = "--key-at takes a frame number from 0 to 65535, not '" + v + "'";
             else o.key_at = static_cast<std::uint16_t>(*f);
             return f.has_value();
         }},
        {{"--assets", "", "PATH",
          "the asset file to read (default: " VORNIKALO_ASSET_DEFAULT_TEXT ")",
          assets_example.c_str()},
         [](Options& o, const std::string& v, std::string& error) {
             return vornikalo::platform::parse_asset_path(v, o.assets, error);
         }},
        {{"--crc", "", "", "print 'frame <counter> <crc32> <delay ms>' for every frame on standard output",
          "--seed 1 --crc > seed1.crc"},
         [](Options& o, const std::string&, std::string&) {
             // A switch has no value to refuse, so the value and the error go unnamed and the
             // answer is true every time.
             o.crc = true;
             return true;
         }},
        {{"--notice", "", "",
          "write the demo's start-up notice, as its text screen shows it, to standard error (shown anyway "
          "when the demo cannot start)",
          "--notice --crc"},
         [](Options& o, const std::string&, std::string&) {
             o.notice = true;
             return true;
         }},
        {{"--trace", "", "FILE",
          "write 'camera <counter> <x> <y> <z> <angle_x> <angle_y> <angle_z>' after every frame's "
          "camera step (- for standard output)",
          "--trace flight.txt"},
         [](Options& o, const std::string& v, std::string&) {
             // Taken as typed, "-" included: nothing is opened or checked at this point, so a name
             // that cannot be written is not noticed by this row.
             o.trace = v;
             return true;
         }},
        {{"--png", "", "DIR",
          "write frames as 8-bit palette PNGs DIR/frame_NNN.png; they go into DIR only when the run is "
          "complete, and then replace the frame_NNN.png of an earlier run there (other files stay); a run "
          "that fails or is interrupted leaves DIR as it was",
          "--png shots"},
         [](Options& o, const std::string& v, std::string&) {
             o.png_dir = v;
             return true;
         }},
        {{"--frames", "", "LIST", "record only these frames, by counter: numbers and ranges",
          "--frames 0,100,200-210 --png shots"},
         [](Options& o, const std::string& v, std::string& error) {
             // The new list replaces the one in o.frames and is not added to it. It is assigned
             // only when the whole text was good, so a bad item never leaves half a list behind.
             const auto list = parse_frame_list(v);
             if (!list) error = "--frames takes numbers and ranges such as 0,100,200-210, not '" + v + "'";
             else o.frames = *list;
             return list.has_value();
         }},
        {{"--scale", "", "N",
          "enlarge every pixel to N x N, 1 .. 16 (default: 1 for --png and --gif, 2 for --video and --y4m)",
          "--scale 3 --png big"},
         [](Options& o, const std::string& v, std::string& error) {
             // parse_whole_number is told the option's name and words the error itself, which is
             // why this row sets none. n is read only after it has succeeded, and then lies in 1
             // .. 16, so it fits an int.
             std::uint64_t n = 0;
             if (!vornikalo::platform::parse_whole_number("--scale", v, 1, MAX_SCALE, n, error)) return false;
             o.scale = static_cast<int>(n);
             return true;
         }},
        {{"--aspect", "", "",
          "show the picture at 4:3, as a monitor did. PNG and GIF repeat every pixel 5 wide and 6 high, "
          "times --scale (default 1 here: 1600 x 1200), since viewers ignore their aspect fields; --y4m "
          "keeps the picture as it is, times --scale, and marks its pixels 5:6 for the player (a sample "
          "aspect ratio), as --video always does unless --square-pixels (.mkv and .webm store it as a "
          "display size, about 5:6)",
          "--aspect --gif tall.gif"},
         [](Options& o, const std::string&, std::string&) {
             o.aspect = true;
             return true;
         }},
        {{"--crop", "", "X,Y,W,H",
          "write only a W x H rectangle of each frame with --png, its top left corner at column X and "
          "row Y of the 320 x 200 picture, enlarged by --scale or --aspect",
          "--crop 187,57,16,16 --png moon --frames 520"},
         [](Options& o, const std::string& v, std::string& error) {
             // Assigned before it is tested, so a bad value leaves o.crop empty; the same
             // emptiness then decides both the error and the result.
             o.crop = parse_crop(v);
             if (!o.crop) error = "--crop takes X,Y,W,H, a rectangle within the 320 x 200 picture, not '" + v + "'";
             return o.crop.has_value();
         }},
        {{"--gif", "", "FILE",
          "write an animated GIF of the frames, each shown for the delay after it, looping (- for standard "
          "output)",
          "--gif demo.gif --frames 100-200"},
         [](Options& o, const std::string& v, std::string&) {
             o.gif = v;
             return true;
         }},
        {{"--plays", "", "N",
          "how many times the --gif plays, 1 .. 65536, or 0 for ever (the default)", "--gif once.gif --plays 1"},
         [](Options& o, const std::string& v, std::string& error) {
             // Zero is a real value here, playing for ever, so unlike --fps this row has no test
             // for it. The upper limit, 65536, is one more than 16 bits can hold.
             const auto n = parse_unsigned(v, 65536);
             if (!n) error = "--plays takes a number of times from 0 (for ever) to 65536, not '" + v + "'";
             else o.gif_plays = static_cast<unsigned>(*n);
             return n.has_value();
         }},
        {{"--from", "", "SECONDS",
          "record only the frames shown from this time of the run on (seconds, such as 12 or 12.5; for "
          "every recording)",
          "--from 30 --to 40 --gif part.gif"},
         [](Options& o, const std::string& v, std::string& error) {
             // Stored in milliseconds: 12.5 becomes 12500. An empty from_ms stands for a value
             // that could not be read, as well as for an option never given.
             o.from_ms = parse_seconds_as_ms(v);
             if (!o.from_ms) error = "--from takes seconds of the run such as 12 or 12.5, not '" + v + "'";
             return o.from_ms.has_value();
         }},
        {{"--to", "", "SECONDS", "record only the frames shown before this time of the run (seconds)",
          "--to 10 --video start.mp4"},
         [](Options& o, const std::string& v, std::string& error) {
             // Not compared with from_ms, because --from may still follow on the command line.
             o.to_ms = parse_seconds_as_ms(v);
             if (!o.to_ms) error = "--to takes seconds of the run such as 12 or 12.5, not '" + v + "'";
             return o.to_ms.has_value();
         }},
        {{"--video", "", "FILE",
          "make a video with ffmpeg (.mp4, .m4v, .mov, .mkv or .webm, in any case; - for standard output, "
          "see --container): H.264, or VP9 in a .webm, with every frame once at its exact start time and "
          "for its own delay (a variable frame rate, in steps of 1 ms; .mkv and .webm through mkvmerge), "
          "shown at 4:3, a key frame at least every 2 s; in .mp4 and .mov the index comes first, for playing "
          "while it downloads",
          "--video demo.mp4"},
         [](Options& o, const std::string& v, std::string& error) {
             // "-" has to be let through first: it has no extension for is_video_file_name to
             // recognise, and the format of standard output comes from --container instead.
             if (v != "-" && !is_video_file_name(v)) {
                 error = "--video makes " + known_video_extensions() + " files, not '" + v + "'";
                 return false;
             }
             o.video = v;
             return true;
         }},
        {{"--y4m", "", "FILE",
          "write the frames as YUV4MPEG2 (4:2:0, BT.601 limited range) at a constant frame rate, 200 a "
          "second unless --fps says otherwise, no ffmpeg needed (- for standard output); a whole run at "
          "the default scale is 7.9 GB",
          "--y4m run.y4m"},
         [](Options& o, const std::string& v, std::string&) {
             o.y4m = v;
             return true;
         }},
        {{"--fps", "", "N",
          "a constant frame rate for --video and --y4m, 1 .. 240: video frame k shows the demo's frame "
          "that was on screen k / N seconds in, and the video lasts as long as the demo",
          "--video demo.mp4 --fps 60"},
         [](Options& o, const std::string& v, std::string& error) {
             // parse_unsigned is given only an upper limit, so zero gets through it and is refused
             // by hand in the next line. A rate of zero would give video frame k no time, as that
             // is k / N seconds.
             const auto n = parse_unsigned(v, MAX_FPS);
             if (!n || *n == 0) error = "--fps takes a frame rate from 1 to 240, not '" + v + "'";
             else o.fps = static_cast<unsigned>(*n);
             // n is tested before *n, since reading an empty optional is undefined.
             return n && *n != 0;
         }},
        {{"--quality", "", "N",
          quality_help.c_str(),
          "--video demo.mp4 --quality 12"},
         [](Options& o, const std::string& v, std::string& error) {
             // The VP9 limit is used whatever the codec turns out to be: the codec follows from
             // the --video name or from --lossless and --container, which may come later on the
             // command line. The H.264 limit plays no part in this row.
             const auto n = parse_unsigned(v, MAX_VP9_QUALITY);
             if (!n) error = "--quality takes a whole number from 0 to " + std::to_string(MAX_VP9_QUALITY) + ", not '" + v + "'";
             else o.quality = static_cast<int>(*n);
             return n.has_value();
         }},
        {{"--container", "", "mkv|webm|mp4|mov",
          "the container of --video - (standard output; default mkv); the whole video is made, checked, "
          "then written",
          "--video - --container webm | ffplay -"},
         [](Options& o, const std::string& v, std::string& error) {
             // The names must match exactly, in lower case. Whether --video really goes to
             // standard output is not looked at here.
             if (v != "mkv" && v != "webm" && v != "mp4" && v != "mov") {
                 error = "--container takes mkv, webm, mp4 or mov, not '" + v + "'";
                 return false;
             }
             o.container = v;
             return true;
         }},
        {{"--speed", "", "fast|normal|small",
          "how hard the --video encoder works, faster for a larger file: VP9 takes about 3 s for a whole "
          "run at normal (the default), under 2 s at fast, about 16 s at small for a file about half the "
          "size; H.264 is fast at each",
          "--video demo.webm --speed small"},
         [](Options& o, const std::string& v, std::string& error) {
             // A chain of comparisons with the error as its last branch, so a name added to
             // VideoSpeed needs a branch here, a mention in the error and one in the value text
             // above.
             if (v == "fast") o.speed = VideoSpeed::fast;
             else if (v == "normal") o.speed = VideoSpeed::normal;
             else if (v == "small") o.speed = VideoSpeed::small;
             else error = "--speed takes fast, normal or small, not '" + v + "'";
             // Success is read off the error text, so this row counts on error being empty when it
             // is called.
             return error.empty();
         }},
        {{"--square-pixels", "", "",
          "--video with square pixels, 8:5, rather than the 4:3 picture of the window and the monitor",
          "--video square.mp4 --square-pixels"},
         [](Options& o, const std::string&, std::string&) {
             // Sets its own flag and leaves o.aspect alone, so both can be set at once and this
             // row does not choose between them.
             o.square_pixels = true;
             return true;
         }},
        {{"--lossless", "", "",
          "--video with exact pixels: H.264 in RGB (libx264rgb), which ffmpeg, mpv and VLC play right but "
          "browsers show in wrong colours, or, in a .webm, lossless VP9",
          "--video exact.mkv --lossless"},
         [](Options& o, const std::string&, std::string&) {
             o.lossless = true;
             return true;
         }},
        {{"--dump-assets", "", "DIR",
          "decode the asset file and write its images as pictures to look at, then stop without running "
          "the frames: DIR/plane_texture.png (the moon as the frames show it, mirrored), branch_mask.png "
          "(8 x), font.png (2 x, the glyph rectangles outlined) and messages.png (the six messages as the "
          "demo writes them, each whole on a line, 2 x)",
          "--dump-assets pictures"},
         [](Options& o, const std::string& v, std::string&) {
             o.dump_assets_dir = v;
             return true;
         }},
        {{"--stages", "", "F DIR",
          "draw frame F step by step and write its pictures into DIR, then stop: the picture after each "
          "step (1-plane.png, 2-trunk.png, 3-branches.png, 4-snow.png, 5-band.png, 6-messages.png, the "
          "last the frame --png writes), overdraw.png (how many times each pixel was written), "
          "wireframe.png (every triangle's edges) and palette.png (the palette and its colour ramps); "
          "--scale and --aspect enlarge them",
          "--seed 1 --stages 240 frame240"},
         [](Options& o, const std::string& v, std::string& error) {
             // This option takes two values, which arrive joined in v. Both are read by index
             // without asking how many there are, so the row relies on split_values giving at
             // least two, as the "F DIR" in its value text promises.
             const std::vector<std::string> values = vornikalo::platform::split_values(v);
             const auto f = parse_unsigned(values[0], 65535);
             if (!f) error = "--stages takes a frame number from 0 to 65535 and a folder, not '" + values[0] + "'";
             else if (values[1].empty()) error = "--stages takes a folder after the frame, not an empty name";
             else {
                 // The frame and the folder are stored together, only once both are good, so
                 // neither is ever set by this row without the other.
                 o.stages_frame = static_cast<std::uint16_t>(*f);
                 o.stages_dir = values[1];
             }
             // The same two conditions as the chain above, so false is returned exactly when an
             // error was set.
             return f && !values[1].empty();
         }},
        {{"--fillers", "", "auto|scalar|avx2|avx2-lanes|simd128",
          "how the renderer plots its spans: scalar, avx2 (the masked fillers' long spans eight pixels at "
          "a time), avx2-lanes (the plain filler's rows eight at a time, the branch mask as bits, glyph "
          "rows 16 pixels and flakes eight at a time; both refused where the processor has no AVX2), "
          "simd128 (the branch mask as bits, eight pixels at a time, in a WebAssembly build with SIMD "
          "only) or auto, the fastest the processor runs (default); every path gives the same frames",
          "--fillers scalar --crc"},
         [](Options& o, const std::string& v, std::string& error) {
             using vornikalo::SpanPath;
             // Clears the choice instead of naming a path, so auto also undoes a --fillers given
             // before it.
             if (v == "auto") o.fillers.reset();
             else if (v == "scalar") o.fillers = SpanPath::Scalar;
             else if (v == "avx2") o.fillers = SpanPath::Avx2;
             else if (v == "avx2-lanes") o.fillers = SpanPath::Avx2Lanes;
             else if (v == "simd128") o.fillers = SpanPath::Simd128;
             else error = "--fillers takes scalar, avx2, avx2-lanes, simd128 or auto, not '" + v + "'";
             // An unknown name has to leave here, because o.fillers may still hold a path from
             // before, and the next test would then judge that one and not the name just typed.
             if (!error.empty()) return false;
             // A name can be known and still not run on this machine or in this build, and is
             // refused while the command line is read. With auto the optional is empty and nothing
             // is asked.
             if (o.fillers && !vornikalo::span_path_supported(*o.fillers))
                 error = "--fillers " + v +
                         (*o.fillers == SpanPath::Simd128 ? ": this build is not WebAssembly with SIMD"
                                                          : ": this processor (or this build) has no AVX2");
             return error.empty();
         }},
    };
    return table;
}

}  // namespace

// Reads seconds with up to three decimals as whole milliseconds, in integers throughout, so no
// rounding comes in. For "12.5", 12 gives 12000, the fraction "5" is widened to 500, and the
// result is 12500. The largest value, 100000.999, gives 100000999.
std::optional<std::uint64_t> parse_seconds_as_ms(const std::string& text) {
    const std::size_t dot = text.find('.');
    // Without a dot, substr(0, npos) is the whole text, so plain "12" takes the same path and
    // leaves two lines further on.
    const auto whole = parse_unsigned(text.substr(0, dot), 100000);
    if (!whole) return std::nullopt;
    std::uint64_t ms = *whole * 1000;
    if (dot == std::string::npos) return ms;
    const std::string fraction = text.substr(dot + 1);
    // "12." is refused for its empty fraction, and "1.2345" because a fourth decimal is finer than
    // a millisecond. The digit test also turns away a second dot, a sign or a space, and it leaves
    // stoull nothing it could throw on.
    if (fraction.empty() || fraction.size() > 3 ||
        !std::all_of(fraction.begin(), fraction.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // The number of characters read, not the number's size, tells how often to multiply by ten, so
    // leading zeros count: "05" is 5, has two characters, is multiplied once and gives 50 ms,
    // while "5" gives 500.
    std::uint64_t part = std::stoull(fraction);
    for (std::size_t i = fraction.size(); i < 3; ++i) part *= 10;
    return ms + part;
}

// An empty selection means every frame, so without --frames nothing is left out. Both ends of a
// range belong to it. Ranges may overlap or repeat, since the first match settles the answer.
bool FrameSelection::contains(std::uint32_t frame) const {
    if (ranges.empty()) return true;
    for (const FrameRange& r : ranges)
        if (frame >= r.first && frame <= r.last) return true;
    return false;
}

// Splits the text at commas and reads each item as a number or a range: "0,100,200-210" gives 0 to
// 0, 100 to 100 and 200 to 210. The ranges stay in the order typed, neither sorted nor merged, and
// one bad item refuses the whole list.
std::optional<FrameSelection> parse_frame_list(const std::string& text) {
    FrameSelection selection;
    std::size_t start = 0;
    // With <= rather than <, an empty text and the nothing after a closing comma are still looked
    // at as an item, instead of being passed over in silence.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Only the first dash divides the item; a further one stays in the second number's text.
        // Without a dash, first is used for both ends.
        const std::size_t dash = item.find('-');
        const auto first = parse_unsigned(item.substr(0, dash), 65535);
        const auto last =
            dash == std::string::npos ? first : parse_unsigned(item.substr(dash + 1), 65535);
        // Both numbers are known to be there before they are compared. A backward range such as
        // 210-200 is refused, not turned round.
        if (!first || !last || *last < *first) return std::nullopt;
        selection.ranges.push_back(
            {static_cast<std::uint32_t>(*first), static_cast<std::uint32_t>(*last)});
        // Needed for the loop to end: npos + 1 wraps to 0, and the list would be read again from
        // its start.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return selection;
}

// Reads exactly four numbers and accepts only a rectangle that has an area and lies wholly within
// the screen. "187,57,16,16" ends at column 203 and row 73, inside 320 x 200.
std::optional<Crop> parse_crop(const std::string& text) {
    std::uint64_t numbers[4] = {};
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        // The first three numbers must each be followed by a comma. The fourth takes all the text
        // that is left, so a fifth number is not dropped unseen but stays in the text given to
        // parse_unsigned.
        const std::size_t comma = i < 3 ? text.find(',', start) : text.size();
        if (comma == std::string::npos) return std::nullopt;
        // The screen's width serves as a rough limit for all four numbers, rows included. It keeps
        // the casts to int and the sums below from overflowing; the exact limits come after the
        // loop.
        const auto number = parse_unsigned(text.substr(start, comma - start), vornikalo::SCREEN_WIDTH);
        if (!number) return std::nullopt;
        numbers[i] = *number;
        start = comma + 1;
    }
    const Crop crop{static_cast<int>(numbers[0]), static_cast<int>(numbers[1]), static_cast<int>(numbers[2]),
                    static_cast<int>(numbers[3])};
    // With a width of at least 1, this also refuses a corner on the far edge: x = 320 and width 1
    // make 321. A rectangle that ends exactly at the edge, such as 304 + 16 = 320, is accepted.
    if (crop.width == 0 || crop.height == 0 || crop.x + crop.width > vornikalo::SCREEN_WIDTH ||
        crop.y + crop.height > vornikalo::SCREEN_HEIGHT)
        return std::nullopt;
    return crop;
}

// The rows write straight into options while the command line is read, so after a failure it may
// be partly filled. It is then dropped, and the caller gets nothing but the text in error.
std::optional<Options> parse_options(int argc, char** argv, std::string& error) {
    Options options;
    const auto request = vornikalo::platform::parse_command_line(argc, argv, option_table(), options, error);
    if (!request) return std::nullopt;
    // The request is the parser's own result and not something a row stores, so it has to be
    // copied in here.
    options.request = *request;
    return options;
}

// Drawn from the table that parses, so an option added there appears here with no further step.
std::vector<vornikalo::platform::OptionText> option_texts() {
    return vornikalo::platform::option_texts(option_table());
}

// The texts are matched to their fields by position alone. Neighbouring string literals join into
// one, so a comma lost between two fields would merge them and shift those that follow.
const vornikalo::platform::ProgramText& program_text() {
    static const vornikalo::platform::ProgramText text{
        "vornikalo-capture",
        "1",
        "record the Vornikalo 99 demo as checksums, pictures, a GIF or a video",
        "Runs the whole demo under virtual time, with no window, and records it. The clock advances "
        "only by the delays the demo asks for, so a seed names one exact run on every machine: frame F "
        "here is frame F of vornikalo --seed S.",
        {
            "vornikalo-capture --seed 1 --crc",
            "vornikalo-capture --seed 1 --png shots --frames 30,120,200-210",
            "vornikalo-capture --seed 1 --png big --scale 4 --frames 120",
            "vornikalo-capture --seed 1 --gif demo.gif --frames 100-250",
            "vornikalo-capture --seed 1 --video demo.mp4 --aspect",
            "vornikalo-capture --seed 1 --video demo.mp4 --fps 60",
            "vornikalo-capture --seed 1 --y4m - | ffplay -",
            "vornikalo-capture --seed 1 --stages 240 frame240 --scale 2",
        },
        "A recording shows each frame for the delay that followed it. GIF delays are in hundredths of "
        "a second; the remainders are carried, so the GIF lasts as long as the frames it shows. A video "
        "holds every frame once, at its start time to the millisecond; with --fps N it has N frames a "
        "second instead, each showing the frame then on screen. A YUV4MPEG2 stream has a constant rate, "
        "200 frames a second unless --fps says otherwise. PNG pictures carry the program, the seed and "
        "the frame in a text chunk, a GIF in a comment, a video in its metadata. Files appear under their "
        "names only when complete.",
        "0: the run was recorded.\n\n"
        "2: a bad command line, an asset file that cannot be opened, or an output that cannot be written; "
        "a failed or interrupted recording leaves no file behind.\n\n"
        "100: the asset file is too short.",
        "vornikalo(6), ffmpeg(1)",
        {
            {"VORNIKALO_ASSETS", "the asset file to read when --assets names none"},
            {"PATH", "where --video finds ffmpeg"},
        },
    };
    return text;
}

}  // namespace capture
