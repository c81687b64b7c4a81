// Snowfall: 350 flakes, each a world point with a size, drawn every frame as
// a projected square sampled from a soft round brightness image in six greys,
// then moved down 10 units with a little random drift.
#pragma once

#include <cstdint>

#include "arith/random.h"
#include "camera/camera.h"
#include "raster/draw.h"

namespace vornikalo {

constexpr int SNOW_COUNT = 350;
constexpr int FLAKE_IMAGE_SIZE = 64;
constexpr int FLAKE_DRAW_THRESHOLD = 16;
constexpr std::uint8_t FLAKE_FIRST_COLOUR = 35;

struct SnowFlake {
    std::int16_t x = 0, y = 0, z = 0;
    std::int16_t view_x = 0, view_y = 0, view_z = 0;
    std::uint8_t size = 0;  // side of the square in world units, 10..19
};

using FlakeImageRows = std::uint8_t[FLAKE_IMAGE_SIZE][FLAKE_IMAGE_SIZE];

struct Snowfall {
    SnowFlake SnowFlakes[SNOW_COUNT + 1] = {};  // 1..SNOW_COUNT
    std::uint16_t snow_count = 0;
    FlakeImageRows FlakeImage = {};  // a soft round brightness image, built by setup_snow
};

void build_flake_image(FlakeImageRows& image);

// The flake image and SNOW_COUNT flakes scattered through the scene.
void setup_snow(Snowfall& snow, Pcg32& random);

// Draws every flake as the camera sees it, then moves it. On Avx2Lanes the
// flakes' transforms and the test of whether their squares reach the screen
// are taken eight flakes at a time first; every path gives the same frames
// and flakes.
void snow_update(Snowfall& snow, Pcg32& random, const CameraState& camera,
                 const Projection& projection, const Tables& tables, std::uint8_t* frame,
                 SpanPath path = SpanPath::Scalar);

void snow_respawn(SnowFlake& flake, Pcg32& random);
void snow_transform(SnowFlake& flake, const CameraState& camera);
void snow_draw(const SnowFlake& flake, const FlakeImageRows& image, const Projection& projection,
               const Tables& tables, std::uint8_t* frame);
void snow_move(SnowFlake& flake, Pcg32& random, std::int16_t dx, std::int16_t dy,
               std::int16_t dz);

// The grey of a brightness of at least FLAKE_DRAW_THRESHOLD: 35..40.
std::uint8_t flake_colour(std::uint8_t brightness);

}  // namespace vornikalo
