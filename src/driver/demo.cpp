#include "driver/demo.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "camera/camera.h"
#include "effects/messages.h"
#include "effects/snow.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "raster/draw.h"
#include "scene/objects.h"
#include "scene/transform.h"
#include "video/assets.h"
#include "video/tables.h"
#include "video/video.h"

namespace vornikalo {

std::uint16_t FrameCounter = 0;
std::uint8_t EndingStep = 0;
bool QuitRequested = false;
std::int16_t DelayUnits = 10;
std::int16_t PacingFrames = 0;
std::uint16_t LastTimerTick = 0;

namespace {

constexpr int OUT_OF_MEMORY = 203;

void write_notice(std::string_view text) {
    platform::console_write(text);
    platform::console_flush();
}

// The ramp number of a palette index; an index below 0 belongs to none.
std::uint8_t ramp_of(int index) { return index < 0 ? 0 : PaletteRamp[index]; }

// How far row y of the band is darkened: depth, less one for each step
// toward the band's soft edges.
int band_depth(int y, int depth) {
    for (const bool edge : {y < 164, y < 168, y < 172, y > 178, y > 182, y > 186})
        if (edge) --depth;
    return depth;
}

std::uint8_t darkened(std::uint8_t c, int k) {
    const std::uint8_t r = PaletteRamp[c];
    if (ramp_of(c - k - 1) == r) return low_byte(c - k);
    if (ramp_of(c - k) == r) return low_byte(c - k + 1);
    if (ramp_of(c - k + 1) == r) return low_byte(c - k + 2);
    return 0;
}

// The darkened form of every colour at one depth, colour 0 kept as it is.
using DarkenedColours = std::array<std::uint8_t, 256>;

DarkenedColours darkened_colours(int k) {
    DarkenedColours colours{};
    for (int c = 1; c < 256; ++c) colours[c] = darkened(static_cast<std::uint8_t>(c), k);
    return colours;
}

}  // namespace

void initialise_demo() {
    platform::console_clear();
    write_notice("\tLasketaan");
    LastTimerTick = platform::read_timer_ticks();
    seed_random(platform::time_of_day_seed());
    FrameBuffer = platform::allocate_block(FRAME_BUFFER_BYTES);
    if (FrameBuffer == nullptr)
        platform::stop_program(OUT_OF_MEMORY,
                               "\nvornikalo: error 203: out of memory (the 64001-byte frame "
                               "buffer could not be allocated)");
    clear_frame_buffer();
    write_notice(".");
    build_lookup_tables();
    write_notice(".");
    load_assets();
    set_video_mode(platform::VIDEO_MODE_GRAPHICS);
}

void setup_demo_scene() {
    clear_screen();
    clear_frame_buffer();
    object_count = 0;
    create_object(1, "taso", -100, 100, -450, 0, 0, 0, 63, 63, 21);
    create_object(2, "runko", 0, -200, -1, 0, 0, 0, 45, 28, 20);
    create_object(3, "oksat", 0, -200, -1, 0, 1, 0, 0, 63, 0);
    set_colour_ramp(5, 63, 63, 63);
    messages_reset();
    setup_scene();
    idle_frames = 0;
    script_state = 1;
    EndingStep = 0;
    QuitRequested = false;
    camera_set_position(1, 0, 0, -500);
    set_palette_entry(8, 63, 63, 21);
    set_palette_entry(1, 60, 0, 0);
}

std::uint16_t run_frame() {
    const std::uint8_t n = object_count;
    for (std::uint8_t i = 1; i <= n; ++i) {
        update_object(i);
        draw_object(i);
    }
    snow_update();
    camera_step();
    check_ending();
    messages_update();
    present_frame();
    clear_frame_buffer();
    regulate_frame_delay();
    return static_cast<std::uint16_t>(DELAY_UNIT_MS * DelayUnits);
}

bool end_frame() {
    camera_script_tick();
    ++FrameCounter;
    return !QuitRequested;
}

void release_demo() {
    platform::release_block(FrameBuffer);
    FrameBuffer = nullptr;
}

void run_demo() {
    setup_demo_scene();
    do {
        platform::delay_ms(run_frame());
    } while (end_frame());
    release_demo();
}

void check_ending() {
    if (EndingStep != 0) ++EndingStep;
    if (EndingStep == 3) QuitRequested = true;
    const bool key = platform::key_pressed();
    if ((key && EndingStep == 0) || FrameCounter == END_FRAME) EndingStep = 1;
    if (FrameCounter >= BAND_FIRST_FRAME) shade_message_band(MESSAGE_BAND_DEPTH);
}

void shade_message_band(int depth) {
    // darkened() depends only on the colour, the depth and PaletteRamp, which
    // the band does not change, and a row's depth is depth less 0 to 3 edge
    // steps: each row looks its colours up in one of four tables.
    std::array<DarkenedColours, 4> by_edge_steps;
    for (int steps = 0; steps < 4; ++steps) by_edge_steps[steps] = darkened_colours(depth - steps);

    // Colour 0 stays as it is, and most of the band is black sky: eight
    // pixels at a time are passed over while they are all 0.
    constexpr int GROUP = sizeof(std::uint64_t);
    static_assert(SCREEN_WIDTH % GROUP == 0);
    for (int y = MESSAGE_BAND_TOP; y <= MESSAGE_BAND_BOTTOM; ++y) {
        const DarkenedColours& darker = by_edge_steps[depth - band_depth(y, depth)];
        std::uint8_t* row = FrameBuffer + RowOffsets[y];
        for (int x = 0; x < SCREEN_WIDTH; x += GROUP) {
            std::uint64_t group;
            std::memcpy(&group, row + x, GROUP);
            if (group == 0) continue;
            for (int i = x; i < x + GROUP; ++i) row[i] = darker[row[i]];
        }
    }
}

void regulate_frame_delay() {
    if (++PacingFrames < PACING_INTERVAL) return;
    PacingFrames = 0;
    const std::uint16_t now = platform::read_timer_ticks();
    const std::int32_t elapsed = std::int32_t{now} - std::int32_t{LastTimerTick};
    if (elapsed >= 0) {
        if (elapsed < PACING_TICKS)
            ++DelayUnits;
        else if (DelayUnits > 0)
            --DelayUnits;
    }
    LastTimerTick = now;
}

void reset_demo_state() {
    FrameCounter = 0;
    EndingStep = 0;
    QuitRequested = false;
    DelayUnits = 10;
    PacingFrames = 0;
    LastTimerTick = 0;
    std::fill_n(PaletteRamp, 256, std::uint8_t{0});
    reset_scene_objects();
    reset_camera();
    reset_snow();
    message_index = 0;
    message_x = 0;
    hold_frames = 0;
    message_held = false;
    current_glyph = 0;
    std::fill_n(GlyphTable, GLYPH_COUNT + 1, GlyphRect{});
    std::fill_n(PlaneTexture, PLANE_TEXTURE_BYTES, std::uint8_t{0});
    std::fill_n(BranchMask, BRANCH_MASK_BYTES, std::uint8_t{0});
    std::fill_n(FontMask, FONT_MASK_BYTES, std::uint8_t{0});
    RowExtents = {};
    ProjectionCentre = {};
    ProjectionDistance = 0;
}

}  // namespace vornikalo
