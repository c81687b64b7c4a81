/*
 * Checks the fixed-point arithmetic on its own, then the scene built on it, against exact
 * integers. In both, 256 stands for one and a full turn has 256 steps, so a changed rounding or
 * wrap shows as a differing entry. The arithmetic tests need no objects. The scene tests start
 * from three objects set up by their fixture and send one at a time through its per-frame
 * transform: spin to model matrix, then vertices relative to the camera, then camera space.
 */
#include "arith/fixed_point.h"
#include "camera/camera.h"
#include "scene/objects.h"
#include "scene/transform.h"
#include "support/test_support.h"

namespace vornikalo {
namespace {

using testing::DemoTest;

// Fills the matrix row by row. Points are multiplied as row vectors, so the first three numbers
// are where the x axis goes, scaled by 256.
Rot3 rows(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
          std::int32_t f, std::int32_t g, std::int32_t h, std::int32_t i) {
    return Rot3{{{a, b, c}, {d, e, f}, {g, h, i}}};
}

using FixedPointTest = DemoTest;

TEST_F(FixedPointTest, DivisionTruncatesTowardZero) {
    struct Case {
        std::int32_t s, quotient;
    };
    // -1 and -255 must give 0, where an arithmetic shift right by 8 would give -1. 65522 is 2 *
    // 181 * 181, the sum that arises when two turns of 32 steps are multiplied.
    for (const Case c : {Case{-1, 0}, Case{-255, 0}, Case{-256, -1}, Case{-257, -1},
                         Case{-511, -1}, Case{255, 0}, Case{511, 1}, Case{65522, 255},
                         Case{-65522, -255}})
        EXPECT_EQ(fx_div256(c.s), c.quotient) << c.s;
}

TEST_F(FixedPointTest, ProductsKeepTheirSignsAndReachBeyondTheTable) {
    EXPECT_EQ(fx_product(-3, 7), -21);
    EXPECT_EQ(fx_product(-3, -7), 21);
    EXPECT_EQ(fx_product(3072, -256), -786432);
    EXPECT_EQ(fx_product(1000, 257), 257000);
    EXPECT_EQ(fx_product(-5000, 200), -1000000);
}

TEST_F(FixedPointTest, AxisRotations) {
    struct Case {
        const char* name;
        Rot3 actual, expected;
    };
    // Quarter turns (64) are exact, but two eighth turns are not: sine and cosine of 32 are both
    // 181, so the entry is (181 * 181 + 181 * 181) / 256 = 65522 / 256 = 255. Dividing each
    // product first would give 127 + 127 = 254, so the sum must come before the division. Combined
    // angles can also end above one, as the entries of 257 show.
    const Case cases[] = {
        {"x(0)", rot3_about_x(tables(), 0), rot3_identity()},
        {"y(0)", rot3_about_y(tables(), 0), rot3_identity()},
        {"z(0)", rot3_about_z(tables(), 0), rot3_identity()},
        {"x(64)", rot3_about_x(tables(), 64), rows(256, 0, 0, 0, 0, 256, 0, -256, 0)},
        {"y(64)", rot3_about_y(tables(), 64), rows(0, 0, -256, 0, 256, 0, 256, 0, 0)},
        {"z(64)", rot3_about_z(tables(), 64), rows(0, 256, 0, -256, 0, 0, 0, 0, 256)},
        {"z(32) z(32)", rot3_multiply(rot3_about_z(tables(), 32), rot3_about_z(tables(), 32)),
         rows(0, 255, 0, -255, 0, 0, 0, 0, 256)},
        {"angles 22 62 22", rot3_from_angles(tables(), 22, 62, 22),
         rows(11, 6, -256, 0, 257, 6, 257, 0, 11)},
        {"angles 0 128 0", rot3_from_angles(tables(), 0, 128, 0), rows(-256, 0, 0, 0, 256, 0, 0, 0, -256)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST_F(FixedPointTest, IdentityTimesAnyBuiltMatrixIsThatMatrix) {
    // Each entry is 256 * m / 256, which divides evenly, so truncation takes nothing away here.
    for (const Rot3& m : {rot3_from_angles(tables(), 22, 62, 22), rot3_about_y(tables(), 200), rot3_from_angles(tables(), 7, 99, 180)})
        EXPECT_EQ(rot3_multiply(rot3_identity(), m), m);
}

TEST_F(FixedPointTest, PointsAreRowVectorsOfSixteenBits) {
    EXPECT_EQ(rot3_apply(-1, 0, 0, rot3_identity()), (Vec32{-1, 0, 0}));
    // 181 / 256 truncates to 0 in x and in y, so a point one unit out collapses onto the origin.
    EXPECT_EQ(rot3_apply(1, 0, 0, rot3_about_z(tables(), 32)), (Vec32{0, 0, 0}));
    // 65636 - 65536 = 100: just the low sixteen bits of a coordinate count.
    EXPECT_EQ(rot3_apply(65636, 0, 0, rot3_identity()), (Vec32{100, 0, 0}));
    // 100 units along -z seen from a camera turned half round.
    EXPECT_EQ(rot3_apply(0, 0, -100, rot3_from_angles(tables(), 0, 128, 0)), (Vec32{0, 0, 100}));
}

TEST_F(FixedPointTest, CrossProductWrapsToSixteenBits) {
    // 300 * -500 = -150000, and adding 2 * 65536 brings it into range as -18928.
    EXPECT_EQ(vec16_cross({300, 0, 0}, {0, -500, 0}), (Vec16{0, 0, -18928}));
    // Here -100000 wraps to 31072, so an overflow can also reverse the normal's direction.
    EXPECT_EQ(vec16_cross({0, 0, -200}, {0, -500, -200}), (Vec16{31072, 0, 0}));
}

TEST_F(FixedPointTest, NormalizeAndDot) {
    EXPECT_EQ(vec16_normalize({0, 0, -18928}), (Vec16{0, 0, -256}));
    EXPECT_EQ(vec16_normalize({-85, 85, -85}), (Vec16{-148, 148, -148}));
    EXPECT_EQ(vec16_normalize({0, 256, 0}), (Vec16{0, 256, 0}));
    // A zero vector has no length to divide by and comes back as zero.
    EXPECT_EQ(vec16_normalize({0, 0, 0}), (Vec16{0, 0, 0}));
    EXPECT_EQ(vec16_dot({0, 256, 0}, {-148, 148, -148}), 148);
    EXPECT_EQ(vec16_dot({0, 256, 0}, {0, -256, 0}), -256);
}

// The driver's three objects, set up as before the first frame.
class SceneTest : public DemoTest {
protected:
    void SetUp() override {
        DemoTest::SetUp();
        setup_demo_scene(demo());
    }

    Scene& scene() { return demo().scene; }

    // The frame's transform of the object in slot, through the current camera.
    void update_object(std::uint8_t slot) {
        // Qualified, because the member's name hides the namespace's function. The view is read
        // again on each call, so a test may move the camera between calls.
        vornikalo::update_object(scene().SceneObjects[slot], current_view(demo().camera), tables());
    }
};

TEST_F(SceneTest, CreatesTheThreeObjects) {
    EXPECT_EQ(scene().object_count, 3);
    EXPECT_EQ(scene().SceneObjects[2].vertex_count, 64);
    EXPECT_EQ(scene().SceneObjects[2].triangle_count, 128);
    EXPECT_EQ(scene().SceneObjects[2].vertices[17], (Vec32{38, 492, -44}));
    EXPECT_EQ(scene().SceneObjects[2].vertices[33], (Vec32{27, 0, -32}));
    // Element 0 holds the object's position; the mesh itself starts at element 1.
    EXPECT_EQ(scene().SceneObjects[2].vertices[0], (Vec32{0, -200, -1}));
    // Creating an object in a slot already in use must not count it twice.
    create_object(scene(), demo().video, 2, "runko", 0, -200, -1, 0, 0, 0, 45, 28, 20);
    EXPECT_EQ(scene().object_count, 3);
}

TEST_F(SceneTest, NameDecidesTheMeshExactly) {
    create_object(scene(), demo().video, 4, "Oksat", 1, 2, 3, 0, 0, 0, 10, 10, 10);
    EXPECT_EQ(scene().object_count, 4);
    EXPECT_EQ(scene().SceneObjects[4].vertex_count, 0);
    EXPECT_EQ(scene().SceneObjects[4].vertices[0], (Vec32{1, 2, 3}));
    // Ramp n starts at entry 8 * (n - 1) + 1, so entry 25 would be the first of ramp 4.
    EXPECT_EQ(demo().video.PaletteRamp[25], 0);  // no ramp for an unknown name
}

TEST_F(SceneTest, VertexNormals) {
    const Vec16 branch[8] = {{-148, 148, -148}, {-181, 0, -181}, {181, 0, -181},
                             {148, 148, -148},  {-171, 171, -85}, {-114, 0, -229},
                             {229, 0, -114},    {105, 105, -209}};
    for (int v = 1; v <= 8; ++v) EXPECT_EQ(scene().SceneObjects[3].vertex_normals[v], branch[v - 1]) << v;
    for (int v = 1; v <= 4; ++v) EXPECT_EQ(scene().SceneObjects[1].vertex_normals[v], (Vec16{0, 0, -256}));
    EXPECT_EQ(scene().SceneObjects[2].vertex_normals[1], (Vec16{129, -183, -124}));
}

TEST_F(SceneTest, EveryTrunkVertexBelongsToSixTriangles) {
    // One counter more than there are vertices, because they are numbered from 1. 128 triangles
    // have 384 corners, which is 6 for each of 64 vertices.
    int uses[65] = {};
    const SceneObject& trunk = scene().SceneObjects[2];
    for (int t = 1; t <= trunk.triangle_count; ++t)
        for (const int v : {trunk.triangles[t].a, trunk.triangles[t].b, trunk.triangles[t].c}) ++uses[v];
    for (int v = 1; v <= 64; ++v) EXPECT_EQ(uses[v], 6) << v;
}

TEST_F(SceneTest, FirstFrameTransform) {
    for (std::uint8_t slot = 1; slot <= 3; ++slot) update_object(slot);
    const SceneObject& trunk = scene().SceneObjects[2];
    EXPECT_EQ(trunk.relative_vertices[1], (Vec16{38, -200, 455}));
    EXPECT_EQ(trunk.camera_vertices[1], (Vec32{38, -200, 455}));
    EXPECT_EQ(trunk.world_normals[1], (Vec16{129, -183, -124}));

    const SceneObject& box = scene().SceneObjects[3];
    // The spin is added before the matrix is built, so the first frame is already one step round:
    // 256 and 6 are the cosine and sine of angle 1.
    EXPECT_EQ(box.angle_y, 1);
    EXPECT_EQ(box.model_matrix, rows(256, 0, -6, 0, 256, 0, 6, 0, 256));
    EXPECT_EQ(box.relative_vertices[1], (Vec16{-147, 470, 602}));
    EXPECT_EQ(box.camera_vertices[1], (Vec32{-147, 470, 602}));
    // x is (-148 * 256 - 148 * 6) / 256 = -38776 / 256, truncated to -151.
    EXPECT_EQ(box.world_normals[1], (Vec16{-151, 148, -144}));

    EXPECT_EQ(scene().SceneObjects[1].relative_vertices[1], (Vec16{-135, 125, -450}));
}

TEST_F(SceneTest, TheMoonTravelsWithTheCamera) {
    camera_set_position(demo().camera, 1, 300, 400, 500);
    demo().camera.CameraTable[1].view_matrix = rot3_about_y(tables(), 64);
    update_object(1);
    EXPECT_EQ(scene().SceneObjects[1].relative_vertices[1], (Vec16{-135, 125, -450}));
    // The camera's position has no effect on this object, but its rotation does: a quarter turn
    // about y takes (-135, 125, -450) to (-450, 125, 135).
    EXPECT_EQ(scene().SceneObjects[1].camera_vertices[1], rot3_apply(-135, 125, -450, rot3_about_y(tables(), 64)));
}

TEST_F(SceneTest, SpinsWrapAndRunBackwards) {
    // Angles wrap at 256, so a spin of 255 is one step backwards: 0 + 255 = 255. The 256 forward
    // steps below then come round to the same angle.
    scene().SceneObjects[3].spin_y = 255;
    update_object(3);
    EXPECT_EQ(scene().SceneObjects[3].angle_y, 255);
    scene().SceneObjects[3].spin_y = 1;
    for (int i = 0; i < 256; ++i) update_object(3);
    EXPECT_EQ(scene().SceneObjects[3].angle_y, 255);
}

TEST_F(SceneTest, RelativeVerticesKeepSixteenBits) {
    camera_set_position(demo().camera, 1, -32000, 0, 0);
    update_object(2);
    // 38 + 0 + 32000 = 32038 fits; move the trunk further for a wrap.
    scene().SceneObjects[2].vertices[0].x = 2000;
    update_object(2);
    // 34038 is past 32767 and wraps to -31498.
    EXPECT_EQ(scene().SceneObjects[2].relative_vertices[1].x, wrap_int16(38 + 2000 + 32000));
}

}  // namespace
}  // namespace vornikalo
