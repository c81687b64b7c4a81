#include "arith/random.h"

namespace vornikalo {

namespace {
constexpr std::uint64_t PCG_MULTIPLIER = 6364136223846793005u;
constexpr std::uint64_t PCG_STREAM = 54;
}  // namespace

std::uint32_t random_next(Pcg32& generator) {
    const std::uint64_t old = generator.state;
    generator.state = old * PCG_MULTIPLIER + generator.increment;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rotation = static_cast<std::uint32_t>(old >> 59);
    return (xorshifted >> rotation) | (xorshifted << ((32 - rotation) & 31));
}

void seed_random(Pcg32& generator, std::uint64_t seed) {
    generator.state = 0;
    generator.increment = (PCG_STREAM << 1) | 1;
    random_next(generator);
    generator.state += seed;
    random_next(generator);
}

std::uint32_t random_below(Pcg32& generator, std::uint32_t n) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(random_next(generator)) * n) >> 32);
}

}  // namespace vornikalo
