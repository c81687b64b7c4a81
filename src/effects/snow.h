// Snowfall: 350 flakes, each a world point with a size, drawn every frame as
// a projected square sampled from a soft round brightness image in six greys,
// then moved down 10 units with a little random drift.
#pragma once

#include <cstdint>

namespace vornikalo {

constexpr int SNOW_COUNT = 350;
constexpr int FLAKE_IMAGE_SIZE = 64;
constexpr int FLAKE_DRAW_THRESHOLD = 16;
constexpr std::uint8_t FLAKE_FIRST_COLOUR = 35;

struct SnowFlake {
    std::int16_t x, y, z;
    std::int16_t view_x, view_y, view_z;
    std::uint8_t size;  // side of the square in world units, 10..19
};

extern SnowFlake SnowFlakes[SNOW_COUNT + 1];  // 1..SNOW_COUNT
extern std::uint16_t snow_count;
extern std::uint8_t FlakeImage[FLAKE_IMAGE_SIZE][FLAKE_IMAGE_SIZE];

void build_flake_image();
void setup_snow();
void snow_update();
void snow_respawn(int i);
void snow_transform(int i);
void snow_draw(int i);
void snow_move(int i, std::int16_t dx, std::int16_t dy, std::int16_t dz);

// The grey of a brightness of at least FLAKE_DRAW_THRESHOLD: 35..40.
std::uint8_t flake_colour(std::uint8_t brightness);

void reset_snow();

}  // namespace vornikalo
