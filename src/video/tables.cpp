/*
 * Computes the tables once, group by group, and flushes a console dot as it goes so that progress
 * shows at once.
 */
#include "video/tables.h"

#include <cmath>
#include <numbers>

#include "platform/platform.h"
#include "scene/fixed_point.h"

namespace vornikalo {

std::int32_t RowOffsets[SCREEN_ROWS];
std::int32_t SinTable[ANGLE_STEPS];
std::int32_t CosTable[ANGLE_STEPS];
std::int32_t RecipTable[RECIP_TABLE_LAST + 1];
std::uint16_t RecipTable16[RECIP_TABLE_LAST + 1];
std::int32_t MulTable[MUL_TABLE_LAST_LEFT + 1][MUL_TABLE_LAST_RIGHT + 1];

namespace {

void write_progress_dot() {
    platform::console_write(".");
    platform::console_flush();
}

}  // namespace

void build_lookup_tables() {
    for (int y = 0; y < SCREEN_ROWS; ++y) RowOffsets[y] = y * 320;

    for (int a = 0; a < ANGLE_STEPS; ++a) {
        const double angle = std::numbers::pi / 128.0 * a;
        // Step 32 is an eighth of a turn: 181.02 is stored as 181. Step 64 gives exactly 256.
        SinTable[a] = round_half_even(std::sin(angle) * 256.0);
        CosTable[a] = round_half_even(std::cos(angle) * 256.0);
    }
    write_progress_dot();

    // Starts at 1 to avoid dividing by zero. Quotients are cut, not rounded: i = 3 gives 5592405.
    for (int i = 1; i <= RECIP_TABLE_LAST; ++i) {
        RecipTable[i] = 16777216 / i;
        RecipTable16[i] = static_cast<std::uint16_t>(65536 / i);  // low 16 bits
    }
    write_progress_dot();

    // The largest product, 3072 * 256 = 786432, needs more than 16 bits.
    for (int i = 0; i <= MUL_TABLE_LAST_LEFT; ++i)
        for (int j = 0; j <= MUL_TABLE_LAST_RIGHT; ++j) MulTable[i][j] = i * j;
    write_progress_dot();
    write_progress_dot();
}

}  // namespace vornikalo
