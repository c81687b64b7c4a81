/*
 * Flies the camera along its script without drawing anything and compares poses, speeds and frame
 * numbers with fixed values. Most tests go through frame(), which steps the camera and then ticks
 * the script, so a move fired by a tick first shows in the next frame's position. Two tests leave
 * the script out and call camera_step on a state they set by hand.
 */
#include <vector>

#include "camera/camera.h"
#include "support/test_support.h"

namespace vornikalo {
namespace {

using testing::DemoTest;

// The camera alone through the frames, as the loop steps and ticks it.
class FlightTest : public DemoTest {
protected:
    void SetUp() override {
        DemoTest::SetUp();
        setup_demo_scene(demo());
    }

    // One frame: the step, then the script's tick after the delay.
    void frame() {
        camera_step(flight(), tables());
        camera_script_tick(flight());
        ++frame_number;
    }

    Camera& flight() { return demo().camera; }
    const CameraState& camera() { return flight().CameraTable[1]; }

    int frame_number = 0;  // frames of the loop, counted from 1 after frame()
};

TEST_F(FlightTest, EntriesFireAndMovesEndInTheirFrames) {
    std::vector<int> fired, ended;
    bool was_moving = false;
    // The loop runs on past the last end at 552, so a late extra firing would show. A move fired
    // in frame 2 takes its 70 steps in frames 3 to 72.
    while (frame_number < 560) {
        const std::uint8_t state = flight().script_state;
        frame();
        if (flight().script_state != state) fired.push_back(frame_number);
        // An end is seen only if no entry fires in the same frame; the closest pairs here, such as
        // 72 and 73, are one frame apart.
        if (was_moving && !camera().moving) ended.push_back(frame_number);
        was_moving = camera().moving;
    }
    EXPECT_EQ(fired, (std::vector<int>{2, 73, 153, 228, 299, 377, 448, 522}));
    EXPECT_EQ(ended, (std::vector<int>{72, 143, 223, 298, 369, 447, 518, 552}));
    EXPECT_EQ(flight().script_state, 9);
}

TEST_F(FlightTest, StartsStillAtTheSetUpPose) {
    for (int i = 0; i < 2; ++i) frame();
    EXPECT_EQ(camera().position_z, -500);
    EXPECT_EQ(camera().view_matrix, rot3_identity());
    EXPECT_TRUE(camera().moving);  // frame 2's tick fired entry 1
    frame();
    EXPECT_EQ(camera().position_x, 11);
}

TEST_F(FlightTest, FirstMove) {
    frame();
    frame();
    // Speeds are in 256ths, rounded to the nearest, over 70 steps: 800 * 256 / 70 = 2925.7 gives
    // 2926.
    EXPECT_EQ(camera().velocity_x, 2926);
    EXPECT_EQ(camera().velocity_y, 731);
    EXPECT_EQ(camera().velocity_z, 549);
    EXPECT_EQ(camera().turn_x, -73);
    EXPECT_EQ(camera().turn_y, 183);
    EXPECT_EQ(camera().turn_z, 0);
    while (camera().moving) frame();
    const CameraPose end{camera().position_x, camera().position_y, camera().position_z,
                         camera().angle_x, camera().angle_y, camera().angle_z};
    // Rounded speeds end slightly off the target, and whole values drop the fraction towards zero:
    // 70 * 731 / 256 = 199.9 gives 199. Angle x ends at -19.96, becomes -19 and wraps to 236.
    EXPECT_EQ(end, (CameraPose{800, 199, -349, 236, 50, 0}));
    EXPECT_EQ(flight().move_target, (CameraPose{800, 200, -350, -20, 50, 0}));
}

TEST_F(FlightTest, FourthMoveTurnsTheLongWayRound) {
    while (flight().script_state <= 4) frame();  // entry 4 has fired
    EXPECT_EQ(camera().turn_y, 369);
    while (camera().moving) frame();
    // 70 steps of 369 from 134 * 256 = 34304.
    EXPECT_EQ(camera().fine_angle_y, 60134);
    EXPECT_EQ(camera().angle_y, 234);
    while (flight().script_state <= 5) frame();  // entry 5 restarts from -20
    EXPECT_EQ(camera().fine_angle_y, -20 * 256);
    frame();
    EXPECT_EQ(camera().angle_y, 236);  // -19 wrapped by 255
}

TEST_F(FlightTest, LastMoveTakesThirtySteps) {
    while (flight().script_state <= 8) frame();
    EXPECT_EQ(camera().step_count, 30);
}

TEST_F(FlightTest, PlanningDuringAMoveIsIgnored) {
    frame();
    frame();
    // A copy, since camera() returns a reference that would only be compared with itself.
    const CameraState before = camera();
    camera_plan_move(flight(), 1, {0, 0, 0, 0, 0, 0}, {1000, 1000, 1000, 10, 10, 10}, 5);
    EXPECT_EQ(camera().velocity_x, before.velocity_x);
    EXPECT_EQ(camera().turn_y, before.turn_y);
    EXPECT_EQ(camera().step_count, before.step_count);
}

TEST_F(FlightTest, WholeAnglesWrapByTwoHundredFiftyFive) {
    struct Case {
        std::int32_t fine, whole;
    };
    for (const Case c : {Case{-19 * 256 - 40, 236}, Case{-20 * 256, 235}, Case{256 * 256, 1},
                         Case{255 * 256, 255}}) {
        CameraState& cam = flight().CameraTable[1];
        cam = CameraState{};
        cam.moving = true;
        cam.step_count = 2;
        cam.fine_angle_y = c.fine;
        camera_step(flight(), tables());
        EXPECT_EQ(cam.angle_y, c.whole) << c.fine;
    }
}

TEST_F(FlightTest, StandsStillWithoutAMove) {
    // A matrix set by hand shows that a step without a move does not rebuild it from the angles.
    flight().CameraTable[1].view_matrix = rot3_about_z(tables(), 3);
    camera_step(flight(), tables());
    EXPECT_EQ(camera().view_matrix, rot3_about_z(tables(), 3));
}

}  // namespace
}  // namespace vornikalo
