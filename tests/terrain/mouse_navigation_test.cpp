/*
 * Checks how mouse drags and wheel notches move the terrain camera, and how the vertical scale
 * changes a grid's heights. Each camera test starts from the same level camera, applies
 * lookAround, wheelMove or slideDrag, and compares the result with worked-out vectors or with a
 * second camera driven by the matching keys through navigate. The key comparisons are exact, so
 * mouse and keyboard must arrive at identical numbers. Slides also carry a remainder from one call
 * to the next, so their steps depend on the order in which they run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "terrain/view/mouse_navigation.h"
#include "terrain/view/navigation.h"
#include "terrain/grid/vertical_scale.h"
#include "test_images.h"

namespace {

constexpr double kDegree = 0.017453292519943295;

// Looks along +x with z up, so left is +y, and a change of pitch or yaw shows directly in dir.z or
// dir.y.
TerrainCamera levelCamera() {
  TerrainCamera camera;
  camera.up = Vec3(0, 0, 1);
  camera.dir = Vec3(1, 0, 0);
  camera.eye = Vec3(10, 20, 30);
  camera.step = 60;
  return camera;
}

void expectVec(const Vec3& v, const Vec3& want, const std::string& what, double tolerance = 1e-12) {
  EXPECT_NEAR(v.x, want.x, tolerance) << what;
  EXPECT_NEAR(v.y, want.y, tolerance) << what;
  EXPECT_NEAR(v.z, want.z, tolerance) << what;
}

// Compares without tolerance, so a refused movement must leave the camera untouched and an
// equivalent one must round in the same way.
void expectSame(const TerrainCamera& a, const TerrainCamera& b, const std::string& what) {
  for (const auto& [x, y] : {std::pair{a.eye, b.eye}, std::pair{a.dir, b.dir}, std::pair{a.up, b.up}}) {
    EXPECT_EQ(x.x, y.x) << what;
    EXPECT_EQ(x.y, y.y) << what;
    EXPECT_EQ(x.z, y.z) << what;
  }
}

// The view direction and the up vector must stay of unit length and at right angles; repeated
// turns could let them drift.
void expectFrame(const TerrainCamera& camera, const std::string& what) {
  EXPECT_NEAR(dot(camera.dir, camera.dir), 1.0, 1e-12) << what;
  EXPECT_NEAR(dot(camera.up, camera.up), 1.0, 1e-12) << what;
  EXPECT_NEAR(dot(camera.dir, camera.up), 0.0, 1e-12) << what;
}

TEST(LookAround, DragTurnsAQuarterDegreeAPixelTheGroundFollowingThePointer) {
  const struct {
    const char* what;
    int dx, dy;
    Vec3 dir, up;
  } cases[] = {
      // Dragging right pulls the ground right: the view turns left (+y).
      {"right", 4, 0, {std::cos(kDegree), std::sin(kDegree), 0}, {0, 0, 1}},
      {"left", -4, 0, {std::cos(kDegree), -std::sin(kDegree), 0}, {0, 0, 1}},
      // Dragging down pulls the ground down: the view looks up.
      {"down", 0, 4, {std::cos(kDegree), 0, std::sin(kDegree)}, {-std::sin(kDegree), 0, std::cos(kDegree)}},
      {"up", 0, -8, {std::cos(2 * kDegree), 0, -std::sin(2 * kDegree)}, {std::sin(2 * kDegree), 0, std::cos(2 * kDegree)}},
  };
  for (const auto& c : cases) {
    // A fresh camera for each case keeps the turns from adding up. Four pixels make one degree,
    // and the eye may not move at all, hence the tolerance of 0 below.
    TerrainCamera camera = levelCamera();
    EXPECT_TRUE(lookAround(camera, c.dx, c.dy)) << c.what;
    expectVec(camera.dir, c.dir, c.what);
    expectVec(camera.up, c.up, c.what);
    expectVec(camera.eye, Vec3(10, 20, 30), c.what, 0);
  }
  TerrainCamera still = levelCamera();
  EXPECT_FALSE(lookAround(still, 0, 0));
  expectSame(still, levelCamera(), "no drag");
}

TEST(LookAround, YawIsAboutTheWorldUpEvenWhenRolled) {
  TerrainCamera camera = levelCamera();
  navigate(camera, kKeyPageUp, false);  // roll 10 degrees
  const double rise = camera.dir.z, upRise = camera.up.z;
  ASSERT_TRUE(lookAround(camera, 100, 0));
  // Turning about the world's z keeps every height, so the roll stays.
  EXPECT_NEAR(camera.dir.z, rise, 1e-15);
  EXPECT_NEAR(camera.up.z, upRise, 1e-15);
  // 100 pixels at a quarter degree each make 25 degrees, turned towards +y.
  expectVec(camera.dir, Vec3(std::cos(25 * kDegree), std::sin(25 * kDegree), 0), "yaw 25");
  expectFrame(camera, "rolled");
}

TEST(LookAround, StopsShortOfTheVertical) {
  // dir has unit length, so its z is the sine of the pitch and the limit can be compared with it
  // directly.
  const double limit = std::sin(kSteepestLookDegrees * kDegree);
  // 1000 pixels ask for 250 degrees, while 357 and -361 ask for 89.25 and -90.25, just short of
  // the vertical and just past it.
  for (int dy : {1000, -1000, 357, -361}) {
    TerrainCamera camera = levelCamera();
    ASSERT_TRUE(lookAround(camera, 0, dy));
    EXPECT_NEAR(std::fabs(camera.dir.z), limit, 1e-9) << dy;
    // Pitches of 89 and 91 degrees have the same dir.z; only the sign of x tells that the view has
    // not tipped over backwards.
    EXPECT_GT(camera.dir.x, 0) << dy << ": went over the top";
    expectFrame(camera, "clamped");
    // Further the same way changes nothing; back again does.
    const TerrainCamera at = camera;
    EXPECT_FALSE(lookAround(camera, 0, dy > 0 ? 4 : -4));
    expectSame(camera, at, "at the limit");
    EXPECT_TRUE(lookAround(camera, 0, dy > 0 ? -4 : 4));
    EXPECT_LT(std::fabs(camera.dir.z), limit);
  }
}

TEST(LookAround, ACameraSteeperThanTheLimitOnlyTiltsBack) {
  // Rolled a quarter turn, then turned: Left turns dir about the tilted up,
  // which the keys may take past the limit.
  TerrainCamera camera = levelCamera();
  // Nine rolls of 10 degrees lay the up vector flat, so the Right key then turns the view towards
  // the vertical instead of along the horizon.
  for (int k = 0; k < 9; ++k) navigate(camera, kKeyPageUp, false);
  for (int k = 0; k < 9; ++k) navigate(camera, kKeyRight, false);
  ASSERT_GT(std::fabs(camera.dir.z), std::sin(kSteepestLookDegrees * kDegree));
  const double steep = std::fabs(camera.dir.z);
  const TerrainCamera before = camera;
  for (int dy : {4, -4}) {
    camera = before;
    lookAround(camera, 0, dy);
    const bool back = std::fabs(camera.dir.z) < steep;
    if (!back) expectSame(camera, before, "steeper refused");
  }
  // One of the two ways tilts back.
  TerrainCamera up = before, down = before;
  // Refusing both directions would satisfy the loop above, yet leave the camera stuck; one of them
  // has to work.
  lookAround(up, 0, -4);
  lookAround(down, 0, 4);
  EXPECT_TRUE(std::fabs(up.dir.z) < steep || std::fabs(down.dir.z) < steep);
}

TEST(LookAround, ManyDragsKeepTheFrameAndTheLimit) {
  // The fixed seed repeats the same drags on each run, so a failing step number can be found
  // again. Each drag turns up to 50 degrees either way.
  std::mt19937 random(2);
  std::uniform_int_distribution<int> drag(-200, 200);
  TerrainCamera camera = levelCamera();
  navigate(camera, kKeyPageDown, false);
  navigate(camera, kKeyPageDown, false);
  for (int n = 0; n < 2000; ++n) {
    lookAround(camera, drag(random), drag(random));
    ASSERT_LE(std::fabs(camera.dir.z), std::sin(kSteepestLookDegrees * kDegree) + 1e-12) << n;
  }
  expectFrame(camera, "after many drags");
}

TEST(WheelMove, ANotchIsAStepAsUpAndDownMove) {
  for (int notches : {1, 3, -1, -2}) {
    TerrainCamera wheel = levelCamera(), keys = levelCamera();
    // Both cameras are first turned by 4.25 and 5.75 degrees, so the step does not run along a
    // single axis, where a wrong direction could go unnoticed.
    lookAround(wheel, 17, 23);
    lookAround(keys, 17, 23);
    EXPECT_TRUE(wheelMove(wheel, notches));
    for (int k = 0; k < std::abs(notches); ++k) navigate(keys, notches > 0 ? kKeyUp : kKeyDown, false);
    expectSame(wheel, keys, "notches " + std::to_string(notches));
  }
  TerrainCamera camera = levelCamera();
  EXPECT_FALSE(wheelMove(camera, 0));
  expectSame(camera, levelCamera(), "no notch");
}

TEST(SlideDrag, EveryTenPixelsAStepAsAltAndTheArrowsMove) {
  TerrainCamera camera = levelCamera(), keys = levelCamera();
  SlideRemainder rest;
  // Pixels short of a step are kept for each axis, with their sign. Along x, 25 gives two steps
  // and leaves 5, the next 5 completes a third, and -9 then waits until -1 makes it -10. Along y,
  // -13 gives one step and leaves -3, which -7 completes.
  const struct {
    int dx, dy;
    std::vector<int> keys;  // what the Alt+arrow keys do for it
  } steps[] = {
      {25, 0, {kKeyLeft, kKeyLeft}},  // right: the ground follows, the camera goes left
      {5, 0, {kKeyLeft}},             // 5 + 5 left over
      {-9, 0, {}},
      {-1, 0, {kKeyRight}},
      {0, 10, {kKeyUp}},  // down: the camera rises
      {3, -13, {kKeyDown}},
      {0, -7, {kKeyDown}},  // -3 - 7
      {0, -1, {}},
  };
  for (const auto& s : steps) {
    const bool moved = slideDrag(camera, rest, s.dx, s.dy);
    // A drag that only adds to the remainder reports no movement.
    EXPECT_EQ(moved, !s.keys.empty()) << s.dx << "," << s.dy;
    for (int key : s.keys) navigate(keys, key, true);
    expectSame(camera, keys, std::to_string(s.dx) + "," + std::to_string(s.dy));
  }
  EXPECT_EQ(rest.x, 3);
  EXPECT_EQ(rest.y, -1);
}

TEST(VerticalScale, FactorsOnTheFixedExaggeration) {
  TerrainGrid grid;
  grid.replace(GridHeights(filledImage(3, 3, 1, 200)), nullptr);
  setGridScale(grid);
  const double base = grid.vertex(1, 1).z;
  for (const VerticalScaleChoice& choice : kVerticalScales) {
    const auto before = grid.revision();
    setGridScale(grid, false, choice.factor);
    EXPECT_NE(grid.revision(), before) << choice.label;
    EXPECT_EQ(grid.exaggeration(), 3.6 * choice.factor) << choice.label;
    // The fixed exaggeration of 3.6 is multiplied by the factor: at a factor of 1, level 200
    // stands at 200 * 3.6 * 10.004 + 284 = 7486.88.
    EXPECT_DOUBLE_EQ(grid.vertex(1, 1).z, 200 * 3.6 * choice.factor * 10.004 + 284) << choice.label;
  }
  // Going back to 1 must restore the first height exactly, so a factor applies to the fixed
  // exaggeration and not to the one set before it.
  setGridScale(grid, false, 1.0);
  EXPECT_EQ(grid.exaggeration(), 3.6);
  EXPECT_EQ(grid.vertex(1, 1).z, base);
  ASSERT_EQ(kVerticalScaleCount, 4);
  EXPECT_STREQ(kVerticalScales[1].label, "1\u00d7");
  EXPECT_EQ(kVerticalScales[1].factor, 1.0);
}

}  // namespace
