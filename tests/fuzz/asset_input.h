// One asset file's bytes run through everything they reach: the decoder on
// each block, the loader, every glyph, the three fillers and a whole frame.
// Shared by the fuzz target and the regression test, so that an input that
// once failed is run the same way in the ordinary test suite.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vornikalo::fuzz {

// Runs the bytes as the asset file. Inputs shorter than the file's 11051
// bytes are padded with zeros for the loader (which would stop the program
// on a short file) but decoded block by block as they are. Aborts when the
// loader's images differ from the decoder's; memory faults and undefined
// behaviour are left to the sanitizers.
void run_asset_input(const std::uint8_t* data, std::size_t size);

}  // namespace vornikalo::fuzz
