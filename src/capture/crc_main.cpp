// vornikalo-crc: the frames' checksums of one run under virtual time, as
// vornikalo-capture --crc writes them ('frame <counter> <crc32> <delay ms>'),
// from the core and the headless host alone: no image library, not even
// zlib, so that it builds for any processor with only a C++ compiler (the
// big-endian check, tools/check-big-endian.sh).
//
//   vornikalo-crc --seed S [--key-at N] [--assets PATH]
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "driver/demo.h"
#include "headless/headless.h"
#include "host/command_line.h"
#include "host/host_files.h"

namespace {

using namespace vornikalo;

// CRC-32 as zlib's crc32() computes it (reflected polynomial 0xEDB88320).
class Crc32 {
public:
    constexpr Crc32() {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table_[n] = c;
        }
    }
    std::uint32_t of(const std::uint8_t* data, std::size_t size) const {
        std::uint32_t c = 0xFFFFFFFFu;
        for (std::size_t i = 0; i < size; ++i) c = table_[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
        return c ^ 0xFFFFFFFFu;
    }

private:
    std::array<std::uint32_t, 256> table_{};
};

int usage(const char* why) {
    std::fprintf(stderr, "vornikalo-crc: %s\nusage: vornikalo-crc --seed S [--key-at N] [--assets PATH]\n", why);
    return platform::EXIT_BAD_COMMAND_LINE;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::uint64_t> seed;
    std::optional<std::uint16_t> key_at;
    std::string assets;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return usage("an option without its value");
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        std::string error;
        std::uint64_t number = 0;
        if (option == "--seed") {
            if (!platform::parse_seed(value, seed, error)) return usage(error.c_str());
        } else if (option == "--key-at") {
            if (!platform::parse_whole_number("--key-at", value, 0, 65535, number, error)) return usage(error.c_str());
            key_at = static_cast<std::uint16_t>(number);
        } else if (option == "--assets") {
            if (!platform::parse_asset_path(value, assets, error)) return usage(error.c_str());
        } else {
            return usage(("unknown option " + option).c_str());
        }
    }
    if (!seed) return usage("--seed is needed: a run of the wall clock's seed cannot be compared");

    static constexpr Crc32 crc{};
    const std::unique_ptr<const Tables> tables = build_lookup_tables();
    const auto demo = std::make_unique<Demo>();
    platform::HeadlessHost host({seed, assets, nullptr});
    demo->raster.span_path = fastest_span_path();
    if (const auto stop = start_demo(*demo, host)) platform::stop_program(*stop);
    setup_demo_scene(*demo);
    for (;;) {
        const std::uint16_t counter = demo->driver.FrameCounter;
        const Picture& picture = draw_frame(*demo, *tables, key_at && counter >= *key_at);
        const FrameEnd end = end_frame(*demo, host.timer_ticks());
        std::printf("frame %u %08x %u\n", static_cast<unsigned>(counter),
                    static_cast<unsigned>(crc.of(picture.data(), PICTURE_BYTES)), static_cast<unsigned>(end.delay_ms));
        host.wait_ms(end.delay_ms);
        if (end.over) break;
    }
    finish_demo(*demo);
    host.leave_graphics_mode();
    return std::fflush(stdout) == 0 ? 0 : 1;
}
