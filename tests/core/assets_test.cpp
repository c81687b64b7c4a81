// The asset file: the run-length decoder and encoder, where the programs look
// for the file, and the project's own zizido.1 against its sources in assets/.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "assets/asset_sources.h"
#include "effects/messages.h"
#include "support/run_program.h"
#include "support/scratch_files.h"
#include "video/assets.h"

namespace vornikalo {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Bytes = std::vector<std::uint8_t>;

const std::string MAKE_ASSETS = VORNIKALO_MAKE_ASSETS;
const fs::path SOURCES = VORNIKALO_ASSET_SOURCES;
// Globals in one source file are initialised in the order they are written, so this line has to
// stay below SOURCES, from which it is built.
const fs::path COMMITTED = SOURCES / "zizido.1";
const std::string LOOKUP_PROBE = VORNIKALO_LOOKUP_PROBE;
// Unlike the scratch folders, this one lies at a fixed place, so what a test leaves here is still
// here for the next run.
const fs::path LOOKUP_DATA_DIR = VORNIKALO_LOOKUP_DATA_DIR;

// The parentheses matter: Bytes{count, value} would be a list of two bytes, not count copies of
// value.
Bytes repeated(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ---- Decoder -------------------------------------------------------------------

struct DecodeCase {
    const char* name;
    Bytes block;
    // In pixels. Together they set how much the decoder wants to fill, which may be less or more
    // than store_bytes.
    int width, rows;
    RleMap map;
    // Chosen apart from width and rows, so that a case can give the decoder too little room (5
    // bytes for a row of 8) or more than it needs (80 for two rows of 32).
    std::size_t store_bytes;
    Bytes store;      // the whole store afterwards
    // Counts pixels decoded, not bytes stored: the case with 5 bytes of room for a run of 8
    // expects 8. It can also pass width times rows: 28 + 10 + 32 gives 70 where two rows of 32 are
    // 64, because the crossing run is kept whole.
    std::size_t end;  // the store position decoding ends at
};

// A byte from 193 to 255 is a repeat code for the byte after it, with the count being the code
// less 192: 195, 200 gives three pixels of 200. A byte up to 192 is a pixel itself. The expected
// stores are written out by hand rather than taken from the encoder, so a mistake shared by both
// sides would still show here.
std::vector<DecodeCase> decode_cases() {
    const auto id = RleMap::Identity;
    return {
        {"192 is one pixel of 192", {192, 192}, 2, 1, id, 2, {192, 192}, 2},
        {"193 repeats the next byte once", {193, 7, 8}, 2, 1, id, 2, {7, 8}, 2},
        {"255 repeats it 63 times", {255, 9, 4}, 64, 1, id, 64, joined({repeated(63, 9), {4}}), 64},
        {"a value of 193 or more after a code is a value",
         {195, 200, 193, 255, 193, 193, 6}, 6, 1, id, 6, {200, 200, 200, 255, 193, 6}, 6},
        // 28 pixels, then a run of 10 from column 28 of a 32-pixel row: it
        // ends that row, and the next row still takes 32 pixels.
        {"a run that crosses a row end",
         joined({repeated(28, 1), {202, 2}, repeated(32, 3)}), 32, 2, id, 80,
         joined({repeated(28, 1), repeated(10, 2), repeated(32, 3), repeated(10, 0)}), 70},
        {"codes beyond the rows are not read", {1, 2, 3, 4}, 2, 1, id, 4, {1, 2, 0, 0}, 2},
        {"a block that ends early", {4, 5, 6}, 4, 2, id, 8, {4, 5, 6, 0, 0, 0, 0, 0}, 3},
        {"a repeat code whose value is past the block", {4, 200}, 4, 1, id, 4, {4, 0, 0, 0}, 1},
        {"a store that would overflow keeps what fits", {200, 7}, 8, 1, id, 5, repeated(5, 7), 8},
        {"the font's ink 0 becomes 1 and every other value 0",
         {0, 5, 195, 0, 195, 9, 192}, 9, 1, RleMap::FontInk, 9, {1, 0, 1, 1, 1, 0, 0, 0, 0}, 9},
    };
}

// Decodes each case into the front of a longer buffer and checks three things: the position
// returned, the whole store, and the guard bytes behind it.
TEST(RleDecoder, EdgeCases) {
    constexpr std::uint8_t GUARD = 0xEE;
    for (const DecodeCase& c : decode_cases()) {
        SCOPED_TRACE(c.name);
        Bytes buffer(c.store_bytes + 16, GUARD);  // the store, then bytes it must not touch
        // The decoder leaves the bytes it does not reach as they were. The cases that end early
        // expect zeros there, so the store has to start as zeros and not as the guard value.
        std::fill_n(buffer.begin(), c.store_bytes, std::uint8_t{0});
        // The span covers the store alone, so its size is how the decoder learns where to stop
        // writing.
        const std::size_t end = decode_rle_block(
            c.block, c.width, c.rows, std::span(buffer).first(c.store_bytes), c.map);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(c.store_bytes)), c.store);
        EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<long>(c.store_bytes), buffer.end(),
                                [](std::uint8_t b) { return b == GUARD; }))
            << "written past the store";
    }
}

// ---- Encoder -------------------------------------------------------------------

TEST(AssetEncoder, WritesHighValuesAsRunsAndNeverCrossesARowEnd) {
    struct Case {
        const char* name;
        Bytes pixels;
        int width, rows;
        // The exact bytes, since several codings could decode to the same pixels. 65 sevens must
        // be 255, 7 (63 of them) and 194, 7 (the other two); six nines in rows of three must be
        // two runs of 195, 9 and not one of 198, 9.
        Bytes codes;
    };
    const Case cases[] = {
        {"a single low value is itself", {192, 0}, 2, 1, {192, 0}},
        {"a single value of 193 or more is a run of one", {193, 255}, 2, 1, {193, 193, 193, 255}},
        {"a run", {5, 5, 5}, 3, 1, {195, 5}},
        {"runs are at most 63 long", repeated(65, 7), 65, 1, {255, 7, 194, 7}},
        {"a row end ends a run", repeated(6, 9), 3, 2, {195, 9, 195, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(asset_tools::encode_rows(c.pixels.data(), c.width, c.rows), c.codes);
    }
}

TEST(AssetEncoder, DecoderGivesBackWhatItEncoded) {
    // The seed is fixed and the standard defines this generator's sequence, so a failure comes
    // back with the same pixels on the next run.
    std::mt19937 generator(1999);
    // A width of 1 ends a row at every pixel, while 200 and 741 leave room for runs longer than
    // the 63 a single code can hold.
    for (const int width : {1, 7, 32, 64, 200, 741}) {
        const int rows = 5;
        Bytes pixels(static_cast<std::size_t>(width) * rows);
        // Runs of every length and values from both sides of the codes.
        for (std::size_t i = 0; i < pixels.size();) {
            // Lengths go from 1 to 90 and take no notice of the row width, so the encoder has to
            // split runs both at 63 and at row ends. The minimum keeps the last run inside the
            // buffer.
            const std::size_t run = std::min<std::size_t>(generator() % 90 + 1, pixels.size() - i);
            // About half the values fall in 185 to 255, on both sides of the step from 192 to 193
            // where a lone pixel begins to need a repeat code. The other half are spread over the
            // whole byte.
            const auto value = static_cast<std::uint8_t>(generator() % 2 ? 185 + generator() % 71 : generator() % 256);
            std::fill_n(pixels.begin() + static_cast<long>(i), run, value);
            i += run;
        }
        const Bytes codes = asset_tools::encode_rows(pixels.data(), width, rows);
        Bytes store(pixels.size());
        // The end equals the pixel count only because the encoder stops its runs at row ends; a
        // run carried over one would push the position past it.
        EXPECT_EQ(decode_rle_block(codes, width, rows, store, RleMap::Identity), pixels.size());
        EXPECT_EQ(store, pixels) << "width " << width;
    }
}

// ---- Sources ---------------------------------------------------------------------

class AssetSourcesTest : public ScratchTest {};

TEST_F(AssetSourcesTest, PbmPlainAndRawGiveTheSameBits) {
    // The plain file has digits both run together and spaced apart, which must read alike. Its
    // second row, 0110000001, is 0x60 0x40 in the raw file.
    const fs::path plain = dir_ / "plain.pbm", raw = dir_ / "raw.pbm";
    write_file_text(plain, "P1\n# a comment\n10 2\n1000000001\n01 1 0000001\n");
    // Rows of 10 bits padded to two bytes each. One literal: GCC 12 at -O2 with
    // both the address and undefined-behaviour sanitizers wrote 0x70 for the
    // 0x60 of a concatenation of three.
    write_file_text(raw, std::string("P4\n# a comment\n10 2\n\x80\x40\x60\x40"));
    asset_tools::Bitmap a, b;
    std::string error;
    ASSERT_TRUE(asset_tools::read_pbm(plain.string(), a, error)) << error;
    ASSERT_TRUE(asset_tools::read_pbm(raw.string(), b, error)) << error;
    // One byte per pixel, row after row. The six padding bits at the end of each raw row must not
    // turn up here, or the second row would start at the wrong place.
    const Bytes bits = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(a.bits, bits);
    EXPECT_EQ(b.bits, bits);
    EXPECT_EQ(a.width, 10);
    EXPECT_EQ(a.height, 2);
    // Two rows of two bytes are due and one byte is there.
    write_file_text(raw, "P4\n10 2\n\x80");
    EXPECT_FALSE(asset_tools::read_pbm(raw.string(), b, error));
    EXPECT_NE(error.find("ends early"), std::string::npos) << error;
}

TEST_F(AssetSourcesTest, TextArtErrorsNameTheLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"a short row", "; two rows of four\n#..#\n#.#\n", "art.txt:3: a row must have 4 characters, not 3"},
        {"a stray character", "#..#\n#.x#\n", "art.txt:2: unexpected character 'x'"},
        {"a row too many", "#..#\n....\n####\n", "art.txt:3: more than 2 rows"},
        {"a row too few", "#..#\n", "1 rows of art, 2 wanted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file_text(dir_ / "art.txt", c.text);
        Bytes pixels;
        std::string error;
        // The image wanted is 4 wide and 2 high, and 254 is the value a '#' becomes.
        EXPECT_FALSE(asset_tools::read_text_art((dir_ / "art.txt").string(), 4, 2, 254, pixels, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // What the reader must put up with: a comment, a '-' that gives 0 just as a '.' does, a line
    // ending in carriage return and newline, and an empty line at the end.
    write_file_text(dir_ / "art.txt", "; comment\n#.-#\r\n....\n\n");
    Bytes pixels;
    std::string error;
    ASSERT_TRUE(asset_tools::read_text_art((dir_ / "art.txt").string(), 4, 2, 254, pixels, error)) << error;
    EXPECT_EQ(pixels, (Bytes{254, 0, 0, 254, 0, 0, 0, 0}));
}

// ---- Where the file is looked for -------------------------------------------

class AssetLookupTest : public ScratchTest {};

TEST_F(AssetLookupTest, TheVariableOrElseDataDirectoryThenInstalledTreeThenProgramDirectoryNeverWorkingDirectory) {
    // The installed tree: ../share/vornikalo from the program's directory. A
    // file in the working directory is never read unless named.
    enum Place { WORK, PROGRAM, TREE, DATA, NONE };
    struct Case {
        bool in_work, in_program, in_tree, in_data;
        // The place whose file must win. Its value is also the index into places and present
        // below, so the enumerators and both arrays must keep one order; NONE lies past the last
        // index and is tested for before it is used as one.
        Place opened;
    };
    // Taken together the rows give the order data, tree, program. The row with only the working
    // directory's file expects NONE. The last row must stay all false: it clears every place,
    // which the cases for the variable further down rely on, and leaves no file behind in the
    // shared data folder.
    const Case cases[] = {
        {true, true, true, true, DATA},        {true, true, true, false, TREE},
        {true, true, false, false, PROGRAM},   {false, true, false, true, DATA},
        {false, true, true, false, TREE},      {false, false, true, true, DATA},
        {true, false, false, false, NONE},     {false, false, false, false, NONE},
    };
    const fs::path work = dir_ / "work", program = dir_ / "bin", tree = dir_ / "share" / "vornikalo";
    fs::create_directories(work);
    fs::create_directories(program);
    fs::create_directories(tree);
    fs::create_directories(LOOKUP_DATA_DIR);
    const fs::path probe = program / "probe";
    // The search starts from the program's own directory, so the probe is copied to where the test
    // can decide what lies beside it and in ../share.
    fs::copy_file(LOOKUP_PROBE, probe);
    const fs::path places[] = {work / "zizido.1", program / "zizido.1", tree / "zizido.1",
                               LOOKUP_DATA_DIR / "zizido.1"};
    RunSettings settings;
    settings.working_directory = work.string();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "work " << c.in_work << ", program " << c.in_program
                                          << ", tree " << c.in_tree << ", data " << c.in_data);
        const bool present[] = {c.in_work, c.in_program, c.in_tree, c.in_data};
        for (int p = 0; p < 4; ++p) {
            // Removed first, as the file may be left from the case before or, in the data folder,
            // from an earlier run. Removing a file that is not there is no error.
            fs::remove(places[p]);
            if (present[p]) write_file_text(places[p], "asset file");
        }
        const ProgramResult r = run_program({probe.string()}, settings);
        if (c.opened == NONE) {
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_NE(r.err.find("cannot open the asset file zizido.1"), std::string::npos) << r.err;
            // The message must list each place that was searched, with the reason it failed.
            for (const fs::path& place : {places[PROGRAM], places[TREE], places[DATA]})
                EXPECT_NE(r.err.find(place.string() + ": No such file or directory"), std::string::npos)
                    << r.err;
            // The working directory must not even be named, which shows that it was not tried.
            EXPECT_EQ(r.err.find(places[WORK].string()), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            // The probe prints the path it opened and the comparison is exact, so the installed
            // tree has to appear as share/vornikalo under the scratch folder and not by way of
            // bin/.. as well.
            EXPECT_EQ(r.out, places[c.opened].string() + "\n");
        }
    }

    // VORNIKALO_ASSETS names the file alone (a missing one stops the
    // program rather than falling back to another place); an empty one is
    // as none; --assets wins over it. In the same test as the search, whose
    // data folder is shared by every run of the probe.
    const fs::path named = dir_ / "named.1";
    // Now the one file the search can find, since the last case above emptied the other places. It
    // is what an empty variable must lead to, and what a missing named file must not.
    write_file_text(places[PROGRAM], "asset file");
    const fs::path option = dir_ / "option.1";
    write_file_text(option, "asset file");
    struct VariableCase {
        std::string variable;
        bool named_exists;
        std::string option;  // what --assets names, or empty
        fs::path opened;     // empty: none
    };
    const VariableCase variable_cases[] = {
        {named.string(), true, "", named},
        {named.string(), false, "", {}},
        {"", true, "", places[PROGRAM]},
        {named.string(), true, option.string(), option},
    };
    for (const VariableCase& c : variable_cases) {
        SCOPED_TRACE(c.variable + (c.named_exists ? " (there)" : " (missing)"));
        fs::remove(named);
        if (c.named_exists) write_file_text(named, "asset file");
        // env sets the variable for the probe alone, so the test's own environment stays as it
        // was. With an empty value the variable is still set, which is a different case from its
        // being absent.
        std::vector<std::string> args{"/usr/bin/env", "VORNIKALO_ASSETS=" + c.variable, probe.string()};
        // The probe takes the path as a bare argument. With no option to test the argument is left
        // out altogether, as an empty string would still count as one.
        if (!c.option.empty()) args.push_back(c.option);
        const ProgramResult r = run_program(args);
        if (c.opened.empty()) {
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_NE(r.err.find(named.string() + ": No such file or directory"), std::string::npos) << r.err;
            // The file beside the program is there and would open, so its absence from the message
            // shows that the search stopped at the named one.
            EXPECT_EQ(r.err.find(places[PROGRAM].string()), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(r.out, c.opened.string() + "\n");
        }
    }
}

// ---- The project's own asset file ----------------------------------------------

class ProjectAssetFileTest : public ScratchTest {};

TEST_F(ProjectAssetFileTest, EncoderRemakesTheCommittedFileByteForByte) {
    const fs::path made = dir_ / "zizido.1";
    const ProgramResult r =
        run_program({MAKE_ASSETS, "--sources", SOURCES.string(), "--output", made.string()});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // The spaces belong to the match: the encoder's report sets each block's size limit
    // right-aligned in five columns.
    for (const char* budget : {" of   176 bytes", " of   366 bytes", " of 10509 bytes"})
        EXPECT_NE(r.out.find(budget), std::string::npos) << r.out;
    // The size is checked by itself, so that a committed file of the wrong length is told apart
    // from one with the right length and stale contents.
    const Bytes committed = read_file_bytes(COMMITTED);
    EXPECT_EQ(committed.size(), ASSET_FILE_BYTES);
    EXPECT_TRUE(read_file_bytes(made) == committed)
        << "assets/zizido.1 is not what the sources encode to; run vornikalo-make-assets";
}

TEST_F(ProjectAssetFileTest, EncoderRefusesAnImageThatDoesNotFitItsBlock) {
    for (const char* name : {asset_tools::PLANE_TEXTURE_SOURCE, asset_tools::FONT_SOURCE})
        fs::copy_file(SOURCES / name, dir_ / name);
    std::string checkerboard;  // a run per pixel: far beyond 366 bytes
    for (int v = 0; v < BRANCH_MASK_ROWS; ++v) {
        // Neighbours in a row always differ, so no run is longer than one pixel. A lone 0 costs
        // one byte and a lone value of 193 or more costs two, so the coding comes out no smaller
        // than the image.
        for (int u = 0; u < BRANCH_MASK_WIDTH; ++u) checkerboard += (u + v) % 2 ? '#' : '.';
        checkerboard += '\n';
    }
    write_file_text(dir_ / asset_tools::BRANCH_MASK_SOURCE, checkerboard);
    const ProgramResult r = run_program({MAKE_ASSETS, "--sources", dir_.string()});
    EXPECT_EQ(r.exit_code, 1);
    // If the name is missing this is npos, and a search from npos finds nothing, so the next check
    // fails as it should.
    const std::size_t line = r.out.find("branch mask");
    EXPECT_NE(r.out.find("TOO LONG", line), std::string::npos) << r.out;
    // The first TOO LONG in the whole report must also be the first one from the branch mask
    // onward, so no block reported before it was marked.
    EXPECT_EQ(r.out.find("TOO LONG"), r.out.find("TOO LONG", line)) << "only the branch mask";
    EXPECT_NE(r.err.find("does not fit"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "zizido.1"));
}

TEST_F(ProjectAssetFileTest, EncoderRefusesSourcesThatAreNotImagesBeforeReadingThem) {
    struct Case {
        const char* name;
        // A function rather than a text, because some cases are not regular files and have to be
        // made by other calls.
        std::function<void(const fs::path&)> make_font;  // makes font.pbm
        std::string error;
    };
    const Case cases[] = {
        // 10^10 pixels claimed by 17 bytes: refused before any room is made.
        {"a header far larger than its file",
         [](const fs::path& p) { write_file_text(p, "P4 100000 100000\n"); },
         "the PBM image ends early (100000 x 100000 pixels do not fit in 17 bytes)"},
        {"a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "is a device, not a file"},
        {"a named pipe", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, "is a named pipe, not a file"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "is a folder, not a file"},
        {"a file larger than any source",
         [](const fs::path& p) { std::ofstream(p) << "P1 742 97\n" << std::string(2 << 20, '0'); },
         "larger than any asset source can be"},
    };
    // The other two sources are the real ones, so the font is the only reason to refuse.
    for (const char* name : {asset_tools::PLANE_TEXTURE_SOURCE, asset_tools::BRANCH_MASK_SOURCE})
        fs::copy_file(SOURCES / name, dir_ / name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path font = dir_ / asset_tools::FONT_SOURCE;
        // The case before may have left a folder, a pipe or a link here, and mkfifo and
        // create_symlink fail on a name already taken. For the link to /dev/zero only the link
        // itself is removed.
        fs::remove_all(font);
        c.make_font(font);
        RunSettings settings;
        const ProgramResult r = run_program({MAKE_ASSETS, "--sources", dir_.string()}, settings);
        // Opening a pipe that has no writer waits for one, and /dev/zero has no end. An encoder
        // that opened or read either before checking its kind would hang, and this line would
        // report it.
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir_ / "zizido.1"));
    }
}

TEST_F(ProjectAssetFileTest, EncoderWritesThroughNoLinkAndKeepsADevice) {
    // Links at the name the encoder once wrote aside, and at the output's
    // own name, to a file of someone else's.
    const fs::path theirs = dir_ / "theirs";
    write_file_text(theirs, "theirs");
    const fs::path made = dir_ / "zizido.1";
    // Both links point at the same file, so a write through either one changes its text and fails
    // the check below.
    fs::create_symlink(theirs, dir_ / "zizido.1.partial");
    fs::create_symlink(theirs, made);
    ProgramResult r = run_program({MAKE_ASSETS, "--sources", SOURCES.string(), "--output", made.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file_text(theirs), "theirs");
    // The output must take the link's place as a file of its own.
    EXPECT_FALSE(fs::is_symlink(made)) << "the link was kept";
    EXPECT_TRUE(read_file_bytes(made) == read_file_bytes(COMMITTED));
    // A device stays a device; a full one is an error.
    r = run_program({MAKE_ASSETS, "--sources", SOURCES.string(), "--output", "/dev/null"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // An encoder that put its output in place by renaming would leave an ordinary file under this
    // name.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // Linux answers each write to /dev/full with "no space left", which gives a full disk without
    // having to fill one.
    r = run_program({MAKE_ASSETS, "--sources", SOURCES.string(), "--output", "/dev/full"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("cannot write /dev/full: the disk is full"), std::string::npos) << r.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    // A directory is listed in no set order. The exact list shows that the encoder left no working
    // file of its own and did not remove the other link.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"theirs", "zizido.1", "zizido.1.partial"}));
}

// The committed file decoded as load_assets decodes it.
struct DecodedAssets {
    // Bytes(n) is n zeros. They matter because the check of the plane texture expects zeros after
    // its last row, where the decoder writes nothing.
    Bytes plane = Bytes(PLANE_TEXTURE_BYTES), branch = Bytes(BRANCH_MASK_BYTES),
          font = Bytes(FONT_MASK_BYTES);
    std::size_t plane_end = 0, branch_end = 0, font_end = 0;
};

// The file is three blocks end to end: plane texture, branch mask, font. Each decode is given its
// own block only, so a faulty one cannot run on into the next.
DecodedAssets decode_committed_file() {
    const Bytes file = read_file_bytes(COMMITTED);
    DecodedAssets d;
    // Taking a subspan past the end is undefined, so a short file returns with the ends still 0.
    // The tests that use the result then fail on their checks instead of reading outside the file.
    if (file.size() < ASSET_FILE_BYTES) return d;
    const std::span<const std::uint8_t> bytes(file);
    d.plane_end = decode_rle_block(bytes.subspan(0, PLANE_BLOCK_BYTES), PLANE_TEXTURE_WIDTH,
                                   PLANE_TEXTURE_ROWS, d.plane, RleMap::Identity);
    d.branch_end = decode_rle_block(bytes.subspan(PLANE_BLOCK_BYTES, BRANCH_BLOCK_BYTES),
                                    BRANCH_MASK_WIDTH, BRANCH_MASK_ROWS, d.branch, RleMap::Identity);
    d.font_end = decode_rle_block(bytes.subspan(PLANE_BLOCK_BYTES + BRANCH_BLOCK_BYTES, FONT_BLOCK_BYTES),
                                  FONT_IMAGE_WIDTH, FONT_IMAGE_ROWS, d.font, RleMap::FontInk);
    return d;
}

TEST(ProjectAssetFile, DecodesToItsSources) {
    asset_tools::AssetSources sources;
    std::string error;
    ASSERT_TRUE(asset_tools::load_sources(SOURCES.string(), sources, error)) << error;
    const DecodedAssets d = decode_committed_file();
    // No run crosses a row end, so each store ends exactly after its rows.
    EXPECT_EQ(d.plane_end, sources.plane_texture.size());
    // An end that is too large would mean a run carried over a row end, and one that is too small
    // a block that ran out before its rows were filled.
    EXPECT_EQ(d.branch_end, sources.branch_mask.size());
    EXPECT_EQ(d.font_end, FONT_MASK_BYTES);
    EXPECT_TRUE(std::equal(sources.plane_texture.begin(), sources.plane_texture.end(), d.plane.begin()));
    EXPECT_TRUE(std::all_of(d.plane.begin() + static_cast<long>(sources.plane_texture.size()),
                            d.plane.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(sources.branch_mask.begin(), sources.branch_mask.end(), d.branch.begin()));
    // The decoded font is a mask and not the image: a pixel of FONT_INK becomes 1 and the others
    // 0, so it cannot be compared with the source directly.
    for (std::size_t i = 0; i < FONT_MASK_BYTES; ++i)
        ASSERT_EQ(d.font[i], sources.font_image[i] == asset_tools::FONT_INK ? 1 : 0) << "font pixel " << i;
    // Each image holds what its filler draws.
    EXPECT_NE(std::find(d.plane.begin(), d.plane.end(), 253), d.plane.end());
    EXPECT_NE(std::find(d.branch.begin(), d.branch.end(), 254), d.branch.end());
}

// Where each glyph's ink lies, in the columns draw_glyph reads.
struct GlyphInk {
    bool any = false;
    // Rows of the whole font image, not counted from the glyph's top; -1 as long as no ink is
    // found.
    int top = -1, bottom = -1;  // first and last font row with ink
    bool last_column = false;   // ink in the last column drawn
};

// Looks at every second column from r.left, with right and bottom exclusive. The font is indexed
// without a check, so the rectangle must lie inside the image.
GlyphInk glyph_ink(const Bytes& font, const GlyphRect& r) {
    GlyphInk ink;
    // Moves to the last column the loop below will visit. With left 10 and right 15 the columns
    // are 10, 12 and 14, so it is 14; with right 14 they are 10 and 12, so it is 12.
    int last = r.left;
    while (last + 2 < r.right) last += 2;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; x += 2) {
            if (!font[static_cast<std::size_t>(y) * FONT_MASK_STRIDE + x]) continue;
            // Rows are visited from the top down, so the first ink found fixes the top and the
            // latest one is the bottom.
            if (!ink.any) ink.top = y;
            ink.any = true;
            ink.bottom = y;
            ink.last_column = ink.last_column || x == last;
        }
    return ink;
}

TEST(ProjectAssetFile, GlyphsFillTheirRectanglesAndShareTheBaseline) {
    const DecodedAssets d = decode_committed_file();
    Messages messages;
    build_glyph_table(messages, 1, 1);
    constexpr int LOWER_CASE_TOP = 35, BASELINE = 61;  // lower case: ascenders, first row below
    const std::string descenders = "gjpqy", ascenders = "bdfhkl", x_height = "acemnorsuvwxz";
    // Taken from the first letter in x_height that the loop meets, which is 'a' at glyph 29. It is
    // therefore set before glyphs 55 and 56 are compared with it.
    int x_height_top = -1;
    // The glyph table is read from index 1 up to and including GLYPH_COUNT.
    for (int g = 1; g <= GLYPH_COUNT; ++g) {
        const GlyphRect& r = messages.GlyphTable[g];
        const GlyphInk ink = glyph_ink(d.font, r);
        const bool lower = g >= 29 && g <= 56;
        // Glyphs 29 to 54 are 'a' to 'z'. 55 and 56 are ä and ö, which have no char here and stay
        // '\0': they skip the checks by letter but still get the baseline check for lower case.
        const char letter = g >= 29 && g <= 54 ? static_cast<char>('a' + g - 29) : '\0';
        SCOPED_TRACE(::testing::Message() << "glyph " << g << (letter ? std::string(" ") + letter : ""));
        ASSERT_TRUE(ink.any);
        EXPECT_FALSE(ink.last_column) << "no space before the next glyph";
        if (!lower) {
            // Glyphs outside the lower case must touch both the first and the last row of their
            // rectangle; the last is bottom - 1, as bottom is exclusive.
            EXPECT_EQ(ink.top, r.top);
            EXPECT_EQ(ink.bottom, r.bottom - 1);
        } else if (letter && descenders.find(letter) != std::string::npos) {
            // The last ink must be on row 64 or lower, clearly below the 60 or 61 where the other
            // lower-case letters end.
            EXPECT_GT(ink.bottom, BASELINE + 2);
        } else {
            EXPECT_GE(ink.bottom, BASELINE - 1);
            EXPECT_LE(ink.bottom, BASELINE);
        }
        if (letter && ascenders.find(letter) != std::string::npos) {
            EXPECT_EQ(ink.top, LOWER_CASE_TOP);
        }
        if (letter && x_height.find(letter) != std::string::npos) {
            if (x_height_top < 0) x_height_top = ink.top;
            EXPECT_EQ(ink.top, x_height_top) << "one x-height for the lower case";
        }
        if (g == 55 || g == 56) {
            EXPECT_LT(ink.top, x_height_top) << "ä and ö carry their dots";
        }
    }
}

// ---- Pictures of the decoded images ----------------------------------------------

// Width and height from a PNG file's header, or (0, 0).
std::pair<int, int> png_size(const fs::path& path) {
    const Bytes b = read_file_bytes(path);
    const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes are the 8 of the signature, 4 of length, 4 of chunk type, and 4 each for width and
    // height. The size is tested first, so that neither the comparison nor the reads below leave
    // the buffer.
    if (b.size() < 24 || !std::equal(signature.begin(), signature.end(), b.begin())) return {0, 0};
    // PNG stores its numbers with the high byte first: 0, 0, 1, 64 is 256 + 64 = 320, the width
    // expected of the plane texture's picture.
    const auto be32 = [&](int at) { return b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]; };
    return {be32(16), be32(20)};
}

class DumpAssetsTest : public ScratchTest {};

TEST_F(DumpAssetsTest, WritesThePicturesAndRunsNoFrame) {
    const fs::path out = dir_ / "pictures";
    const ProgramResult r =
        run_program({CAPTURE, "--assets", COMMITTED.string(), "--dump-assets", out.string(), "--crc"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // --crc is given as well, so silence shows that the dump takes the place of the run and does
    // not come before it.
    EXPECT_EQ(r.out, "") << "no frame was to run";
    // Each factor pair is the image's size in pixels times its enlargement: the plane texture
    // grows 10 times across and 8 times down, the branch mask 8 times both ways, the font twice.
    EXPECT_EQ(png_size(out / "plane_texture.png"), std::make_pair(32 * 10, 29 * 8));
    EXPECT_EQ(png_size(out / "branch_mask.png"), std::make_pair(64 * 8, 40 * 8));
    EXPECT_EQ(png_size(out / "font.png"), std::make_pair(742 * 2, 96 * 2));
    // The width depends on the message texts, so it has only a lower bound, 640. The height is
    // fixed: six lines of 30 rows and five gaps are 185 rows, doubled to 370.
    const auto [width, height] = png_size(out / "messages.png");
    EXPECT_GT(width, 320 * 2) << "the longest message is wider than the screen";
    EXPECT_EQ(height, (6 * 30 + 5) * 2) << "a line of 30 rows for each message, one between them";
}

}  // namespace
}  // namespace vornikalo
