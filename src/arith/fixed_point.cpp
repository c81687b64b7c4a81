/*
 * Builds rotation matrices from the sine and cosine tables, chains them, and gives the cross
 * product and unit length of 16-bit vectors. Matrices are meant for row vectors multiplied from
 * the left, so in a chain the leftmost turn acts first.
 */
#include "arith/fixed_point.h"

#include "arith/tables.h"

namespace vornikalo {

namespace {

// Matrix elements and point components enter the products as 16-bit values.
constexpr std::int32_t as_int16(std::int32_t value) { return wrap_int16(value); }

constexpr Rot3 rows(std::int32_t a, std::int32_t b, std::int32_t c,  //
                    std::int32_t d, std::int32_t e, std::int32_t f,  //
                    std::int32_t g, std::int32_t h, std::int32_t i) {
    return Rot3{{{a, b, c}, {d, e, f}, {g, h, i}}};
}

}  // namespace

Rot3 rot3_identity() { return rows(FX_ONE, 0, 0, 0, FX_ONE, 0, 0, 0, FX_ONE); }

// At angle 64, a quarter turn, c is 0 and s is 256, so the row vector (0, 256, 0) becomes (0, 0,
// 256).
Rot3 rot3_about_x(const Tables& tables, Angle angle) {
    const std::int32_t c = tables.CosTable[angle], s = tables.SinTable[angle];
    return rows(FX_ONE, 0, 0, 0, c, s, 0, -s, c);
}

Rot3 rot3_about_y(const Tables& tables, Angle angle) {
    const std::int32_t c = tables.CosTable[angle], s = tables.SinTable[angle];
    return rows(c, 0, -s, 0, FX_ONE, 0, s, 0, c);
}

Rot3 rot3_about_z(const Tables& tables, Angle angle) {
    const std::int32_t c = tables.CosTable[angle], s = tables.SinTable[angle];
    return rows(c, s, 0, -s, c, 0, 0, 0, FX_ONE);
}

Rot3 rot3_multiply(const Rot3& a, const Rot3& b) {
    Rot3 product;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Each product can reach 2^30, so three of them may pass 32 bits; the sum is formed in
            // 64 and divided once.
            const std::int64_t sum =
                std::int64_t{fx_product(as_int16(a.m[i][0]), as_int16(b.m[0][j]))} +
                fx_product(as_int16(a.m[i][1]), as_int16(b.m[1][j])) +
                fx_product(as_int16(a.m[i][2]), as_int16(b.m[2][j]));
            product.m[i][j] = fx_div256(sum);
        }
    return product;
}

// A vector is turned about x, then y, then z. Each multiplication truncates, so regrouping the
// chain can change the low digits.
Rot3 rot3_from_angles(const Tables& tables, Angle ax, Angle ay, Angle az) {
    Rot3 m = rot3_identity();
    m = rot3_multiply(m, rot3_about_x(tables, ax));
    m = rot3_multiply(m, rot3_about_y(tables, ay));
    m = rot3_multiply(m, rot3_about_z(tables, az));
    return m;
}

Vec16 vec16_cross(const Vec16& a, const Vec16& b) {
    const auto component = [](std::int32_t p, std::int32_t q, std::int32_t r, std::int32_t s) {
        // There is no division by 256 here, so larger inputs wrap: 200 * 200 = 40000 becomes
        // -25536.
        return wrap_int16(std::int64_t{p} * q - std::int64_t{r} * s);
    };
    return {component(a.y, b.z, b.y, a.z), component(a.z, b.x, b.z, a.x),
            component(a.x, b.y, b.x, a.y)};
}

Vec16 vec16_normalize(const Vec16& v) {
    const std::int64_t squared = std::int64_t{v.x} * v.x + std::int64_t{v.y} * v.y +
                                 std::int64_t{v.z} * v.z;
    // The zero vector has no direction, and going on would divide by zero.
    if (squared == 0) return {0, 0, 0};
    const double length = std::sqrt(static_cast<double>(squared));
    const auto unit = [length](std::int16_t c) {
        // For (3, 4, 0) the length is 5, giving 153.6 and 204.8, stored as 154 and 205.
        return wrap_int16(round_half_even(c / length * 256.0));
    };
    return {unit(v.x), unit(v.y), unit(v.z)};
}

}  // namespace vornikalo
