// How far the demo is from the cost of the frame itself.
//
// The floor is what every frame must do whatever it shows: clear the 64001-byte
// frame buffer and copy its 64000 picture bytes out, as the frame loop's
// present_frame and clear_frame_buffer do through the headless back end.
// Every benchmark times the floor once beside each timed call (once per frame
// for the whole run) and reports its mean time per iteration as a multiple of
// the floor's mean (the counter x_floor): both are measured at the same
// moments, so the ratio holds while the machine's load changes.
//
// A frame benchmark runs the demo under virtual time (seed 1) to the frame,
// keeps a copy of the demo, and then draws that one frame over and over,
// restoring the copy before each iteration; only the frame itself is timed. The frame is checked against the recorded checksum of the
// full run and every repetition against the first picture, so what is timed
// is the real frame.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo_state.h"

namespace vornikalo::bench {
namespace {

constexpr std::uint64_t SEED = 1;
// Points along the flight; 123, the branch box close to the camera, had the
// most instructions of all frames before the optimisations (bench/callgrind.sh).
constexpr std::array<std::uint16_t, 6> SAMPLED_FRAMES{1, 123, 150, 300, 450, 540};

using Clock = std::chrono::steady_clock;

// The tables every benchmark reads, and a demo whose frame buffer and
// picture the floor uses.
struct Shared {
    std::unique_ptr<const Tables> tables = build_lookup_tables();
    BenchRun floor_run{SEED, VORNIKALO_BENCH_ASSET_FILE};
};

Shared& shared() {
    static Shared state;
    return state;
}

void present_and_clear() {
    Video& video = shared().floor_run.demo->video;
    present_frame(video);
    clear_frame_buffer(video);
}

template <class Work>
double seconds_of(Work&& work) {
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sums of the timed work and of the floors timed beside it.
struct Totals {
    double work = 0;
    double floor = 0;
    std::int64_t floors = 0;

    void add_floor() {
        floor += seconds_of(present_and_clear);
        ++floors;
    }
};

// Times one call of work as the iteration's time (the benchmarks use manual
// time, so that what happens around the call stays out of the figure).
template <class Work>
void timed(benchmark::State& state, Totals& totals, Work&& work) {
    const double seconds = seconds_of(work);
    state.SetIterationTime(seconds);
    totals.work += seconds;
}

// The mean time per iteration as a multiple of the floor's mean.
void report_floors(benchmark::State& state, const Totals& totals) {
    if (state.iterations() == 0 || totals.floors == 0) return;
    const double per_iteration = totals.work / static_cast<double>(state.iterations());
    const double floor = totals.floor / static_cast<double>(totals.floors);
    state.counters["x_floor"] = per_iteration / floor;
}

std::uint32_t picture_crc(const std::uint8_t* picture) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), picture, static_cast<uInt>(PICTURE_BYTES)));
}

// The checksums of the recorded full run with seed 1, by frame.
const std::map<unsigned, std::uint32_t>& recorded_crcs() {
    static const std::map<unsigned, std::uint32_t> crcs = [] {
        std::map<unsigned, std::uint32_t> by_frame;
        std::ifstream file(VORNIKALO_BENCH_CRC_FILE);
        std::string line;
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string word;
            unsigned frame = 0;
            std::string crc;
            if (fields >> word >> frame >> crc && word == "frame")
                by_frame[frame] = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16));
        }
        return by_frame;
    }();
    return crcs;
}

void bench_floor(benchmark::State& state) {
    Totals totals;
    for (auto _ : state) timed(state, totals, present_and_clear);
}

void bench_frame(benchmark::State& state, std::uint16_t frame) {
    const Tables& tables = *shared().tables;
    BenchRun run(SEED, VORNIKALO_BENCH_ASSET_FILE);
    run.set_up_scene();
    if (!run.run_to_frame(tables, frame)) {
        state.SkipWithError("the demo ended before the frame");
        return;
    }
    Demo& demo = *run.demo;
    const Demo before = demo;
    const Picture picture = draw_frame(demo, tables, false);
    const auto recorded = recorded_crcs().find(frame);
    if (recorded != recorded_crcs().end() && recorded->second != picture_crc(picture.data())) {
        state.SkipWithError("the frame differs from the recorded run");
        return;
    }

    const std::uint16_t ticks = run.host.timer_ticks();
    const auto draw_and_end = [&] {
        draw_frame(demo, tables, false);
        end_frame(demo, ticks);
    };
    Totals totals;
    for (auto _ : state) {
        demo = before;
        totals.add_floor();  // the frame buffer is clear between frames anyway
        timed(state, totals, draw_and_end);
    }
    if (demo.video.screen != picture) state.SkipWithError("a repeated frame differs from the first");
    report_floors(state, totals);
}

void bench_whole_run(benchmark::State& state) {
    int frames = 0;
    Totals totals;
    const Tables& tables = *shared().tables;
    for (auto _ : state) {
        BenchRun run(SEED, VORNIKALO_BENCH_ASSET_FILE);
        frames = 0;
        timed(state, totals, [&] {
            run.set_up_scene();
            bool more = true;
            while (more) {
                more = run.frame(tables);
                ++frames;
            }
        });
        for (int f = 0; f < frames; ++f) totals.add_floor();
    }
    if (!recorded_crcs().empty() && static_cast<std::size_t>(frames) != recorded_crcs().size())
        state.SkipWithError("the run's length differs from the recorded run");
    state.counters["frames"] = frames;
    report_floors(state, totals);
}

void bench_lookup_tables(benchmark::State& state) {
    Totals totals;
    for (auto _ : state) {
        totals.add_floor();
        timed(state, totals, [] { benchmark::DoNotOptimize(build_lookup_tables()); });
    }
    report_floors(state, totals);
}

void bench_decode_assets(benchmark::State& state) {
    std::vector<std::uint8_t> file(ASSET_FILE_BYTES);
    std::ifstream in(VORNIKALO_BENCH_ASSET_FILE, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()))) {
        state.SkipWithError("cannot read the asset file");
        return;
    }
    const auto images = std::make_unique<Images>();
    const std::span<const std::uint8_t, ASSET_FILE_BYTES> bytes(file.data(), ASSET_FILE_BYTES);
    Totals totals;
    for (auto _ : state) {
        totals.add_floor();
        timed(state, totals, [&] { load_assets(*images, bytes); });
    }
    report_floors(state, totals);
}

void register_benchmarks() {
    benchmark::RegisterBenchmark("floor", bench_floor)->UseManualTime();
    for (const std::uint16_t frame : SAMPLED_FRAMES)
        benchmark::RegisterBenchmark(("frame/" + std::to_string(frame)).c_str(), bench_frame, frame)
            ->UseManualTime();
    benchmark::RegisterBenchmark("whole_run", bench_whole_run)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("build_lookup_tables", bench_lookup_tables)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("decode_assets", bench_decode_assets)->UseManualTime();
}

}  // namespace
}  // namespace vornikalo::bench

int main(int argc, char** argv) {
    using namespace vornikalo::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    shared();  // the tables, and a frame buffer and a picture for the floor
    register_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
