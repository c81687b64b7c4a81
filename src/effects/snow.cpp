#include "effects/snow.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "camera/camera.h"
#include "platform/random.h"
#include "raster/draw.h"
#include "scene/fixed_point.h"
#include "video/tables.h"
#include "video/video.h"

namespace vornikalo {

SnowFlake SnowFlakes[SNOW_COUNT + 1];
std::uint16_t snow_count = 0;
std::uint8_t FlakeImage[FLAKE_IMAGE_SIZE][FLAKE_IMAGE_SIZE];

namespace {

constexpr std::int16_t FALL_PER_FRAME = 10;
constexpr std::int16_t FLOOR_LEVEL = -200;
constexpr std::array<int, 5> COLOUR_THRESHOLDS{40, 80, 120, 160, 200};

// A sample at row or column 64 (the far edge of a power-of-two square) is 0.
std::uint8_t flake_sample(std::int32_t row, std::int32_t column) {
    if (row >= FLAKE_IMAGE_SIZE || column >= FLAKE_IMAGE_SIZE) return 0;
    return FlakeImage[row][column];
}

std::int16_t random_offset(std::uint32_t range, int offset) {
    return static_cast<std::int16_t>(static_cast<int>(random_below(range)) + offset);
}

}  // namespace

std::uint8_t flake_colour(std::uint8_t brightness) {
    const auto above = std::count_if(COLOUR_THRESHOLDS.begin(), COLOUR_THRESHOLDS.end(),
                                     [brightness](int t) { return brightness > t; });
    return static_cast<std::uint8_t>(FLAKE_FIRST_COLOUR + above);
}

void build_flake_image() {
    for (int r = 0; r < FLAKE_IMAGE_SIZE; ++r)
        for (int c = 0; c < FLAKE_IMAGE_SIZE; ++c) {
            const int dx = std::abs(c - 32), dy = std::abs(r - 32);
            const int n = dx * dx + dy * dy;
            FlakeImage[r][c] = static_cast<std::uint8_t>(std::max(0, 255 - (n + 1) / 3));
        }
}

void snow_respawn(int i) {
    SnowFlake& f = SnowFlakes[i];
    f.x = random_offset(1800, -900);
    f.y = random_offset(50, 700);
    f.z = random_offset(1800, -900);
    f.size = static_cast<std::uint8_t>(random_below(10) + 10);
}

void setup_snow() {
    build_flake_image();
    snow_count = SNOW_COUNT;
    for (int i = 1; i <= SNOW_COUNT; ++i) {
        snow_respawn(i);
        SnowFlakes[i].y = random_offset(950, -199);
    }
}

void snow_update() {
    for (int i = 1; i <= snow_count; ++i) {
        snow_transform(i);
        if (SnowFlakes[i].view_z >= 1) snow_draw(i);
        const std::int16_t dz = random_offset(9, -4);
        const std::int16_t dx = random_offset(5, -2);
        snow_move(i, dx, -FALL_PER_FRAME, dz);
    }
}

void snow_transform(int i) {
    SnowFlake& f = SnowFlakes[i];
    const CameraState& camera = CameraTable[current_camera];
    const Vec32 view = rot3_apply(f.x - camera.position_x, f.y - camera.position_y,
                                  f.z - camera.position_z, camera.view_matrix);
    f.view_x = wrap_int16(view.x);
    f.view_y = wrap_int16(view.y);
    f.view_z = wrap_int16(view.z);
}

void snow_draw(int i) {
    const SnowFlake& f = SnowFlakes[i];
    const int h = f.size / 2;
    const ScreenPoint top_left = project_point({f.view_x - h, f.view_y + h, f.view_z});
    const ScreenPoint bottom_right = project_point({f.view_x + h, f.view_y - h, f.view_z});
    if (bottom_right.x <= 0 || top_left.x >= SCREEN_WIDTH || bottom_right.y <= 0 ||
        top_left.y >= SCREEN_HEIGHT)
        return;

    // 8.8 steps through the image: about 64 texels over the square's side.
    const auto image_step = [](std::int64_t side) -> std::int32_t {
        if (side < 0 || side > RECIP_TABLE_LAST) return 0;
        return RecipTable16[side] / 4;
    };
    const std::int32_t du = image_step(std::int64_t{bottom_right.x} - top_left.x);
    const std::int32_t dv = image_step(std::int64_t{bottom_right.y} - top_left.y);

    std::int32_t v = 0;
    for (std::int32_t y = top_left.y; y <= bottom_right.y; ++y, v += dv) {
        if (y < 0 || y >= SCREEN_HEIGHT) continue;
        std::uint8_t* row = FrameBuffer + RowOffsets[y];
        std::int32_t u = 0;
        for (std::int32_t x = top_left.x; x <= bottom_right.x; ++x, u += du) {
            if (x < 0 || x >= SCREEN_WIDTH) continue;
            const std::uint8_t t = flake_sample(v / 256, u / 256);
            if (t >= FLAKE_DRAW_THRESHOLD) row[x] = flake_colour(t);
        }
    }
}

void snow_move(int i, std::int16_t dx, std::int16_t dy, std::int16_t dz) {
    SnowFlake& f = SnowFlakes[i];
    f.x = wrap_int16(f.x + dx);
    f.y = wrap_int16(f.y + dy);
    f.z = wrap_int16(f.z + dz);
    if (f.y <= FLOOR_LEVEL) snow_respawn(i);
}

void reset_snow() {
    std::fill_n(SnowFlakes, SNOW_COUNT + 1, SnowFlake{});
    snow_count = 0;
}

}  // namespace vornikalo
