/*
 * Tests the triangle fillers, the point projection and the drawing of whole objects by the pixels,
 * row ends and values they leave behind. FillerTest hands screen points straight to a filler,
 * while FaceTest starts a step earlier, with camera vertices that draw_object projects, may skip,
 * and passes on to a filler. Fills share one set of row buffers and one frame, so tests that
 * compare separate draws clear one or both between them. A zero byte in the frame counts as a
 * pixel not written.
 */
#include <algorithm>

#include "raster/draw.h"
#include "raster/fillers.h"
#include "scene/objects.h"
#include "support/test_support.h"
#include "video/assets.h"

namespace vornikalo {
namespace {

using testing::DemoTest;

// The rasterizer's state and the images its masked fillers read.
class RasterTest : public DemoTest {
protected:
    RowExtentBuffers& row_extents() { return demo().raster.RowExtents; }
    Images& images() { return demo().images; }

    ScreenPoint project_point(const Vec32& v) {
        // The qualified name is needed because this member hides the namespace function of the
        // same name; the filler wrappers below do the same.
        return vornikalo::project_point(demo().raster.projection, tables(), v);
    }
};

class FillerTest : public RasterTest {
protected:
    // The fillers, into the fixture's frame buffer and row buffers.
    void fill_shaded(ScreenPoint p1, ScreenPoint p2, ScreenPoint p3, std::uint8_t c1,
                     std::uint8_t c2, std::uint8_t c3) {
        vornikalo::fill_shaded(row_extents(), frame(), tables(), p1, p2, p3, c1, c2, c3);
    }
    void fill_masked_shaded(ScreenPoint p1, ScreenPoint p2, ScreenPoint p3, std::uint8_t c1,
                            std::uint8_t c2, std::uint8_t c3, TexCoord t1, TexCoord t2,
                            TexCoord t3) {
        vornikalo::fill_masked_shaded(row_extents(), frame(), tables(), images(), p1, p2, p3, c1,
                                      c2, c3, t1, t2, t3);
    }
    void fill_masked_flat(ScreenPoint p1, ScreenPoint p2, ScreenPoint p3, TexCoord t1,
                          TexCoord t2, TexCoord t3) {
        vornikalo::fill_masked_flat(row_extents(), frame(), tables(), images(), p1, p2, p3, t1, t2,
                                    t3);
    }

    int count_written(std::uint8_t colour) const {
        // The screen is 320 * 200 = 64000 bytes. The buffer goes on past it, and those bytes are
        // left out.
        return static_cast<int>(std::count(frame_.begin(), frame_.begin() + 64000, colour));
    }

    // The columns written in row y, as (first, last), or (-1, -1).
    std::pair<int, int> row_span(int y) {
        // Only the outermost nonzero pixels are kept, so a gap inside the row goes unnoticed, and
        // a fill with colour 0 would look like no fill.
        int first = -1, last = -1;
        for (int x = 0; x < 320; ++x)
            if (pixel(x, y) != 0) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last};
    }
};

TEST_F(FillerTest, WholeScreenTriangleNeverWritesRowOrColumnZero) {
    // The long edge lies on x + y = 2000, while the far screen corner (319, 199) sums to only 518,
    // so the triangle covers the whole screen. What may be written is rows 1 to 199 and columns 1
    // to 319, hence 199 * 319.
    fill_shaded({-2000, -2000}, {4000, -2000}, {-2000, 4000}, 5, 5, 5);
    EXPECT_EQ(count_written(5), 199 * 319);
    for (int x = 0; x < 320; ++x) EXPECT_EQ(pixel(x, 0), 0);
    for (int y = 0; y < 200; ++y) EXPECT_EQ(pixel(0, y), 0);
}

TEST_F(FillerTest, FlatTopTriangleTakesItsTopRowFromTheOtherEdges) {
    // The slanted edge lies on x + y = 30, so row 10 must end at column 20 and row 20 must shrink
    // to the single column 10.
    fill_shaded({10, 10}, {20, 10}, {10, 20}, 7, 7, 7);
    for (int y = 10; y <= 20; ++y) EXPECT_EQ(row_span(y), (std::pair{10, 30 - y})) << y;
    EXPECT_EQ(row_span(9), (std::pair{-1, -1}));
    EXPECT_EQ(row_span(21), (std::pair{-1, -1}));
}

TEST_F(FillerTest, SingleRowTriangleDrawsNothing) {
    fill_shaded({10, 50}, {100, 50}, {200, 50}, 7, 7, 7);
    EXPECT_EQ(count_written(7), 0);
}

TEST_F(FillerTest, EdgeRecordsOneEndInEachRow) {
    // The third point repeats the first, leaving one edge that moves 300 columns in one row. Each
    // row gets just the column where the edge stands on it, not the columns crossed on the way: 10
    // in row 100, 310 in row 101.
    fill_shaded({10, 100}, {310, 101}, {10, 100}, 7, 7, 7);
    EXPECT_EQ(row_extents().left_x[100], 10);
    EXPECT_EQ(row_extents().right_x[101], 310);
    EXPECT_EQ(row_extents().left_x[101], 310);
}

TEST_F(FillerTest, ZeroLengthSpanDrawsOnePixelWithTheLeftValues) {
    // All three points share column 50, so left and right ends coincide and there is no width to
    // divide the shade change by.
    fill_shaded({50, 40}, {50, 42}, {50, 44}, 9, 9, 9);
    EXPECT_EQ(row_span(42), (std::pair{50, 50}));
    EXPECT_EQ(pixel(50, 42), 9);
}

TEST_F(FillerTest, FallingShadeFloorsOnlyInThePlainFiller) {
    // One row 100, from x = 10 with shade 5 to x = 13 with shade 4.
    const auto span = [&](bool masked) {
        fill_frame(0);
        // Row ends left by the first run must not reach the second, as the two are compared.
        row_extents() = {};
        if (masked) {
            // With every texel set, the mask hides nothing and only the shade arithmetic can
            // differ.
            std::fill(std::begin(images().BranchMask), std::end(images().BranchMask), BRANCH_MASK_VALUE);
            fill_masked_shaded({10, 100}, {13, 100}, {10, 101}, 5, 4, 5, {0, 0}, {0, 0}, {0, 0});
        } else {
            fill_shaded({10, 100}, {13, 100}, {10, 101}, 5, 4, 5);
        }
        return std::array{pixel(10, 100), pixel(11, 100), pixel(12, 100), pixel(13, 100)};
    };
    // The shade falls by 1/3 a column. In 65536ths the floored step is -21846, and three of them
    // take 327680 to 262142, just under 4 * 65536, which reads as 3. The truncated step is -21845,
    // which ends at 262145 and still reads as 4.
    EXPECT_EQ(span(false), (std::array<std::uint8_t, 4>{5, 4, 4, 3}));
    EXPECT_EQ(span(true), (std::array<std::uint8_t, 4>{5, 4, 4, 4}));
}

TEST_F(FillerTest, MaskReadsPastTheDecodedRowsDrawNothing) {
    // Texture rows 38 and 39 of the branch mask are never decoded. Down the
    // left edge v steps by 65535 / 65536 a row, so screen row 39 still reads
    // texture row 37 and row 40 reads row 38.
    std::fill(images().BranchMask, images().BranchMask + 38 * 64, BRANCH_MASK_VALUE);
    fill_masked_shaded({1, 1}, {1, 40}, {64, 1}, 20, 20, 20, {0, 0}, {0, 39}, {63, 0});
    EXPECT_EQ(row_span(1), (std::pair{1, 63}));  // the long edge lags by truncation too
    EXPECT_EQ(row_span(39), (std::pair{1, 1}));
    EXPECT_EQ(row_span(40), (std::pair{-1, -1}));
}

TEST_F(FillerTest, PlaneTextureWrapsIntoTheNextRowAndEndsAtZero) {
    images().PlaneTexture[32] = PLANE_MASK_VALUE;  // u = 32 of row 0 is u = 0 of row 1
    images().PlaneTexture[31] = PLANE_MASK_VALUE;
    fill_masked_flat({100, 100}, {132, 100}, {100, 101}, {31, 0}, {32, 0}, {31, 0});
    EXPECT_EQ(pixel(100, 100), PLANE_COLOUR);
    EXPECT_EQ(pixel(132, 100), PLANE_COLOUR);
    // The corner {32, 29} used by other tests lands on 29 * 32 + 32 = 960, just after thirty rows
    // of 32, so that byte has to be zero for the corner to stay undrawn.
    EXPECT_EQ(images().PlaneTexture[960], 0);
}

TEST_F(FillerTest, OnlyTheMaskValueIsDrawn) {
    // Both fills are nonzero, so a filler that merely tested for nonzero texels would draw here
    // and fail the test.
    std::fill(std::begin(images().BranchMask), std::end(images().BranchMask), std::uint8_t{253});
    std::fill(std::begin(images().PlaneTexture), std::end(images().PlaneTexture), std::uint8_t{254});
    fill_masked_shaded({1, 1}, {1, 40}, {64, 1}, 20, 20, 20, {0, 0}, {0, 39}, {63, 0});
    fill_masked_flat({1, 1}, {1, 40}, {64, 1}, {0, 0}, {0, 29}, {32, 29});
    EXPECT_EQ(std::count(frame_.begin(), frame_.end(), 0), static_cast<long>(frame_.size()));
}

TEST_F(FillerTest, RowsRecordedOnlyOffScreenDrawNothing) {
    // Columns 0 and 320 are the nearest ones outside the writable range 1 to 319, so each triangle
    // touches the limit without crossing it.
    fill_shaded({-50, 10}, {0, 30}, {-10, 50}, 7, 7, 7);
    fill_shaded({320, 60}, {400, 80}, {330, 90}, 7, 7, 7);
    EXPECT_EQ(count_written(7), 0);
}

TEST_F(FillerTest, FarAwayVerticesFinishAndStayOnScreen) {
    // Edges millions of rows and columns long: walked arithmetically.
    fill_shaded({-3000000, -2000000}, {2500000, 150}, {100, 4000000}, 12, 12, 12);
    // The first and third points are 4000000000 rows apart, more than a 32-bit int can hold, so
    // edge lengths need a wider type.
    fill_masked_flat({2000000000, -2000000000}, {-2000000000, 100}, {5, 2000000000}, {0, 0},
                     {0, 29}, {32, 29});
    EXPECT_GT(count_written(12), 0);
    for (int x = 0; x < 320; ++x) EXPECT_EQ(pixel(x, 0), 0);
    // This is the first byte after the 200 screen rows; a fill running one row too far would
    // change it.
    EXPECT_EQ(frame_[64000], 0);
}

using ProjectionTest = RasterTest;

TEST_F(ProjectionTest, ScalesByDepthAndMirrorsBehindTheEye) {
    demo().raster.projection = {{160, 100}, 256};
    struct Case {
        Vec32 v;
        ScreenPoint p;
    };
    // The points fit a whole-number scale of 65536 / (z + 256), counted in 256ths, with y turned
    // upside down. Depth 455 gives 92, so 38 becomes 13 and 200 becomes 71, hence (173, 171).
    // Depth -512 gives -256, which mirrors the point. Depths -255 to -257, around a zero divisor,
    // and very great depths all land on the centre.
    const Case cases[] = {
        {{5, 7, 0}, {165, 93}},         {{38, -200, 455}, {173, 171}},
        {{1, 1, -254}, {288, -28}},     {{99, -99, -255}, {160, 100}},
        {{99, -99, -256}, {160, 100}},  {{99, -99, -257}, {160, 100}},
        {{10, 10, -512}, {150, 110}},   {{10, 10, 2000000}, {160, 100}},
        {{100000, 0, 10000}, {2503, 100}},
    };
    for (const Case& c : cases) EXPECT_EQ(project_point(c.v), c.p) << c.v.x << " " << c.v.y << " " << c.v.z;
}

class FaceTest : public RasterTest {
protected:
    void SetUp() override {
        RasterTest::SetUp();
        setup_demo_scene(demo());
    }

    SceneObject& object(std::uint8_t slot) { return demo().scene.SceneObjects[slot]; }

    // Draws the object in slot into the fixture's frame buffer.
    void draw_object(std::uint8_t slot) {
        vornikalo::draw_object(demo().raster, frame(), object(slot), slot, tables(), images());
    }

    SceneObject& flat_object(std::string_view name) {
        create_object(demo().scene, demo().video, 4, name, 0, 0, 0, 0, 0, 0, 63, 0, 0);
        SceneObject& o = object(4);
        // The mesh made by create_object is replaced with a single triangle. Vertices and
        // triangles are counted from 1, so element 0 stays unused.
        o.vertex_count = 3;
        o.triangle_count = 1;
        o.triangles[1] = {1, 2, 3};
        o.camera_vertices[1] = {-100, 50, 0};
        o.camera_vertices[2] = {-100, -50, 0};
        // One vertex at depth 1 is enough to keep the triangle from being skipped as lying wholly
        // before the eye plane.
        o.camera_vertices[3] = {100, 50, 1};
        return o;
    }
};

TEST_F(FaceTest, ShadeLevelsFromTheLightAbove) {
    SceneObject& o = object(3);
    o.draw_triangles[1] = {1, 2, 3};
    struct Case {
        std::int16_t normal_y;
        std::uint8_t shade;
    };
    // Shades stay within 19 to 24. The pair 20 and 21 marks where the lowest shade ends, and
    // normals pointing down get no less than 19.
    for (const Case c : {Case{220, 24}, Case{20, 19}, Case{21, 20}, Case{-256, 19},
                         Case{0, 19}, Case{256, 24}}) {
        o.world_normals[1] = {0, c.normal_y, 0};
        EXPECT_EQ(shade_triangle(object(3), 3, 1)[0], c.shade) << c.normal_y;
    }
}

TEST_F(FaceTest, TrianglesWhollyBeforeTheEyePlaneAreSkipped) {
    SceneObject& o = flat_object("runko");
    const auto drawn = [&] {
        fill_frame(0);
        draw_object(4);
        return std::count(frame_.begin(), frame_.end(), 0) != static_cast<long>(frame_.size());
    };
    o.camera_vertices[3].z = 0;
    EXPECT_FALSE(drawn());  // all three at z = 0
    // One vertex is now far behind and one still at 0, yet the single vertex past 0 must get the
    // triangle drawn.
    o.camera_vertices[1].z = -400;
    o.camera_vertices[3].z = 1;
    EXPECT_TRUE(drawn());
}

TEST_F(FaceTest, OffScreenTestNeedsAllThreeBeyondOneEdge) {
    SceneObject& o = flat_object("runko");
    // Vertices 1 and 2 at depth 0 project at scale 1; vertex 3 at depth 1
    // scales by 255 / 256, so camera x -164 lands on column -3 and -161 on 0.
    const auto drawn_with = [&](int third_camera_x) {
        row_extents() = {};
        o.camera_vertices[1] = {-1 - 160, 0, 0};
        o.camera_vertices[2] = {-5 - 160, -50, 0};
        o.camera_vertices[3] = {third_camera_x, 50, 1};
        draw_object(4);
        // The frame cannot tell here, because columns up to 0 are never written. A top row
        // recorded since the reset shows that the triangle reached a filler.
        return row_extents().top_row != 0;
    };
    EXPECT_EQ(project_point({-164, 50, 1}).x, -3);
    EXPECT_EQ(project_point({-161, 50, 1}).x, 0);
    EXPECT_FALSE(drawn_with(-164));
    EXPECT_TRUE(drawn_with(-161));
}

TEST_F(FaceTest, FillerChosenByExactName) {
    // The name differs from the "runko" of the other tests only in case, and that must be enough
    // to change the filler.
    flat_object("RUNKO");
    draw_object(4);
    EXPECT_GT(std::count(frame_.begin(), frame_.end(), std::uint8_t{27}), 0);  // ramp 4 shades
}

TEST_F(FaceTest, MoonDrawsOnlyItsFirstTwoTriangles) {
    SceneObject& moon = object(1);
    std::fill(std::begin(images().PlaneTexture), std::end(images().PlaneTexture), PLANE_MASK_VALUE);
    moon.triangle_count = 3;
    // The extra triangle is a valid one, so only the limit of two keeps it from being drawn.
    moon.triangles[3] = {1, 2, 3};
    moon.vertex_count = 4;
    moon.camera_vertices[1] = {-35, 25, 10};
    moon.camera_vertices[2] = {-35, -25, 10};
    moon.camera_vertices[3] = {35, -25, 10};
    moon.camera_vertices[4] = {35, 25, 10};
    draw_object(1);
    const long lit = std::count(frame_.begin(), frame_.end(), PLANE_COLOUR);
    moon.triangle_count = 2;
    // Without this the pixels of the first draw would be counted again and the comparison would
    // prove nothing.
    fill_frame(0);
    draw_object(1);
    EXPECT_EQ(std::count(frame_.begin(), frame_.end(), PLANE_COLOUR), lit);
    EXPECT_GT(lit, 0);
}

}  // namespace
}  // namespace vornikalo
