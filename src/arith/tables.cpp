/*
 * Fills the lookup tables once on the heap and hands them over as const, so that later readers
 * cannot change them.
 */
#include "arith/tables.h"

#include <cmath>
#include <numbers>

#include "arith/fixed_point.h"

namespace vornikalo {

std::unique_ptr<const Tables> build_lookup_tables() {
    auto tables = std::make_unique<Tables>();
    Tables& t = *tables;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) t.RowOffsets[y] = y * SCREEN_WIDTH;

    for (int a = 0; a < ANGLE_STEPS; ++a) {
        const double angle = std::numbers::pi / 128.0 * a;
        // One step is 1/256 of a turn: entry 32 is 45 degrees, where 181.02 rounds to 181.
        t.SinTable[a] = round_half_even(std::sin(angle) * 256.0);
        t.CosTable[a] = round_half_even(std::cos(angle) * 256.0);
    }

    t.RecipTable[0] = 0;
    t.RecipTable16[0] = 0;
    for (int i = 1; i <= RECIP_TABLE_LAST; ++i) {
        // Integer division rounds down: entry 3 is 5592405. The loop starts at 1 because 0 cannot
        // divide.
        t.RecipTable[i] = 16777216 / i;
        t.RecipTable16[i] = static_cast<std::uint16_t>(65536 / i);  // low 16 bits
    }

    for (int i = 0; i <= MUL_TABLE_LAST_LEFT; ++i)
        for (int j = 0; j <= MUL_TABLE_LAST_RIGHT; ++j) t.MulTable[i][j] = i * j;
    return tables;
}

}  // namespace vornikalo
