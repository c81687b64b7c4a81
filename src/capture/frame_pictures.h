// Pictures of one frame drawn in stages, beside the pictures of its steps:
// its overdraw as a heat map, its wireframe and its palette. Each is drawn
// at the screen's size with a legend under it, then enlarged by the
// pixel scale (the wireframe's lines are drawn after, one pixel wide).
#pragma once

#include <string>

#include "capture/canvas.h"
#include "capture/picture_scale.h"
#include "capture/stages.h"

namespace capture {

struct FramePicture {
    std::string name;  // the file's name
    Canvas canvas;
    vornikalo::Palette6 palette;
};

// The heat map of the writes of every pixel (fillers, snow and text; not
// the band), black for none, with its scale of colours under it.
constexpr int HEAT_STEPS = 10;  // colours for 1 .. 9 writes and one for 10 or more
FramePicture overdraw_picture(const FrameStages& stages, PixelScale scale);

// Every triangle's edges over the frame, dimmed, in one colour per object;
// the edges of a triangle of which no pixel was written are dashed (a
// triangle whose corners are all behind the eye is left out: its corners
// do not lie where it would be seen).
FramePicture wireframe_picture(const FrameStages& stages, PixelScale scale);

// The palette's colour ramps, each with the object it was made for, and
// all 256 entries in a strip.
FramePicture palette_picture(const FrameStages& stages, PixelScale scale);

}  // namespace capture
