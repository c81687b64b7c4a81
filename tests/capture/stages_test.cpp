// Frames drawn step by step (vornikalo-capture --stages): the steps come in
// the driver's order, each changes the picture exactly where it draws
// something, the last is the frame itself, and drawing a frame in stages
// leaves the run as it was. Then the tool's pictures, and its bad arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capture/stages.h"
#include "driver/demo.h"
#include "headless/headless_run.h"
#include "host/picture_crc.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/scratch_files.h"
#include "support/test_support.h"

namespace vornikalo {
namespace {

namespace fs = std::filesystem;
using namespace testing;


using Pixels = std::vector<std::uint8_t>;

// Each record is four fields parted by blanks: a word, the frame, its CRC in hex and a delay. The
// word and the delay are read just to step over them. Reading stops at the first record that does
// not parse, and a file that cannot be opened gives an empty map, so the caller's at() then throws
// and the test fails.
std::map<unsigned, std::uint32_t> golden_crcs(const std::string& name) {
    std::map<unsigned, std::uint32_t> crcs;
    std::ifstream in(TEST_DATA + "/" + name);
    std::string word, crc;
    unsigned frame = 0, delay = 0;
    while (in >> word >> frame >> crc >> delay) crcs[frame] = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16));
    return crcs;
}

// Goes by the length of a, so b must be at least as long. The caller checks the picture's size
// first.
long pixels_differing(const Pixels& a, const Pixels& b) {
    long n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// ---- In this process -------------------------------------------------------------

// Whether each step draws something in the frame, seed 1 on the test asset
// file: the moon is behind the camera until it has turned (frame 110 on),
// the band is darkened from frame 10, the first message enters at the right
// edge only after frame 0, and around frames 460 to 480 the camera, above
// the tree, turns away from it: the trunk goes out of sight, then the box.
struct StageCase {
    // Compared with the driver's FrameCounter before that frame is drawn.
    std::uint16_t frame;
    // Entry k belongs to the FrameStep of value k + 1, and says whether that step must change the
    // picture the step before it left.
    bool draws[FRAME_STEP_COUNT];  // plane, trunk, branches, snow, band, messages
};

// Must stay in rising frame order: the test waits for one case at a time, so a frame placed after
// a later one would not be met and would hold up the cases behind it.
const StageCase STAGE_CASES[] = {
    {0, {false, true, true, true, false, false}},
    {10, {false, true, true, true, true, true}},
    {110, {true, true, true, true, true, true}},
    {460, {false, false, true, true, true, true}},
    {480, {false, false, false, true, true, true}},
    {550, {true, true, true, true, true, true}},
};

// The writes counted agree with the pictures: the fillers' are where the
// objects' steps left something not 0 (they start from a cleared frame and
// never plot 0); every pixel the snow or the text changed was counted as
// theirs, and every pixel counted as theirs holds their colours after them.
void expect_counts_match_pictures(const capture::FrameStages& st) {
    const Pixels& objects = st.after(FrameStep::branches);
    const Pixels& snow = st.after(FrameStep::snow);
    const Pixels& band = st.after(FrameStep::band);
    const Pixels& text = st.after(FrameStep::messages);
    long wrong_fills = 0, wrong_flakes = 0, wrong_text = 0, flake_writes = 0, text_writes = 0;
    for (std::size_t i = 0; i < PICTURE_BYTES; ++i) {
        // Checked both ways: a counted pixel still 0 is wrong, and so is a pixel that is not 0 but
        // has no count.
        wrong_fills += (st.fills.counts[i] > 0) != (objects[i] != 0);
        const bool flake = st.flakes.counts[i] > 0;
        // A flake may land on a pixel that has its colour already, say 37 on 37: nothing changes,
        // yet the write counts and 37 lies within 35 to 40, so that is right. A changed pixel
        // without a count is wrong.
        wrong_flakes += (snow[i] != objects[i] && !flake) || (flake && (snow[i] < 35 || snow[i] > 40));
        flake_writes += st.flakes.counts[i];
        const bool ink = st.text.counts[i] > 0;
        // Unlike flakes, which may overlap, text may write a pixel at most once.
        wrong_text += (text[i] != band[i] && !ink) || (ink && text[i] != TEXT_COLOUR) || st.text.counts[i] > 1;
        text_writes += st.text.counts[i];
    }
    EXPECT_EQ(wrong_fills, 0);
    EXPECT_EQ(wrong_flakes, 0);
    EXPECT_EQ(wrong_text, 0);
    // Ties the totals to the whole picture: no writes means no change, and some writes must change
    // at least one pixel. The same holds for the text below, where frame 0 has neither.
    EXPECT_EQ(flake_writes > 0, st.after(FrameStep::snow) != objects);
    EXPECT_EQ(text_writes > 0, text != band);
}

TEST(FrameStagesTest, StepsComeInOrderAndTheRunStaysTheSame) {
    const std::unique_ptr<const Tables> tables = build_lookup_tables();
    const std::map<unsigned, std::uint32_t> golden = golden_crcs("seed1.crc");
    platform::HeadlessRun run(*tables, run_settings(1, std::nullopt, TEST_ASSETS));
    ASSERT_FALSE(run.stop());
    // The lambda moves this on through its reference as the run goes by, so it holds how many
    // cases have been drawn in stages.
    std::size_t next_case = 0;
    // The frames of the cases are drawn in stages, the others as usual.
    const auto draw = [&](Demo& demo, const Tables& t, bool key) -> const Picture& {
        // The bound is tested first, since after the last case there is no entry left to read.
        if (next_case >= std::size(STAGE_CASES) || STAGE_CASES[next_case].frame != demo.driver.FrameCounter)
            return draw_frame(demo, t, key);
        const StageCase& c = STAGE_CASES[next_case++];
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        const auto st = capture::draw_frame_in_stages(demo, t, key);
        EXPECT_EQ(st->counter, c.frame);
        // With this as the start, the first step too is judged by what it changed: in frame 0 the
        // plane must leave every pixel 0.
        Pixels before(PICTURE_BYTES, 0);  // the frame buffer starts cleared
        for (int k = 0; k < FRAME_STEP_COUNT; ++k) {
            SCOPED_TRACE(frame_step_name(static_cast<FrameStep>(k + 1)));
            EXPECT_EQ(st->pictures[k].size(), PICTURE_BYTES);
            // A picture of another size would make the comparisons below read past an end. It
            // returns by hand because ASSERT_ macros work just in functions returning void, and
            // this lambda returns a picture.
            if (st->pictures[k].size() != PICTURE_BYTES) return demo.video.screen;
            EXPECT_EQ(pixels_differing(st->pictures[k], before) > 0, c.draws[k]);
            before = st->pictures[k];
        }
        // After the loop, before holds the picture of the messages step.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), demo.video.screen.begin()))
            << "the last step is the frame";
        expect_counts_match_pictures(*st);
        return demo.video.screen;
    };
    // All frames are checked, not just those of the cases: a staged frame that disturbed the run's
    // state would show in the CRCs of the frames after it. A frame the golden file lacks makes
    // at() throw.
    while (const platform::RunFrame* frame = run.next(draw))
        EXPECT_EQ(platform::picture_crc(*frame->picture), golden.at(frame->counter)) << "frame " << frame->counter;
    // Without this a case whose frame did not come up would pass unseen.
    EXPECT_EQ(next_case, std::size(STAGE_CASES));
}

// Pins object_slot to the order in which setup_demo_scene fills SceneObjects. If the scene's
// objects were reordered, the steps would draw under the wrong names; a fourth object would have
// no step here.
TEST(FrameStagesTest, TheObjectsStepsAreTheirSlots) {
    platform::HeadlessHost host({1, TEST_ASSETS, nullptr});
    const auto demo = std::make_unique<Demo>();
    ASSERT_FALSE(start_demo(*demo, host));
    setup_demo_scene(*demo);
    EXPECT_EQ(demo->scene.object_count, 3);
    EXPECT_EQ(demo->scene.SceneObjects[object_slot(FrameStep::plane)].name.view(), "taso");
    EXPECT_EQ(demo->scene.SceneObjects[object_slot(FrameStep::trunk)].name.view(), "runko");
    EXPECT_EQ(demo->scene.SceneObjects[object_slot(FrameStep::branches)].name.view(), "oksat");
}

// ---- The tool ---------------------------------------------------------------------

const std::vector<std::string> STAGE_FILES = {
    "1-plane.png", "2-trunk.png", "3-branches.png", "4-snow.png", "5-band.png",
    "6-messages.png", "overdraw.png", "palette.png", "wireframe.png",
};

class StagesRunTest : public ScratchTest {
protected:
    // Runs the tool on the test assets with seed 1, the extra arguments last. {dir} stands for the
    // scratch folder, whose path is not known when the tables of cases are written.
    ProgramResult capture(const std::vector<std::string>& extra) const {
        std::vector<std::string> args{CAPTURE, "--assets", TEST_ASSETS, "--seed", "1"};
        for (const std::string& a : extra) args.push_back(replace_all(a, "{dir}", dir_.string()));
        return run_program(args);
    }

    // A directory iterator gives its entries in no set order, hence the sort. Subfolders are
    // listed by name but not entered.
    std::vector<std::string> files_in(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(StagesRunTest, TheLastStageIsThePictureOfPng) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        unsigned frame;
        // What one frame pixel becomes in the file. With --aspect it is 5 by 6, so 320 x 200
        // becomes 1600 x 1200, which is 4:3.
        int scale_x, scale_y;
    };
    const Case cases[] = {
        {"frame 110", {}, 110, 1, 1},
        {"frame 0 at 3 x", {"--scale", "3"}, 0, 3, 3},
        {"frame 550 at 4:3", {"--aspect"}, 550, 5, 6},
        {"the last frame after a key", {"--key-at", "100"}, 102, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path stages = dir_ / "stages", shots = dir_ / "shots";
        const std::string frame = std::to_string(c.frame);
        std::vector<std::string> stage_args{"--stages", frame, stages.string()};
        std::vector<std::string> png_args{"--png", shots.string(), "--frames", frame};
        // Both runs get the same options, so their pictures can be compared index by index.
        for (const std::string& o : c.options) {
            stage_args.push_back(o);
            png_args.push_back(o);
        }
        const ProgramResult made = capture(stage_args);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        EXPECT_EQ(made.out, "");
        EXPECT_EQ(files_in(stages), STAGE_FILES);
        const ProgramResult shot = capture(png_args);
        ASSERT_EQ(shot.exit_code, 0) << shot.err;

        char name[32];
        // Frame 0 gives frame_000.png and frame 110 gives frame_110.png.
        std::snprintf(name, sizeof name, "frame_%03u.png", c.frame);
        const PngPicture expected = read_png(shots / name);
        ASSERT_TRUE(expected.read);
        const PngPicture last = read_png(stages / "6-messages.png");
        ASSERT_TRUE(last.read);
        EXPECT_EQ(last.width, 320u * c.scale_x);
        EXPECT_EQ(last.height, 200u * c.scale_y);
        EXPECT_EQ(last.indices, expected.indices);
        // Equal indices under another palette would still look different, so both are compared.
        EXPECT_EQ(last.palette_rgb, expected.palette_rgb);
        for (const std::string& file : STAGE_FILES) {
            SCOPED_TRACE(file);
            const PngPicture p = read_png(stages / file);
            ASSERT_TRUE(p.read);
            EXPECT_EQ(p.colour_type, PNG_COLOR_TYPE_PALETTE);
            EXPECT_EQ(p.width, 320u * c.scale_x);
            // The steps' pictures have the frame's exact height. For the others just a lower bound
            // is asked, 100 rows times the scale.
            if (file[0] >= '1' && file[0] <= '6') EXPECT_EQ(p.height, 200u * c.scale_y);
            else EXPECT_GT(p.height, 100u * c.scale_y);
        }
        // The next case uses the same folders: files left from this one would satisfy the checks
        // even if the tool wrote nothing.
        fs::remove_all(stages);
        fs::remove_all(shots);
    }
}

TEST_F(StagesRunTest, AnOptionsValuesMayFollowAnEqualsSign) {
    const ProgramResult r = capture({"--stages=3", "{dir}/stages"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(files_in(dir_ / "stages"), STAGE_FILES);
}

// bash completes the frame as nothing and the folder as a folder.
TEST_F(StagesRunTest, BashCompletesTheFolderAfterTheFrame) {
    const ProgramResult script = run_program({CAPTURE, "--bash-completion"});
    ASSERT_EQ(script.exit_code, 0) << script.err;
    write_file_text(dir_ / "completion.sh", script.out);
    fs::create_directory(dir_ / "shots");
    write_file_text(dir_ / "show", "a file");
    // complete_words plays the part of bash, with the last word as the one being completed. In the
    // first call that is sh at index 3, which fits both shots and show, but show is a file and
    // must not be offered. In the second it is s at index 2, the frame's place, so an empty line
    // is due. Both calls share one shell, so COMPREPLY must not keep shots from the first.
    const std::string complete =
        "source completion.sh; complete_words() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
        "_vornikalo_capture; echo \"${COMPREPLY[*]}\"; }; "
        "complete_words vornikalo-capture --stages 5 sh; complete_words vornikalo-capture --stages s";
    RunSettings settings;
    // The script is sourced and the folder completed by relative names, so bash has to start in
    // the scratch folder.
    settings.working_directory = dir_.string();
    const ProgramResult r = run_program({"/bin/bash", "-c", complete}, settings);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "shots\n\n");
}

TEST_F(StagesRunTest, BadArgumentsStopWithTheirMessageAndLeaveNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Looked for within the error output, so it may be just the start of a message, as for the
        // folders under /proc. {dir} is filled in here as in the arguments.
        std::string message;
    };
    const Case cases[] = {
        {"past the run's end", {"--stages", "551", "{dir}/new"},
         "--stages 551 is past the run's end: this run has frames 0 to 550"},
        {"past the end of a run a key ends", {"--stages", "103", "{dir}/new", "--key-at", "100"},
         "--stages 103 is past the run's end: this run has frames 0 to 102"},
        {"past the end into a folder there", {"--stages", "65535", "{dir}/there"},
         "--stages 65535 is past the run's end: this run has frames 0 to 550"},
        {"no folder", {"--stages", "5"}, "--stages needs 2 values (F DIR)"},
        {"no frame", {"--stages"}, "--stages needs 2 values (F DIR)"},
        {"frame not a number", {"--stages", "x", "{dir}/new"},
         "--stages takes a frame number from 0 to 65535 and a folder, not 'x'"},
        {"frame beyond 16 bits", {"--stages", "65536", "{dir}/new"},
         "--stages takes a frame number from 0 to 65535 and a folder, not '65536'"},
        {"empty folder name", {"--stages", "5", ""}, "--stages takes a folder after the frame, not an empty name"},
        {"folder under a file", {"--stages", "5", "{dir}/file/new"},
         "cannot make the folder {dir}/file/new: Not a directory"},
        {"folder is a file", {"--stages", "5", "{dir}/file"},
         "cannot make the folder {dir}/file: a file of that name is in the way"},
        {"folder that cannot be made", {"--stages", "5", "/proc/self/stages"}, "cannot make the folder /proc/self/stages"},
        {"folder that cannot be written", {"--stages", "5", "/proc/self"}, "cannot write /proc/self/1-plane.png"},
        // Three pictures are written, then the fourth cannot be: the three
        // are removed again, and the folder, which was there, stays.
        {"a picture fails midway", {"--stages", "5", "{dir}/there"}, "cannot write {dir}/there/4-snow.png: is a folder, not a file"},
    };
    write_file_text(dir_ / "file", "in the way");
    // A folder with a picture's name blocks that one file, while the three before it can still be
    // written.
    fs::create_directories(dir_ / "there" / "4-snow.png");
    // Taken once, after the files above are made. No case may change it, so the same listing
    // serves for all of them.
    const std::vector<std::string> before = listing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult r = capture(c.args);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        const std::string message = "vornikalo-capture: " + replace_all(c.message, "{dir}", dir_.string());
        EXPECT_NE(r.err.find(message), std::string::npos) << "no '" << message << "' in:\n" << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listing(), before) << "a failed run left a file behind";
    }
}

}  // namespace
}  // namespace vornikalo
