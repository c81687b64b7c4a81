// How far the demo is from the cost of the pixels it writes.
//
// Everything runs on the shipped asset file with seed 1 under virtual time,
// as the capture tool runs it. Before any benchmark, one run with a span
// recorder (a FillWatcher) records every span the fillers plot in every
// frame, with the pixels each tests and writes, checks every frame against
// the recorded checksums, and keeps the state before each sampled frame.
//
// The span floor of a frame is the cost of writing exactly its spans' pixels
// as plain runs (every pixel of a masked span included; see fill_run),
// plus the clear of the frame buffer and the copy of its picture that every
// frame does: what a renderer of these spans cannot go below. It is timed in
// the same run beside each timed frame, from the recorded spans, so a ratio
// holds while the machine's load moves; x_span_floor is a time divided by the
// floor timed beside it.
//
// - frame/N/PATH: frame N, drawn in turn with the other sampled frames (each
//   iteration draws all six from their saved states, in order, and times
//   frame N only), so no frame follows itself and the branch predictor sees
//   what it sees in a run.
// - whole_run/PATH: every frame of the run, each timed, and each frame's
//   floor; x_span_floor of the whole run, and the distribution over the
//   run's frames of each frame's ratio (x_frame_median, x_frame_p90,
//   x_frame_worst) and of its time (us_frame_*).
// PATH is the fillers' span path: scalar, and avx2 and avx2-lanes (the
// default, auto) where the processor runs them.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "demo_state.h"

namespace vornikalo::bench {
namespace {

constexpr std::uint64_t SEED = 1;
// Points along the flight (1, 123, 150, 300; 123 is the branch box close to
// the camera) and two light frames (450, 540).
constexpr std::array<std::uint16_t, 6> SAMPLED_FRAMES{1, 123, 150, 300, 450, 540};
constexpr std::uint8_t FLOOR_COLOUR = 7;

using Clock = std::chrono::steady_clock;

template <class Work>
double seconds_of(Work&& work) {
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::uint32_t picture_crc(const Picture& picture) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), picture.data(), static_cast<uInt>(picture.size())));
}

// The checksums of the recorded run, by frame.
std::map<unsigned, std::uint32_t> read_crcs(const char* path) {
    std::map<unsigned, std::uint32_t> by_frame;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string word, crc;
        unsigned frame = 0;
        if (fields >> word >> frame >> crc && word == "frame")
            by_frame[frame] = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16));
    }
    return by_frame;
}

// One span as the floor writes it: its first pixel's offset in the frame
// buffer and its length.
struct FloorSpan {
    std::uint16_t offset, length;
};

struct FramePixels {
    std::size_t first_span = 0, spans = 0;
    std::int64_t written = 0, tested = 0;
};

// A frame's state before it is drawn, and the timer's reading it ends with.
struct Snapshot {
    std::unique_ptr<Demo> demo;
    std::uint16_t ticks = 0;
};

struct Recording {
    std::vector<FloorSpan> spans;
    std::vector<FramePixels> frames;  // by FrameCounter
    std::map<std::uint16_t, Snapshot> sampled;
    std::map<unsigned, std::uint32_t> crcs;
    std::string error;  // why the recording cannot be used
};

// Records every span a filler plots in one frame.
class SpanRecorder final : public FillWatcher {
public:
    SpanRecorder(std::vector<FloorSpan>& spans, FramePixels& frame) : spans_(spans), frame_(frame) {}

    void span(const WatchedSpan& s) override {
        spans_.push_back({static_cast<std::uint16_t>(s.row * SCREEN_WIDTH + s.first),
                          static_cast<std::uint16_t>(s.length)});
        ++frame_.spans;
        frame_.tested += s.length;
        frame_.written += s.written ? std::count(s.written, s.written + s.length, 1) : s.length;
    }

private:
    std::vector<FloorSpan>& spans_;
    FramePixels& frame_;
};

const Tables& tables() {
    static const std::unique_ptr<const Tables> built = build_lookup_tables();
    return *built;
}

const Recording& recording() {
    static const Recording recorded = [] {
        Recording r;
        r.crcs = read_crcs(VORNIKALO_BENCH_CRC_FILE);
        BenchRun run(SEED, VORNIKALO_BENCH_ASSET_FILE, SpanPath::Scalar);
        run.set_up_scene();
        for (bool over = false; !over;) {
            Demo& demo = *run.demo;
            const std::uint16_t counter = demo.driver.FrameCounter;
            if (std::find(SAMPLED_FRAMES.begin(), SAMPLED_FRAMES.end(), counter) != SAMPLED_FRAMES.end())
                r.sampled[counter] = {std::make_unique<Demo>(demo), run.host.timer_ticks()};
            FramePixels& frame = r.frames.emplace_back();
            frame.first_span = r.spans.size();
            SpanRecorder recorder(r.spans, frame);
            const std::uint32_t crc = picture_crc(draw_frame(demo, tables(), false, recorder));
            const auto recorded_crc = r.crcs.find(counter);
            if (recorded_crc == r.crcs.end() || recorded_crc->second != crc)
                r.error = "frame " + std::to_string(counter) + " differs from the recorded run";
            const FrameEnd end = end_frame(demo, run.host.timer_ticks());
            run.host.wait_ms(end.delay_ms);
            over = end.over;
        }
        if (r.frames.size() != r.crcs.size()) r.error = "the run's length differs from the recorded run";
        if (r.sampled.size() != SAMPLED_FRAMES.size()) r.error = "the run ended before a sampled frame";
        return r;
    }();
    return recorded;
}

// The frame buffer and picture the floors write.
Video& floor_video() {
    static const std::unique_ptr<Video> video = [] {
        auto v = std::make_unique<Video>();
        allocate_frame_buffer(*v);
        clear_frame_buffer(*v);
        return v;
    }();
    return *video;
}

// Writes length (1 or more) bytes of FLOOR_COLOUR from out, as the quickest
// plain fill of an exact run does: up to 32 bytes by stores of 8, 4, 2 or 1
// bytes, the last ones overlapping those before, none outside the run and no
// call; a longer run by memset.
inline void fill_run(std::uint8_t* out, unsigned length) {
    constexpr std::uint64_t eight = 0x0101010101010101u * FLOOR_COLOUR;
    constexpr std::uint32_t four = 0x01010101u * FLOOR_COLOUR;
    constexpr std::uint16_t two = 0x0101u * FLOOR_COLOUR;
    if (length > 32) {
        std::memset(out, FLOOR_COLOUR, length);
    } else if (length > 16) {
        std::memcpy(out, &eight, 8);
        std::memcpy(out + 8, &eight, 8);
        std::memcpy(out + length - 16, &eight, 8);
        std::memcpy(out + length - 8, &eight, 8);
    } else if (length >= 8) {
        std::memcpy(out, &eight, 8);
        std::memcpy(out + length - 8, &eight, 8);
    } else if (length >= 4) {
        std::memcpy(out, &four, 4);
        std::memcpy(out + length - 4, &four, 4);
    } else if (length >= 2) {
        std::memcpy(out, &two, 2);
        std::memcpy(out + length - 2, &two, 2);
    } else {
        *out = FLOOR_COLOUR;
    }
}

// The span floor of one recorded frame.
void write_floor(const Recording& r, const FramePixels& frame) {
    Video& video = floor_video();
    std::uint8_t* const pixels = video.FrameBuffer.data();
    const FloorSpan* span = r.spans.data() + frame.first_span;
    for (const FloorSpan* end = span + frame.spans; span != end; ++span)
        fill_run(pixels + span->offset, span->length);
    benchmark::ClobberMemory();
    present_frame(video);
    clear_frame_buffer(video);
    benchmark::ClobberMemory();
}

double floor_seconds(const Recording& r, const FramePixels& frame) {
    return seconds_of([&] { write_floor(r, frame); });
}

// Draws one frame from its saved state, on path.
void draw_from(Demo& demo, const Snapshot& snapshot, SpanPath path) {
    demo = *snapshot.demo;
    demo.raster.span_path = path;
}

void set_pixel_counters(benchmark::State& state, const FramePixels& frame) {
    state.counters["px_written"] = static_cast<double>(frame.written);
    state.counters["px_tested"] = static_cast<double>(frame.tested);
    state.counters["spans"] = static_cast<double>(frame.spans);
}

void bench_frame(benchmark::State& state, SpanPath path, std::uint16_t frame) {
    const Recording& r = recording();
    if (!r.error.empty()) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    const auto demo = std::make_unique<Demo>();
    double work = 0, floor = 0;
    bool checked = false;
    for (auto _ : state) {
        for (const std::uint16_t sampled : SAMPLED_FRAMES) {
            const Snapshot& snapshot = r.sampled.at(sampled);
            draw_from(*demo, snapshot, path);
            const auto draw = [&] {
                draw_frame(*demo, tables(), false);
                end_frame(*demo, snapshot.ticks);
            };
            if (sampled != frame) {
                draw();
                continue;
            }
            const double seconds = seconds_of(draw);
            state.SetIterationTime(seconds);
            work += seconds;
            if (!checked && picture_crc(demo->video.screen) != r.crcs.at(frame)) {
                state.SkipWithError("the frame differs from the recorded run");
                return;
            }
            checked = true;
        }
        floor += floor_seconds(r, r.frames[frame]);
    }
    state.counters["x_span_floor"] = work / floor;
    set_pixel_counters(state, r.frames[frame]);
}

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

void bench_whole_run(benchmark::State& state, SpanPath path) {
    const Recording& r = recording();
    if (!r.error.empty()) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    const std::size_t frames = r.frames.size();
    std::vector<double> frame_seconds(frames, 0), floor_seconds_of(frames, 0);
    bool checked = false;
    for (auto _ : state) {
        BenchRun run(SEED, VORNIKALO_BENCH_ASSET_FILE, path);  // the start-up, not timed
        run.set_up_scene();
        double seconds = 0;
        std::size_t f = 0;
        for (bool over = false; !over && f < frames; ++f) {
            Demo& demo = *run.demo;
            FrameEnd end{};
            const double s = seconds_of([&] {
                draw_frame(demo, tables(), false);
                end = end_frame(demo, run.host.timer_ticks());
            });
            if (!checked && picture_crc(demo.video.screen) != r.crcs.at(static_cast<unsigned>(f))) {
                state.SkipWithError("a frame differs from the recorded run");
                return;
            }
            run.host.wait_ms(end.delay_ms);
            over = end.over;
            frame_seconds[f] += s;
            seconds += s;
        }
        if (f != frames) {
            state.SkipWithError("the run's length differs from the recorded run");
            return;
        }
        checked = true;
        state.SetIterationTime(seconds);
        for (std::size_t g = 0; g < frames; ++g) floor_seconds_of[g] += floor_seconds(r, r.frames[g]);
    }

    const auto iterations = static_cast<double>(state.iterations());
    std::vector<double> ratios(frames), micros(frames);
    double work = 0, floor = 0;
    FramePixels total;
    for (std::size_t f = 0; f < frames; ++f) {
        ratios[f] = frame_seconds[f] / floor_seconds_of[f];
        micros[f] = frame_seconds[f] / iterations * 1e6;
        work += frame_seconds[f];
        floor += floor_seconds_of[f];
        total.written += r.frames[f].written;
        total.tested += r.frames[f].tested;
        total.spans += r.frames[f].spans;
    }
    const auto worst = std::max_element(ratios.begin(), ratios.end());
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["x_span_floor"] = work / floor;
    state.counters["x_frame_median"] = quantile(ratios, 0.5);
    state.counters["x_frame_p90"] = quantile(ratios, 0.9);
    state.counters["x_frame_worst"] = *worst;
    state.counters["worst_frame"] = static_cast<double>(worst - ratios.begin());
    state.counters["us_frame_median"] = quantile(micros, 0.5);
    state.counters["us_frame_p90"] = quantile(micros, 0.9);
    state.counters["us_frame_worst"] = *std::max_element(micros.begin(), micros.end());
    state.counters["floor_ms"] = floor / iterations * 1e3;
    set_pixel_counters(state, total);
}

// The clear and copy alone, for reference, and the start-up's two steps.
void bench_clear_and_copy(benchmark::State& state) {
    Video& video = floor_video();
    for (auto _ : state) {
        present_frame(video);
        clear_frame_buffer(video);
        benchmark::ClobberMemory();
    }
}

void bench_lookup_tables(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(build_lookup_tables());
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
    for (auto _ : state) {
        load_assets(*images, bytes);
        benchmark::ClobberMemory();
    }
}

void register_benchmarks() {
    for (const SpanPath path : {SpanPath::Scalar, SpanPath::Avx2, SpanPath::Avx2Lanes, SpanPath::Simd128}) {
        if (!span_path_supported(path)) continue;
        const std::string suffix = std::string("/") + span_path_name(path);
        for (const std::uint16_t frame : SAMPLED_FRAMES)
            benchmark::RegisterBenchmark(("frame/" + std::to_string(frame) + suffix).c_str(),
                                         bench_frame, path, frame)
                ->UseManualTime();
        benchmark::RegisterBenchmark(("whole_run" + suffix).c_str(), bench_whole_run, path)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("clear_and_copy", bench_clear_and_copy);
    benchmark::RegisterBenchmark("build_lookup_tables", bench_lookup_tables)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("decode_assets", bench_decode_assets);
}

}  // namespace
}  // namespace vornikalo::bench

int main(int argc, char** argv) {
    using namespace vornikalo::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
