#include "raster/fillers.h"

#include <algorithm>
#include <cstdlib>

#include "video/assets.h"
#include "video/tables.h"
#include "video/video.h"

namespace vornikalo {

RowExtentBuffers RowExtents;

namespace {

constexpr std::int64_t FIXED_ONE = 65536;  // 16.16
constexpr int FIRST_DRAWN = 1;             // row 0 and column 0 are never written
constexpr int LAST_ROW = SCREEN_HEIGHT - 1;
constexpr int LAST_COLUMN = SCREEN_WIDTH - 1;

// 2^24 div n from RecipTable, or computed for lengths beyond it.
std::int64_t reciprocal(std::int64_t n) {
    return n <= RECIP_TABLE_LAST ? RecipTable[n] : (std::int64_t{1} << 24) / n;
}

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Accumulators are never negative in the masked fillers, so their integer
// part is a plain quotient.
constexpr std::int64_t whole(std::int64_t accumulator) { return accumulator / FIXED_ONE; }

std::uint8_t texel(const std::uint8_t* store, std::size_t store_bytes, std::int64_t position) {
    return static_cast<std::uint64_t>(position) < store_bytes ? store[position] : 0;
}

// The values one filler carries along the edges and across the spans.
enum class Plot { Shaded, MaskedShaded, MaskedFlat };

constexpr bool carries_shade(Plot plot) { return plot != Plot::MaskedFlat; }
constexpr bool carries_tex(Plot plot) { return plot != Plot::Shaded; }

struct FillerVertex {
    ScreenPoint p;
    std::int32_t shade;
    TexCoord tex;
};

// The carried quantities x, shade, u, v as 16.16 accumulators.
struct Carried {
    std::int64_t x, shade, u, v;
};

template <Plot P>
void scan_edges(const FillerVertex (&vertex)[3]) {
    RowExtentBuffers& rows = RowExtents;
    std::fill_n(rows.left_x, ROW_EXTENT_ROWS, SCREEN_WIDTH);
    std::fill_n(rows.right_x, ROW_EXTENT_ROWS, 0);

    for (int e = 0; e < 3; ++e) {
        const FillerVertex& a = vertex[e];
        const FillerVertex& b = vertex[(e + 1) % 3];
        if (a.p.y == b.p.y) continue;
        const std::int64_t rows_down = std::int64_t{b.p.y} - a.p.y;
        const std::int64_t n = std::llabs(rows_down);
        const std::int64_t r = reciprocal(n);
        const auto edge_step = [r](std::int64_t from, std::int64_t to) {
            return (to - from) * r / 256;  // toward zero
        };
        const Carried step{edge_step(a.p.x, b.p.x),
                           carries_shade(P) ? edge_step(a.shade, b.shade) : 0,
                           carries_tex(P) ? edge_step(a.tex.u, b.tex.u) : 0,
                           carries_tex(P) ? edge_step(a.tex.v, b.tex.v) : 0};

        // Row a.y + dir k for k = 0..n; only rows 1..199 are recorded, so the
        // walk starts at the first of them with the accumulators k steps on.
        const int dir = rows_down > 0 ? 1 : -1;
        const std::int64_t k_first =
            std::max<std::int64_t>(0, dir > 0 ? FIRST_DRAWN - a.p.y : a.p.y - LAST_ROW);
        const std::int64_t k_last =
            std::min<std::int64_t>(n, dir > 0 ? LAST_ROW - a.p.y : a.p.y - FIRST_DRAWN);
        Carried acc{a.p.x * FIXED_ONE + k_first * step.x,
                    a.shade * FIXED_ONE + k_first * step.shade,
                    a.tex.u * FIXED_ONE + k_first * step.u,
                    a.tex.v * FIXED_ONE + k_first * step.v};
        for (std::int64_t k = k_first; k <= k_last; ++k) {
            const auto y = static_cast<int>(a.p.y + dir * k);
            const auto x = static_cast<std::int32_t>(acc.x / FIXED_ONE);
            if (x < rows.left_x[y]) {
                rows.left_x[y] = x;
                if constexpr (carries_shade(P)) rows.left_shade[y] = static_cast<std::uint8_t>(whole(acc.shade));
                if constexpr (carries_tex(P))
                    rows.left_tex[y] = {static_cast<std::int32_t>(whole(acc.u)),
                                        static_cast<std::int32_t>(whole(acc.v))};
            }
            if (x > rows.right_x[y]) {
                rows.right_x[y] = x;
                if constexpr (carries_shade(P)) rows.right_shade[y] = static_cast<std::uint8_t>(whole(acc.shade));
                if constexpr (carries_tex(P))
                    rows.right_tex[y] = {static_cast<std::int32_t>(whole(acc.u)),
                                         static_cast<std::int32_t>(whole(acc.v))};
            }
            acc.x += step.x;
            acc.shade += step.shade;
            acc.u += step.u;
            acc.v += step.v;
        }
    }

    const std::int64_t top = std::min({vertex[0].p.y, vertex[1].p.y, vertex[2].p.y});
    const std::int64_t bottom = std::max({vertex[0].p.y, vertex[1].p.y, vertex[2].p.y});
    rows.top_row = static_cast<std::int16_t>(std::clamp<std::int64_t>(top, 0, SCREEN_HEIGHT));
    rows.bottom_row = static_cast<std::int16_t>(std::clamp<std::int64_t>(bottom, -1, LAST_ROW));
}

template <Plot P>
void fill_spans() {
    const RowExtentBuffers& rows = RowExtents;
    for (int y = rows.top_row; y <= rows.bottom_row; ++y) {
        const std::int64_t left = rows.left_x[y];
        const std::int64_t right = rows.right_x[y];
        const std::int64_t len = right - left;
        if (len < 0) continue;  // nothing recorded in this row

        // Steps across the span: floor for the plain shaded filler, toward
        // zero for the masked ones, so only the former can undershoot.
        const std::int64_t r = len == 0 ? 0 : reciprocal(len);
        const auto span_step = [r](std::int64_t from, std::int64_t to) {
            const std::int64_t product = (to - from) * r;
            return P == Plot::Shaded ? floor_div(product, 256) : product / 256;
        };
        const Carried step{0,
                           carries_shade(P) ? span_step(rows.left_shade[y], rows.right_shade[y]) : 0,
                           carries_tex(P) ? span_step(rows.left_tex[y].u, rows.right_tex[y].u) : 0,
                           carries_tex(P) ? span_step(rows.left_tex[y].v, rows.right_tex[y].v) : 0};

        // Pixels left of column 1 are stepped through, not drawn.
        const std::int64_t first = std::max<std::int64_t>(left, FIRST_DRAWN);
        const std::int64_t last = std::min<std::int64_t>(right, LAST_COLUMN);
        const std::int64_t skipped = first - left;
        std::int64_t shade = rows.left_shade[y] * FIXED_ONE + skipped * step.shade;
        std::int64_t u = rows.left_tex[y].u * FIXED_ONE + skipped * step.u;
        std::int64_t v = rows.left_tex[y].v * FIXED_ONE + skipped * step.v;
        std::uint8_t* row = FrameBuffer + RowOffsets[y];
        for (std::int64_t x = first; x <= last; ++x) {
            if constexpr (P == Plot::Shaded) {
                row[x] = static_cast<std::uint8_t>(floor_div(shade, FIXED_ONE));
            } else if constexpr (P == Plot::MaskedShaded) {
                const std::int64_t t = whole(v) * BRANCH_MASK_WIDTH + whole(u);
                if (texel(BranchMask, BRANCH_MASK_BYTES, t) == BRANCH_MASK_VALUE)
                    row[x] = static_cast<std::uint8_t>(whole(shade));
            } else {
                const std::int64_t t = whole(v) * PLANE_TEXTURE_WIDTH + whole(u);
                if (texel(PlaneTexture, PLANE_TEXTURE_BYTES, t) == PLANE_MASK_VALUE)
                    row[x] = PLANE_COLOUR;
            }
            shade += step.shade;
            u += step.u;
            v += step.v;
        }
    }
}

}  // namespace

void fill_shaded(ScreenPoint p1, ScreenPoint p2, ScreenPoint p3, std::uint8_t c1,
                 std::uint8_t c2, std::uint8_t c3) {
    scan_edges<Plot::Shaded>({{p1, c1, {}}, {p2, c2, {}}, {p3, c3, {}}});
    fill_spans<Plot::Shaded>();
}

void fill_masked_shaded(ScreenPoint p1, ScreenPoint p2, ScreenPoint p3, std::uint8_t c1,
                        std::uint8_t c2, std::uint8_t c3, TexCoord t1, TexCoord t2,
                        TexCoord t3) {
    scan_edges<Plot::MaskedShaded>({{p1, c1, t1}, {p2, c2, t2}, {p3, c3, t3}});
    fill_spans<Plot::MaskedShaded>();
}

void fill_masked_flat(ScreenPoint p1, ScreenPoint p2, ScreenPoint p3, TexCoord t1,
                      TexCoord t2, TexCoord t3) {
    scan_edges<Plot::MaskedFlat>({{p1, 0, t1}, {p2, 0, t2}, {p3, 0, t3}});
    fill_spans<Plot::MaskedFlat>();
}

}  // namespace vornikalo
