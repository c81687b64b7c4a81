#include "effects/snow.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "arith/fixed_point.h"

namespace vornikalo {

namespace {

constexpr std::int16_t FALL_PER_FRAME = 10;
constexpr std::int16_t FLOOR_LEVEL = -200;
constexpr std::array<int, 5> COLOUR_THRESHOLDS{40, 80, 120, 160, 200};

// A sample at row or column 64 (the far edge of a power-of-two square) is 0,
// below FLAKE_DRAW_THRESHOLD, so such pixels are never drawn.
static_assert(FLAKE_DRAW_THRESHOLD > 0);
constexpr std::uint32_t IMAGE_END = FLAKE_IMAGE_SIZE << 8;  // 8.8

// How many of the values start, start + step, ... (count of them, rising
// without wrapping) lie below IMAGE_END.
std::int64_t within_image(std::uint32_t start, std::uint32_t step, std::int64_t count) {
    if (start >= IMAGE_END) return 0;
    if (step == 0) return count;
    return std::min<std::int64_t>(count, (IMAGE_END - 1 - start) / step + 1);
}

// flake_colour for every brightness, counted once from the thresholds.
constexpr std::array<std::uint8_t, 256> FLAKE_COLOURS = [] {
    std::array<std::uint8_t, 256> colours{};
    for (int t = 0; t < 256; ++t) {
        int above = 0;
        for (const int threshold : COLOUR_THRESHOLDS) above += t > threshold ? 1 : 0;
        colours[t] = static_cast<std::uint8_t>(FLAKE_FIRST_COLOUR + above);
    }
    return colours;
}();

// Whether a flake's square, its corners projected, has a pixel on the screen.
bool square_reaches_screen(ScreenPoint top_left, ScreenPoint bottom_right) {
    return bottom_right.x > 0 && top_left.x < SCREEN_WIDTH && bottom_right.y > 0 &&
           top_left.y < SCREEN_HEIGHT;
}

// Draws the flake image over the square whose corners are top_left and
// bottom_right (square_reaches_screen holds for them).
void draw_square(ScreenPoint top_left, ScreenPoint bottom_right, const FlakeImageRows& image,
                 const Tables& tables, std::uint8_t* frame);

std::int16_t random_offset(Pcg32& random, std::uint32_t range, int offset) {
    return static_cast<std::int16_t>(static_cast<int>(random_below(random, range)) + offset);
}

#if defined(__x86_64__)
#define VORNIKALO_AVX2 __attribute__((target("avx2")))

// The low 16 bits of each lane, sign-extended (wrap_int16).
VORNIKALO_AVX2 inline __m256i wrap16_lanes(__m256i lanes) {
    return _mm256_srai_epi32(_mm256_slli_epi32(lanes, 16), 16);
}

// Each lane divided by 256 toward zero.
VORNIKALO_AVX2 inline __m256i div256_lanes(__m256i lanes) {
    const __m256i bias = _mm256_and_si256(_mm256_srai_epi32(lanes, 31), _mm256_set1_epi32(255));
    return _mm256_srai_epi32(_mm256_add_epi32(lanes, bias), 8);
}

VORNIKALO_AVX2 inline __m256i load_lanes(const std::int32_t* lanes) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
}

// The projected corners of flakes' squares, one a flake.
struct FlakeSquare {
    ScreenPoint top_left, bottom_right;
};

// The view coordinates snow_transform gives flakes f[0 .. count - 1] (count
// 1..8), stored in them, eight in lanes, and the bits of those whose square
// snow_draw may draw (in front of the eye and not wholly off the screen):
// the others it would leave as they are. The squares' corners, as snow_draw
// projects them, go to squares[0 .. count - 1] (for a flake in front of the
// eye its scale is at most 32768 and its view x and y within 16 bits with
// the half side, so each product stays within 32 bits). Exact where every matrix entry,
// wrapped to 16 bits, lies within -16384..16384 (a sum of three products
// then stays within 32 bits) and the eye's distance is not negative (a
// flake in front of it then has a depth w = z + distance of 1 or more, whose
// scale 65536 / w, taken in single precision, has the exact integer part:
// its error is below 1 / w; and w = 1 has the table's 0).

VORNIKALO_AVX2 unsigned transform_eight(SnowFlake* f, int count, const CameraState& camera,
                                        const Projection& projection, FlakeSquare* squares) {
    constexpr int LANES = 8;
    alignas(32) std::int32_t x[LANES] = {}, y[LANES] = {}, z[LANES] = {}, h[LANES] = {};
    for (int k = 0; k < count; ++k) {
        x[k] = f[k].x - camera.position_x;
        y[k] = f[k].y - camera.position_y;
        z[k] = f[k].z - camera.position_z;
        h[k] = f[k].size / 2;
    }
    const __m256i vx = wrap16_lanes(load_lanes(x)), vy = wrap16_lanes(load_lanes(y)), vz = wrap16_lanes(load_lanes(z));
    __m256i view[3];
    for (int k = 0; k < 3; ++k) {
        const auto entry = [&](int r) VORNIKALO_AVX2 { return _mm256_set1_epi32(wrap_int16(camera.view_matrix.m[r][k])); };
        const __m256i sum = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(vx, entry(0)), _mm256_mullo_epi32(vy, entry(1))),
            _mm256_mullo_epi32(vz, entry(2)));
        view[k] = wrap16_lanes(div256_lanes(sum));
    }
    alignas(32) std::int32_t view_x[LANES], view_y[LANES], view_z[LANES];
    _mm256_store_si256(reinterpret_cast<__m256i*>(view_x), view[0]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(view_y), view[1]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(view_z), view[2]);
    for (int k = 0; k < count; ++k) {
        f[k].view_x = static_cast<std::int16_t>(view_x[k]);
        f[k].view_y = static_cast<std::int16_t>(view_y[k]);
        f[k].view_z = static_cast<std::int16_t>(view_z[k]);
    }

    // projection_scale and project_scaled of the square's two corners.
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i in_front = _mm256_cmpgt_epi32(view[2], _mm256_setzero_si256());
    const __m256i w = _mm256_max_epi32(_mm256_add_epi32(view[2], _mm256_set1_epi32(projection.ProjectionDistance)), one);
    const __m256i scale = _mm256_andnot_si256(
        _mm256_cmpeq_epi32(w, one),
        _mm256_cvttps_epi32(_mm256_div_ps(_mm256_set1_ps(65536.0f), _mm256_cvtepi32_ps(w))));
    const __m256i half = load_lanes(h);
    const auto project = [&](__m256i centre, __m256i at) VORNIKALO_AVX2 {
        return _mm256_add_epi32(centre, div256_lanes(_mm256_mullo_epi32(at, scale)));
    };
    const __m256i centre_x = _mm256_set1_epi32(projection.ProjectionCentre.x);
    const __m256i centre_y = _mm256_set1_epi32(projection.ProjectionCentre.y);
    const __m256i left = project(centre_x, _mm256_sub_epi32(view[0], half));
    const __m256i right = project(centre_x, _mm256_add_epi32(view[0], half));
    const __m256i top = _mm256_sub_epi32(centre_y, div256_lanes(_mm256_mullo_epi32(_mm256_add_epi32(view[1], half), scale)));
    const __m256i bottom = _mm256_sub_epi32(centre_y, div256_lanes(_mm256_mullo_epi32(_mm256_sub_epi32(view[1], half), scale)));
    const __m256i off = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpgt_epi32(one, right), _mm256_cmpgt_epi32(left, _mm256_set1_epi32(SCREEN_WIDTH - 1))),
        _mm256_or_si256(_mm256_cmpgt_epi32(one, bottom), _mm256_cmpgt_epi32(top, _mm256_set1_epi32(SCREEN_HEIGHT - 1))));
    const unsigned drawn = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(off, in_front))));
    alignas(32) std::int32_t lefts[LANES], tops[LANES], rights[LANES], bottoms[LANES];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lefts), left);
    _mm256_store_si256(reinterpret_cast<__m256i*>(tops), top);
    _mm256_store_si256(reinterpret_cast<__m256i*>(rights), right);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bottoms), bottom);
    for (int k = 0; k < count; ++k) squares[k] = {{lefts[k], tops[k]}, {rights[k], bottoms[k]}};
    return drawn & ((1u << count) - 1);
}

// Whether transform_eight is exact for this camera and projection.
bool flakes_in_lanes(const CameraState& camera, const Projection& projection) {
    for (const auto& row : camera.view_matrix.m)
        for (const std::int32_t entry : row)
            if (std::abs(wrap_int16(entry)) > 16384) return false;
    return projection.ProjectionDistance >= 0;
}
#endif

}  // namespace

std::uint8_t flake_colour(std::uint8_t brightness) { return FLAKE_COLOURS[brightness]; }

void build_flake_image(FlakeImageRows& image) {
    for (int r = 0; r < FLAKE_IMAGE_SIZE; ++r)
        for (int c = 0; c < FLAKE_IMAGE_SIZE; ++c) {
            const int dx = std::abs(c - 32), dy = std::abs(r - 32);
            const int n = dx * dx + dy * dy;
            image[r][c] = static_cast<std::uint8_t>(std::max(0, 255 - (n + 1) / 3));
        }
}

void snow_respawn(SnowFlake& f, Pcg32& random) {
    f.x = random_offset(random, 1800, -900);
    f.y = random_offset(random, 50, 700);
    f.z = random_offset(random, 1800, -900);
    f.size = static_cast<std::uint8_t>(random_below(random, 10) + 10);
}

void setup_snow(Snowfall& snow, Pcg32& random) {
    build_flake_image(snow.FlakeImage);
    snow.snow_count = SNOW_COUNT;
    for (int i = 1; i <= SNOW_COUNT; ++i) {
        snow_respawn(snow.SnowFlakes[i], random);
        snow.SnowFlakes[i].y = random_offset(random, 950, -199);
    }
}

void snow_update(Snowfall& snow, Pcg32& random, const CameraState& camera,
                 const Projection& projection, const Tables& tables, std::uint8_t* frame,
                 SpanPath path) {
#if defined(__x86_64__)
    // The flakes' transforms and the test of their squares eight at a time,
    // before any is drawn or moved (each reads only its own flake), and the
    // squares of those that reach the screen drawn then from their corners.
    if (path == SpanPath::Avx2Lanes && flakes_in_lanes(camera, projection)) {
        std::uint8_t drawn[SNOW_COUNT + 8];
        FlakeSquare squares[SNOW_COUNT + 8];
        const int count = std::min<int>(snow.snow_count, SNOW_COUNT);
        for (int i = 1; i <= count; i += 8) {
            const unsigned eight = transform_eight(&snow.SnowFlakes[i], std::min(8, count - i + 1), camera, projection, &squares[i]);
            for (int k = 0; k < 8; ++k) drawn[i + k] = (eight >> k) & 1;
        }
        for (int i = 1; i <= count; ++i) {
            SnowFlake& flake = snow.SnowFlakes[i];
            if (drawn[i]) draw_square(squares[i].top_left, squares[i].bottom_right, snow.FlakeImage, tables, frame);
            const std::int16_t dz = random_offset(random, 9, -4);
            const std::int16_t dx = random_offset(random, 5, -2);
            snow_move(flake, random, dx, -FALL_PER_FRAME, dz);
        }
        return;
    }
#endif
    (void)path;
    for (int i = 1; i <= snow.snow_count; ++i) {
        SnowFlake& flake = snow.SnowFlakes[i];
        snow_transform(flake, camera);
        if (flake.view_z >= 1) snow_draw(flake, snow.FlakeImage, projection, tables, frame);
        const std::int16_t dz = random_offset(random, 9, -4);
        const std::int16_t dx = random_offset(random, 5, -2);
        snow_move(flake, random, dx, -FALL_PER_FRAME, dz);
    }
}

void snow_transform(SnowFlake& f, const CameraState& camera) {
    const Vec32 view = rot3_apply(f.x - camera.position_x, f.y - camera.position_y,
                                  f.z - camera.position_z, camera.view_matrix);
    f.view_x = wrap_int16(view.x);
    f.view_y = wrap_int16(view.y);
    f.view_z = wrap_int16(view.z);
}

void snow_draw(const SnowFlake& f, const FlakeImageRows& image, const Projection& projection,
               const Tables& tables, std::uint8_t* frame) {
    const int h = f.size / 2;
    // Both corners lie at the flake's depth: one scale projects them.
    const std::int64_t scale = projection_scale(projection, tables, f.view_z);
    const ScreenPoint top_left = project_scaled(projection, scale, f.view_x - h, f.view_y + h);
    const ScreenPoint bottom_right = project_scaled(projection, scale, f.view_x + h, f.view_y - h);
    if (square_reaches_screen(top_left, bottom_right))
        draw_square(top_left, bottom_right, image, tables, frame);
}

namespace {

void draw_square(ScreenPoint top_left, ScreenPoint bottom_right, const FlakeImageRows& image,
                 const Tables& tables, std::uint8_t* frame) {
    // 8.8 steps through the image: about 64 texels over the square's side.
    // Image coordinates are never negative, so they are held unsigned.
    const auto image_step = [&tables](std::int64_t side) -> std::uint32_t {
        if (side < 0 || side > RECIP_TABLE_LAST) return 0;
        return tables.RecipTable16[side] / 4u;
    };
    const std::uint32_t du = image_step(std::int64_t{bottom_right.x} - top_left.x);
    const std::uint32_t dv = image_step(std::int64_t{bottom_right.y} - top_left.y);

    // Only the square's rows and columns on the screen are walked; the image
    // coordinates at the first of them are where the whole walk would be
    // (k steps of du or dv on; a step is not 0 only for a side of at most 4096,
    // and k steps of it stay within 64 texels).
    const std::int32_t first_y = std::max(top_left.y, 0);
    const std::int32_t last_y = std::min(bottom_right.y, SCREEN_HEIGHT - 1);
    const std::int32_t first_x = std::max(top_left.x, 0);
    const std::int32_t last_x = std::min(bottom_right.x, SCREEN_WIDTH - 1);
    // Of those, only the ones whose image coordinates lie in the image can be
    // drawn, and these come first: the coordinates only rise.
    const auto first_u = static_cast<std::uint32_t>((std::int64_t{first_x} - top_left.x) * du);
    const auto first_v = static_cast<std::uint32_t>((std::int64_t{first_y} - top_left.y) * dv);
    const std::int64_t columns = within_image(first_u, du, std::int64_t{last_x} - first_x + 1);
    const std::int64_t rows = within_image(first_v, dv, std::int64_t{last_y} - first_y + 1);
    std::uint32_t v = first_v;
    for (std::int64_t j = 0; j < rows; ++j, v += dv) {
        std::uint8_t* row = frame + tables.RowOffsets[first_y + j] + first_x;
        const std::uint8_t* image_row = image[v >> 8];
        std::uint32_t u = first_u;
        for (std::int64_t i = 0; i < columns; ++i, u += du) {
            const std::uint8_t t = image_row[u >> 8];
            if (t >= FLAKE_DRAW_THRESHOLD) row[i] = FLAKE_COLOURS[t];
        }
    }
}

}  // namespace

void snow_move(SnowFlake& f, Pcg32& random, std::int16_t dx, std::int16_t dy, std::int16_t dz) {
    f.x = wrap_int16(f.x + dx);
    f.y = wrap_int16(f.y + dy);
    f.z = wrap_int16(f.z + dz);
    if (f.y <= FLOOR_LEVEL) snow_respawn(f, random);
}

}  // namespace vornikalo
