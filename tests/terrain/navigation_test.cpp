/*
 * Checks how navigate moves a TerrainCamera for each key, and how changedStep and stepText handle
 * the step length. Nearly every test starts from the same simple camera, sends it one or more keys
 * and compares eye, dir and up with vectors worked out by hand. The camera is changed in place, so
 * keys sent in a row build on one another. The step test likewise carries one value through its
 * cases.
 */
#include <gtest/gtest.h>

#include <string>

#include "terrain/view/navigation.h"

namespace {

// Cosine and sine of 10 degrees, the angle of one turn or roll.
constexpr double kCos10 = 0.984807753012208;
constexpr double kSin10 = 0.17364817766693033;

// Looking along +x with z up puts the left side, cross(up, dir), at +y, so expected vectors can be
// read off the axes.
TerrainCamera startCamera() {
  TerrainCamera camera;
  camera.up = Vec3(0, 0, 1);
  camera.dir = Vec3(1, 0, 0);
  camera.eye = Vec3(0, 0, 0);
  camera.step = 60;
  return camera;
}

// The tolerance is absolute: a few rounding steps for components near 1, but less than one for a
// coordinate of 60, which must therefore match exactly.
void expectVec(const Vec3& v, const Vec3& want, const std::string& what) {
  EXPECT_NEAR(v.x, want.x, 1e-15) << what;
  EXPECT_NEAR(v.y, want.y, 1e-15) << what;
  EXPECT_NEAR(v.z, want.z, 1e-15) << what;
}

TEST(Navigation, KeyTable) {
  const struct {
    const char* name;
    int key;
    bool alt;
    Vec3 eye, dir, up;
  } cases[] = {
      {"Left", kKeyLeft, false, {0, 0, 0}, {kCos10, kSin10, 0}, {0, 0, 1}},
      {"Right", kKeyRight, false, {0, 0, 0}, {kCos10, -kSin10, 0}, {0, 0, 1}},
      {"Up", kKeyUp, false, {60, 0, 0}, {1, 0, 0}, {0, 0, 1}},
      {"Down", kKeyDown, false, {-60, 0, 0}, {1, 0, 0}, {0, 0, 1}},
      {"Page Up", kKeyPageUp, false, {0, 0, 0}, {1, 0, 0}, {0, -kSin10, kCos10}},
      {"Page Down", kKeyPageDown, false, {0, 0, 0}, {1, 0, 0}, {0, kSin10, kCos10}},
      {"Alt+Left", kKeyLeft, true, {0, 60, 0}, {1, 0, 0}, {0, 0, 1}},
      {"Alt+Right", kKeyRight, true, {0, -60, 0}, {1, 0, 0}, {0, 0, 1}},
      {"Alt+Up", kKeyUp, true, {0, 0, 60}, {1, 0, 0}, {0, 0, 1}},
      {"Alt+Down", kKeyDown, true, {0, 0, -60}, {1, 0, 0}, {0, 0, 1}},
  };
  // A fresh camera for each case keeps one key's effect out of the next.
  for (const auto& c : cases) {
    TerrainCamera camera = startCamera();
    EXPECT_TRUE(navigate(camera, c.key, c.alt)) << c.name;
    expectVec(camera.eye, c.eye, std::string(c.name) + " eye");
    expectVec(camera.dir, c.dir, std::string(c.name) + " dir");
    expectVec(camera.up, c.up, std::string(c.name) + " up");
    EXPECT_EQ(camera.step, 60.0) << c.name;
  }
}

TEST(Navigation, KeysNotTakenChangeNothing) {
  const struct {
    const char* name;
    int key;
    bool alt;
  } cases[] = {
      {"Alt+Page Up", kKeyPageUp, true}, {"Alt+Page Down", kKeyPageDown, true},
      {"x (Ctrl+X reaches the menu)", 'x', false}, {"w", 'w', false}, {"q", 'q', false},
      {"Home", 0xff50, false}, {"End", 0xff57, false}, {"Escape", 0xff1b, false}, {"Alt+t", 't', true},
  };
  for (const auto& c : cases) {
    TerrainCamera camera = startCamera();
    // An eye away from the origin shows up a key that resets the position as well as one that
    // moves it.
    camera.eye = Vec3(1, 2, 3);
    EXPECT_FALSE(navigate(camera, c.key, c.alt)) << c.name;
    expectVec(camera.eye, Vec3(1, 2, 3), c.name);
    expectVec(camera.dir, Vec3(1, 0, 0), c.name);
    expectVec(camera.up, Vec3(0, 0, 1), c.name);
  }
}

TEST(Navigation, ThirtySixLeftsComeFullCircle) {
  TerrainCamera camera = startCamera();
  // 36 turns of 10 degrees make 360; rounding adds up over them, hence the wider 1e-12 below.
  for (int k = 0; k < 36; ++k) ASSERT_TRUE(navigate(camera, kKeyLeft, false));
  EXPECT_NEAR(camera.dir.x, 1.0, 1e-12);
  EXPECT_NEAR(camera.dir.y, 0.0, 1e-12);
  EXPECT_NEAR(camera.dir.z, 0.0, 1e-12);
  // Halfway round it looks back along -x.
  for (int k = 0; k < 18; ++k) navigate(camera, kKeyLeft, false);
  EXPECT_NEAR(camera.dir.x, -1.0, 1e-12);
}

TEST(Navigation, LeftThenRightUndoes) {
  TerrainCamera camera = startCamera();
  navigate(camera, kKeyLeft, false);
  navigate(camera, kKeyRight, false);
  expectVec(camera.dir, Vec3(1, 0, 0), "dir");
}

TEST(Navigation, AfterARollTurnsAndRisesFollowTheTiltedUp) {
  TerrainCamera camera = startCamera();
  navigate(camera, kKeyPageUp, false);
  // Kept as a copy, since the camera goes on changing.
  const Vec3 up = camera.up;
  navigate(camera, kKeyUp, true);
  expectVec(camera.eye, 60.0 * up, "rise along tilted up");
  navigate(camera, kKeyLeft, false);
  // Turning about the tilted up lifts dir out of the ground plane.
  EXPECT_NEAR(camera.dir.z, kSin10 * kSin10, 1e-15);
  EXPECT_NEAR(dot(camera.dir, camera.up), 0.0, 1e-15);
  EXPECT_NEAR(dot(camera.dir, camera.dir), 1.0, 1e-15);
}

TEST(Navigation, SideIsTakenBeforeTheKeyActs) {
  // Slides use cross(up, dir) of the vectors as they are; a diagonal view
  // slides along the perpendicular diagonal.
  TerrainCamera camera = startCamera();
  // Both components are the square root of one half, so dir has unit length.
  camera.dir = Vec3(0.7071067811865476, 0.7071067811865476, 0);
  navigate(camera, kKeyLeft, true);
  expectVec(camera.eye, Vec3(-60 * 0.7071067811865476, 60 * 0.7071067811865476, 0), "slide");
}

}  // namespace

namespace {

// + and - double and halve the step between 1/16 and 1024 spacings.
TEST(StepChange, DoublesAndHalvesWithinItsBounds) {
  // Carried from case to case, so their order matters: 1, 2, 1024, held at 1024, back to 1, then
  // 1/16 and held there.
  double spacings = 1.0;
  const struct {
    bool faster;
    int times;
    double want;
    const char* text;
  } cases[] = {
      {true, 1, 2.0, "Step: 2 grid spacings"},      {true, 9, 1024.0, "Step: 1024 grid spacings"},
      {true, 1, 1024.0, "Step: 1024 grid spacings"}, {false, 10, 1.0, "Step: 1 grid spacing"},
      {false, 4, 1.0 / 16, "Step: 1/16 grid spacing"}, {false, 1, 1.0 / 16, "Step: 1/16 grid spacing"},
  };
  for (const auto& c : cases) {
    for (int k = 0; k < c.times; ++k) spacings = changedStep(spacings, c.faster);
    // Exact comparison works because powers of two double and halve without rounding.
    EXPECT_EQ(spacings, c.want) << c.text;
    EXPECT_EQ(stepText(spacings, 60.0, 0.0), c.text);
  }
  // 1/8 of 60 times 0.5 is 3.75, shown as 3.8; with 0.0 as the last argument, as above, the text
  // has no metres.
  EXPECT_EQ(stepText(1.0 / 8, 60.0, 0.5), "Step: 1/8 grid spacing (3.8 m)");
}

}  // namespace
