// vornikalo-make-assets: encodes the images in assets/ into the asset file
// zizido.1, byte for byte the same on every run, and refuses to write a file
// whose blocks do not fit their fixed lengths.
#include <cstdio>
#include <string>

#include "assets/asset_sources.h"

#ifndef VORNIKALO_ASSET_SOURCES
// Used when the build defines no folder; being relative, it depends on the current directory.
#define VORNIKALO_ASSET_SOURCES "assets"
#endif

namespace {

constexpr const char* USAGE =
    "usage: vornikalo-make-assets [--sources DIR] [--output FILE]\n"
    "Encodes DIR/plane_texture.txt, DIR/branch_mask.txt and DIR/font.pbm into the\n"
    "asset file (default: DIR/zizido.1; DIR defaults to the source tree's assets/).\n"
    "Prints each block's size against its fixed length and writes nothing when one\n"
    "is too long.\n";

}  // namespace

// Loads, encodes, checks the sizes and only then writes. Exits with 0 on success or --help, 1 when
// a source, a size or the write fails, and 2 for a bad argument.
int main(int argc, char** argv) {
    std::string sources_dir = VORNIKALO_ASSET_SOURCES;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        // An option that comes last, with no value after it, fails this test and is reported as a
        // bad argument. If an option is repeated, the last value counts.
        if ((arg == "--sources" || arg == "--output") && i + 1 < argc) {
            (arg == "--sources" ? sources_dir : output) = argv[++i];
            continue;
        }
        std::fprintf(stderr, "vornikalo-make-assets: bad argument '%s'\n%s", arg.c_str(), USAGE);
        return 2;
    }
    // Done after the loop so that --sources sets the default wherever it stands on the command
    // line.
    if (output.empty()) output = sources_dir + "/zizido.1";

    asset_tools::AssetSources sources;
    std::string error;
    if (!asset_tools::load_sources(sources_dir, sources, error)) {
        std::fprintf(stderr, "vornikalo-make-assets: %s\n", error.c_str());
        return 1;
    }
    const auto blocks = asset_tools::encode_blocks(sources);
    bool fits = true;
    // Goes through all blocks before giving up, so one run shows each size that is too long.
    for (const asset_tools::EncodedBlock& block : blocks) {
        const bool block_fits = block.codes.size() <= block.budget;
        std::printf("%-14s %5zu of %5zu bytes%s\n", block.name, block.codes.size(), block.budget,
                    block_fits ? "" : "  TOO LONG");
        fits = fits && block_fits;
    }
    if (!fits) {
        std::fprintf(stderr, "vornikalo-make-assets: an image does not fit its block; %s not written\n",
                     output.c_str());
        return 1;
    }
    // Reached only when every block fits, which assemble_file needs for each block to start at its
    // fixed place.
    const std::vector<std::uint8_t> file = asset_tools::assemble_file(blocks);
    if (!asset_tools::write_whole_file(output, file.data(), file.size(), error)) {
        std::fprintf(stderr, "vornikalo-make-assets: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s (%zu bytes)\n", output.c_str(), file.size());
    return 0;
}
