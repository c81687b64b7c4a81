// --dump-assets: the images decoded from the asset file, as pictures a
// person can look at, and the six messages as the demo writes them.
#pragma once

#include <string>

#include "driver/demo.h"

namespace capture {

// Call after start_demo (the decoded images); sets up the scene for the text
// colour and leaves the frame buffer cleared. Writes into
// dir, which must exist:
//   plane_texture.png  PlaneTexture as the frames show it: mirrored left to
//                      right, each texel 10 x 8, lit texels in the shape's colour
//   branch_mask.png    BranchMask at 8 x, the texels the faces show bright
//   font.png           FontMask at 2 x, ink black, the 66 glyph rectangles outlined
//   messages.png       the six messages drawn by draw_text, at 2 x, each whole
//                      on a line of its own
// Returns false and sets error when a file cannot be written.
bool dump_assets(vornikalo::Demo& demo, const vornikalo::Tables& tables, const std::string& dir,
                 std::string& error);

}  // namespace capture
