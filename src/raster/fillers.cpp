#include "raster/fillers.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#define VORNIKALO_AVX2_SPANS 1
#endif

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define VORNIKALO_SIMD128_SPANS 1
#endif

namespace vornikalo {

namespace {

constexpr std::int64_t FIXED_ONE = 65536;  // 16.16
constexpr int FIRST_DRAWN = 1;             // row 0 and column 0 are never written
constexpr int LAST_ROW = SCREEN_HEIGHT - 1;
constexpr int LAST_COLUMN = SCREEN_WIDTH - 1;

// 2^24 div n from RecipTable, or computed for lengths beyond it.
std::int64_t reciprocal(const Tables& tables, std::int64_t n) {
    return n <= RECIP_TABLE_LAST ? tables.RecipTable[n] : (std::int64_t{1} << 24) / n;
}

// The integer part of a 16.16 accumulator, toward zero. Accumulators are
// 64-bit in general; where one provably stays within 0 .. 2^32 - 1 it is
// carried in 32 bits instead, and its integer part is the shift by 16.
constexpr std::int64_t whole(std::int64_t accumulator) { return accumulator / FIXED_ONE; }
constexpr std::uint32_t whole(std::uint32_t accumulator) { return accumulator >> 16; }

// The plain shaded filler plots the low byte of the shade accumulator's
// integer part toward minus infinity: bits 16..23 of the accumulator in two's
// complement. Sums modulo 2^32 keep those bits, so that accumulator is always
// carried as an unsigned 32-bit value, whatever its range, and the low byte
// of its shift by 16 is the pixel.
constexpr std::uint8_t floored_shade(std::uint32_t accumulator) {
    return static_cast<std::uint8_t>(accumulator >> 16);
}

// (to - from) * r / 256 toward minus infinity, the plain filler's span step,
// modulo 2^32: bits 8..39 of the 64-bit product, which its unsigned form
// shifted by 8 holds.
constexpr std::uint32_t floor_step_mod32(std::int64_t to, std::int64_t from, std::int64_t r) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>((to - from) * r) >> 8);
}

std::uint8_t texel(const std::uint8_t* store, std::size_t store_bytes, std::uint64_t position) {
    return position < store_bytes ? store[position] : 0;
}

// The filler P names the values it carries along the edges and across the
// spans.
constexpr bool carries_shade(Filler plot) { return plot != Filler::MaskedFlat; }
constexpr bool carries_tex(Filler plot) { return plot != Filler::Shaded; }

// The fillers without a watcher: every call to one compiles to nothing.
struct NoWatch {};

template <class W>
constexpr bool watching = std::is_same_v<W, Watch>;

// The written flags of a masked span, kept only when it is watched.
template <class W>
struct WrittenFlags {
    void set(int, bool) {}
    const std::uint8_t* data() const { return nullptr; }
};

template <>
struct WrittenFlags<Watch> {
    std::uint8_t flags[SCREEN_WIDTH];
    void set(int i, bool written) { flags[i] = written; }
    const std::uint8_t* data() const { return flags; }
};

// Tells the watcher of a span just plotted.
template <class W>
void tell(const W& watch, Filler filler, int row, std::int64_t first, int length,
          const std::uint8_t* written) {
    if constexpr (watching<W>)
        watch.watcher.span({filler, watch.object, watch.triangle, static_cast<std::int16_t>(row),
                            static_cast<std::int16_t>(first), static_cast<std::int16_t>(length),
                            written});
}

struct FillerVertex {
    ScreenPoint p;
    std::int32_t shade;
    TexCoord tex;
};

// The carried quantities x, shade, u, v as 16.16 accumulators.
template <class Acc>
struct Accumulators {
    Acc x, shade, u, v;
};
using Carried = Accumulators<std::int64_t>;

// The accumulators of a walk of count steps in 32 bits. Each stays within
// 0 .. 2^32 - 1 wherever it is read, so sums modulo 2^32 (a step taken
// modulo 2^32 too) give its exact value there.
using Carried32 = Accumulators<std::uint32_t>;

constexpr Carried32 narrow(const Carried& c) {
    return {static_cast<std::uint32_t>(c.x), static_cast<std::uint32_t>(c.shade),
            static_cast<std::uint32_t>(c.u), static_cast<std::uint32_t>(c.v)};
}

// Whether an accumulator stays within 0 .. 2^32 - 1 over count steps from
// start. It is linear in the step, so its two ends bound it.
constexpr bool fits_u32(std::int64_t start, std::int64_t step, std::int64_t count) {
    const std::int64_t end = start + (count - 1) * step;
    return std::min(start, end) >= 0 && std::max(start, end) <= UINT32_MAX;
}

// Whether a span's values stay so (its x is not carried).
template <Filler P>
inline bool fits_u32(const Carried& start, const Carried& step, std::int64_t count) {
    return (!carries_shade(P) || fits_u32(start.shade, step.shade, count)) &&
           (!carries_tex(P) ||
            (fits_u32(start.u, step.u, count) && fits_u32(start.v, step.v, count)));
}

// One edge's walk down its rows within 1..199: rows first..last, the
// accumulators at row first, and their step from a row to the one below.
template <class Acc>
struct EdgeWalk {
    int first = 1, last = 0;  // no row
    Accumulators<Acc> acc{}, down{};
};

template <class Acc>
constexpr Accumulators<Acc> carried_as(const Carried& c) {
    if constexpr (std::is_same_v<Acc, std::uint32_t>)
        return narrow(c);
    else
        return c;
}

// The edge from a to b: its row a.y + dir k, for k = 0..n, carries the values
// at a and k steps of (to - from) * r / 256 toward zero, r the reciprocal of
// its n rows. Only its rows within 1..199 are walked, from the top; a
// horizontal edge has none.
template <Filler P, class Acc>
EdgeWalk<Acc> walk_of_edge(const Tables& tables, const FillerVertex& a, const FillerVertex& b) {
    EdgeWalk<Acc> walk;
    if (a.p.y == b.p.y) return walk;
    const std::int64_t rows_down = std::int64_t{b.p.y} - a.p.y;
    const std::int64_t n = std::llabs(rows_down);
    const std::int64_t r = reciprocal(tables, n);
    const auto edge_step = [r](std::int64_t from, std::int64_t to) {
        return (to - from) * r / 256;  // toward zero
    };
    const Carried step{edge_step(a.p.x, b.p.x),
                       carries_shade(P) ? edge_step(a.shade, b.shade) : 0,
                       carries_tex(P) ? edge_step(a.tex.u, b.tex.u) : 0,
                       carries_tex(P) ? edge_step(a.tex.v, b.tex.v) : 0};
    const std::int64_t first = std::max<std::int64_t>(std::min(a.p.y, b.p.y), FIRST_DRAWN);
    const std::int64_t last = std::min<std::int64_t>(std::max(a.p.y, b.p.y), LAST_ROW);
    if (last < first) return walk;
    // The top row walked is k steps from a, k within 0..n.
    const std::int64_t k = rows_down > 0 ? first - a.p.y : a.p.y - first;
    const Carried start{a.p.x * FIXED_ONE + k * step.x, a.shade * FIXED_ONE + k * step.shade,
                        a.tex.u * FIXED_ONE + k * step.u, a.tex.v * FIXED_ONE + k * step.v};
    const Carried down = rows_down > 0 ? step : Carried{-step.x, -step.shade, -step.u, -step.v};
    walk.first = static_cast<int>(first);
    walk.last = static_cast<int>(last);
    walk.acc = carried_as<Acc>(start);
    walk.down = carried_as<Acc>(down);
    return walk;
}

// The accumulators one row on; only those the filler carries.
template <Filler P, class Acc>
inline void step_down(Accumulators<Acc>& acc, const Accumulators<Acc>& down) {
    acc.x += down.x;
    if constexpr (carries_shade(P)) acc.shade += down.shade;
    if constexpr (carries_tex(P)) {
        acc.u += down.u;
        acc.v += down.v;
    }
}

// An edge's point on a row: its x and the values it carries there.
struct RowEnd {
    std::int32_t x;
    std::uint8_t shade;
    TexCoord tex;
};

template <Filler P, class Acc>
inline RowEnd end_of(const Accumulators<Acc>& acc) {
    RowEnd end{static_cast<std::int32_t>(whole(acc.x)), 0, {}};
    if constexpr (carries_shade(P)) end.shade = static_cast<std::uint8_t>(whole(acc.shade));
    if constexpr (carries_tex(P))
        end.tex = {static_cast<std::int32_t>(whole(acc.u)), static_cast<std::int32_t>(whole(acc.v))};
    return end;
}

// A row's span ends. A row starts unrecorded (left beyond the right edge of
// the screen, right at column 0); each edge on it, in the order of the
// edges, becomes its left end when it lies left of the left end so far and
// its right end when it lies right of the right end so far, so the first of
// equal points wins.
struct RowEnds {
    RowEnd left{SCREEN_WIDTH, 0, {}}, right{0, 0, {}};

    void record(const RowEnd& end) {
        if (end.x < left.x) left = end;
        if (end.x > right.x) right = end;
    }
};

// Walks the rows of a triangle within 1..199 from the top, with the
// accumulators of the edges on each row carried from row to row, and hands
// plot_row each row and its ends; their x are also kept in rows. Each edge
// covers the rows between its ends; every row between the triangle's top and
// bottom has two edges on it, or three on the row of the middle corner. With
// OnScreen (see spans_on_screen), every x lies within columns 1..319, so the
// first edge's point is both ends before the second is recorded.
// pair_rows(y, end, p, p_down, q, q_down) may take over a run of rows y..end
// between the same two edges p and q (p first), doing for them what the loop
// here does and leaving p and q at row end + 1; it returns whether it did.
template <Filler P, bool OnScreen, class Acc, class PlotRow, class PairRows>
void walk_rows(RowExtentBuffers& rows, EdgeWalk<Acc> (&edge)[3], PlotRow&& plot_row,
               PairRows&& pair_rows) {
    int top = LAST_ROW + 1, bottom = 0;
    for (const EdgeWalk<Acc>& e : edge)
        if (e.first <= e.last) {
            top = std::min(top, e.first);
            bottom = std::max(bottom, e.last);
        }
    // Rows of the triangle that no edge walks (row 0, or the one row of a
    // triangle whose edges are all horizontal) are kept unrecorded.
    for (int y = rows.top_row; y <= rows.bottom_row && y < top; ++y) {
        rows.left_x[y] = SCREEN_WIDTH;
        rows.right_x[y] = 0;
    }

    for (int y = top; y <= bottom;) {
        // The edges on row y, in order, and the last row with the same edges.
        int on[3], count = 0, end = bottom;
        for (int e = 0; e < 3; ++e) {
            if (edge[e].first > y) {
                end = std::min(end, edge[e].first - 1);
            } else if (y <= edge[e].last) {
                on[count++] = e;
                end = std::min(end, edge[e].last);
            }
        }
        if (count == 2) {
            Accumulators<Acc> p = edge[on[0]].acc, q = edge[on[1]].acc;
            const Accumulators<Acc> p_down = edge[on[0]].down, q_down = edge[on[1]].down;
            if (pair_rows(y, end, p, p_down, q, q_down)) y = end + 1;
            for (; y <= end; ++y) {
                RowEnds ends;
                if constexpr (OnScreen) {
                    const RowEnd first = end_of<P>(p);
                    ends = {first, first};
                } else {
                    ends.record(end_of<P>(p));
                }
                ends.record(end_of<P>(q));
                rows.left_x[y] = ends.left.x;
                rows.right_x[y] = ends.right.x;
                plot_row(y, ends);
                step_down<P>(p, p_down);
                step_down<P>(q, q_down);
            }
            edge[on[0]].acc = p;
            edge[on[1]].acc = q;
        } else {
            for (; y <= end; ++y) {
                RowEnds ends;
                for (int i = 0; i < count; ++i) {
                    EdgeWalk<Acc>& e = edge[on[i]];
                    ends.record(end_of<P>(e.acc));
                    step_down<P>(e.acc, e.down);
                }
                rows.left_x[y] = ends.left.x;
                rows.right_x[y] = ends.right.x;
                plot_row(y, ends);
            }
        }
    }
}

// The mask a masked filler reads: its store, row width and size, and the
// value that lets a pixel be drawn.
struct Mask {
    const std::uint8_t* store;
    std::uint64_t width, bytes;
    std::uint8_t drawn;
    const BranchMaskBits* bits = nullptr;  // the branch mask's, on Avx2Lanes
};

template <Filler P>
Mask mask_of(const Images& images) {
    static_assert(P != Filler::Shaded, "the plain filler reads no mask");
    if constexpr (P == Filler::MaskedShaded)
        return {images.BranchMask, BRANCH_MASK_WIDTH, BRANCH_MASK_BYTES, BRANCH_MASK_VALUE};
    else
        return {images.PlaneTexture, PLANE_TEXTURE_WIDTH, PLANE_TEXTURE_BYTES, PLANE_MASK_VALUE};
}

// Plots count pixels from out, the first with the accumulators acc. With
// InStore, every texel position of the walk is known to lie in the mask, so
// none is checked. Whether the mask lets a pixel be drawn follows the
// texture, not a pattern a branch predictor learns, so the loop has no branch
// on it: every pixel of the span is stored, with its old value where the mask
// is not set. (The mask is taken by value so that its fields stay in
// registers across the pixel stores, which could alias a reference.)
template <Filler P, bool InStore, class Acc, class Flags>
void plot_span(const Mask mask, std::uint8_t* out, int count, Accumulators<Acc> acc,
               const Accumulators<Acc> step, Flags& written) {
    for (int i = 0; i < count; ++i) {
        const auto t = static_cast<std::uint64_t>(whole(acc.v) * mask.width + whole(acc.u));
        const std::uint8_t m = InStore ? mask.store[t] : texel(mask.store, mask.bytes, t);
        const bool drawn = m == mask.drawn;
        written.set(i, drawn);
        const std::uint8_t value =
            P == Filler::MaskedShaded ? static_cast<std::uint8_t>(whole(acc.shade)) : PLANE_COLOUR;
        const auto keep = static_cast<std::uint8_t>(drawn - 1);  // all ones where not drawn
        out[i] = static_cast<std::uint8_t>((value & ~keep) | (out[i] & keep));
        acc.shade += step.shade;
        acc.u += step.u;
        acc.v += step.v;
    }
}

// Whether a 32-bit masked span can be read from BranchMaskBits: its whole u
// at most 63 and whole v within the mask's rows (u_most and v_most their
// largest), and its v stepping less than a row a pixel, so that any eight
// consecutive pixels lie in a window of 8 mask rows.
inline bool reads_mask_bits(std::uint64_t u_most, std::uint64_t v_most, std::uint32_t v_step) {
    const auto step = static_cast<std::int32_t>(v_step);
    return u_most < BRANCH_MASK_WIDTH && v_most < BranchMaskBits::MASK_ROWS && step > -65536 &&
           step < 65536;
}

#if VORNIKALO_AVX2_SPANS
#define VORNIKALO_AVX2 __attribute__((target("avx2")))

// value, value + by, ... value + 7 by in eight 32-bit lanes, modulo 2^32.
VORNIKALO_AVX2 inline __m256i at_lanes(std::uint32_t value, std::uint32_t by) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(value)),
                            _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(by)), lane));
}

VORNIKALO_AVX2 inline __m256i add_lanes(__m256i lanes, std::uint32_t value) {
    return _mm256_add_epi32(lanes, _mm256_set1_epi32(static_cast<int>(value)));
}

// The eight 32-bit lanes as eight bytes, each lane 0..255.
VORNIKALO_AVX2 inline __m128i bytes_of(__m256i lanes) {
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    return _mm_packus_epi16(words, words);
}

// The eight 32-bit lanes, each 0 or all ones, as eight bytes 0 or all ones.
VORNIKALO_AVX2 inline __m128i signed_bytes_of(__m256i lanes) {
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    return _mm_packs_epi16(words, words);
}

// Whole-byte selects, not blendv: GCC 12 folds _mm_blendv_epi8 wrongly where
// char is unsigned (-funsigned-char), and these masks are whole bytes or
// whole lanes anyway.
VORNIKALO_AVX2 inline __m128i select_bytes(__m128i where, __m128i then, __m128i otherwise) {
    return _mm_or_si128(_mm_and_si128(where, then), _mm_andnot_si128(where, otherwise));
}

VORNIKALO_AVX2 inline __m256i select_lanes(__m256i where, __m256i then, __m256i otherwise) {
    return _mm256_or_si256(_mm256_and_si256(where, then), _mm256_andnot_si256(where, otherwise));
}

// The accumulators of eight pixels, one a lane.
struct Lanes {
    __m256i shade, u, v;
};

// Eight pixels of a span whose texel positions all lie at least 4 bytes
// before the mask's end, so that the gather's 4-byte read at each lies in
// the mask: old holds what the frame has there, and the result the pixels
// to store.
template <Filler P>
VORNIKALO_AVX2 inline __m128i plot_lanes(const Mask& mask, const Lanes& at, __m128i old) {
    const int width_shift = std::countr_zero(static_cast<unsigned>(mask.width));
    const __m256i t = _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(at.v, 16), width_shift),
                                       _mm256_srli_epi32(at.u, 16));
    const __m256i m = _mm256_and_si256(
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(mask.store), t, 1), _mm256_set1_epi32(0xFF));
    const __m128i hit = signed_bytes_of(_mm256_cmpeq_epi32(m, _mm256_set1_epi32(mask.drawn)));
    __m128i value = _mm_set1_epi8(static_cast<char>(PLANE_COLOUR));
    if constexpr (P == Filler::MaskedShaded)
        value = bytes_of(_mm256_and_si256(_mm256_srli_epi32(at.shade, 16), _mm256_set1_epi32(0xFF)));
    return select_bytes(hit, value, old);
}

// The lanes pixels further on.
VORNIKALO_AVX2 inline Lanes ahead(const Lanes& at, const Carried32& step, std::uint32_t pixels) {
    return {add_lanes(at.shade, pixels * step.shade), add_lanes(at.u, pixels * step.u),
            add_lanes(at.v, pixels * step.v)};
}

VORNIKALO_AVX2 inline __m128i load8(const std::uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

VORNIKALO_AVX2 inline void store8(std::uint8_t* p, __m128i bytes) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
}

// The vector span: count (at least 8) pixels from out, whose texel
// positions all lie in the mask, eight at a time, and the last eight of the
// span, which may overlap the eight before them. The last eight's old
// pixels are read before any pixel is written, and their result stored
// last: where they overlap, both eights give a pixel the same value, so
// nothing is written but the span's pixels with their values. A lane holds
// one pixel's accumulators, which 32-bit sums modulo 2^32 give exactly as the
// one-pixel walk does.
template <Filler P>
VORNIKALO_AVX2 void plot_span_avx2(const Mask mask, std::uint8_t* out, int count,
                                   const Carried32& start, const Carried32& step) {
    constexpr int LANES = 8;
    const int last = count - LANES;
    const __m128i last_old = load8(out + last);
    Lanes at{at_lanes(start.shade, step.shade), at_lanes(start.u, step.u), at_lanes(start.v, step.v)};
    const Lanes at_last = ahead(at, step, static_cast<std::uint32_t>(last));
    for (int i = 0; i < last; i += LANES) {
        store8(out + i, plot_lanes<P>(mask, at, load8(out + i)));
        at = ahead(at, step, LANES);
    }
    store8(out + last, plot_lanes<P>(mask, at_last, last_old));
}

// The low bytes of eight 32-bit lanes.
VORNIKALO_AVX2 inline __m128i low_bytes_of(__m256i lanes) {
    return bytes_of(_mm256_and_si256(lanes, _mm256_set1_epi32(0xFF)));
}

// What a group of eight lanes gives: the bytes, and where they are drawn
// (whole bytes 0 or all ones).
struct GroupPixels {
    __m128i value, drawn;
};

// Plots count (at least 1) pixels of a row from column first, eight lanes at
// a time; group(pixel) gives the lanes of the span's pixels pixel ..
// pixel + 7, of which only those in the span may be drawn. A span of 8 pixels
// or more is stored in eights from its first pixel and its last eight, which
// may overlap the eight before them; their old pixels are read before any
// pixel is written and stored last, so the overlapped pixels get the same
// value twice and nothing outside the span is stored. A shorter span is one
// read-blend-write of the 8 bytes from its first pixel, or of the 8 ending at
// the row's last column where those would pass it: the bytes beside the span
// are stored with the values just read, never outside columns 1..319 of the
// row (first is at least 1).
template <class Group>
VORNIKALO_AVX2 inline void plot_eights(std::uint8_t* row, int first, int count, Group&& group) {
    constexpr int LANES = 8;
    if (count < LANES) {
        const int window = std::min(first, SCREEN_WIDTH - LANES);
        const int lane0 = window - first;  // the pixel of lane 0, -7..0
        std::uint8_t* const out = row + window;
        const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i in_span = _mm_and_si128(
            _mm_cmpgt_epi8(lane, _mm_set1_epi8(static_cast<char>(-lane0 - 1))),
            _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(count - lane0)), lane));
        const GroupPixels g = group(lane0);
        store8(out, select_bytes(_mm_and_si128(g.drawn, in_span), g.value, load8(out)));
        return;
    }
    std::uint8_t* const out = row + first;
    const int last = count - LANES;
    const __m128i last_old = load8(out + last);
    for (int i = 0; i < last; i += LANES) {
        const GroupPixels g = group(i);
        store8(out + i, select_bytes(g.drawn, g.value, load8(out + i)));
    }
    const GroupPixels g = group(last);
    store8(out + last, select_bytes(g.drawn, g.value, last_old));
}

// A plain row of count pixels from column first: the shade's accumulator
// starts at shade and takes step a pixel, modulo 2^32, and each pixel is the
// low byte of its integer part (floored_shade).
VORNIKALO_AVX2 inline void plot_shades_avx2(std::uint8_t* row, int first, int count,
                                            std::uint32_t shade, std::uint32_t step) {
    const __m256i at = at_lanes(shade, step);
    const __m128i every = _mm_set1_epi8(-1);
    plot_eights(row, first, count, [&](int pixel) VORNIKALO_AVX2 {
        const __m256i lanes = add_lanes(at, static_cast<std::uint32_t>(pixel) * step);
        return GroupPixels{low_bytes_of(_mm256_srli_epi32(lanes, 16)), every};
    });
}

// A window of mask rows from row top: four 64-bit rows a register, eight
// 32-bit halves, the second register only for 8 rows.
template <bool FourRows>
struct MaskWindow {
    __m256i top, upper_rows, lower_rows;
};

template <bool FourRows>
VORNIKALO_AVX2 inline MaskWindow<FourRows> window_at(const BranchMaskBits& bits, int top) {
    MaskWindow<FourRows> window{_mm256_set1_epi32(top),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bits.rows + top)), {}};
    if constexpr (!FourRows)
        window.lower_rows = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bits.rows + top + 4));
    return window;
}

// Bit u of row v of the window for each lane's whole u (0..63) and v (top ..
// top + 7, or top + 3 with FourRows), as lanes 0 or all ones: the half of a
// lane's texel is 2 (v - top) + u / 32, which a permute picks by its low
// three bits; of eight rows, the fourth bit picks the register.
// bits_at takes the halves, from wherever they come, with u whose low five
// bits are u % 32.
template <bool FourRows>
VORNIKALO_AVX2 inline __m256i bits_at(const MaskWindow<FourRows>& window, __m256i half, __m256i u) {
    __m256i word = _mm256_permutevar8x32_epi32(window.upper_rows, half);
    if constexpr (!FourRows) {
        const __m256i in_lower = _mm256_srai_epi32(_mm256_slli_epi32(half, 28), 31);
        word = select_lanes(in_lower, _mm256_permutevar8x32_epi32(window.lower_rows, half), word);
    }
    // Bit u % 32 moved to the lane's sign (by 31 - u % 32, the low five bits
    // of ~u) and spread over the lane.
    const __m256i to_sign = _mm256_andnot_si256(u, _mm256_set1_epi32(31));
    return _mm256_srai_epi32(_mm256_sllv_epi32(word, to_sign), 31);
}

template <bool FourRows>
VORNIKALO_AVX2 inline __m256i window_bits(const MaskWindow<FourRows>& window, __m256i u, __m256i v) {
    const __m256i half = _mm256_add_epi32(_mm256_slli_epi32(_mm256_sub_epi32(v, window.top), 1),
                                          _mm256_srli_epi32(u, 5));
    return bits_at(window, half, u);
}

// A branch span of count pixels from column first of row, read from the
// mask's bits (reads_mask_bits holds for it), eight pixels at a time, as
// plot_eights stores them. With FourRows, eight consecutive pixels lie in 4
// mask rows; with WholeSpan, all of the span's pixels lie in the window from
// row least, which is read once, and otherwise each group's window is the
// one from its least whole v.
template <bool FourRows, bool WholeSpan>
VORNIKALO_AVX2 inline void plot_span_bits(const BranchMaskBits& bits, std::uint8_t* row, int first,
                                          int count, const Carried32& start, const Carried32& step,
                                          int least) {
    constexpr int LANES = 8;
    // With WholeSpan the u lanes carry 16 - 2 least (mod 16) in bits 21..24:
    // a whole u of at most 63 keeps them below 2^26, its bits 16..20 are
    // u % 32 and the shift by 21 is u / 32 + that bias, so a texel's half in
    // the window, 2 (v - least) + u / 32 modulo 16, is 2 v plus it.
    const std::uint32_t u_bias = WholeSpan ? (static_cast<std::uint32_t>(-2 * least) & 15u) << 21 : 0;
    const Lanes at{at_lanes(start.shade, step.shade), at_lanes(start.u + u_bias, step.u),
                   at_lanes(start.v, step.v)};
    const MaskWindow<FourRows> span_window = window_at<FourRows>(bits, least);
    // The pixels of a group whose pixels in the span have the v v_first ..
    // v_last: without WholeSpan the window's top is the least whole v of
    // them, at one of the two ends, as v is monotone.
    const auto group = [&](const Lanes& lanes, std::uint32_t v_first, std::uint32_t v_last) VORNIKALO_AVX2 {
        __m256i drawn;
        if constexpr (WholeSpan) {
            const __m256i half = _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(lanes.v, 16), 1),
                                                  _mm256_srli_epi32(lanes.u, 21));
            drawn = bits_at(span_window, half, _mm256_srli_epi32(lanes.u, 16));
        } else {
            const MaskWindow<FourRows> window =
                window_at<FourRows>(bits, static_cast<int>(std::min(whole(v_first), whole(v_last))));
            drawn = window_bits(window, _mm256_srli_epi32(lanes.u, 16), _mm256_srli_epi32(lanes.v, 16));
        }
        return GroupPixels{low_bytes_of(_mm256_srli_epi32(lanes.shade, 16)), signed_bytes_of(drawn)};
    };
    const auto v_at = [&](int pixel) { return start.v + static_cast<std::uint32_t>(pixel) * step.v; };
    if (count < LANES) {
        plot_eights(row, first, count, [&](int pixel) VORNIKALO_AVX2 {
            return group(ahead(at, step, static_cast<std::uint32_t>(pixel)), start.v, v_at(count - 1));
        });
        return;
    }
    // As plot_eights: the eights from the first pixel, and the last eight.
    std::uint8_t* const out = row + first;
    const int last = count - LANES;
    const __m128i last_old = load8(out + last);
    Lanes lanes = at;
    for (int i = 0; i < last; i += LANES) {
        const GroupPixels g = group(lanes, v_at(i), v_at(i + LANES - 1));
        store8(out + i, select_bytes(g.drawn, g.value, load8(out + i)));
        lanes = ahead(lanes, step, LANES);
    }
    const GroupPixels g = group(ahead(at, step, static_cast<std::uint32_t>(last)), v_at(last), v_at(count - 1));
    store8(out + last, select_bytes(g.drawn, g.value, last_old));
}

// The form of plot_span_bits for a span whose whole v runs from least to
// most: one window for all of it where those lie within 4 or 8 rows, else a
// window a group, of 4 rows where v steps at most 28086 a pixel (7 steps and
// a fraction stay below 4 rows).
VORNIKALO_AVX2 inline void plot_span_bits(const BranchMaskBits& bits, std::uint8_t* row, int first,
                                          int count, const Carried32& start, const Carried32& step,
                                          int least, int most) {
    const auto v_step = static_cast<std::int32_t>(step.v);
    if (most - least < 4)
        plot_span_bits<true, true>(bits, row, first, count, start, step, least);
    else if (most - least < 8)
        plot_span_bits<false, true>(bits, row, first, count, start, step, least);
    else if (v_step >= -28086 && v_step <= 28086)
        plot_span_bits<true, false>(bits, row, first, count, start, step, least);
    else
        plot_span_bits<false, false>(bits, row, first, count, start, step, least);
}

// The rows y..end of a plain triangle on the screen whole, between the
// same two edges p (recorded first) and q, eight rows at a time, one a lane:
// the edges' x and shades, the row's ends (q the left end where it lies left
// of p, the right end where it lies right of p), the span's reciprocal and
// step, and then each row's pixels. Leaves p and q at row end + 1.
VORNIKALO_AVX2 inline void shaded_rows_avx2(RowExtentBuffers& rows, std::uint8_t* frame,
                                            const Tables& tables, int y, int end, Carried32& p,
                                            const Carried32& p_down, Carried32& q,
                                            const Carried32& q_down) {
    constexpr int LANES = 8;
    const auto rows_walked = static_cast<std::uint32_t>(end - y + 1);
    // An edge's x and shade accumulators at eight rows.
    struct EdgeLanes {
        __m256i x, shade;
    };
    EdgeLanes pl{at_lanes(p.x, p_down.x), at_lanes(p.shade, p_down.shade)};
    EdgeLanes ql{at_lanes(q.x, q_down.x), at_lanes(q.shade, q_down.shade)};
    const __m256i byte = _mm256_set1_epi32(0xFF);
    for (; y <= end; y += LANES) {
        const __m256i p_x = _mm256_srli_epi32(pl.x, 16), q_x = _mm256_srli_epi32(ql.x, 16);
        const __m256i p_shade = _mm256_and_si256(_mm256_srli_epi32(pl.shade, 16), byte);
        const __m256i q_shade = _mm256_and_si256(_mm256_srli_epi32(ql.shade, 16), byte);
        const __m256i left_x = _mm256_min_epi32(p_x, q_x), right_x = _mm256_max_epi32(p_x, q_x);
        const __m256i left_shade = select_lanes(_mm256_cmpgt_epi32(p_x, q_x), q_shade, p_shade);
        const __m256i right_shade = select_lanes(_mm256_cmpgt_epi32(q_x, p_x), q_shade, p_shade);
        // Lanes past end hold the edges' lines beyond their rows: their
        // length is kept within the table and their rows are not plotted.
        const __m256i len = _mm256_min_epi32(_mm256_sub_epi32(right_x, left_x), _mm256_set1_epi32(RECIP_TABLE_LAST));
        const __m256i r = _mm256_i32gather_epi32(tables.RecipTable, len, 4);
        // floor_step_mod32 in lanes: (d r) >> 8 toward minus infinity is
        // d (r >> 8) + (d (r & 255)) >> 8, both products within 32 bits.
        const __m256i d = _mm256_sub_epi32(right_shade, left_shade);
        const __m256i step = _mm256_add_epi32(
            _mm256_mullo_epi32(d, _mm256_srli_epi32(r, 8)),
            _mm256_srai_epi32(_mm256_mullo_epi32(d, _mm256_and_si256(r, byte)), 8));
        const __m256i shade = _mm256_slli_epi32(left_shade, 16);
        const int n = std::min(LANES, end - y + 1);
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i walked = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lane);  // rows y..end
        _mm256_maskstore_epi32(rows.left_x + y, walked, left_x);
        _mm256_maskstore_epi32(rows.right_x + y, walked, right_x);

        // Each row's first eight pixels, bits 16..23 of the shade at pixels
        // 0..7 placed as the bytes of two lanes: pixels 0..3 and 4..7.
        __m256i at = shade;
        __m256i pixels[2];
        for (__m256i& four : pixels) {
            four = _mm256_and_si256(_mm256_srli_epi32(at, 16), byte);
            at = _mm256_add_epi32(at, step);
            four = _mm256_or_si256(four, _mm256_and_si256(_mm256_srli_epi32(at, 8), _mm256_set1_epi32(0xFF00)));
            at = _mm256_add_epi32(at, step);
            four = _mm256_or_si256(four, _mm256_and_si256(at, _mm256_set1_epi32(0xFF0000)));
            at = _mm256_add_epi32(at, step);
            four = _mm256_or_si256(four, _mm256_and_si256(_mm256_slli_epi32(at, 8), _mm256_set1_epi32(0xFF000000)));
            at = _mm256_add_epi32(at, step);
        }
        // A span of at most 8 pixels whose 8 bytes from its first lie in its
        // row is one read-blend-write of them: keep holds the bytes past
        // the span (a shift by 32 or more gives 0). The others are plotted
        // on their own after; their 8 bytes from column 312 or less are
        // stored with what they hold.
        const __m256i count = _mm256_add_epi32(len, _mm256_set1_epi32(1));
        const __m256i alone = _mm256_or_si256(_mm256_cmpgt_epi32(count, _mm256_set1_epi32(LANES)),
                                              _mm256_cmpgt_epi32(left_x, _mm256_set1_epi32(SCREEN_WIDTH - LANES)));
        const __m256i ones = _mm256_set1_epi32(-1);
        const __m256i bits = _mm256_slli_epi32(count, 3);
        const __m256i keep_low = _mm256_or_si256(alone, _mm256_sllv_epi32(ones, bits));
        const __m256i keep_high = _mm256_or_si256(
            alone, _mm256_sllv_epi32(ones, _mm256_max_epi32(_mm256_sub_epi32(bits, _mm256_set1_epi32(32)),
                                                            _mm256_setzero_si256())));
        const __m256i low = _mm256_andnot_si256(keep_low, pixels[0]);
        const __m256i high = _mm256_andnot_si256(keep_high, pixels[1]);
        // As 64-bit lanes in row order: rows 0, 1, 4, 5 and 2, 3, 6, 7 from
        // the unpacks, put in order by the 128-bit permutes.
        const auto in_order = [](__m256i lows, __m256i highs, __m256i (&eights)[2]) VORNIKALO_AVX2 {
            const __m256i a = _mm256_unpacklo_epi32(lows, highs), b = _mm256_unpackhi_epi32(lows, highs);
            eights[0] = _mm256_permute2x128_si256(a, b, 0x20);
            eights[1] = _mm256_permute2x128_si256(a, b, 0x31);
        };
        __m256i eight[2], keep[2];
        in_order(low, high, eight);
        in_order(keep_low, keep_high, keep);
        const __m256i offset = _mm256_add_epi32(
            _mm256_maskload_epi32(tables.RowOffsets + y, walked),
            _mm256_min_epi32(left_x, _mm256_set1_epi32(SCREEN_WIDTH - LANES)));
        alignas(32) std::uint64_t eights[LANES], keeps[LANES];
        alignas(32) std::int32_t offsets[LANES], steps[LANES], shades[LANES], firsts[LANES], counts[LANES];
        _mm256_store_si256(reinterpret_cast<__m256i*>(eights), eight[0]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(eights + 4), eight[1]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(keeps), keep[0]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(keeps + 4), keep[1]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), offset);
        for (int k = 0; k < n; ++k) {
            std::uint8_t* const out = frame + offsets[k];
            std::uint64_t old;
            std::memcpy(&old, out, sizeof old);
            const std::uint64_t result = (old & keeps[k]) | eights[k];
            std::memcpy(out, &result, sizeof result);
        }
        auto by_themselves = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(alone, walked))));
        if (by_themselves != 0) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(steps), step);
            _mm256_store_si256(reinterpret_cast<__m256i*>(shades), shade);
            _mm256_store_si256(reinterpret_cast<__m256i*>(firsts), left_x);
            _mm256_store_si256(reinterpret_cast<__m256i*>(counts), count);
            for (; by_themselves != 0; by_themselves &= by_themselves - 1) {
                const int k = std::countr_zero(by_themselves);
                plot_shades_avx2(frame + tables.RowOffsets[y + k], firsts[k], counts[k],
                                 static_cast<std::uint32_t>(shades[k]), static_cast<std::uint32_t>(steps[k]));
            }
        }
        pl = {add_lanes(pl.x, LANES * p_down.x), add_lanes(pl.shade, LANES * p_down.shade)};
        ql = {add_lanes(ql.x, LANES * q_down.x), add_lanes(ql.shade, LANES * q_down.shade)};
    }
    p.x += rows_walked * p_down.x;
    p.shade += rows_walked * p_down.shade;
    q.x += rows_walked * q_down.x;
    q.shade += rows_walked * q_down.shade;
}

// The branch mask's bits, from two 32-byte compares a row.
VORNIKALO_AVX2 inline void mask_bits_avx2(const std::uint8_t* mask, BranchMaskBits& bits) {
    const __m256i drawn = _mm256_set1_epi8(static_cast<char>(BRANCH_MASK_VALUE));
    std::uint32_t halves[2 * BranchMaskBits::MASK_ROWS];
    for (int h = 0; h < 2 * BranchMaskBits::MASK_ROWS; ++h) {
        const __m256i texels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + 32 * h));
        halves[h] = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(texels, drawn)));
    }
    for (int v = 0; v < BranchMaskBits::MASK_ROWS; ++v)
        bits.rows[v] = halves[2 * v] | std::uint64_t{halves[2 * v + 1]} << 32;
}
#endif

#if VORNIKALO_SIMD128_SPANS
// value, value + by, ... value + 7 by in two vectors of four 32-bit lanes,
// modulo 2^32.
struct Lanes128 {
    v128_t low, high;
};

inline Lanes128 at_lanes_simd128(std::uint32_t value, std::uint32_t by) {
    const v128_t low = wasm_i32x4_add(wasm_u32x4_splat(value),
                                      wasm_i32x4_mul(wasm_u32x4_splat(by), wasm_u32x4_make(0, 1, 2, 3)));
    return {low, wasm_i32x4_add(low, wasm_u32x4_splat(4 * by))};
}

inline Lanes128 add_lanes(const Lanes128& lanes, std::uint32_t value) {
    const v128_t by = wasm_u32x4_splat(value);
    return {wasm_i32x4_add(lanes.low, by), wasm_i32x4_add(lanes.high, by)};
}

// Byte 2 of each of the eight lanes, bits 16..23, as bytes 0..7: the low
// byte of a lane's integer part (bytes 8..15 repeat them).
inline v128_t whole_bytes(const Lanes128& lanes) {
    return wasm_i8x16_shuffle(lanes.low, lanes.high, 2, 6, 10, 14, 18, 22, 26, 30, 2, 6, 10, 14, 18, 22, 26,
                              30);
}

// A branch span of count pixels from column first of row, read from the
// mask's bits (reads_mask_bits holds for it), eight pixels at a time. A span
// of 8 pixels or more is stored in eights from its first pixel and its last
// eight, which may overlap the eight before them; their old pixels are read
// before any pixel is written and stored last, so the overlapped pixels get
// the same value twice and nothing outside the span is stored. A shorter span
// is one read-blend-write of the 8 bytes from its first pixel, or of the 8
// ending at the row's last column where those would pass it: the bytes beside
// the span are stored with the values just read, never outside columns
// 1..319 of the row (first is at least 1).
// The eight rows from a group's least whole v, 64 bytes, hold all of its
// texels (v steps less than a row a pixel); a texel's bit is bit u % 8 of
// byte 8 (v - top) + u / 8 of them (WebAssembly is little-endian), which
// four 16-byte swizzles find (a swizzle gives 0 for an index of 16 or more,
// so each finds only the bytes of its own 16). With WholeSpan, all of the
// span's whole v lie within 8 rows from least, whose window is read once; a
// span shorter than 8 pixels always does. A lane holds one pixel's accumulators, which 32-bit sums modulo 2^32
// give exactly as the one-pixel walk does; lanes beside a short span hold
// values past its ends, whose pixels are kept.
template <bool WholeSpan>
void plot_span_bits_simd128(const BranchMaskBits& bits, std::uint8_t* row, int first, int count,
                            const Carried32& start, const Carried32& step, int least) {
    constexpr int LANES = 8;
    const auto window_at = [&](int top, v128_t (&window)[4]) {
        const auto* const rows = reinterpret_cast<const std::uint8_t*>(bits.rows + top);
        for (int k = 0; k < 4; ++k) window[k] = wasm_v128_load(rows + 16 * k);
    };
    v128_t window[4] = {};
    if constexpr (WholeSpan) window_at(least, window);
    const v128_t bit_of = wasm_u8x16_make(1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128);
    const Lanes128 shade = at_lanes_simd128(start.shade, step.shade);
    const Lanes128 u = at_lanes_simd128(start.u, step.u);
    const Lanes128 v = at_lanes_simd128(start.v, step.v);
    const auto v_at = [&](int pixel) { return start.v + static_cast<std::uint32_t>(pixel) * step.v; };
    // The eight pixels from pixel (a span's pixel, or one before its first
    // by up to 7): where drawn and where, their shades, else old.
    const auto group = [&](int pixel, v128_t old, v128_t where) {
        const auto ahead = static_cast<std::uint32_t>(pixel);  // modulo 2^32 where negative
        int top = least;
        if constexpr (!WholeSpan) {
            // v is monotone, so the group's least whole v is at one of its ends.
            top = static_cast<int>(std::min(whole(v_at(pixel)), whole(v_at(pixel + LANES - 1))));
            window_at(top, window);
        }
        const v128_t whole_u = whole_bytes(add_lanes(u, ahead * step.u));
        const v128_t row_in_window =
            wasm_i8x16_sub(whole_bytes(add_lanes(v, ahead * step.v)), wasm_i8x16_splat(static_cast<std::int8_t>(top)));
        const v128_t index = wasm_v128_or(wasm_i8x16_shl(row_in_window, 3), wasm_u8x16_shr(whole_u, 3));
        v128_t byte = wasm_i8x16_swizzle(window[0], index);
        for (int k = 1; k < 4; ++k) {
            const v128_t in_k = wasm_i8x16_sub(index, wasm_i8x16_splat(static_cast<std::int8_t>(16 * k)));
            byte = wasm_v128_or(byte, wasm_i8x16_swizzle(window[k], in_k));
        }
        const v128_t bit = wasm_i8x16_swizzle(bit_of, wasm_v128_and(whole_u, wasm_i8x16_splat(7)));
        const v128_t drawn = wasm_v128_and(wasm_i8x16_ne(wasm_v128_and(byte, bit), wasm_i64x2_splat(0)), where);
        return wasm_v128_bitselect(whole_bytes(add_lanes(shade, ahead * step.shade)), old, drawn);
    };
    const v128_t every = wasm_i8x16_splat(-1);
    if constexpr (WholeSpan) {
        if (count < LANES) {
            const int window_column = std::min(first, SCREEN_WIDTH - LANES);
            const int lane0 = window_column - first;  // the pixel of lane 0, -7..0
            std::uint8_t* const out = row + window_column;
            const v128_t lane = wasm_i8x16_make(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            const v128_t in_span =
                wasm_v128_and(wasm_i8x16_gt(lane, wasm_i8x16_splat(static_cast<std::int8_t>(-lane0 - 1))),
                              wasm_i8x16_gt(wasm_i8x16_splat(static_cast<std::int8_t>(count - lane0)), lane));
            wasm_v128_store64_lane(out, group(lane0, wasm_v128_load64_zero(out), in_span), 0);
            return;
        }
    }
    std::uint8_t* const out = row + first;
    const int last = count - LANES;
    const v128_t last_old = wasm_v128_load64_zero(out + last);
    for (int i = 0; i < last; i += LANES)
        wasm_v128_store64_lane(out + i, group(i, wasm_v128_load64_zero(out + i), every), 0);
    wasm_v128_store64_lane(out + last, group(last, last_old, every), 0);
}
#endif

// A 32-bit walk's whole u and v change monotonically, so the texel position
// is at most width times the larger whole v of its two ends plus the larger
// whole u; when that lies in the mask, the walk skips the per-pixel check,
// and on the vector paths, when it lies 4 bytes before the mask's end and the
// span has 8 pixels or more, the span is plotted eight pixels at a time. On
// Avx2Lanes a branch span that reads_mask_bits takes the bits instead, at any
// length, and so it does on Simd128. out is the span's first pixel, column
// first of its row.
template <Filler P, class Flags>
[[gnu::always_inline]] inline void plot_span(const Mask& mask, std::uint8_t* out, int first, int count, const Carried32& start,
               const Carried32& step, Flags& written, SpanPath path) {
    const auto last = static_cast<std::uint32_t>(count - 1);
    const std::uint64_t u_most = whole(std::max(start.u, start.u + last * step.u));
    const std::uint64_t v_most = whole(std::max(start.v, start.v + last * step.v));
    const std::uint64_t t_most = v_most * mask.width + u_most;
#if VORNIKALO_AVX2_SPANS
    if (P == Filler::MaskedShaded && path == SpanPath::Avx2Lanes &&
        reads_mask_bits(u_most, v_most, step.v)) {
        const std::uint64_t v_least = whole(std::min(start.v, start.v + last * step.v));
        plot_span_bits(*mask.bits, out - first, first, count, start, step, static_cast<int>(v_least),
                       static_cast<int>(v_most));
        return;
    }
    if (path != SpanPath::Scalar && count >= 8 && t_most + 3 < mask.bytes) {
        plot_span_avx2<P>(mask, out, count, start, step);
        return;
    }
#else
    (void)first;
#endif
#if VORNIKALO_SIMD128_SPANS
    if (P == Filler::MaskedShaded && path == SpanPath::Simd128 && reads_mask_bits(u_most, v_most, step.v)) {
        const std::uint64_t v_least = whole(std::min(start.v, start.v + last * step.v));
        if (v_most - v_least < 8)
            plot_span_bits_simd128<true>(*mask.bits, out - first, first, count, start, step, static_cast<int>(v_least));
        else
            plot_span_bits_simd128<false>(*mask.bits, out - first, first, count, start, step, static_cast<int>(v_least));
        return;
    }
#endif
    (void)path;
    if (t_most < mask.bytes)
        plot_span<P, true>(mask, out, count, start, step, written);
    else
        plot_span<P, false>(mask, out, count, start, step, written);
}

// Every span of a triangle whose corners all lie within columns 1..319 is
// on the screen whole: the edges record rows 1..199 only, and the recorded x
// and values lie between those of the corners (steps toward zero never pass
// the far end's value, also where a walk starts rows on). So it needs no
// clipping, its length has a RecipTable entry, and the masked fillers'
// accumulators fit in 32 bits when the corners' texture points do.
bool spans_on_screen(const FillerVertex (&vertex)[3], Filler plot) {
    for (const FillerVertex& c : vertex) {
        if (c.p.x < FIRST_DRAWN || c.p.x > LAST_COLUMN) return false;
        if (carries_tex(plot) && (c.tex.u < 0 || c.tex.v < 0 || c.tex.u > 65535 || c.tex.v > 65535))
            return false;
    }
    return true;
}

// Plots count pixels of the plain filler from out.
void plot_shades(std::uint8_t* out, int count, std::uint32_t shade, std::uint32_t step) {
    for (int i = 0; i < count; ++i, shade += step) out[i] = floored_shade(shade);
}

// A plain span, clipped to columns 1..319 unless OnScreen (see
// spans_on_screen: then every span is on the screen and its length has a
// RecipTable entry).
template <bool OnScreen, class W>
inline void plot_shaded_row(std::uint8_t* const frame, const Tables& tables, int y,
                            const RowEnds& ends, const W& watch, SpanPath path) {
    std::int64_t first = ends.left.x;
    std::int64_t last = ends.right.x;
    const std::int64_t len = last - first;
    if (len < 0) return;  // nothing recorded in this row

    // A one-pixel span never takes its step, whatever its reciprocal holds.
    const std::int64_t r = OnScreen ? tables.RecipTable[len] : reciprocal(tables, len);
    const std::uint32_t step = floor_step_mod32(ends.right.shade, ends.left.shade, r);
    std::uint32_t shade = std::uint32_t{ends.left.shade} << 16;
    if (!OnScreen) {
        // Pixels left of column 1 are stepped through, not drawn.
        const std::int64_t left = first;
        first = std::max<std::int64_t>(first, FIRST_DRAWN);
        last = std::min<std::int64_t>(last, LAST_COLUMN);
        if (last < first) return;  // no pixel of the row on the screen
        shade += static_cast<std::uint32_t>(first - left) * step;
    }
    const auto count = static_cast<int>(last - first + 1);
#if VORNIKALO_AVX2_SPANS
    if (path == SpanPath::Avx2Lanes)
        plot_shades_avx2(frame + tables.RowOffsets[y], static_cast<int>(first), count, shade, step);
    else
#endif
        plot_shades(frame + tables.RowOffsets[y] + first, count, shade, step);
    (void)path;
    tell(watch, Filler::Shaded, y, first, count, nullptr);
}

// A masked span, clipped to columns 1..319 unless OnScreen. Always inline,
// so that in the AVX2 row loop (fill_masked_rows_avx2) it is compiled for
// AVX2 too.
template <Filler P, bool OnScreen, class W>
[[gnu::always_inline]] inline void plot_masked_row(std::uint8_t* const frame, const Tables& tables, const Mask& mask,
                            int y, const RowEnds& ends, WrittenFlags<W>& written, const W& watch,
                            SpanPath path) {
    const std::int64_t left = ends.left.x;
    const std::int64_t right = ends.right.x;
    const std::int64_t len = right - left;
    if (len < 0) return;  // nothing recorded in this row

    // Steps across the span, toward zero.
    const std::int64_t r = len == 0 ? 0 : OnScreen ? tables.RecipTable[len] : reciprocal(tables, len);
    const auto span_step = [r](std::int64_t from, std::int64_t to) { return (to - from) * r / 256; };
    const Carried step{0, carries_shade(P) ? span_step(ends.left.shade, ends.right.shade) : 0,
                       span_step(ends.left.tex.u, ends.right.tex.u),
                       span_step(ends.left.tex.v, ends.right.tex.v)};
    if constexpr (OnScreen) {
        const Carried start{0, ends.left.shade * FIXED_ONE, ends.left.tex.u * FIXED_ONE,
                            ends.left.tex.v * FIXED_ONE};
        const auto count = static_cast<int>(len + 1);
        plot_span<P>(mask, frame + tables.RowOffsets[y] + left, static_cast<int>(left), count,
                     narrow(start), narrow(step), written, path);
        tell(watch, P, y, left, count, written.data());
        return;
    }

    // Pixels left of column 1 are stepped through, not drawn.
    const std::int64_t first = std::max<std::int64_t>(left, FIRST_DRAWN);
    const std::int64_t last = std::min<std::int64_t>(right, LAST_COLUMN);
    if (last < first) return;  // no pixel of the row on the screen
    const auto count = static_cast<int>(last - first + 1);  // at most 319
    const std::int64_t skipped = first - left;
    const Carried start{0, ends.left.shade * FIXED_ONE + skipped * step.shade,
                        ends.left.tex.u * FIXED_ONE + skipped * step.u,
                        ends.left.tex.v * FIXED_ONE + skipped * step.v};
    std::uint8_t* const out = frame + tables.RowOffsets[y] + first;
    if (fits_u32<P>(start, step, count))
        plot_span<P>(mask, out, static_cast<int>(first), count, narrow(start), narrow(step), written,
                     path);
    else
        plot_span<P, false>(mask, out, count, start, step, written);
    tell(watch, P, y, first, count, written.data());
}

// One pass over a triangle's rows: its edges walked with accumulators of
// type Acc (32-bit when OnScreen, see spans_on_screen), each row's span
// plotted by plot_row(y, ends) as soon as its ends are known.
template <Filler P, bool OnScreen, class PlotRow, class PairRows>
void fill_rows(RowExtentBuffers& rows, const Tables& tables, const FillerVertex (&vertex)[3],
               PlotRow&& plot_row, PairRows&& pair_rows) {
    using Acc = std::conditional_t<OnScreen, std::uint32_t, std::int64_t>;
    const std::int64_t top = std::min({vertex[0].p.y, vertex[1].p.y, vertex[2].p.y});
    const std::int64_t bottom = std::max({vertex[0].p.y, vertex[1].p.y, vertex[2].p.y});
    rows.top_row = static_cast<std::int16_t>(std::clamp<std::int64_t>(top, 0, SCREEN_HEIGHT));
    rows.bottom_row = static_cast<std::int16_t>(std::clamp<std::int64_t>(bottom, -1, LAST_ROW));
    EdgeWalk<Acc> edge[3] = {walk_of_edge<P, Acc>(tables, vertex[0], vertex[1]),
                             walk_of_edge<P, Acc>(tables, vertex[1], vertex[2]),
                             walk_of_edge<P, Acc>(tables, vertex[2], vertex[0])};
    walk_rows<P, OnScreen>(rows, edge, plot_row, pair_rows);
}

// No run of rows is taken out of the row loop.
constexpr auto every_row_alone = [](int, int, auto&, const auto&, auto&, const auto&) { return false; };

template <bool OnScreen, class W>
void fill_shaded_rows(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                      const FillerVertex (&vertex)[3], const W& watch, SpanPath path) {
    const auto plot_row = [&](int y, const RowEnds& ends) {
        plot_shaded_row<OnScreen>(frame, tables, y, ends, watch, path);
    };
#if VORNIKALO_AVX2_SPANS
    if constexpr (OnScreen && !watching<W>) {
        if (path == SpanPath::Avx2Lanes) {
            fill_rows<Filler::Shaded, true>(rows, tables, vertex, plot_row,
                                            [&](int y, int end, Carried32& p, const Carried32& p_down,
                                                Carried32& q, const Carried32& q_down) {
                                                shaded_rows_avx2(rows, frame, tables, y, end, p, p_down, q, q_down);
                                                return true;
                                            });
            return;
        }
    }
#endif
    fill_rows<Filler::Shaded, OnScreen>(rows, tables, vertex, plot_row, every_row_alone);
}

// A watched filler plots one pixel at a time, which tells which were written.
template <class W>
void fill_shaded_watched(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                         const FillerVertex (&vertex)[3], const W& watch, SpanPath path) {
    if (watching<W>) path = SpanPath::Scalar;
    if (spans_on_screen(vertex, Filler::Shaded))
        fill_shaded_rows<true>(rows, frame, tables, vertex, watch, path);
    else
        fill_shaded_rows<false>(rows, frame, tables, vertex, watch, path);
}

// Apart names the instance the AVX2 one inlines, apart from the scalar one's.
template <Filler P, bool OnScreen, class W, bool Apart = false>
void fill_masked_rows(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                      const Mask& mask, const FillerVertex (&vertex)[3], const W& watch,
                      SpanPath path) {
    WrittenFlags<W> written;
    fill_rows<P, OnScreen>(
        rows, tables, vertex,
        [&](int y, const RowEnds& ends) __attribute__((always_inline)) {
            plot_masked_row<P, OnScreen>(frame, tables, mask, y, ends, written, watch, path);
        },
        every_row_alone);
}

#if VORNIKALO_AVX2_SPANS
// The same rows compiled for AVX2, so that each span's set-up and its vector
// plotting are inlined in the row loop.
template <Filler P, bool OnScreen>
VORNIKALO_AVX2 void fill_masked_rows_avx2(RowExtentBuffers& rows, std::uint8_t* frame,
                                          const Tables& tables, const Mask& mask,
                                          const FillerVertex (&vertex)[3], SpanPath path) {
    fill_masked_rows<P, OnScreen, NoWatch, true>(rows, frame, tables, mask, vertex, NoWatch{}, path);
}
#endif

// A watched filler plots one pixel at a time, which tells which were written.
// On Avx2Lanes and Simd128 a branch filler reads bits, or makes its own
// without them.
template <Filler P, class W>
void fill_masked(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                 const Images& images, const FillerVertex (&vertex)[3], const W& watch,
                 SpanPath path, const BranchMaskBits* bits = nullptr) {
    if (watching<W>) path = SpanPath::Scalar;
    Mask mask = mask_of<P>(images);
    const bool on_screen = spans_on_screen(vertex, P);
    if (P == Filler::MaskedShaded && !watching<W> && reads_branch_mask_bits(path)) {
        if (!bits) {
            const BranchMaskBits own_bits = branch_mask_bits(images);
            fill_masked<P>(rows, frame, tables, images, vertex, watch, path, &own_bits);
            return;
        }
        mask.bits = bits;
    }
#if VORNIKALO_AVX2_SPANS
    if (!watching<W> && (path == SpanPath::Avx2 || path == SpanPath::Avx2Lanes)) {
        if (on_screen)
            fill_masked_rows_avx2<P, true>(rows, frame, tables, mask, vertex, path);
        else
            fill_masked_rows_avx2<P, false>(rows, frame, tables, mask, vertex, path);
        return;
    }
#endif
    if (on_screen)
        fill_masked_rows<P, true>(rows, frame, tables, mask, vertex, watch, path);
    else
        fill_masked_rows<P, false>(rows, frame, tables, mask, vertex, watch, path);
}

}  // namespace

BranchMaskBits branch_mask_bits(const Images& images) {
    BranchMaskBits bits;
#if VORNIKALO_AVX2_SPANS
    if (span_path_supported(SpanPath::Avx2)) {
        mask_bits_avx2(images.BranchMask, bits);
        return bits;
    }
#endif
    for (int v = 0; v < BranchMaskBits::MASK_ROWS; ++v)
        for (int u = 0; u < BRANCH_MASK_WIDTH; ++u)
            if (images.BranchMask[v * BRANCH_MASK_WIDTH + u] == BRANCH_MASK_VALUE)
                bits.rows[v] |= std::uint64_t{1} << u;
    return bits;
}

bool span_path_supported(SpanPath path) {
    switch (path) {
    case SpanPath::Scalar:
        return true;
    case SpanPath::Avx2:
    case SpanPath::Avx2Lanes:
#if VORNIKALO_AVX2_SPANS
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    case SpanPath::Simd128:
#if VORNIKALO_SIMD128_SPANS
        return true;
#else
        return false;
#endif
    }
    return false;
}

const char* span_path_name(SpanPath path) {
    switch (path) {
    case SpanPath::Scalar:
        return "scalar";
    case SpanPath::Avx2:
        return "avx2";
    case SpanPath::Avx2Lanes:
        return "avx2-lanes";
    case SpanPath::Simd128:
        return "simd128";
    }
    return "?";
}

SpanPath fastest_span_path() {
    if (span_path_supported(SpanPath::Avx2Lanes)) return SpanPath::Avx2Lanes;
    if (span_path_supported(SpanPath::Simd128)) return SpanPath::Simd128;
    return SpanPath::Scalar;
}

void fill_shaded(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                 ScreenPoint p1, ScreenPoint p2, ScreenPoint p3, std::uint8_t c1,
                 std::uint8_t c2, std::uint8_t c3, SpanPath path) {
    const FillerVertex vertex[3] = {{p1, c1, {}}, {p2, c2, {}}, {p3, c3, {}}};
    fill_shaded_watched(rows, frame, tables, vertex, NoWatch{}, path);
}

void fill_shaded(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                 ScreenPoint p1, ScreenPoint p2, ScreenPoint p3, std::uint8_t c1,
                 std::uint8_t c2, std::uint8_t c3, const Watch& watch) {
    const FillerVertex vertex[3] = {{p1, c1, {}}, {p2, c2, {}}, {p3, c3, {}}};
    fill_shaded_watched(rows, frame, tables, vertex, watch, SpanPath::Scalar);
}

void fill_masked_shaded(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                        const Images& images, ScreenPoint p1, ScreenPoint p2, ScreenPoint p3,
                        std::uint8_t c1, std::uint8_t c2, std::uint8_t c3, TexCoord t1,
                        TexCoord t2, TexCoord t3, SpanPath path, const BranchMaskBits* bits) {
    const FillerVertex vertex[3] = {{p1, c1, t1}, {p2, c2, t2}, {p3, c3, t3}};
    fill_masked<Filler::MaskedShaded>(rows, frame, tables, images, vertex, NoWatch{}, path, bits);
}

void fill_masked_shaded(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                        const Images& images, ScreenPoint p1, ScreenPoint p2, ScreenPoint p3,
                        std::uint8_t c1, std::uint8_t c2, std::uint8_t c3, TexCoord t1,
                        TexCoord t2, TexCoord t3, const Watch& watch) {
    const FillerVertex vertex[3] = {{p1, c1, t1}, {p2, c2, t2}, {p3, c3, t3}};
    fill_masked<Filler::MaskedShaded>(rows, frame, tables, images, vertex, watch, SpanPath::Scalar);
}

void fill_masked_flat(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                      const Images& images, ScreenPoint p1, ScreenPoint p2, ScreenPoint p3,
                      TexCoord t1, TexCoord t2, TexCoord t3, SpanPath path) {
    const FillerVertex vertex[3] = {{p1, 0, t1}, {p2, 0, t2}, {p3, 0, t3}};
    fill_masked<Filler::MaskedFlat>(rows, frame, tables, images, vertex, NoWatch{}, path);
}

void fill_masked_flat(RowExtentBuffers& rows, std::uint8_t* frame, const Tables& tables,
                      const Images& images, ScreenPoint p1, ScreenPoint p2, ScreenPoint p3,
                      TexCoord t1, TexCoord t2, TexCoord t3, const Watch& watch) {
    const FillerVertex vertex[3] = {{p1, 0, t1}, {p2, 0, t2}, {p3, 0, t3}};
    fill_masked<Filler::MaskedFlat>(rows, frame, tables, images, vertex, watch, SpanPath::Scalar);
}

}  // namespace vornikalo
