// Whole runs under virtual time, each timed by the steady clock (in a
// WebAssembly build under node, performance.now): the WebAssembly builds'
// comparison, bench/wasm-simd.sh. Prints one line a run: its milliseconds
// and its frames.
//
//   wasm_runs ASSETS SEED RUNS [scalar|simd128]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "arith/tables.h"
#include "headless/headless_run.h"

int main(int argc, char** argv) {
    using namespace vornikalo;
    if (argc < 4) {
        std::fprintf(stderr, "usage: wasm_runs ASSETS SEED RUNS [scalar|simd128]\n");
        return 2;
    }
    platform::RunSettings settings;
    settings.asset_path = argv[1];
    settings.seed = std::strtoull(argv[2], nullptr, 10);
    const int runs = std::atoi(argv[3]);
    if (argc > 4) {
        const std::string path = argv[4];
        settings.span_path = path == "simd128" ? SpanPath::Simd128 : SpanPath::Scalar;
        if (!span_path_supported(*settings.span_path)) {
            std::fprintf(stderr, "wasm_runs: this build does not run %s\n", path.c_str());
            return 2;
        }
    }
    const std::unique_ptr<const Tables> tables = build_lookup_tables();
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        platform::HeadlessRun run(*tables, settings);
        int frames = 0;
        while (run.next()) ++frames;
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        std::printf("%.2f %d\n", took.count(), frames);
    }
    return 0;
}
