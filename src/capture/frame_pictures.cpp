/*
 * Turns the recorded stages of one frame into three explanatory pictures: how often each pixel was
 * written, the triangles' edges over the darkened frame, and the palette itself. Each is drawn on
 * a Canvas in palette indices and returned with its file name and the palette those indices refer
 * to; nothing is written to disk here. The first two put a legend under the picture, and the
 * overdraw and palette pictures are enlarged only once finished. The wireframe enlarges the frame
 * first, so that its lines stay thin.
 */
#include "capture/frame_pictures.h"

#include <algorithm>

#include "effects/messages.h"
#include "effects/snow.h"
#include "raster/fillers.h"
#include "video/video.h"

namespace capture {

namespace {

using namespace vornikalo;

constexpr int MARGIN = 4;
constexpr int LINE = LABEL_HEIGHT + 4;  // a line of labels with the space under it

// The picture on top and the legend under it, the same width.
Canvas stacked(const Canvas& top, const Canvas& bottom) {
    // Pixels lie row after row, so appending the second picture puts it underneath. This holds
    // only for equal widths: a wider bottom would run past the end of the copy, a narrower one
    // would shear.
    Canvas both(top.width, top.height + bottom.height);
    std::copy(top.pixels.begin(), top.pixels.end(), both.pixels.begin());
    std::copy(bottom.pixels.begin(), bottom.pixels.end(), both.pixels.begin() + static_cast<long>(top.pixels.size()));
    return both;
}

std::string frame_title(const FrameStages& stages) { return "FRAME " + std::to_string(stages.counter); }

// ---- Overdraw --------------------------------------------------------------

constexpr std::uint8_t FIRST_HEAT = 1, LEGEND_TEXT = 200, LEGEND_DIM = 201;

// Blue through green and yellow to red; white for HEAT_STEPS writes or more.
constexpr Rgb6 HEAT[HEAT_STEPS] = {
    {0, 0, 34},   {0, 0, 63},  {0, 36, 63}, {0, 63, 40}, {0, 63, 0},
    {40, 63, 0},  {63, 63, 0}, {63, 38, 0}, {63, 0, 0},  {63, 63, 63},
};

// The colour of a number of writes: 0 black, then the heat steps.
std::uint8_t heat_colour(int writes) {
    // One write gives entry 1. With ten steps, 12 writes are cut to 10 and give 1 + 10 - 1 = 10,
    // the last step.
    return static_cast<std::uint8_t>(writes == 0 ? 0 : FIRST_HEAT + std::min(writes, HEAT_STEPS) - 1);
}

}  // namespace

FramePicture overdraw_picture(const FrameStages& stages, PixelScale scale) {
    Palette6 palette{};
    // Entry 0 is left at its zero value, the black that heat_colour gives for no writes.
    for (int i = 0; i < HEAT_STEPS; ++i) palette[FIRST_HEAT + i] = HEAT[i];
    palette[LEGEND_TEXT] = {56, 56, 56};
    palette[LEGEND_DIM] = {24, 24, 24};

    Canvas map(SCREEN_WIDTH, SCREEN_HEIGHT);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const int writes = stages.fills.at(x, y) + stages.flakes.at(x, y) + stages.text.at(x, y);
            map.at(x, y) = heat_colour(writes);
        }

    // The scale: a swatch for each number of writes, 0 to HEAT_STEPS or more.
    Canvas legend(SCREEN_WIDTH, MARGIN + 2 * LINE);
    legend.label(MARGIN, MARGIN, "WRITES PER PIXEL: TRIANGLES, FLAKES, TEXT", LEGEND_TEXT);
    legend.label(SCREEN_WIDTH - MARGIN - label_width(frame_title(stages)), MARGIN, frame_title(stages), LEGEND_TEXT);
    constexpr int ITEM = 28, SWATCH = 12;
    for (int writes = 0; writes <= HEAT_STEPS; ++writes) {
        const int x = MARGIN + writes * ITEM, y = MARGIN + LINE;
        // The dim block shows as a border one pixel wide around the colour, without which the
        // black swatch for 0 could not be seen on the black legend.
        legend.fill(x, y, SWATCH, LABEL_HEIGHT, LEGEND_DIM);
        legend.fill(x + 1, y + 1, SWATCH - 2, LABEL_HEIGHT - 2, heat_colour(writes));
        const std::string number = std::to_string(writes) + (writes == HEAT_STEPS ? "+" : "");
        legend.label(x + SWATCH + 2, y, number, LEGEND_TEXT);
    }
    return {"overdraw.png", stacked(map, legend).enlarged(scale.x, scale.y), palette};
}

namespace {

// ---- Wireframe -------------------------------------------------------------

// The frame's own colours darkened keep their indices below FIRST_LINE;
// the frame's pictures use only the first few dozen.
constexpr std::uint8_t FIRST_LINE = 248;
constexpr std::uint8_t WIRE_TEXT = 255;
constexpr Rgb6 OBJECT_COLOURS[] = {{63, 63, 0}, {63, 20, 63}, {0, 63, 63}, {63, 40, 20}, {40, 40, 63}};
// Slots count from 1 to MAX_SCENE_OBJECTS and each looks up its own colour, so the table may not
// be shorter.
static_assert(std::size(OBJECT_COLOURS) >= MAX_SCENE_OBJECTS);

// Slot 1 gives 248 and slot 5 gives 252. Slot 0 would fall on 247, one of the frame's darkened
// colours, and slot 8 on 255, the text's entry.
constexpr std::uint8_t line_colour(std::uint8_t slot) { return static_cast<std::uint8_t>(FIRST_LINE + slot - 1); }

Rgb6 dimmed(Rgb6 c) {
    // Multiplying before dividing keeps the fraction in whole numbers: 63 becomes 126 / 5 = 25.
    const auto dim = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * 2 / 5); };
    return {dim(c.red), dim(c.green), dim(c.blue)};
}

}  // namespace

FramePicture wireframe_picture(const FrameStages& stages, PixelScale scale) {
    Palette6 palette{};
    for (int i = 0; i < FIRST_LINE; ++i) palette[i] = dimmed(stages.palette[i]);
    for (int slot = 1; slot <= MAX_SCENE_OBJECTS; ++slot) palette[line_colour(static_cast<std::uint8_t>(slot))] = OBJECT_COLOURS[slot - 1];
    palette[WIRE_TEXT] = {56, 56, 56};

    Canvas frame(SCREEN_WIDTH, SCREEN_HEIGHT);
    const std::vector<std::uint8_t>& last = stages.after(FrameStep::messages);
    std::copy(last.begin(), last.end(), frame.pixels.begin());
    // Lines drawn after the enlargement are one pixel of the final picture wide, not one block.
    Canvas wires = frame.enlarged(scale.x, scale.y);
    // A screen point stands for its pixel, whose middle is where its edges meet.
    const auto at = [](std::int64_t coordinate, int s) { return coordinate * s + s / 2; };
    for (const DrawnTriangle& t : stages.triangles) {
        if (t.behind_eye) continue;
        for (int k = 0; k < 3; ++k) {
            // The remainder closes the triangle: corners 0-1, 1-2, 2-0. At a scale of 4 a corner
            // at x = 10 goes to column 10 * 4 + 2 = 42. An edge shared by two triangles is drawn
            // twice, and the later one's colour and dashes lie on top.
            const ScreenPoint a = t.corners[k], b = t.corners[(k + 1) % 3];
            wires.line(at(a.x, scale.x), at(a.y, scale.y), at(b.x, scale.x), at(b.y, scale.y),
                       line_colour(t.object), !t.wrote);
        }
    }

    Canvas legend(SCREEN_WIDTH, MARGIN + 2 * LINE);
    int x = MARGIN;
    for (std::size_t slot = 1; slot < stages.object_names.size(); ++slot) {
        if (stages.object_names[slot].empty()) continue;
        // The slot's number doubles as the FrameStep that drew the object, so the enum's first
        // values must keep the order of the slots.
        const auto step = static_cast<FrameStep>(slot);
        const std::string name = stages.object_names[slot] + " (" + std::string(frame_step_name(step)) + ")";
        x = legend.label(x, MARGIN, name, line_colour(static_cast<std::uint8_t>(slot))) + LABEL_ADVANCE;
    }
    legend.label(MARGIN, MARGIN + LINE, "DASHED: NO PIXEL OF THE TRIANGLE WRITTEN", WIRE_TEXT);
    legend.label(SCREEN_WIDTH - MARGIN - label_width(frame_title(stages)), MARGIN + LINE, frame_title(stages),
                 WIRE_TEXT);
    // The legend is enlarged by the same factors as the frame, which gives both the equal width
    // stacked needs.
    return {"wireframe.png", stacked(wires, legend.enlarged(scale.x, scale.y)), palette};
}

namespace {

// ---- Palette ---------------------------------------------------------------

constexpr int RAMP_COUNT = 5;  // the ramps set up: one for each object and one for the snow

// The entry nearest to colour c: the palette picture is drawn in the
// frame's own palette, which it shows whole, so its text takes the
// frame's colours too.
std::uint8_t nearest_entry(const Palette6& palette, Rgb6 c) {
    // Squared distance orders the entries as the true distance would, without a square root.
    const auto distance = [c](Rgb6 e) {
        const auto d = [](int a, int b) { return (a - b) * (a - b); };
        return d(e.red, c.red) + d(e.green, c.green) + d(e.blue, c.blue);
    };
    // Only a strictly nearer entry replaces the best one, so among equals the lowest index wins.
    int best = 0;
    for (int i = 1; i < 256; ++i)
        if (distance(palette[i]) < distance(palette[best])) best = i;
    return static_cast<std::uint8_t>(best);
}

// What the entries of ramp n were made for.
std::string ramp_use(const FrameStages& stages, int n) {
    // Ramp n belongs to the object in slot n if that slot has a name; failing that, it is the
    // snow's if the flakes' first colour lies in it. An empty result is labelled UNSET.
    if (n < static_cast<int>(stages.object_names.size()) && !stages.object_names[n].empty())
        return stages.object_names[n];
    if (FLAKE_FIRST_COLOUR >= ramp_first_entry(n) && FLAKE_FIRST_COLOUR < ramp_first_entry(n + 1)) return "SNOW";
    return "";
}

}  // namespace

FramePicture palette_picture(const FrameStages& stages, PixelScale scale) {
    const Palette6& palette = stages.palette;
    // These three may be the same entry: in an all-black palette each is 0, and the labels and
    // outlines vanish into the background.
    const std::uint8_t text = nearest_entry(palette, {56, 56, 56});
    const std::uint8_t background = nearest_entry(palette, {0, 0, 0});
    const std::uint8_t outline = nearest_entry(palette, {28, 28, 28});

    constexpr int SWATCH_W = 24, SWATCH_H = 12, SWATCH_STEP = 27, FIRST_SWATCH = 92;
    constexpr int RAMP_ROW = SWATCH_H + LABEL_HEIGHT + 5;
    constexpr int STRIP_ENTRIES = 128, STRIP_W = 2, STRIP_H = 10, STRIP_ROW = STRIP_H + LABEL_HEIGHT + 5;
    // The ramps take 5 * 24 = 120 rows below the heading's 4 + 11, and two lines are left for the
    // note, so the strip's heading starts at row 157. The picture is then 157 + 11 + 2 * 22 + 4 =
    // 216 rows high; a change to one row height moves everything below it.
    const int top_of_strip = MARGIN + LINE + RAMP_COUNT * RAMP_ROW + 2 * LINE;
    Canvas picture(SCREEN_WIDTH, top_of_strip + LINE + 2 * STRIP_ROW + MARGIN, background);

    picture.label(MARGIN, MARGIN, "COLOUR RAMPS: RAMP N IS ENTRIES 8N-7 .. 8N", text);
    for (int n = 1; n <= RAMP_COUNT; ++n) {
        const int y = MARGIN + LINE + (n - 1) * RAMP_ROW;
        const std::string use = ramp_use(stages, n);
        picture.label(MARGIN, y + 3, "RAMP " + std::to_string(n) + (use.empty() ? " UNSET" : " " + use),
                      text);
        for (int i = 0; i < RAMP_LENGTH; ++i) {
            const int entry = ramp_first_entry(n) + i;
            const int x = FIRST_SWATCH + i * SWATCH_STEP;
            // The outline is a block one pixel larger on each side, so it must be filled before
            // the swatch that covers its middle.
            picture.fill(x - 1, y - 1, SWATCH_W + 2, SWATCH_H + 2, outline);
            picture.fill(x, y, SWATCH_W, SWATCH_H, static_cast<std::uint8_t>(entry));
            picture.label(x + (SWATCH_W - label_width(std::to_string(entry))) / 2, y + SWATCH_H + 2,
                          std::to_string(entry), text);
        }
    }
    // The entries set one by one after their ramps.
    const int notes = MARGIN + LINE + RAMP_COUNT * RAMP_ROW;
    picture.label(MARGIN, notes, "SET ALONE AFTER: " + std::to_string(TEXT_COLOUR) + " THE TEXT, " +
                                     std::to_string(PLANE_COLOUR) + " THE MOON",
                  text);

    picture.label(MARGIN, top_of_strip, "ALL 256 ENTRIES", text);
    // Two rows of 128 entries, each 2 columns wide, take 256 columns. The last index is 1 * 128 +
    // 127 = 255, so the cast to a byte loses nothing.
    for (int row = 0; row < 256 / STRIP_ENTRIES; ++row) {
        const int y = top_of_strip + LINE + row * STRIP_ROW;
        picture.fill(MARGIN - 1, y - 1, STRIP_ENTRIES * STRIP_W + 2, STRIP_H + 2, outline);
        for (int i = 0; i < STRIP_ENTRIES; ++i)
            picture.fill(MARGIN + i * STRIP_W, y, STRIP_W, STRIP_H, static_cast<std::uint8_t>(row * STRIP_ENTRIES + i));
        // A number under every 32nd entry leaves 64 columns for each label.
        for (int i = 0; i < STRIP_ENTRIES; i += 32)
            picture.label(MARGIN + i * STRIP_W, y + STRIP_H + 2, std::to_string(row * STRIP_ENTRIES + i), text);
    }
    // The frame's palette goes out unchanged, so each swatch, drawn with its own index, shows
    // exactly the colour of that entry.
    return {"palette.png", picture.enlarged(scale.x, scale.y), palette};
}

}  // namespace capture
