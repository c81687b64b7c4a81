#include "driver/demo.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "arith/fixed_point.h"
#include "scene/transform.h"

namespace vornikalo {

namespace {

// The ramp number of a palette index; an index below 0 belongs to none.
std::uint8_t ramp_of(const Video& video, int index) {
    return index < 0 ? 0 : video.PaletteRamp[index];
}

// How far row y of the band is darkened: depth, less one for each step
// toward the band's soft edges.
int band_depth(int y, int depth) {
    for (const bool edge : {y < 164, y < 168, y < 172, y > 178, y > 182, y > 186})
        if (edge) --depth;
    return depth;
}

std::uint8_t darkened(const Video& video, std::uint8_t c, int k) {
    const std::uint8_t r = video.PaletteRamp[c];
    if (ramp_of(video, c - k - 1) == r) return low_byte(c - k);
    if (ramp_of(video, c - k) == r) return low_byte(c - k + 1);
    if (ramp_of(video, c - k + 1) == r) return low_byte(c - k + 2);
    return 0;
}

// The darkened form of every colour at one depth, colour 0 kept as it is.
using DarkenedColours = std::array<std::uint8_t, 256>;

DarkenedColours darkened_colours(const Video& video, int k) {
    DarkenedColours colours{};
    for (int c = 1; c < 256; ++c) colours[c] = darkened(video, static_cast<std::uint8_t>(c), k);
    return colours;
}

}  // namespace

std::optional<platform::Stop> start_demo(Demo& demo, platform::Host& host) {
    host.clear_console();
    host.write_console("\tLasketaan");
    demo.driver.LastTimerTick = host.timer_ticks();
    seed_random(demo.random, host.time_of_day_seed());
    if (!allocate_frame_buffer(demo.video))
        return platform::Stop{OUT_OF_MEMORY,
                              "\nvornikalo: error 203: out of memory (the 64001-byte frame "
                              "buffer could not be allocated)"};
    clear_frame_buffer(demo.video);
    host.write_console(".");
    // One dot for each part of the lookup tables: angles, reciprocals and
    // the two halves of the products (built beforehand, once per process).
    host.write_console("....");
    host.write_console(".");

    // The asset file is read into the frame buffer and decoded from there.
    const std::span<std::uint8_t, ASSET_FILE_BYTES> file_bytes(demo.video.FrameBuffer.data(),
                                                               ASSET_FILE_BYTES);
    const platform::AssetFileRead read = host.read_asset_file(file_bytes);
    if (read.stop) return read.stop;
    if (read.bytes < ASSET_FILE_BYTES)
        return platform::Stop{100, short_asset_file_message(read.path, read.bytes)};
    load_assets(demo.images, file_bytes);
    build_glyph_table(demo.messages, 1, 1);

    set_video_mode(demo.video, VIDEO_MODE_GRAPHICS);
    return host.enter_graphics_mode();
}

void setup_demo_scene(Demo& demo) {
    clear_screen(demo.video);
    clear_frame_buffer(demo.video);
    demo.scene.object_count = 0;
    create_object(demo.scene, demo.video, object_slot(FrameStep::plane), "taso", -100, 100, -450, 0, 0, 0,
                  63, 63, 21);
    create_object(demo.scene, demo.video, object_slot(FrameStep::trunk), "runko", 0, -200, -1, 0, 0, 0,
                  45, 28, 20);
    create_object(demo.scene, demo.video, object_slot(FrameStep::branches), "oksat", 0, -200, -1, 0, 1, 0,
                  0, 63, 0);
    set_colour_ramp(demo.video, 5, 63, 63, 63);
    messages_reset(demo.messages);

    // The projection, the vertex normals, the snow and the camera's matrix.
    demo.raster.projection = {SCREEN_CENTRE, EYE_DISTANCE};
    prepare_meshes(demo.scene);
    setup_snow(demo.snow, demo.random);
    demo.camera.current_camera = 1;
    demo.camera.CameraTable[demo.camera.current_camera].view_matrix = rot3_identity();

    demo.camera.idle_frames = 0;
    demo.camera.script_state = 1;
    demo.driver.EndingStep = 0;
    demo.driver.QuitRequested = false;
    camera_set_position(demo.camera, 1, 0, 0, -500);
    set_palette_entry(demo.video, 8, 63, 63, 21);
    set_palette_entry(demo.video, 1, 60, 0, 0);
}

std::string_view frame_step_name(FrameStep step) {
    switch (step) {
        case FrameStep::plane: return "plane";
        case FrameStep::trunk: return "trunk";
        case FrameStep::branches: return "branches";
        case FrameStep::snow: return "snow";
        case FrameStep::band: return "band";
        case FrameStep::messages: return "messages";
    }
    return "";
}

namespace {

// The steps of a frame, the objects drawn by draw(object, slot, frame);
// after(step) is called after each step that draws.
template <class DrawObject, class AfterStep>
const Picture& frame_steps(Demo& demo, const Tables& tables, bool key_waiting, DrawObject draw,
                           AfterStep after) {
    std::uint8_t* const frame = demo.video.FrameBuffer.data();
    const CameraState& view = current_view(demo.camera);
    const std::uint8_t n = demo.scene.object_count;
    for (std::uint8_t i = 1; i <= n; ++i) {
        SceneObject& object = demo.scene.SceneObjects[i];
        update_object(object, view, tables);
        draw(object, i, frame);
        after(static_cast<FrameStep>(i));
    }
    snow_update(demo.snow, demo.random, view, demo.raster.projection, tables, frame, demo.raster.span_path);
    after(FrameStep::snow);
    camera_step(demo.camera, tables);
    check_ending(demo.driver, demo.video, tables, key_waiting);
    after(FrameStep::band);
    messages_update(demo.messages, {frame, tables, demo.images, demo.raster.span_path});
    after(FrameStep::messages);
    present_frame(demo.video);
    clear_frame_buffer(demo.video);
    return demo.video.screen;
}

// Steps drawn without a watcher: every call compiles to nothing.
constexpr auto unwatched_steps = [](FrameStep) {};

// The objects drawn without a watcher of their spans, and with one.
auto unwatched_objects(Demo& demo, const Tables& tables) {
    return [&demo, &tables](SceneObject& object, std::uint8_t slot, std::uint8_t* frame) {
        draw_object(demo.raster, frame, object, slot, tables, demo.images);
    };
}

auto watched_objects(Demo& demo, const Tables& tables, FillWatcher& watcher) {
    return [&demo, &tables, &watcher](SceneObject& object, std::uint8_t slot, std::uint8_t* frame) {
        draw_object(demo.raster, frame, object, slot, tables, demo.images, watcher);
    };
}

}  // namespace

const Picture& draw_frame(Demo& demo, const Tables& tables, bool key_waiting) {
    return frame_steps(demo, tables, key_waiting, unwatched_objects(demo, tables), unwatched_steps);
}

const Picture& draw_frame(Demo& demo, const Tables& tables, bool key_waiting,
                          FillWatcher& watcher) {
    return frame_steps(demo, tables, key_waiting, watched_objects(demo, tables, watcher),
                       unwatched_steps);
}

const Picture& draw_frame(Demo& demo, const Tables& tables, bool key_waiting,
                          FrameStepWatcher& steps, FillWatcher& fills) {
    return frame_steps(demo, tables, key_waiting, watched_objects(demo, tables, fills),
                       [&demo, &steps](FrameStep step) { steps.after(step, demo); });
}

FrameEnd end_frame(Demo& demo, std::uint16_t timer_ticks) {
    regulate_frame_delay(demo.driver, timer_ticks);
    const auto delay = static_cast<std::uint16_t>(DELAY_UNIT_MS * demo.driver.DelayUnits);
    camera_script_tick(demo.camera);
    ++demo.driver.FrameCounter;
    return {delay, demo.driver.QuitRequested};
}

void finish_demo(Demo& demo) {
    release_frame_buffer(demo.video);
    set_video_mode(demo.video, VIDEO_MODE_TEXT);
}

std::uint16_t last_frame(std::optional<std::uint16_t> key_at) {
    // The end sequence begins at the first frame that sees a key, or at
    // END_FRAME, and the demo quits two frames later. Frame END_FRAME begins
    // it again when it is then at its second step (begun the frame before).
    std::uint16_t begins = key_at && *key_at < END_FRAME ? *key_at : END_FRAME;
    if (begins + 1 == END_FRAME) begins = END_FRAME;
    return static_cast<std::uint16_t>(begins + 2);
}

void check_ending(Driver& driver, Video& video, const Tables& tables, bool key_waiting) {
    if (driver.EndingStep != 0) ++driver.EndingStep;
    if (driver.EndingStep == 3) driver.QuitRequested = true;
    if ((key_waiting && driver.EndingStep == 0) || driver.FrameCounter == END_FRAME)
        driver.EndingStep = 1;
    if (driver.FrameCounter >= BAND_FIRST_FRAME) shade_message_band(video, tables, MESSAGE_BAND_DEPTH, driver.band_shades);
}

void shade_message_band(Video& video, const Tables& tables, int depth) {
    BandShades shades;
    shade_message_band(video, tables, depth, shades);
}

void shade_message_band(Video& video, const Tables& tables, int depth, BandShades& shades) {
    // darkened() depends only on the colour, the depth and PaletteRamp, which
    // the band does not change, and a row's depth is depth less 0 to 3 edge
    // steps: each row looks its colours up in one of four tables, made again
    // only when the ramp or the depth is not the one they were made from.
    if (shades.depth != depth || shades.ramp != video.PaletteRamp) {
        for (int steps = 0; steps < 4; ++steps)
            shades.by_edge_steps[steps] = darkened_colours(video, depth - steps);
        shades.ramp = video.PaletteRamp;
        shades.depth = depth;
    }

    // Colour 0 stays as it is, and most of the band is black sky: eight
    // pixels at a time are passed over while they are all 0.
    constexpr int GROUP = sizeof(std::uint64_t);
    static_assert(SCREEN_WIDTH % GROUP == 0);
    for (int y = MESSAGE_BAND_TOP; y <= MESSAGE_BAND_BOTTOM; ++y) {
        const DarkenedColours& darker = shades.by_edge_steps[depth - band_depth(y, depth)];
        std::uint8_t* row = video.FrameBuffer.data() + tables.RowOffsets[y];
        for (int x = 0; x < SCREEN_WIDTH; x += GROUP) {
            std::uint64_t group;
            std::memcpy(&group, row + x, GROUP);
            if (group == 0) continue;
            for (int i = x; i < x + GROUP; ++i) row[i] = darker[row[i]];
        }
    }
}

void regulate_frame_delay(Driver& driver, std::uint16_t timer_ticks) {
    if (++driver.PacingFrames < PACING_INTERVAL) return;
    driver.PacingFrames = 0;
    const std::uint16_t now = timer_ticks;
    const std::int32_t elapsed = std::int32_t{now} - std::int32_t{driver.LastTimerTick};
    if (elapsed >= 0) {
        if (elapsed < PACING_TICKS)
            ++driver.DelayUnits;
        else if (driver.DelayUnits > 0)
            --driver.DelayUnits;
    }
    driver.LastTimerTick = now;
}

}  // namespace vornikalo
