// The snowfall's pseudo-random generator: PCG32 (XSH RR, 64-bit state),
// seeded once by the driver, so that one seed names one exact run.
#pragma once

#include <cstdint>

namespace vornikalo {

struct Pcg32 {
    std::uint64_t state = 0;
    std::uint64_t increment = 0;
};

constexpr std::uint64_t PCG_MULTIPLIER = 6364136223846793005u;

void seed_random(Pcg32& generator, std::uint64_t seed);

// The next number; inline, as the snowfall draws several for every flake
// of every frame.
inline std::uint32_t random_next(Pcg32& generator) {
    const std::uint64_t old = generator.state;
    generator.state = old * PCG_MULTIPLIER + generator.increment;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rotation = static_cast<std::uint32_t>(old >> 59);
    return (xorshifted >> rotation) | (xorshifted << ((32 - rotation) & 31));
}

// A number uniformly in 0 .. n - 1.
inline std::uint32_t random_below(Pcg32& generator, std::uint32_t n) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(random_next(generator)) * n) >> 32);
}

}  // namespace vornikalo
