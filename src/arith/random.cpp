/*
 * Brings a generator to the starting state that a seed selects, on one fixed stream.
 */
#include "arith/random.h"

namespace vornikalo {

namespace {
constexpr std::uint64_t PCG_STREAM = 54;
}  // namespace

void seed_random(Pcg32& generator, std::uint64_t seed) {
    generator.state = 0;
    // The low bit keeps the increment odd, which the generator needs for its full period.
    generator.increment = (PCG_STREAM << 1) | 1;
    random_next(generator);
    generator.state += seed;
    random_next(generator);
}

}  // namespace vornikalo
