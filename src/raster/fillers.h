// Three scanline triangle fillers sharing one scheme: the three edges are
// walked down the rows together, each row's leftmost and rightmost x found
// with the values carried there, and the row's span walked from left to
// right, interpolating in 16.16 fixed point, and plotted.
//
// Only rows 1..199 and columns 1..319 are ever written.
#pragma once

#include <cstdint>

#include "arith/tables.h"
#include "video/assets.h"

namespace vornikalo {

struct ScreenPoint {
    std::int32_t x, y;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct TexCoord {
    std::int32_t u, v;
    friend bool operator==(const TexCoord&, const TexCoord&) = default;
};

constexpr int ROW_EXTENT_ROWS = 201;
constexpr std::uint8_t PLANE_COLOUR = 8;

// The rows of the last triangle a filler drew: its rows top_row..bottom_row
// (clamped to 0..200 and -1..199) and, for each of them, the columns of its
// span's ends as the edges recorded them (left_x beyond the right edge and
// right_x 0 in a row with nothing recorded). Other rows keep what an earlier
// triangle left. The values at the ends are carried from row to row in the
// filler itself, not kept here.
struct RowExtentBuffers {
    std::int32_t left_x[ROW_EXTENT_ROWS] = {};
    std::int32_t right_x[ROW_EXTENT_ROWS] = {};
    std::int16_t top_row = 0;
    std::int16_t bottom_row = 0;
};

// How the fillers plot their spans. Scalar: one pixel at a time. Avx2: the
// masked fillers' spans of 8 pixels or more whose texel positions all lie in
// their mask eight at a time (the mask read by gathers, the pixels stored by
// a blend with what the span's row holds, never past the span's ends).
// Avx2Lanes: the plain filler's rows eight at a time, one a vector lane (their
// ends, reciprocal and step), each row's pixels by one 8-byte read-blend-write;
// the branch mask's spans eight pixels at a time from BranchMaskBits, short
// ones included; the plane's as on Avx2. Simd128 (WebAssembly SIMD, in a
// build for it): the branch mask's spans as on Avx2Lanes, eight pixels at a
// time from BranchMaskBits, short ones included; the glyph rows as on
// Avx2Lanes. Every other span, and every
// span of a watched filler, is plotted one pixel at a time on every path. All
// give the same pixels. The host chooses at start from what its processor
// runs and passes the choice in (Raster::span_path).
//
// What a path stores: Scalar and Avx2 store only the pixels of a span.
// Avx2Lanes and Simd128 also store, by their 8-byte read-blend-writes, up to
// 7 bytes beside a span shorter than 8 pixels, each with the value it held
// just before; those bytes always lie in the span's row between columns 1
// and 319 (a span near the right edge takes the 8 bytes ending at column
// 319), so nothing outside rows 1..199 and columns 1..319 is ever stored and
// no pixel outside a span changes.
enum class SpanPath : std::uint8_t { Scalar, Avx2, Avx2Lanes, Simd128 };

// Whether the branch faces on path read BranchMaskBits.
constexpr bool reads_branch_mask_bits(SpanPath path) {
    return path == SpanPath::Avx2Lanes || path == SpanPath::Simd128;
}

// The branch mask as one 64-bit word a texture row: bit u of word v is set
// where texel (u, v) holds BRANCH_MASK_VALUE. Made once from the images
// before a frame's branch faces (branch_mask_bits); the words past the
// mask's rows are 0, so a window of 8 rows from any of them lies in rows.
struct BranchMaskBits {
    static constexpr int MASK_ROWS = static_cast<int>(BRANCH_MASK_BYTES / BRANCH_MASK_WIDTH);
    static constexpr int WINDOW_ROWS = 8;
    std::uint64_t rows[MASK_ROWS + WINDOW_ROWS] = {};
};

BranchMaskBits branch_mask_bits(const Images& images);

// Whether this processor runs path (Avx2 and Avx2Lanes only on an x86-64
// processor with AVX2, in a build for x86-64; Simd128 only in a WebAssembly
// build with SIMD, -msimd128).
bool span_path_supported(SpanPath path);

// The fastest path this processor runs.
SpanPath fastest_span_path();

// The path's name as the hosts' --fillers takes it: scalar, avx2, avx2-lanes,
// simd128.
const char* span_path_name(SpanPath path);

// The three fillers, as a watcher names them.
enum class Filler : std::uint8_t { Shaded, MaskedShaded, MaskedFlat };

// One span a filler plotted: columns first .. first + length - 1 of row,
// all within rows 1..199 and columns 1..319 (a span's pixels off the screen
// are not part of it), length at least 1. Every pixel of a Shaded span is
// written; a masked filler tests every pixel of its span against its mask
// and draws those where the mask is set: written[i] is 1 where column
// first + i was drawn and 0 where the pixel kept its value (null for a
// Shaded span). The pixels written are the drawn ones: count those for
// overdraw.
// object and triangle say whose span it is: the object's slot and the
// triangle's number in draw_object, 0 and 0 when a filler is called directly
// without them.
struct WatchedSpan {
    Filler filler;
    std::uint8_t object;
    std::int16_t triangle;
    std::int16_t row, first, length;
    const std::uint8_t* written;
};

// An observer of what the fillers write. Its contract:
// - span() is called once for every span a filler plots, after its pixels
//   are written, in the order they are written (a triangle's rows from top
//   to bottom, triangles in the order drawn); nothing else a filler writes
//   goes untold, and rows or triangles with no pixel on the screen tell
//   nothing.
// - The WatchedSpan and its written flags live only during the call.
// - A watcher must not write the frame buffer or the row buffers, nor call a
//   filler; it is called from the frame loop, so it should allocate nothing
//   there either if the run is timed.
// The fillers without a watcher are separate instances of the same code with
// every call to a watcher compiled out: watching costs nothing when unused.
class FillWatcher {
public:
    virtual void span(const WatchedSpan& span) = 0;

protected:
    ~FillWatcher() = default;
};

// The watcher a filler tells, and whose triangle it draws.
struct Watch {
    FillWatcher& watcher;
    std::uint8_t object = 0;
    std::int16_t triangle = 0;
};

// Each filler records its triangle's rows in rows and plots into frame, the
// frame buffer (rows of SCREEN_WIDTH bytes at RowOffsets). Each has a second
// form that tells watch.watcher of every span it plots. The unwatched forms
// take the span path (one the processor runs: see span_path_supported).

// Every pixel the interpolated shade.
void fill_shaded(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                 ScreenPoint p1, ScreenPoint p2, ScreenPoint p3, std::uint8_t c1,
                 std::uint8_t c2, std::uint8_t c3, SpanPath path = SpanPath::Scalar);
void fill_shaded(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                 ScreenPoint p1, ScreenPoint p2, ScreenPoint p3, std::uint8_t c1,
                 std::uint8_t c2, std::uint8_t c3, const Watch& watch);

// The interpolated shade where BranchMask holds BRANCH_MASK_VALUE. On
// Avx2Lanes and Simd128 it reads bits, which must be
// branch_mask_bits(images); without them it makes its own.
void fill_masked_shaded(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                        const Images& images, ScreenPoint p1, ScreenPoint p2, ScreenPoint p3,
                        std::uint8_t c1, std::uint8_t c2, std::uint8_t c3, TexCoord t1,
                        TexCoord t2, TexCoord t3, SpanPath path = SpanPath::Scalar,
                        const BranchMaskBits* bits = nullptr);
void fill_masked_shaded(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                        const Images& images, ScreenPoint p1, ScreenPoint p2, ScreenPoint p3,
                        std::uint8_t c1, std::uint8_t c2, std::uint8_t c3, TexCoord t1,
                        TexCoord t2, TexCoord t3, const Watch& watch);

// PLANE_COLOUR where PlaneTexture holds PLANE_MASK_VALUE.
void fill_masked_flat(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                      const Images& images, ScreenPoint p1, ScreenPoint p2, ScreenPoint p3,
                      TexCoord t1, TexCoord t2, TexCoord t3, SpanPath path = SpanPath::Scalar);
void fill_masked_flat(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                      const Images& images, ScreenPoint p1, ScreenPoint p2, ScreenPoint p3,
                      TexCoord t1, TexCoord t2, TexCoord t3, const Watch& watch);

}  // namespace vornikalo
