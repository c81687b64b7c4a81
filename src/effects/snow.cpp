#include "effects/snow.h"

#include <algorithm>
#include <array>
#include <cstdlib>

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

std::int16_t random_offset(Pcg32& random, std::uint32_t range, int offset) {
    return static_cast<std::int16_t>(static_cast<int>(random_below(random, range)) + offset);
}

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
                 const Projection& projection, const Tables& tables, std::uint8_t* frame) {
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
    if (bottom_right.x <= 0 || top_left.x >= SCREEN_WIDTH || bottom_right.y <= 0 ||
        top_left.y >= SCREEN_HEIGHT)
        return;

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

void snow_move(SnowFlake& f, Pcg32& random, std::int16_t dx, std::int16_t dy, std::int16_t dz) {
    f.x = wrap_int16(f.x + dx);
    f.y = wrap_int16(f.y + dy);
    f.z = wrap_int16(f.z + dz);
    if (f.y <= FLOOR_LEVEL) snow_respawn(f, random);
}

}  // namespace vornikalo
