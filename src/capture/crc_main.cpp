// vornikalo-crc: the frames' checksums of one run under virtual time, as
// vornikalo-capture --crc writes them ('frame <counter> <crc32> <delay ms>'),
// from the core and the headless host alone, so that it builds with no image
// library (VORNIKALO_CRC_ONLY, for the big-endian check,
// tools/check-big-endian.sh).
//
//   vornikalo-crc --seed S [--key-at N] [--assets PATH]
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "headless/headless_run.h"
#include "host/command_line.h"
#include "host/host_files.h"
#include "host/picture_crc.h"

namespace {

using namespace vornikalo;

int usage(const std::string& why) {
    std::fprintf(stderr, "vornikalo-crc: %s\nusage: vornikalo-crc --seed S [--key-at N] [--assets PATH]\n",
                 why.c_str());
    return platform::EXIT_BAD_COMMAND_LINE;
}

}  // namespace

int main(int argc, char** argv) {
    platform::RunSettings settings;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return usage(std::string(argv[i]) + " needs a value");
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        std::string error;
        std::uint64_t number = 0;
        bool good = true;
        if (option == "--seed") {
            good = platform::parse_seed(value, settings.seed, error);
        } else if (option == "--key-at") {
            good = platform::parse_whole_number("--key-at", value, 0, 65535, number, error);
            settings.key_at = static_cast<std::uint16_t>(number);
        } else if (option == "--assets") {
            good = platform::parse_asset_path(value, settings.asset_path, error);
        } else {
            return usage("unknown option " + option);
        }
        if (!good) return usage(error);
    }
    // A run of the wall clock's seed could not be compared with anything.
    if (!settings.seed) return usage("--seed is needed");

    const std::unique_ptr<const Tables> tables = build_lookup_tables();
    platform::HeadlessRun run(*tables, settings);
    if (run.stop()) platform::stop_program(*run.stop());
    while (const platform::RunFrame* frame = run.next())
        std::printf("frame %u %08x %u\n", static_cast<unsigned>(frame->counter),
                    static_cast<unsigned>(platform::picture_crc(*frame->picture)),
                    static_cast<unsigned>(frame->delay_ms));
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
