// --stages F DIR: frame F drawn step by step, for a person to see how a
// frame is made. The driver names the steps and tells of each (see
// FrameStep and FrameStepWatcher); this keeps the picture after each, the
// writes of every pixel and the triangles drawn, and writes them as
// pictures:
//
//   1-plane.png .. 6-messages.png   the frame buffer after each step; the
//                                    last is the frame --png writes
//   overdraw.png                     the writes of every pixel as a heat map
//   wireframe.png                    every triangle's edges over the frame
//   palette.png                      the palette and its colour ramps
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/options.h"
#include "capture/overdraw.h"
#include "capture/picture_scale.h"
#include "driver/demo.h"
#include "headless/headless_run.h"

namespace capture {

// A triangle of an object as the frame drew it.
struct DrawnTriangle {
    std::uint8_t object;                 // the object's slot
    std::int16_t triangle;               // its number in the object's draw_triangles
    vornikalo::ScreenPoint corners[3];   // where project_point puts its corners
    bool behind_eye;                     // every corner is behind the eye (z < 1)
    bool wrote;                          // a filler wrote at least one pixel of it
};

struct FrameStages {
    std::uint16_t counter = 0;  // the frame's FrameCounter
    // The frame buffer after each step: pictures[k] after FrameStep k + 1.
    std::array<std::vector<std::uint8_t>, vornikalo::FRAME_STEP_COUNT> pictures;
    PixelCounts fills, flakes, text;       // writes of the fillers, the snow and the text
    std::vector<DrawnTriangle> triangles;  // every object's, in the order drawn
    vornikalo::Palette6 palette{};
    std::array<std::uint8_t, 256> palette_ramps{};  // PaletteRamp
    std::array<std::string, vornikalo::MAX_SCENE_OBJECTS + 1> object_names;  // by slot

    const std::vector<std::uint8_t>& after(vornikalo::FrameStep step) const {
        return pictures[static_cast<std::size_t>(step) - 1];
    }
};

// Draws the demo's next frame with draw_frame, which leaves the demo as it
// always does, keeping it step by step.
std::unique_ptr<FrameStages> draw_frame_in_stages(vornikalo::Demo& demo, const vornikalo::Tables& tables,
                                                  bool key_waiting);

// The file names of the pictures after each step: "1-plane.png" ...
std::string stage_file_name(vornikalo::FrameStep step);

// Plays run up to options.stages_frame,
// draws that frame in stages and writes its pictures into
// options.stages_dir, made unless it is there. Returns false and sets error
// when the run ends before that frame or a picture cannot be written; it
// then leaves nothing behind (no picture, and not the folder if it made it).
bool write_stages(vornikalo::platform::HeadlessRun& run, const Options& options, std::string& error);

}  // namespace capture
