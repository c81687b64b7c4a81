// Whole runs under virtual time, each timed by the steady clock (in a
// WebAssembly build under node, performance.now): the WebAssembly builds'
// comparison, bench/wasm-simd.sh. With two paths, the runs alternate between
// them, so that both see the machine alike. Prints one line a run: its path,
// milliseconds and frames.
//
//   wasm_runs ASSETS SEED RUNS [PATH [PATH]]   (PATH scalar or simd128;
//                                               without one, the fastest here)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "arith/tables.h"
#include "headless/headless_run.h"

int main(int argc, char** argv) {
    using namespace vornikalo;
    if (argc < 4) {
        std::fprintf(stderr, "usage: wasm_runs ASSETS SEED RUNS [PATH [PATH]]\n");
        return 2;
    }
    platform::RunSettings settings;
    settings.asset_path = argv[1];
    settings.seed = std::strtoull(argv[2], nullptr, 10);
    const int runs = std::atoi(argv[3]);
    std::vector<SpanPath> paths;
    for (int a = 4; a < argc; ++a) {
        const std::string name = argv[a];
        const SpanPath path = name == "simd128" ? SpanPath::Simd128 : SpanPath::Scalar;
        if (!span_path_supported(path)) {
            std::fprintf(stderr, "wasm_runs: this build does not run %s\n", name.c_str());
            return 2;
        }
        paths.push_back(path);
    }
    if (paths.empty()) paths.push_back(fastest_span_path());
    const std::unique_ptr<const Tables> tables = build_lookup_tables();
    for (int r = 0; r < runs; ++r) {
        settings.span_path = paths[static_cast<std::size_t>(r) % paths.size()];
        const auto start = std::chrono::steady_clock::now();
        platform::HeadlessRun run(*tables, settings);
        int frames = 0;
        while (run.next()) ++frames;
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        std::printf("%s %.2f %d\n", span_path_name(*settings.span_path), took.count(), frames);
    }
    return 0;
}
