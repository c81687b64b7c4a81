/*
 * A PCG32 generator with one global state: seed_random sets it, and random_next advances it for
 * random_below too, so the order of calls decides every value.
 */
#include "platform/random.h"

namespace vornikalo {

Pcg32 RandomGenerator{};

namespace {
constexpr std::uint64_t PCG_MULTIPLIER = 6364136223846793005u;
constexpr std::uint64_t PCG_STREAM = 54;
}  // namespace

std::uint32_t random_next() {
    const std::uint64_t old = RandomGenerator.state;
    RandomGenerator.state = old * PCG_MULTIPLIER + RandomGenerator.increment;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rotation = static_cast<std::uint32_t>(old >> 59);
    // The mask turns a shift by 32, undefined when rotation is 0, into a shift by 0.
    return (xorshifted >> rotation) | (xorshifted << ((32 - rotation) & 31));
}

void seed_random(std::uint64_t seed) {
    RandomGenerator.state = 0;
    RandomGenerator.increment = (PCG_STREAM << 1) | 1;
    random_next();
    RandomGenerator.state += seed;
    random_next();
}

// Scales a draw into 0 to n - 1: with n = 6, a draw of 2147483648 gives 3.
std::uint32_t random_below(std::uint32_t n) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(random_next()) * n) >> 32);
}

}  // namespace vornikalo
