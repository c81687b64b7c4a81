// The snowfall's pseudo-random generator: PCG32 (XSH RR, 64-bit state),
// seeded once by the driver, so that one seed names one exact run.
#pragma once

#include <cstdint>

namespace vornikalo {

struct Pcg32 {
    std::uint64_t state = 0;
    std::uint64_t increment = 0;
};

void seed_random(Pcg32& generator, std::uint64_t seed);
std::uint32_t random_next(Pcg32& generator);

// A number uniformly in 0 .. n - 1.
std::uint32_t random_below(Pcg32& generator, std::uint32_t n);

}  // namespace vornikalo
