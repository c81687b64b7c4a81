// Demos side by side in one process, each a Demo value with a headless host
// (and so a virtual clock) of its own, their frames interleaved: each gives
// exactly the frames and delays of its golden run. State they shared (the
// generator, a frame buffer, the scene, the camera, the messages) would show
// as a differing picture or delay.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "headless/headless.h"
#include "support/test_support.h"

namespace vornikalo {
namespace {

const std::string TEST_DATA = VORNIKALO_TEST_DATA;

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One demo, started when the test says and played one frame at a time; it
// records each frame as the capture tool's --crc does: "frame <FrameCounter>
// <crc32 of the picture> <delay>".
class SideBySideRun {
public:
    SideBySideRun(std::uint64_t seed, std::optional<std::uint16_t> key_at)
        : settings_(testing::run_settings(seed, key_at, TEST_DATA + "/test-zizido.1")) {}

    // Start-up and the scene set-up; the stop's message when it cannot start.
    std::optional<std::string> start() {
        run_.emplace(testing::test_tables(), settings_);
        if (run_->stop()) return run_->stop()->message;
        return std::nullopt;
    }

    void frame() {
        if (const platform::RunFrame* frame = run_->next()) lines_.push_back(testing::frame_line(*frame));
        else over_ = true;
    }

    bool over() const { return over_; }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    platform::RunSettings settings_;
    std::optional<platform::HeadlessRun> run_;
    std::vector<std::string> lines_;
    bool over_ = false;
};

// Names the first line where a run's records differ from those expected.
void expect_lines(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    for (std::size_t i = 0; i < std::min(lines.size(), expected.size()); ++i)
        if (lines[i] != expected[i]) {
            ADD_FAILURE() << "line " << i + 1 << ": '" << lines[i] << "', expected '" << expected[i] << "'";
            return;
        }
    EXPECT_EQ(lines.size(), expected.size()) << "frames in the run and expected";
}

void expect_golden(const std::vector<std::string>& lines, const std::string& golden_name) {
    SCOPED_TRACE(golden_name);
    const std::vector<std::string> golden = read_lines(TEST_DATA + "/" + golden_name);
    ASSERT_FALSE(golden.empty()) << "cannot read " << golden_name;
    expect_lines(lines, golden);
}

// A run of its own from start to end, before any other in the test.
std::vector<std::string> run_alone(std::uint64_t seed, std::optional<std::uint16_t> key_at) {
    SideBySideRun run(seed, key_at);
    if (const std::optional<std::string> stop = run.start()) {
        ADD_FAILURE() << "the demo did not start: " << *stop;
        return {};
    }
    for (int i = 0; i < 1000 && !run.over(); ++i) run.frame();
    return run.lines();
}

TEST(DemosSideBySide, InterleavedFramesEachEqualTheirOwnRun) {
    // Golden checksums exist for seed 1 only; a third demo of another seed
    // and another key is compared with its own run alone.
    const std::vector<std::string> seed7_alone = run_alone(7, 300);
    ASSERT_EQ(seed7_alone.size(), 303u);

    SideBySideRun plain(1, std::nullopt);
    SideBySideRun keyed(1, 100);
    SideBySideRun other(7, 300);
    SideBySideRun* const runs[] = {&plain, &keyed, &other};
    const auto all_over = [&] {
        return std::all_of(std::begin(runs), std::end(runs), [](const SideBySideRun* r) { return r->over(); });
    };

    // Each starts while the one before is well into its run, so that no two
    // are at the same frame; then they take turns, a frame each. A run ends
    // after 551 frames at the most.
    ASSERT_EQ(plain.start(), std::nullopt);
    for (int i = 0; i < 37; ++i) plain.frame();
    ASSERT_EQ(keyed.start(), std::nullopt);
    for (int i = 0; i < 11; ++i) keyed.frame();
    ASSERT_EQ(other.start(), std::nullopt);
    for (int turn = 0; turn < 1000 && !all_over(); ++turn)
        for (SideBySideRun* run : runs)
            if (!run->over()) run->frame();

    expect_golden(plain.lines(), "seed1.crc");
    expect_golden(keyed.lines(), "seed1-key100.crc");
    SCOPED_TRACE("seed 7, key at 300: interleaved and alone");
    expect_lines(other.lines(), seed7_alone);
}

}  // namespace
}  // namespace vornikalo
