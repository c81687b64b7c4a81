/*
 * Sends a recording's pictures through a pipe to an ffmpeg process and lets the video reach its
 * output only after it has been checked. start opens the output and has ffmpeg encode into an
 * unnamed file; frame writes each picture with its start time and notes that time. finish waits
 * for ffmpeg, has mkvmerge store the durations where the container needs it, compares the packet
 * count with the starts noted, and copies the file out. The calls must come in that order.
 * Whatever a failure leaves open at any point, the destructor closes, stops or removes.
 */
#include "capture/video_pipe.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "capture/helper_programs.h"
#include "host/safe_files.h"

namespace capture {

namespace {

struct Container {
    std::string_view extension;  // in lower case
    std::string_view format;     // ffmpeg's name for it
    bool vp9;                    // VP9 rather than H.264
    bool quicktime;              // mp4 and mov; else Matroska
};

constexpr Container CONTAINERS[] = {
    {".mp4", "mp4", false, true},
    {".m4v", "mp4", false, true},
    {".mov", "mov", false, true},
    {".mkv", "matroska", false, false},
    {".webm", "webm", true, false},
};

// Finds the container by the end of a name, in either case: "Run.MP4" is mp4. Only the name's
// letters are lowered, so the table's extensions must stay in lower case. The result points into
// the table and stays valid; it is null for an unknown ending.
const Container* container_of(std::string_view path) {
    for (const Container& c : CONTAINERS) {
        // A name that is nothing but an extension, such as ".mp4", is no match.
        if (path.size() <= c.extension.size()) continue;
        const std::string_view end = path.substr(path.size() - c.extension.size());
        if (std::equal(end.begin(), end.end(), c.extension.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
            return &c;
    }
    return nullptr;
}

// How each encoder works at each --speed. VP9 in rows and tiles on up to 8
// threads, its key frames every 2 s; encoding a whole run at the default
// scale took: realtime speed 8 under 2 s; realtime speed 5 2.6 s, 5.6 MB
// (speed 4: 6.3 s, 4.0 MB); good speed 2 about 16 s, about half the size.
// x264's presets.
std::vector<std::string> speed_arguments(bool vp9, VideoSpeed speed) {
    if (!vp9) {
        const char* preset = speed == VideoSpeed::fast ? "veryfast" : speed == VideoSpeed::small ? "slower" : "medium";
        return {"-preset", preset};
    }
    std::vector<std::string> arguments{"-row-mt", "1", "-tile-columns", "1", "-threads", "8"};
    switch (speed) {
    case VideoSpeed::fast: arguments.insert(arguments.end(), {"-deadline", "realtime", "-cpu-used", "8"}); break;
    case VideoSpeed::normal: arguments.insert(arguments.end(), {"-deadline", "realtime", "-cpu-used", "5"}); break;
    case VideoSpeed::small: arguments.insert(arguments.end(), {"-deadline", "good", "-cpu-used", "2"}); break;
    }
    return arguments;
}

// The encoder's options.
std::vector<std::string> codec_arguments(const Container& container, const VideoSettings& settings) {
    // These tags tell players what to_ycbcr made, BT.601 in limited range; without them a player
    // may guess another matrix and show the colours shifted.
    const std::vector<std::string> ycbcr_tags{"-pix_fmt", "yuv420p", "-color_range", "tv",
                                              "-colorspace", "smpte170m", "-color_primaries", "smpte170m",
                                              "-color_trc", "smpte170m"};
    std::vector<std::string> arguments;
    if (container.vp9) {
        arguments = {"-c:v", "libvpx-vp9"};
        if (settings.lossless) {
            // gbrp holds the same 8-bit red, green and blue in planes, so nothing is rounded on
            // the way from RGB24.
            arguments.insert(arguments.end(), {"-lossless", "1", "-pix_fmt", "gbrp"});
        } else {
            // For VP9, -crf means constant quality only with a bit rate of 0; otherwise the rate
            // would cap it.
            arguments.insert(arguments.end(), {"-crf", std::to_string(settings.quality.value_or(DEFAULT_VP9_QUALITY)),
                                               "-b:v", "0"});
            arguments.insert(arguments.end(), ycbcr_tags.begin(), ycbcr_tags.end());
        }
    } else if (settings.lossless) {
        // Lossless H.264 of Y'CbCr would round the colours: RGB is exact.
        arguments = {"-c:v", "libx264rgb", "-qp", "0", "-bf", "0", "-pix_fmt", "rgb24"};
    } else {
        // -bf 0 rules out B frames: frames are coded in the order shown, so no delay at the start
        // needs an edit list, which start turns off.
        arguments = {"-c:v", "libx264", "-crf", std::to_string(settings.quality.value_or(DEFAULT_H264_QUALITY)),
                     "-bf", "0"};
        arguments.insert(arguments.end(), ycbcr_tags.begin(), ycbcr_tags.end());
    }
    for (std::string& a : speed_arguments(container.vp9, settings.speed)) arguments.push_back(std::move(a));
    return arguments;
}

// ffmpeg's choice of the frames made key frames: the first, then each that
// starts late enough after the last one that the frame after it cannot
// start more than KEY_FRAME_SECONDS after it.
std::string key_frame_expression(const VideoSettings& settings) {
    // The longest a frame can last, rounded up: 30 fps give 1000 / 30 + 1 = 34 ms, so a key frame
    // is forced from KEY_FRAME_SECONDS - 0.034 s after the last one.
    const unsigned longest_ms =
        settings.fps ? std::max(1000 / *settings.fps + 1, 1u) : std::max<unsigned>(settings.longest_delay_ms, 1);
    const double within = KEY_FRAME_SECONDS - longest_ms / 1000.0;
    char expression[100];
    // prev_forced_t is NaN until a first key frame was forced. If one frame may last
    // KEY_FRAME_SECONDS or longer, within is 0 or less, and the floor of 0.001 makes every frame
    // that starts 1 ms or more after a key frame one too.
    std::snprintf(expression, sizeof expression, "expr:if(isnan(prev_forced_t),1,gte(t-prev_forced_t,%.3f))",
                  std::max(within, 0.001));
    return expression;
}

// Matroska of a variable frame rate: ffmpeg stores the frames' start times
// but not their durations.
bool needs_durations_stored(const Container& container, const VideoSettings& settings) {
    // MP4 and MOV store a duration for each frame themselves, and at a constant rate all frames
    // last equally long.
    return !container.quicktime && !settings.fps;
}

// 128 bits in hexadecimal that follow from what the recording is.
std::string segment_id(const std::string& comment) {
    // Two starting values over the same bytes give two different halves; equal comments give equal
    // ids.
    std::uint64_t halves[2] = {0xcbf29ce484222325u, 0x84222325cbf29ce4u};  // FNV-1a, twice
    for (const unsigned char c : comment)
        for (std::uint64_t& h : halves) h = (h ^ c) * 0x100000001b3u;
    // 32 digits and the closing zero byte.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(halves[0]),
                  static_cast<unsigned long long>(halves[1]));
    return text;
}

NutVideo nut_video(const VideoPicture& picture, const VideoSettings& settings) {
    NutVideo video;
    video.width = picture.width();
    video.height = picture.height();
    // Must agree with the colours the constructor gives picture_, which follow from the same
    // lossless setting. The fourth byte of the RGB tag is 24, the bits of a pixel.
    video.pixel_format = settings.lossless ? std::string_view("RGB\x18", 4) : std::string_view("I420");
    // Sets the unit of every time in the stream: one video frame at a constant rate, else one
    // millisecond. last_length and elapsed_ count in it.
    video.time_base_den = settings.fps.value_or(1000);
    // Pixels of 5:6 show 320 x 200 as 1600:1200, which is 4:3.
    video.sample_width = settings.aspect ? 5 : 1;
    video.sample_height = settings.aspect ? 6 : 1;
    // No later start tells when the last frame ends, so its length is given.
    video.last_length = settings.fps ? 1 : settings.last_delay_ms;
    return video;
}

}  // namespace

bool is_video_file_name(std::string_view path) { return container_of(path) != nullptr; }

bool is_vp9_file_name(std::string_view path) {
    const Container* container = container_of(path);
    return container != nullptr && container->vp9;
}

// Gives ".mp4, .m4v, .mov, .mkv or .webm": nothing before the first, " or " before the last.
std::string known_video_extensions() {
    std::string list;
    for (const Container& c : CONTAINERS)
        list += (list.empty() ? "" : &c == std::end(CONTAINERS) - 1 ? " or " : ", ") + std::string(c.extension);
    return list;
}

// Opens nothing yet. stream_ is built from picture_'s size, so the class must declare picture_
// before it.
VideoRecording::VideoRecording(const std::string& path, const VideoSettings& settings)
    : path_(path),
      name_(path == "-" ? "standard output" : path),
      settings_(settings),
      picture_(settings.scale, settings.lossless ? VideoColours::rgb24 : VideoColours::ycbcr420),
      stream_(nut_video(picture_, settings)) {
    // An empty rate_ means a variable frame rate throughout: times in ms and one video frame for
    // each recorded frame that lasts.
    if (settings.fps) rate_.emplace(*settings.fps);
}

VideoRecording::~VideoRecording() { abandon(); }

// Can run at any point and more than once, since everything released is set back to its empty
// value. ffmpeg is stopped before its messages are read, so that they are complete. After a
// successful finish, encoded_ is the one descriptor left to close.
void VideoRecording::abandon() {
    if (input_ != nullptr) std::fclose(input_);
    input_ = nullptr;
    if (ffmpeg_ > 0) stop_helper(ffmpeg_);
    ffmpeg_ = -1;
    show_ffmpeg_messages();
    for (int* fd : {&output_, &encoded_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    file_.reset();  // an uncommitted partial file is removed
}

// Shows the messages once: messages_ is null afterwards, so the destructor's call after finish
// prints nothing.
void VideoRecording::show_ffmpeg_messages() {
    if (messages_ == nullptr) return;
    const std::string text = read_back(messages_);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fclose(messages_);
    messages_ = nullptr;
}

// Returns false so that callers can set the error and return in one statement.
bool VideoRecording::fail(std::string& error, const std::string& why) {
    error = "cannot make " + name_ + ": " + why;
    return false;
}

bool VideoRecording::start(std::string& error) {
    // The output is opened first, so that one that cannot be written is told
    // as for every other recording, before ffmpeg starts.
    if (path_ == "-") {
        // A duplicate, so that finish can close output_ and learn of late write errors while the
        // process keeps its standard output. Close-on-exec keeps it out of the helpers.
        output_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (output_ < 0) return fail(error, std::strerror(errno));
    } else {
        file_ = std::make_unique<PartialFile>(path_);
        output_ = file_->open(error);
        if (output_ < 0) return false;
    }
    // The options admit only names that container_of knows.
    const Container& container = *container_of(settings_.kind);
    if (!program_installed("ffmpeg")) {
        error = "--video needs ffmpeg, which is not installed (on Debian: apt-get install ffmpeg); --y4m FILE "
                "writes the same frames without it";
        return false;
    }
    if (needs_durations_stored(container, settings_) && !program_installed("mkvmerge")) {
        error = "--video " + name_ + " needs mkvmerge, which stores every frame's duration (on Debian: apt-get "
                "install mkvtoolnix), or --fps N";
        return false;
    }
    if (!program_installed("ffprobe")) {
        error = "--video needs ffprobe, which checks the video, and comes with ffmpeg (on Debian: apt-get install "
                "ffmpeg)";
        return false;
    }
    std::string why;
    // ffmpeg needs a file it can go back in to put the index in front, and standard output may be
    // a pipe. It also keeps an unfinished video out of the output.
    encoded_ = vornikalo::platform::make_unnamed_file(why);
    if (encoded_ < 0) return fail(error, why);
    const std::string time_base = "1:" + std::to_string(settings_.fps.value_or(1000));
    // -y is needed because the output path names a file that exists already; -xerror makes ffmpeg
    // stop at an error rather than carry on with a damaged video.
    std::vector<std::string> arguments{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-xerror", "-y",
                                       "-f", "nut", "-i", "pipe:0"};
    for (std::string& a : codec_arguments(container, settings_)) arguments.push_back(std::move(a));
    // passthrough keeps each frame at the start time it was sent with, none dropped or doubled,
    // and the encoder's time base is the stream's, so no time is rounded.
    arguments.insert(arguments.end(), {"-fps_mode", "passthrough", "-enc_time_base", time_base,
                                       "-force_key_frames", key_frame_expression(settings_)});
    arguments.insert(arguments.end(), {"-metadata", "title=" + settings_.title});
    // The index before the data, so that a player can start before the
    // whole file has come.
    if (container.quicktime) {
        arguments.insert(arguments.end(), {"-movflags", "+faststart", "-use_editlist", "0"});
        // Whole milliseconds are then exact in the track.
        if (!settings_.fps) arguments.insert(arguments.end(), {"-video_track_timescale", "1000"});
    } else {
        arguments.insert(arguments.end(), {"-cues_to_front", "1"});
    }
    // The format is named because ffmpeg sees a helper path, not the recording's file name. The
    // number 0 is encoded_'s place in the list of files given to start_helper.
    arguments.insert(arguments.end(), {"-metadata", "comment=" + settings_.comment, "-f",
                                       std::string(container.format), "file:" + helper_file_path(0)});

    // A file rather than a pipe, so ffmpeg cannot block on messages nobody reads while it runs.
    messages_ = make_message_file();
    int pipe_ends[2];
    // Close-on-exec matters for the write end: if ffmpeg inherited it, its input would never end.
    if (messages_ == nullptr || ::pipe2(pipe_ends, O_CLOEXEC) != 0)
        return fail(error, std::string("cannot start ffmpeg: ") + std::strerror(errno));
    int spawn_error = 0;
    // Standard output may carry the tool's own records (--crc): ffmpeg's goes nowhere.
    ffmpeg_ = start_helper(arguments, {pipe_ends[0], -1, ::fileno(messages_), {encoded_}}, spawn_error);
    ::close(pipe_ends[0]);
    // With the read end closed here, a write cannot wait for ever on a full pipe once ffmpeg is
    // gone.
    if (ffmpeg_ < 0) {
        ::close(pipe_ends[1]);
        error = spawn_error == ENOENT
                    ? "--video needs ffmpeg, which is not installed (on Debian: apt-get install "
                      "ffmpeg); --y4m FILE writes the same frames without it"
                    : std::string("cannot start ffmpeg: ") + std::strerror(spawn_error);
        return false;
    }
    // From here on input_ owns the write end, and closing input_ closes it.
    input_ = ::fdopen(pipe_ends[1], "wb");
    if (input_ == nullptr) {
        ::close(pipe_ends[1]);
        return fail(error, std::string("cannot start ffmpeg: ") + std::strerror(errno));
    }
    // A failed header means that ffmpeg stopped early. wait_for_ffmpeg sets the error if it finds
    // a reason; the general one is used only when it finds none.
    if (stream_.write_header(input_)) return true;
    if (wait_for_ffmpeg(error)) fail(error, "ffmpeg stopped reading");
    return false;
}

bool VideoRecording::frame(const RecordedFrame& frame, std::string& error) {
    // A frame is one video frame for its delay, or those of the constant
    // rate that start within it; a frame shown for no time is none.
    const std::uint64_t shown = rate_ ? rate_->frames_showing(frame.delay_ms) : frame.delay_ms > 0;
    bool written = true;
    if (shown > 0) {
        const std::span<const std::uint8_t> picture = picture_.convert(frame);
        const std::uint64_t length = rate_ ? 1 : frame.delay_ms;
        // A delay of 100 ms at the start of a recording gives, at 30 fps, three copies at 0, 1 and
        // 2, and without a rate one picture at 0, with elapsed_ then at 100.
        for (std::uint64_t k = 0; k < shown && written; ++k, elapsed_ += length) {
            // check_frames compares the length of this list with the packets in the video, so each
            // picture sent needs exactly one entry.
            starts_.push_back(elapsed_);
            written = stream_.write_picture(input_, elapsed_, picture.data(), picture.size());
        }
    }
    if (written) return true;
    // ffmpeg stopped reading; it has said why on standard error.
    if (wait_for_ffmpeg(error)) fail(error, "ffmpeg stopped reading");
    return false;
}

bool VideoRecording::finish(std::string& error) {
    const Container& container = *container_of(settings_.kind);
    // Each step needs the one before: the file is complete only once ffmpeg has ended, and the
    // check must see the file mkvmerge made. The first failure skips the rest and keeps its error.
    bool made = wait_for_ffmpeg(error) && (!needs_durations_stored(container, settings_) || store_durations(error)) &&
                check_frames(error);
    show_ffmpeg_messages();
    if (!made) return false;
    std::string why;
    // The output gets its first byte here, after all checks.
    made = vornikalo::platform::copy_file_contents(encoded_, output_, why);
    // Closing may be what reports a failed write, so its result counts too; the copy's own reason,
    // if there is one, is kept.
    const int closed = ::close(output_);
    if (made && closed != 0) why = vornikalo::platform::write_error_text(errno);
    // Set even on failure, or abandon would close the descriptor again.
    output_ = -1;
    if (!made || closed != 0) {
        error = "cannot write " + name_ + ": " + why;
        return false;
    }
    // Standard output has no file_ and nothing to commit. A file left uncommitted is removed by
    // abandon.
    return !file_ || file_->commit(error);
}

bool VideoRecording::store_durations(std::string& error) {
    // mkvmerge's time stamps, in ms: each frame's start, then the end of the
    // last, which gives the last its length.
    std::string why;
    const int stamps = vornikalo::platform::make_unnamed_file(why);
    if (stamps < 0) return fail(error, why);
    // One time to a line: delays of 100 and 250 ms give 0, 100 and 350. This runs only without a
    // constant rate, so starts_ and elapsed_ are in ms.
    std::string text = "# timestamp format v2\n";
    for (const std::uint64_t start : starts_) text += std::to_string(start) + "\n";
    text += std::to_string(elapsed_) + "\n";
    const int merged = vornikalo::platform::make_unnamed_file(why);
    bool stored = merged >= 0 && vornikalo::platform::write_all(stamps, text.data(), text.size());
    // An empty why means that the file was made and writing the times failed.
    if (!stored && why.empty()) why = vornikalo::platform::write_error_text(errno);
    std::string said;
    int exit_code = 0;
    if (stored) {
        const Container& container = *container_of(settings_.kind);
        // No date and a segment id of the recording's own, so that the same
        // run makes the same file.
        std::vector<std::string> arguments{"mkvmerge", "--quiet", "--no-date", "--segment-uid",
                                           segment_id(settings_.comment), "--output", helper_file_path(1)};
        if (container.vp9) arguments.push_back("--webm");
        arguments.insert(arguments.end(), {"--title", settings_.title, "--timestamps", "0:" + helper_file_path(2),
                                           helper_file_path(0)});
        // The order of this list gives the path numbers used above: 0 is read, 1 is written and 2
        // holds the times.
        stored = run_helper(arguments, {-1, -1, -1, {encoded_, merged, stamps}}, said, exit_code);
        // mkvmerge says what went wrong on standard output.
        if (!stored) why = "mkvmerge failed" + (exit_code > 0 ? " (exit code " + std::to_string(exit_code) + ")" : std::string()) + (said.empty() ? "" : ": " + said);
    }
    ::close(stamps);
    // On failure encoded_ stays as it was, for abandon to close.
    if (!stored) {
        if (merged >= 0) ::close(merged);
        return fail(error, why);
    }
    ::close(encoded_);
    // The merged file takes the place of ffmpeg's, so that check_frames and the copy in finish
    // work on it.
    encoded_ = merged;
    return true;
}

// Counts the packets, which needs no decoding, and compares them with the pictures sent. This
// catches a video cut short although ffmpeg reported success.
bool VideoRecording::check_frames(std::string& error) {
    std::FILE* counted = make_message_file();
    if (counted == nullptr) return fail(error, std::string("cannot check the video: ") + std::strerror(errno));
    std::string said;
    int exit_code = 0;
    const bool ran = run_helper({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                                 "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0",
                                 "file:" + helper_file_path(0)},
                                {-1, ::fileno(counted), -1, {encoded_}}, said, exit_code);
    const std::string count = read_back(counted);
    std::fclose(counted);
    const std::string expected = std::to_string(starts_.size());
    // The count comes with a line end, so "551\n" is cut to "551" before the comparison.
    if (!ran || count.substr(0, count.find_first_of("\r\n")) != expected)
        return fail(error, "the video ffmpeg made is not whole (" + expected + " frames sent, " +
                               (ran ? count.substr(0, count.find_first_of("\r\n")) : std::string("none")) +
                               " read back)" + (said.empty() ? "" : ": " + said));
    return true;
}

// Closing the input tells ffmpeg that no more frames come, so it must precede the wait, or both
// sides would wait for each other. True is returned only if ffmpeg ended well, said nothing and
// took every byte.
bool VideoRecording::wait_for_ffmpeg(std::string& error) {
    // Pictures still in the buffer are sent by fclose, so its result is the last sign that ffmpeg
    // read them all.
    const bool flushed = input_ != nullptr && std::fclose(input_) == 0;
    input_ = nullptr;
    int exit_code = 0;
    const bool exited = wait_for_helper(ffmpeg_, exit_code);
    // The process has been waited for; abandon must not stop it again.
    ffmpeg_ = -1;
    // Read but kept open, so that show_ffmpeg_messages can still print it.
    const std::string said = messages_ != nullptr ? read_back(messages_) : std::string();
    // Looked for first, since it names the cause better than an exit code.
    if (said.find("No space left on device") != std::string::npos)
        return fail(error, "the disk is full (No space left on device)");
    if (!exited)
        return fail(error, "ffmpeg failed" +
                               (exit_code >= 0 ? " (exit code " + std::to_string(exit_code) + ")" : std::string()));
    // Only errors are logged, so any text at all counts as failure, even with a successful exit.
    if (!said.empty()) return fail(error, "ffmpeg reported an error");
    if (!flushed) return fail(error, "ffmpeg stopped reading");
    return true;
}

}  // namespace capture
