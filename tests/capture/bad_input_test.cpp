// Whole runs of the capture tool given a bad asset file, a bad command line
// or an output it cannot write: each ends with a clear message on a line of
// its own and its exit code, never a crash or a hang, and leaves no
// half-written file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_files.h"
#include "video/assets.h"

namespace vornikalo {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Frames are numbered from 0, so a run not cut short by a key prints 551 lines and its last is
// frame 550. The asset test looks for that number too, so the two change together.
constexpr int FULL_RUN_FRAMES = 551;

// The seed is fixed, so a failure can be repeated with the same bytes. The output of mt19937 is
// laid down by the C++ standard, and masking it directly avoids the distributions, whose results
// differ between libraries. The generator starts anew on each call, so a shorter text is the
// beginning of a longer one.
std::string garbage(std::size_t bytes) {
    std::mt19937 generator(20251224);
    std::string text(bytes, '\0');
    for (char& c : text) c = static_cast<char>(generator() & 0xff);
    return text;
}

long count_lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// The effective user counts here, as file permissions are checked against it and not against the
// user who started the tests.
bool running_as_root() { return ::geteuid() == 0; }

// Checks that a run ended by itself, with no report from a sanitizer.
void expect_clean_end(const ProgramResult& r) {
    EXPECT_FALSE(r.timed_out) << "the run hung";
    EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal << "\n" << r.err;
    // A sanitizer's report is looked for in the text as well, because the exit code may not show
    // it: the undefined behaviour sanitizer by default prints its "runtime error" line and lets
    // the program go on.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
}

// Checks that the message is on a line of its own, after the notice.
void expect_message_line(const std::string& err, const std::string& start) {
    // The newline put in front lets a message on the very first line match the same search as one
    // further down. Only the start of the line is compared, so whatever follows it is free.
    EXPECT_NE(("\n" + err).find("\n" + start), std::string::npos)
        << "no line starting with '" << start << "' in:\n" << err;
}

// ---- Asset files -------------------------------------------------------------

enum class Given {
    Missing,    // nothing of that name
    Directory,  // a folder of that name
    Bytes,      // a file with these bytes
    Pipe,       // a named pipe no one writes to
    Device,     // a link to /dev/zero
};

enum class Lookup {
    Option,            // --assets PATH
    WorkingDirectory,  // zizido.1 in the working directory, no --assets: not read
    Nowhere,           // no --assets, and no file in any place searched
};

enum class Frames {
    None,    // standard output stays empty
    Golden,  // exactly the frames of the test asset file
    Whole,   // a whole run, whatever the pictures show
};

// One run with one asset file. The name is also the name of the case's folder, so it has to be
// unique and free of slashes. The message parts are searched for one by one, in no order; a part
// that begins with a newline is tied to the start of a line. An empty list leaves the message
// unchecked.
struct AssetCase {
    const char* name;
    Lookup lookup;
    Given given;
    std::string bytes;
    bool needs_non_root;
    int exit_code;
    std::vector<std::string> message;  // parts of standard error; {path}, {dir} substituted
    Frames frames;
};

// The data folder of an installed tree as the program in its bin/ sees it,
// relative to the tree.
std::string tree_data_dir() {
    // The path is normalised by its text alone, since the folder need not exist: a value of
    // ../share/x would give share/x, not bin/../share/x.
    return (fs::path("bin") / VORNIKALO_DATA_DIR_FROM_PROGRAM).lexically_normal().string();
}

// The exit codes follow how far the tool gets: 2 when no asset file could be opened, 100 when one
// was opened but ends too early, 0 when the run goes through.
std::vector<AssetCase> asset_cases() {
    const std::string good = read_file_text(TEST_ASSETS);
    // Cut to exactly the size the program needs, so that the sizes in the cases below are exact
    // even if the test file is longer.
    const std::string prefix = good.substr(0, ASSET_FILE_BYTES);
    const std::string opened = "vornikalo: cannot open the asset file zizido.1; looked in:";
    const std::string short_file = "vornikalo: cannot read the asset file zizido.1 at {path}: it ends after ";
    // The size is spelled out here, and as 11050 in the case one byte short, so both texts have to
    // follow a change of ASSET_FILE_BYTES.
    const std::string needed = ", and it must hold at least 11051";
    return {
        {"missing", Lookup::Option, Given::Missing, "", false, 2,
         {opened, "\n  {path}: No such file or directory"}, Frames::None},
        {"a directory", Lookup::Option, Given::Directory, "", false, 2,
         {opened, "\n  {path}: is a folder, not a file"}, Frames::None},
        // Refused at once: opening a pipe would wait for a writer.
        {"a named pipe", Lookup::Option, Given::Pipe, "", false, 2,
         {opened, "\n  {path}: is a named pipe, not a file"}, Frames::None},
        {"a device", Lookup::Option, Given::Device, "", false, 2,
         {opened, "\n  {path}: is a device, not a file"}, Frames::None},
        {"a named pipe in the working directory falls back to the file beside the program",
         Lookup::WorkingDirectory, Given::Pipe, "", false, 0, {}, Frames::Whole},
        {"unreadable", Lookup::Option, Given::Bytes, prefix, true, 2,
         {opened, "\n  {path}: Permission denied"}, Frames::None},
        {"empty", Lookup::Option, Given::Bytes, "", false, 100,
         {short_file + "0 bytes" + needed}, Frames::None},
        {"one byte", Lookup::Option, Given::Bytes, prefix.substr(0, 1), false, 100,
         {short_file + "1 byte" + needed}, Frames::None},
        {"ends inside the second image", Lookup::Option, Given::Bytes, prefix.substr(0, 300), false,
         100, {short_file + "300 bytes" + needed}, Frames::None},
        {"one byte short", Lookup::Option, Given::Bytes, prefix.substr(0, ASSET_FILE_BYTES - 1),
         false, 100, {short_file + "11050 bytes" + needed}, Frames::None},
        {"garbage of the right size", Lookup::Option, Given::Bytes, garbage(ASSET_FILE_BYTES), false,
         0, {}, Frames::Whole},
        {"longer than the three images", Lookup::Option, Given::Bytes, prefix + garbage(5000), false,
         0, {}, Frames::Golden},
        {"a short file in the working directory is not read, the one beside the program is",
         Lookup::WorkingDirectory, Given::Bytes, prefix.substr(0, 176), false, 0, {}, Frames::Whole},
        {"a directory in the working directory is not looked at", Lookup::WorkingDirectory,
         Given::Directory, "", false, 0, {}, Frames::Whole},
        {"nowhere", Lookup::Nowhere, Given::Missing, "", false, 2,
         {opened, "\n  {dir}/bin/zizido.1: No such file or directory",
          "\n  {dir}/" + tree_data_dir() + "/zizido.1: No such file or directory",
          std::string("\n  ") + VORNIKALO_DATA_DIR + "/zizido.1: No such file or directory"},
         Frames::None},
    };
}

class BadAssetFileTest : public ScratchTest {};

// Each case gets a folder of its own, which is filled, used as the working directory of one run
// and then compared with what the run printed.
TEST_F(BadAssetFileTest, EachStopsWithItsMessageOrRuns) {
    // These are the expected frames for seed 1, so they can be compared only with runs that use
    // that seed and the test's own pictures.
    const std::string golden = read_file_text(TEST_DATA + "/seed1.crc");
    for (const AssetCase& c : asset_cases()) {
        SCOPED_TRACE(c.name);
        if (c.needs_non_root && running_as_root()) continue;  // root reads any file
        const fs::path place = dir_ / c.name;
        fs::create_directories(place);
        std::string binary = CAPTURE;
        std::vector<std::string> args;
        fs::path asset = place / "zizido.1";
        if (c.lookup == Lookup::Nowhere) {
            // A data file installed on this machine would be found by the search, so the case
            // could not show an empty one.
            if (fs::exists(fs::path(VORNIKALO_DATA_DIR) / "zizido.1")) continue;  // installed
            fs::create_directories(place / "bin");
            binary = (place / "bin" / "vornikalo-capture").string();
            // The program also looks beside itself. A copy in an otherwise empty bin folder has no
            // asset file next to it, unlike the one that was built.
            fs::copy_file(CAPTURE, binary);
        }
        // Given::Missing matches none of these branches, so the folder stays without an asset
        // file.
        if (c.given == Given::Directory) fs::create_directories(asset);
        if (c.given == Given::Bytes) write_file_text(asset, c.bytes);
        // No writer ever opens this pipe, so a tool that opened it for reading in the ordinary way
        // would wait for ever and show up as a run that timed out.
        if (c.given == Given::Pipe) {
            ASSERT_EQ(::mkfifo(asset.c_str(), 0600), 0);
        }
        // A link gives the device the expected file name. Reading it to its end would never
        // finish, so it has to be refused by its kind.
        if (c.given == Given::Device) fs::create_symlink("/dev/zero", asset);
        // Done last, because the bytes could not be written once the permissions are gone.
        if (c.needs_non_root) fs::permissions(asset, fs::perms::none);

        args.push_back(binary);
        // In the other lookups the path is not passed on, so whatever lies in the working
        // directory is there only to show that it is left alone.
        if (c.lookup == Lookup::Option) args.insert(args.end(), {"--assets", asset.string()});
        args.insert(args.end(), {"--seed", "1", "--crc"});
        RunSettings settings;
        settings.working_directory = place.string();
        const ProgramResult r = run_program(args, settings);

        expect_clean_end(r);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        for (const std::string& part : c.message)
            EXPECT_NE(r.err.find(replace_all(replace_all(part, "{path}", asset.string()), "{dir}",
                                             place.string())),
                      std::string::npos)
                << "no '" << part << "' in:\n" << r.err;
        // The parts above may stand anywhere in the text; this adds that a line really begins with
        // the program's name.
        if (!c.message.empty()) expect_message_line(r.err, "vornikalo: ");
        if (c.frames == Frames::None) {
            EXPECT_EQ(r.out, "");
        } else if (c.frames == Frames::Golden) {
            EXPECT_EQ(r.out, golden);
        } else {
            // The pictures here are garbage or come from the file beside the program, so only the
            // length of the run is compared and not the checksums.
            EXPECT_EQ(count_lines(r.out), FULL_RUN_FRAMES);
            EXPECT_NE(r.out.find("\nframe 550 "), std::string::npos);
        }
    }
}

// ---- Command lines and outputs ---------------------------------------------------

struct OptionCase {
    // A command line the tool has to refuse. {dir} is replaced in the message as well as in the
    // arguments, and needs_non_root can be left out of a row that works for any user.
    const char* name;
    std::vector<std::string> args;  // {dir} stands for the scratch folder
    std::string message;            // part of the message line
    bool needs_non_root = false;
};

// Number cases sit just outside the range: 18446744073709551616 is 2^64 and 65536 is 2^16, while
// the largest values allowed are tested further down. The rows that write into /proc/self expect
// no particular system error, and need no ordinary user, as even root cannot create files there.
const OptionCase OPTION_CASES[] = {
    {"unknown option", {"--bogus"}, "unknown option '--bogus' (see --help)"},
    {"a value with no option", {"1"}, "unexpected argument '1'"},
    {"missing value", {"--seed"}, "--seed needs a value (S)"},
    {"missing value at the end", {"--key-at", "3", "--frames"}, "--frames needs a value (LIST)"},
    {"seed not a number", {"--seed", "abc"}, "--seed takes a whole number from 0 to 18446744073709551615, not 'abc'"},
    {"negative seed", {"--seed", "-1"}, "not '-1'"},
    {"seed beyond 64 bits", {"--seed", "18446744073709551616"}, "not '18446744073709551616'"},
    {"empty seed", {"--seed", ""}, "--seed takes a whole number"},
    {"empty asset path", {"--assets", ""}, "--assets takes the path of an asset file"},
    {"seed with a sign", {"--seed", "+1"}, "not '+1'"},
    {"seed with a space", {"--seed", " 1"}, "not ' 1'"},
    {"key beyond 16 bits", {"--key-at", "65536"}, "--key-at takes a frame number from 0 to 65535, not '65536'"},
    {"negative key", {"--key-at", "-1"}, "not '-1'"},
    {"backward range", {"--frames", "5-2"}, "--frames takes numbers and ranges such as 0,100,200-210, not '5-2'"},
    {"frames not numbers", {"--frames", "abc"}, "not 'abc'"},
    {"empty frame item", {"--frames", "1,,2"}, "not '1,,2'"},
    {"empty frame list", {"--frames", ""}, "--frames takes numbers"},
    {"open range", {"--frames", "3-"}, "not '3-'"},
    {"frame beyond 16 bits", {"--frames", "0-65536"}, "not '0-65536'"},
    {"picture folder under a file", {"--png", "{dir}/file/shots"}, "cannot write the pictures into {dir}/file/shots: Not a directory"},
    {"picture folder is a file", {"--png", "{dir}/file"}, "cannot make the folder {dir}/file: a file of that name is in the way"},
    {"picture folder in a read-only folder", {"--png", "{dir}/readonly/shots"}, "cannot write the pictures into {dir}/readonly/shots: Permission denied", true},
    {"picture folder read-only", {"--png", "{dir}/readonly"}, "cannot write the pictures into {dir}/readonly: Permission denied", true},
    {"picture folder that cannot be made", {"--png", "/proc/self/shots"}, "cannot write the pictures into /proc/self/shots"},
    {"picture folder that cannot be written", {"--png", "/proc/self"}, "cannot write the pictures into /proc/self"},
    {"trace under a file", {"--trace", "{dir}/file/trace.txt"}, "cannot write {dir}/file/trace.txt: Not a directory"},
    {"trace in a read-only folder", {"--trace", "{dir}/readonly/trace.txt"}, "cannot write {dir}/readonly/trace.txt: Permission denied", true},
    {"trace that cannot be written", {"--trace", "/proc/self/trace.txt"}, "cannot write /proc/self/trace.txt"},
    {"trace of a run whose pictures fail", {"--trace", "{dir}/trace.txt", "--png", "/proc/self"}, "cannot write the pictures into /proc/self"},
    {"trace of a run whose asset file is missing", {"--trace", "{dir}/trace.txt", "--assets", "{dir}/missing"}, "cannot open the asset file"},
};

class BadCommandLineTest : public ScratchTest {};

TEST_F(BadCommandLineTest, EachStopsWithItsMessageAndLeavesNoFile) {
    write_file_text(dir_ / "file", "in the way");
    fs::create_directory(dir_ / "readonly");
    // Read and execute are kept so that the folder can still be entered and listed; without the
    // write permission nothing can be created in it.
    fs::permissions(dir_ / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
    // Taken after the set-up, so the two entries made above belong to it. The cases share the
    // folder, so a file left by one of them also fails those that follow.
    const std::vector<std::string> before = listing();
    for (const OptionCase& c : OPTION_CASES) {
        SCOPED_TRACE(c.name);
        if (c.needs_non_root && running_as_root()) continue;  // root writes anywhere
        // These arguments are valid by themselves, so a refusal comes from what the case adds. The
        // key at frame 0 keeps the run short if the tool should accept the case after all. The row
        // with an asset path of its own relies on the later --assets replacing this one.
        std::vector<std::string> args{CAPTURE, "--assets", TEST_ASSETS, "--key-at", "0"};
        for (const std::string& a : c.args) args.push_back(replace_all(a, "{dir}", dir_.string()));
        const ProgramResult r = run_program(args);
        expect_clean_end(r);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        const std::string message = replace_all(c.message, "{dir}", dir_.string());
        EXPECT_NE(r.err.find(message), std::string::npos) << "no '" << message << "' in:\n" << r.err;
        expect_message_line(r.err, "vornikalo");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listing(), before) << "a failed run left a file behind";
    }
}

TEST_F(BadCommandLineTest, TheEndsOfEveryRangeAreTaken) {
    // The list with 2 before 0-0 shows that items may come out of order and that a range may hold
    // a single frame. Only the third row names places to write to.
    const std::vector<std::vector<std::string>> cases = {
        {"--seed", "18446744073709551615"},
        {"--seed", "0"},
        {"--frames", "0-65535", "--png", "{dir}/shots", "--trace", "{dir}/trace.txt"},
        {"--frames", "2,0-0,65535"},
    };
    for (const auto& extra : cases) {
        SCOPED_TRACE(extra.front() + " " + extra[1]);
        std::vector<std::string> args{CAPTURE, "--assets", TEST_ASSETS, "--key-at", "0", "--crc"};
        for (const std::string& a : extra) args.push_back(replace_all(a, "{dir}", dir_.string()));
        const ProgramResult r = run_program(args);
        expect_clean_end(r);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(count_lines(r.out), 3);  // a key from frame 0 ends the demo after frame 2
    }
    // The list covers the whole scratch folder after all the runs, so a leftover partial file
    // would fail it. Frames 0-65535 were asked for, but the run has three, so there are three
    // pictures.
    const std::vector<std::string> written{"shots", "shots/frame_000.png", "shots/frame_001.png",
                                           "shots/frame_002.png", "trace.txt"};
    EXPECT_EQ(listing(), written);
    EXPECT_EQ(count_lines(read_file_text(dir_ / "trace.txt")), 3);
}

// Reads a named pipe on a thread of its own until stopped, so that a writer
// never blocks on it, and counts the bytes.
class PipeReader {
public:
    // Opened without blocking, as an ordinary open for reading would wait for a writer that has
    // not been started yet. The descriptor is set before the thread starts, because drain uses it
    // at once.
    explicit PipeReader(const fs::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] { drain(); }) {}
    ~PipeReader() { stop(); }
    // The order matters: the join comes before the close, as the thread still reads from the
    // descriptor, and before bytes_ is returned, as that count is not atomic. The destructor may
    // call this again; it then finds nothing to join or close.
    std::size_t stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return bytes_;
    }

private:
    void drain() {
        char buffer[65536];
        // If the pipe could not be opened the loop is never entered, and the count stays 0.
        while (fd_ >= 0) {
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 20);
            // With no data this gives 0 or an error, and both mean to try again until stopping_ is
            // set. Data is counted even after that, so what the program left in the pipe is read
            // before the thread returns. The wait of 20 ms above bounds how late a stop is
            // noticed.
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got > 0) bytes_ += static_cast<std::size_t>(got);
            else if (stopping_) return;
        }
    }
    int fd_;
    std::atomic<bool> stopping_{false};
    std::size_t bytes_ = 0;
    // Declared last, so that the members drain works with are initialised before the thread runs.
    std::thread thread_;
};

class SpecialFileTest : public ScratchTest {};

// A recording to a named pipe or a device goes into it: writing beside it
// and renaming would put a plain file in its place.
TEST_F(SpecialFileTest, APipeIsWrittenInPlace) {
    for (const char* option : {"--trace", "--y4m", "--gif"}) {
        SCOPED_TRACE(option);
        // The two dashes are skipped, so --y4m writes to y4m.pipe.
        const fs::path pipe = dir_ / (std::string(option + 2) + ".pipe");
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        // The reader has to be there before the run: opening a pipe for writing waits until
        // someone has it open for reading.
        PipeReader reader(pipe);
        const ProgramResult r =
            run_program({CAPTURE, "--assets", TEST_ASSETS, "--seed", "1", "--key-at", "0", option, pipe.string()});
        // Stopped only after the program has ended, so the count covers its whole output.
        const std::size_t bytes = reader.stop();
        expect_clean_end(r);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(fs::is_fifo(pipe)) << "the pipe was replaced";
        EXPECT_GT(bytes, 0u);
        EXPECT_FALSE(fs::exists(pipe.string() + ".partial"));
    }
}

// ---- Standard output ---------------------------------------------------------------

TEST(ClosedOutputTest, AReaderThatStopsEndsTheRunQuietly) {
    for (const char* record : {"--crc", "--trace"}) {
        SCOPED_TRACE(record);
        // No key is given, so the run is not cut short after three frames.
        std::vector<std::string> args{CAPTURE, "--assets", TEST_ASSETS, "--seed", "1", record};
        if (std::string(record) == "--trace") args.push_back("-");
        RunSettings settings;
        settings.close_output_after = 0;
        const ProgramResult r = run_program(args, settings);
        // This also rules out an end by SIGPIPE, the usual fate of a program that writes to a pipe
        // no one reads.
        expect_clean_end(r);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err.find("vornikalo-capture:"), std::string::npos) << r.err;
        // The first letter is left out so that both spellings, with a capital and without, are
        // caught.
        EXPECT_EQ(r.err.find("ipe"), std::string::npos) << r.err;  // no "Broken pipe"
    }
}

TEST(ClosedOutputTest, AFullDeviceIsAnError) {
    // Writes to this device fail with "No space left on device", which stands in for a full disk;
    // not every system has it.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    RunSettings settings;
    settings.output_path = "/dev/full";
    const ProgramResult r =
        run_program({CAPTURE, "--assets", TEST_ASSETS, "--seed", "1", "--crc"}, settings);
    expect_clean_end(r);
    // Unlike a reader that stops, output lost to a full device makes the run fail.
    EXPECT_EQ(r.exit_code, 2);
    expect_message_line(r.err, "vornikalo-capture: cannot write to standard output: No space left on device");
}

}  // namespace
}  // namespace vornikalo
