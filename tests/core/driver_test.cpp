#include "platform/platform.h"
#include "support/test_support.h"

namespace vornikalo {
namespace {

using testing::DemoTest;

class BandTest : public DemoTest {
protected:
    void SetUp() override {
        DemoTest::SetUp();
        set_colour_ramp(demo().video, 1, 63, 63, 21);
        set_colour_ramp(demo().video, 2, 45, 28, 20);
        set_colour_ramp(demo().video, 3, 0, 63, 0);
        set_colour_ramp(demo().video, 5, 63, 63, 63);
    }

    // The value colour c becomes in row y of the band.
    std::uint8_t shaded(std::uint8_t c, int y) {
        pixel(100, y) = c;
        shade_message_band(demo().video, tables(), MESSAGE_BAND_DEPTH);
        return pixel(100, y);
    }
};

TEST_F(BandTest, DarkensWithinTheRampOrToBlack) {
    struct Case {
        int row;
        std::uint8_t before, after;
    };
    const Case cases[] = {
        {160, 0, 0},    {175, 0, 0},                                   // background stays
        {160, 9, 10},   {161, 33, 34},  {190, 12, 12}, {163, 255, 255},  // k = 0
        {175, 1, 0},    {175, 2, 0},    {175, 3, 2},   {175, 4, 2},       // k = 3
        {175, 255, 252}, {172, 16, 13}, {178, 40, 37}, {175, 34, 0},
        {165, 16, 15},  {170, 16, 14},  {180, 20, 18}, {185, 20, 19},    // k = 1, 2
    };
    for (const Case& c : cases) {
        fill_frame(0);
        EXPECT_EQ(shaded(c.before, c.row), c.after) << "colour " << int(c.before) << " row " << c.row;
    }
}

TEST_F(BandTest, LeavesRowsOutsideTheBand) {
    pixel(5, 159) = 16;
    pixel(5, 191) = 16;
    shade_message_band(demo().video, tables(), MESSAGE_BAND_DEPTH);
    EXPECT_EQ(pixel(5, 159), 16);
    EXPECT_EQ(pixel(5, 191), 16);
}

// The driver's own state, as at program start.
class DriverTest : public DemoTest {
protected:
    Driver& driver() { return demo().driver; }
};

class PacingTest : public DriverTest {
protected:
    // Runs the pacing step for ten frames, with the clock at elapsed_ms at
    // the tenth; returns DelayUnits after it. The timer is only read at the
    // tenth, so the nine before it are given a reading that must not matter.
    std::int16_t check_at(std::uint64_t elapsed_ms) {
        for (int i = 0; i < 9; ++i) regulate_frame_delay(driver(), 0xdead);
        regulate_frame_delay(driver(), platform::timer_ticks_after_ms(elapsed_ms));
        return driver().DelayUnits;
    }
};

TEST_F(PacingTest, GrowsWhenFramesComeFast) {
    EXPECT_EQ(driver().DelayUnits, 10);
    EXPECT_EQ(check_at(450), 11);  // 8 ticks in ten frames
    EXPECT_EQ(driver().LastTimerTick, platform::timer_ticks_after_ms(450));
}

TEST_F(PacingTest, ShrinksWhenFramesComeSlowButNeverBelowZero) {
    driver().DelayUnits = 1;
    EXPECT_EQ(check_at(4000), 0);   // 72 ticks
    EXPECT_EQ(check_at(8000), 0);
}

TEST_F(PacingTest, ChangesOnlyEveryTenthFrame) {
    for (int i = 0; i < 9; ++i) {
        regulate_frame_delay(driver(), 0);
        EXPECT_EQ(driver().DelayUnits, 10);
    }
    regulate_frame_delay(driver(), 0);
    EXPECT_EQ(driver().DelayUnits, 11);
    EXPECT_EQ(driver().PacingFrames, 0);
}

// Sixty ticks in ten frames is the boundary: fewer lengthen the delay, sixty
// or more shorten it. Given in ticks from a reading of 1000, not in ms, so
// that each case sits exactly where it is meant to.
TEST_F(PacingTest, SixtyTicksInTenFramesIsTheBoundary) {
    struct Case {
        std::uint16_t elapsed_ticks;
        std::int16_t delay_units_after;  // from 10
    };
    const Case cases[] = {{0, 11}, {58, 11}, {59, 11}, {60, 9}, {61, 9}, {200, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE("elapsed ticks " + std::to_string(c.elapsed_ticks));
        fresh_demo();
        driver().LastTimerTick = 1000;
        for (int i = 0; i < 9; ++i) regulate_frame_delay(driver(), 0xdead);
        regulate_frame_delay(driver(), static_cast<std::uint16_t>(1000 + c.elapsed_ticks));
        EXPECT_EQ(driver().DelayUnits, c.delay_units_after);
    }
}

TEST_F(PacingTest, TimerThatWentBackChangesNothing) {
    driver().LastTimerTick = 1000;  // later than the clock's reading
    EXPECT_EQ(check_at(100), 10);
    EXPECT_EQ(driver().LastTimerTick, platform::timer_ticks_after_ms(100));
}

TEST(TimerTicks, FollowTheTimerRate) {
    EXPECT_EQ(platform::timer_ticks_after_ms(0), 0);
    EXPECT_EQ(platform::timer_ticks_after_ms(1000), 18);
    EXPECT_EQ(platform::timer_ticks_after_ms(3600000), static_cast<std::uint16_t>(65543));
}

class EndingTest : public DriverTest {
protected:
    // Runs check_ending frame by frame as the loop would, with a key waiting
    // from key_frame on; returns the FrameCounter of the last frame.
    int last_frame(int key_frame) {
        for (;;) {
            check_ending(key_frame >= 0 && driver().FrameCounter >= key_frame);
            if (driver().QuitRequested) return driver().FrameCounter;
            ++driver().FrameCounter;
        }
    }

    void check_ending(bool key_waiting) {
        vornikalo::check_ending(driver(), demo().video, tables(), key_waiting);
    }
};

TEST_F(EndingTest, EndsAfterTheEndSequence) {
    struct Case {
        int key_frame, last;
    };
    for (const Case c : {Case{-1, 550}, Case{0, 2}, Case{100, 102}, Case{546, 548},
                         Case{547, 550}, Case{548, 550}, Case{549, 550}}) {
        fresh_demo();
        EXPECT_EQ(last_frame(c.key_frame), c.last) << "key at " << c.key_frame;
    }
}

TEST_F(EndingTest, KeyDuringTheSequenceChangesNothing) {
    check_ending(true);
    EXPECT_EQ(driver().EndingStep, 1);
    ++driver().FrameCounter;
    check_ending(true);
    EXPECT_EQ(driver().EndingStep, 2);
}

TEST_F(EndingTest, BandOnlyFromFrameTen) {
    set_colour_ramp(demo().video, 2, 45, 28, 20);
    for (const auto& [frame, expected] : {std::pair{9, 16}, std::pair{10, 13}}) {
        driver().FrameCounter = static_cast<std::uint16_t>(frame);
        pixel(50, 175) = 16;
        check_ending(false);
        EXPECT_EQ(pixel(50, 175), expected) << "frame " << frame;
    }
}

}  // namespace
}  // namespace vornikalo
