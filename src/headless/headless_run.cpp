/*
 * Starts the demo for a run driven by its caller and ends it at most once; a failed start sets
 * both flags, so finish_demo is not called after one.
 */
#include "headless/headless_run.h"

namespace vornikalo::platform {

HeadlessRun::HeadlessRun(const Tables& tables, const RunSettings& settings)
    : tables_(tables),
      host_({settings.seed, settings.asset_path, settings.console}),
      key_at_(settings.key_at) {
    demo_->raster.span_path = settings.span_path.value_or(fastest_span_path());
    stop_ = start_demo(*demo_, host_);
    if (stop_) {
        over_ = finished_ = true;
        return;
    }
    setup_demo_scene(*demo_);
}

void HeadlessRun::finish() {
    // Set first, so that next() gives no frame after an early finish().
    over_ = true;
    if (finished_) return;
    finished_ = true;
    finish_demo(*demo_);
    if (host_.in_graphics_mode()) host_.leave_graphics_mode();
}

}  // namespace vornikalo::platform
