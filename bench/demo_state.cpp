#include "demo_state.h"

#include <cstdio>
#include <cstdlib>

#include "platform/host_files.h"

namespace vornikalo::bench {

BenchRun::BenchRun(std::uint64_t seed, const std::string& asset_file)
    : host({seed, asset_file, nullptr}) {
    if (const auto stop = start_demo(*demo, host)) platform::stop_program(*stop);
}

bool BenchRun::frame(const Tables& tables) {
    draw_frame(*demo, tables, false);
    const FrameEnd end = end_frame(*demo, host.timer_ticks());
    host.wait_ms(end.delay_ms);
    return !end.over;
}

bool BenchRun::run_to_frame(const Tables& tables, std::uint16_t frame) {
    while (demo->driver.FrameCounter < frame)
        if (!this->frame(tables)) return false;
    return true;
}

}  // namespace vornikalo::bench
