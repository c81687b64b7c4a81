/*
 * Starts a demo on its own headless host, or stops the program.
 */
#include "demo_state.h"

#include <cstdio>
#include <cstdlib>

#include "host/host_files.h"

namespace vornikalo::bench {

BenchRun::BenchRun(std::uint64_t seed, const std::string& asset_file, SpanPath path)
    : host({seed, asset_file, nullptr}) {
    // The header's member initialiser has already allocated demo here.
    demo->raster.span_path = path;
    if (const auto stop = start_demo(*demo, host)) platform::stop_program(*stop);
}

}  // namespace vornikalo::bench
