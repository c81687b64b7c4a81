// vornikalo: the demo in a window, or in the terminal where no display can
// be shown. Arguments are ignored.
#include <memory>

#include "driver/demo.h"
#include "platform/desktop.h"
#include "platform/host_files.h"

int main() {
    using namespace vornikalo;
    platform::DesktopHost host;
    const std::unique_ptr<const Tables> tables = build_lookup_tables();
    const auto demo = std::make_unique<Demo>();
    if (const auto stop = start_demo(*demo, host)) platform::stop_program(*stop);
    setup_demo_scene(*demo);
    for (;;) {
        const Picture& picture = draw_frame(*demo, *tables, host.key_waiting());
        host.show(picture, demo->video.palette);
        const FrameEnd end = end_frame(*demo, host.timer_ticks());
        host.wait_ms(end.delay_ms);
        if (end.over) break;
    }
    finish_demo(*demo);
    host.leave_graphics_mode();
    return 0;
}
