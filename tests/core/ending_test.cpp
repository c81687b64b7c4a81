// The run's last frame as last_frame() tells it beforehand, against whole
// runs of the demo: the capture tool sizes a recording and its progress bar
// by it, with no run of its own to find out.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "driver/demo.h"
#include "headless/headless_run.h"
#include "support/test_support.h"

namespace vornikalo {
namespace {

// The FrameCounter of the last frame of a whole run with a key from key_at on.
std::uint16_t last_frame_of_a_run(std::optional<std::uint16_t> key_at) {
    platform::HeadlessRun run(testing::test_tables(),
                              testing::run_settings(1, key_at, std::string(VORNIKALO_TEST_DATA) + "/test-zizido.1"));
    if (run.stop()) {
        ADD_FAILURE() << "the demo did not start: " << run.stop()->message;
        return 0;
    }
    std::uint16_t last = 0;
    while (const platform::RunFrame* frame = run.next()) last = frame->counter;
    return last;
}

TEST(LastFrame, IsTheLastFrameOfTheRun) {
    struct Case {
        std::optional<std::uint16_t> key_at;
        std::uint16_t last;
    };
    const Case cases[] = {
        {std::nullopt, 550},
        {0, 2},
        {1, 3},
        {100, 102},
        {545, 547},
        {546, 548},  // ends at the frame that would begin the end sequence
        {547, 550},  // at its second step at that frame: begun again there
        {548, 550},
        {549, 550},
        {600, 550},
        {65535, 550},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key_at ? "key at " + std::to_string(*c.key_at) : std::string("no key"));
        EXPECT_EQ(last_frame(c.key_at), c.last);
        EXPECT_EQ(last_frame_of_a_run(c.key_at), c.last);
    }
}

}  // namespace
}  // namespace vornikalo
