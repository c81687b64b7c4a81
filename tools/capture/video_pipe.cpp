/*
 * Makes a video by running ffmpeg as a child process and feeding it a YUV4MPEG2 stream through a
 * pipe. start creates the partial file and launches ffmpeg on it, frame writes to the pipe, and
 * finish closes the pipe, waits for ffmpeg and renames the file. The container and codec follow
 * from the file name's extension. abandon, which the destructor also calls, kills an ffmpeg that
 * is still running and drops the file.
 */
#include "capture/video_pipe.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace capture {

namespace {

// One row ties an accepted extension to the ffmpeg options for it. An empty codec adds no options
// and leaves the choice to ffmpeg.
struct Container {
    std::string_view extension;
    std::string_view format;  // ffmpeg's name for it
    std::string_view codec;   // ffmpeg's codec options, separated by spaces
};

// H.264 by ffmpeg's defaults; VP9's defaults would take many minutes for a
// whole run, its fastest setting at constant quality seconds.
constexpr Container CONTAINERS[] = {
    {".mp4", "mp4", ""},
    {".m4v", "mp4", ""},
    {".mov", "mov", ""},
    {".mkv", "matroska", ""},
    {".webm", "webm", "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -crf 30 -b:v 0"},
};

const Container* container_of(std::string_view path) {
    for (const Container& c : CONTAINERS)
        if (path.size() > c.extension.size() && path.ends_with(c.extension)) return &c;
    return nullptr;
}

}  // namespace

bool is_video_file_name(std::string_view path) { return container_of(path) != nullptr; }

std::string known_video_extensions() {
    std::string list;
    // The first entry gets no separator and the last gets "or", found by comparing addresses:
    // ".mp4, .m4v, .mov, .mkv or .webm".
    for (const Container& c : CONTAINERS)
        list += (list.empty() ? "" : &c == std::end(CONTAINERS) - 1 ? " or " : ", ") + std::string(c.extension);
    return list;
}

VideoRecording::VideoRecording(const std::string& path, PixelScale scale, std::uint32_t period_ms)
    : path_(path), stream_(scale, period_ms) {}

VideoRecording::~VideoRecording() { abandon(); }

// Can be called in any state, because each member is reset once dealt with. ffmpeg is killed and
// reaped before the file goes, so that it cannot go on writing. After a successful finish the file
// is committed and stays.
void VideoRecording::abandon() {
    if (input_ != nullptr) std::fclose(input_);
    input_ = nullptr;
    if (ffmpeg_ > 0) {
        ::kill(ffmpeg_, SIGKILL);
        ::waitpid(ffmpeg_, nullptr, 0);
        forget_child(ffmpeg_);
        ffmpeg_ = -1;
    }
    file_.reset();  // an uncommitted partial file is removed
}

// A failure part of the way leaves the members as they are; abandon or the destructor clears up
// whatever had been set by then.
bool VideoRecording::start(std::string& error) {
    file_ = std::make_unique<PartialFile>(path_);
    // Made here first, so that an output that cannot be written is told as
    // for every other recording, before ffmpeg starts.
    const int made = ::open(file_->partial_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (made < 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    ::close(made);
    // The options admit only names that container_of knows.
    const Container& container = *container_of(path_);
    // Colours as the stream carries them: BT.601, limited range; 4:2:0, which
    // every player shows.
    std::vector<std::string> arguments{
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
        "-f", "yuv4mpegpipe", "-i", "pipe:0", "-pix_fmt", "yuv420p",
        "-color_range", "tv", "-colorspace", "smpte170m", "-color_primaries", "smpte170m",
        "-color_trc", "smpte170m"};
    // Cuts the codec options at each space into separate arguments, as no shell does it here:
    // "-crf 30" becomes "-crf" and "30". Two spaces in a row would yield an empty argument.
    for (std::string_view rest = container.codec; !rest.empty();) {
        const std::size_t space = rest.find(' ');
        arguments.emplace_back(rest.substr(0, space));
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
    // The format is named outright because the .partial ending tells ffmpeg nothing, and the file:
    // prefix keeps a colon in the path from being read as a protocol. The -y above is needed since
    // the file already exists.
    arguments.insert(arguments.end(), {"-f", std::string(container.format), "file:" + file_->partial_path()});
    std::vector<char*> argv;
    // These pointers lead into the strings of arguments, which must not change from here until the
    // spawn.
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipe_ends[2];
    // Close-on-exec keeps the pipe's own descriptors out of ffmpeg; the copy made as its standard
    // input does not inherit the flag. If ffmpeg held the writing end too, it would never see the
    // end of its input.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], STDIN_FILENO);
    // Standard output may carry the tool's own records (--crc).
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[0]);
    if (spawned != 0) {
        ::close(pipe_ends[1]);
        error = spawned == ENOENT
                    ? "--video needs ffmpeg, which is not installed (on Debian: apt-get install "
                      "ffmpeg); --y4m FILE writes the same frames without it"
                    : std::string("cannot start ffmpeg: ") + std::strerror(spawned);
        return false;
    }
    // Recorded before anything else can fail, so that abandon can stop the process if fdopen does
    // not succeed.
    ffmpeg_ = pid;
    watch_child(pid);
    input_ = ::fdopen(pipe_ends[1], "wb");
    if (input_ == nullptr) {
        ::close(pipe_ends[1]);
        error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool VideoRecording::frame(const RecordedFrame& frame, std::string& error) {
    // The stream header goes out just before the first frame.
    const bool written = (header_written_ || stream_.write_header(input_)) && stream_.write_frame(input_, frame);
    header_written_ = true;
    if (written) return true;
    // ffmpeg stopped reading; it has said why on standard error.
    if (wait_for_ffmpeg(error)) error = "cannot make " + path_ + ": ffmpeg stopped reading";
    return false;
}

bool VideoRecording::finish(std::string& error) {
    // The rename waits until ffmpeg has exited successfully, as until then the file may be
    // incomplete.
    return wait_for_ffmpeg(error) && file_->commit(error);
}

bool VideoRecording::wait_for_ffmpeg(std::string& error) {
    // Closing the pipe is what tells ffmpeg that the stream has ended, so it must come before the
    // wait, or both processes would wait for each other. It also pushes out buffered data, and its
    // result shows whether that was accepted.
    const bool flushed = input_ != nullptr && std::fclose(input_) == 0;
    input_ = nullptr;
    int status = 0;
    pid_t waited;
    // A signal can interrupt the wait without ffmpeg having ended, so it is tried again.
    do waited = ::waitpid(ffmpeg_, &status, 0);
    while (waited < 0 && errno == EINTR);
    forget_child(ffmpeg_);
    ffmpeg_ = -1;
    // The exit status is judged before the flush, being the more telling reason. An ffmpeg ended
    // by a signal has no exit code, and the message leaves it out.
    if (waited < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "cannot make " + path_ + ": ffmpeg failed" +
                (waited >= 0 && WIFEXITED(status) ? " (exit code " + std::to_string(WEXITSTATUS(status)) + ")"
                                                  : std::string());
        return false;
    }
    if (!flushed) {
        error = "cannot make " + path_ + ": ffmpeg stopped reading";
        return false;
    }
    return true;
}

}  // namespace capture
