// Fixed-point vectors and rotation matrices: 256 is 1.0.
//
// Every product in the per-vertex paths is an fx_product (the exact product
// that MulTable holds), and every sum of three products is divided by 256
// once, truncating toward zero. Values held in narrower fields are wrapped with the
// helpers below, never saturated.
#pragma once

#include <cmath>
#include <cstdint>

namespace vornikalo {

struct Tables;

constexpr std::int32_t FX_ONE = 256;

// Two's-complement wraps to a narrower field (well defined since C++20).
constexpr std::int16_t wrap_int16(std::int64_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}
constexpr std::int32_t wrap_int32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}
constexpr std::uint8_t low_byte(std::int64_t value) {
    return static_cast<std::uint8_t>(value);
}

// Nearest integer, exact halves to the even neighbour (the default FPU mode).
inline std::int32_t round_half_even(double value) {
    return static_cast<std::int32_t>(std::nearbyint(value));
}

using Angle = std::uint8_t;

struct Vec16 {
    std::int16_t x, y, z;
    friend bool operator==(const Vec16&, const Vec16&) = default;
};

struct Vec32 {
    std::int32_t x, y, z;
    friend bool operator==(const Vec32&, const Vec32&) = default;
};

// Row-major 3 x 3; every operation reads an element as its low 16 bits.
struct Rot3 {
    std::int32_t m[3][3];
    friend bool operator==(const Rot3&, const Rot3&) = default;
};

// a * b with a the left operand, kept in 32 bits: MulTable[|a|][|b|] with the
// signs restored, or the exact product where an operand lies beyond the
// table. MulTable holds exact products, so both are the plain product, which
// is what is computed.
constexpr std::int32_t fx_product(std::int32_t a, std::int32_t b) {
    return wrap_int32(std::int64_t{a} * b);
}

// s / 256, truncated toward zero (the arithmetic shift with a bias of 255 for
// negative sums). Sums are formed in 64 bits; the quotient keeps 32.
constexpr std::int32_t fx_div256(std::int64_t s) { return wrap_int32(s / FX_ONE); }

Rot3 rot3_identity();
// Turns about one axis, from SinTable and CosTable.
Rot3 rot3_about_x(const Tables& tables, Angle angle);
Rot3 rot3_about_y(const Tables& tables, Angle angle);
Rot3 rot3_about_z(const Tables& tables, Angle angle);
Rot3 rot3_multiply(const Rot3& a, const Rot3& b);

// identity x about_x(ax) x about_y(ay) x about_z(az), truncating per product.
Rot3 rot3_from_angles(const Tables& tables, Angle ax, Angle ay, Angle az);

// The row vector v (each component taken as its low 16 bits) times m. Inline:
// it runs for every vertex and flake of every frame, and is a few products.
constexpr Vec32 rot3_apply(std::int32_t x, std::int32_t y, std::int32_t z, const Rot3& m) {
    const std::int32_t vx = wrap_int16(x), vy = wrap_int16(y), vz = wrap_int16(z);
    const auto column = [&](int k) {
        return fx_div256(std::int64_t{fx_product(vx, wrap_int16(m.m[0][k]))} +
                         fx_product(vy, wrap_int16(m.m[1][k])) +
                         fx_product(vz, wrap_int16(m.m[2][k])));
    };
    return {column(0), column(1), column(2)};
}
constexpr Vec32 rot3_apply(const Vec32& v, const Rot3& m) { return rot3_apply(v.x, v.y, v.z, m); }
constexpr Vec32 rot3_apply(const Vec16& v, const Rot3& m) { return rot3_apply(v.x, v.y, v.z, m); }

// The low 16 bits of each component of a 32-bit vector.
constexpr Vec16 wrap_vec16(const Vec32& v) {
    return {wrap_int16(v.x), wrap_int16(v.y), wrap_int16(v.z)};
}

constexpr std::int32_t vec16_dot(const Vec16& a, const Vec16& b) {
    return fx_div256(std::int64_t{fx_product(a.x, b.x)} + fx_product(a.y, b.y) +
                     fx_product(a.z, b.z));
}

// Each component from 32-bit products, then wrapped to 16 bits.
Vec16 vec16_cross(const Vec16& a, const Vec16& b);

// Length 256, rounded half to even; the zero vector stays zero.
Vec16 vec16_normalize(const Vec16& v);

}  // namespace vornikalo
