// vornikalo: the demo in a window. Arguments are ignored.
#include "driver/demo.h"
#include "platform/platform.h"

int main() {
    using namespace vornikalo;
    initialise_demo();
    run_demo();
    platform::set_video_mode(platform::VIDEO_MODE_TEXT);
    return 0;
}
