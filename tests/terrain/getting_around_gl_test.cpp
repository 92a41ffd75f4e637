#include <gtest/gtest.h>

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Output.H>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "shell/gl_view.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/grid/map_frame.h"
#include "terrain/readout/pointer_readout.h"
#include "terrain/view/navigation.h"
#include "terrain/view/orbit.h"
#include "terrain_view_test.h"

namespace {

class GettingAround : public TerrainViewTest {
 protected:
  // A key as the view hands it on: its code and, for printable keys, its
  // text.
  bool press(int key, const char* text = "") {
    Fl::e_state = 0;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = static_cast<int>(std::string(text).size());
    return program->keyPress(key);
  }
};

// + (typed or on the keypad) doubles every move, - halves it, Home goes
// back to the start camera with the step in force, and a new grid keeps
// it as a share of its own spacing.
TEST_F(GettingAround, PlusMinusAndHomeChangeTheStepAndGoBackToTheStart) {
  useGrid(generateHeights(97, 81, 5), nullptr);
  program->setKeepAboveGround(false);
  const TerrainCamera start = program->camera();
  const double s = program->grid().spacing();
  EXPECT_TRUE(press('=', "+"));
  EXPECT_TRUE(press(FL_KP + '+'));
  EXPECT_EQ(program->camera().step, 4 * s);
  EXPECT_EQ(std::string(program->statusLine->value()), "Step: 4 grid spacings");
  EXPECT_TRUE(press('-', "-"));
  EXPECT_EQ(program->camera().step, 2 * s);
  TerrainCamera want = program->camera();
  press(FL_Up);
  navigate(want, kKeyUp, false);
  EXPECT_EQ(program->camera().eye.x, want.eye.x);
  EXPECT_EQ(program->camera().eye.x - start.eye.x, 2 * s * start.dir.x);
  press(FL_Left);
  EXPECT_TRUE(press(FL_Home));
  for (const auto& [a, b] : {std::pair{program->camera().eye, start.eye}, std::pair{program->camera().dir, start.dir},
                             std::pair{program->camera().up, start.up}}) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
  }
  EXPECT_EQ(program->camera().step, 2 * s);
  useGrid(generateHeights(193, 81, 5), nullptr);
  EXPECT_EQ(program->camera().step, 2 * program->grid().spacing());
  press(FL_KP + '-');
  program->setKeepAboveGround(true);
}

// The ground point under a pixel, as the ray cast finds it, in the world.
std::optional<Vec3> groundAt(TerrainProgram& program, int x, int y) {
  const std::optional<TerrainHit> hit =
      PointerProbe().hitAt(program.grid(), program.camera(), program.view->w(), program.view->h(), x, y);
  if (!hit) return std::nullopt;
  return gridToWorld(program.grid().frame(), hit->point);
}

double distance(const Vec3& a, const Vec3& b) { return std::sqrt(dot(a - b, a - b)); }

// A right drag turns the camera around the ground under the press: the eye
// keeps its distance to that point, which stays under the pressed pixel.
// A press over the sky turns nothing.
TEST_F(GettingAround, RightDragTurnsAroundTheGroundUnderThePress) {
  useGrid(generateHeights(97, 81, 5), nullptr);
  program->setKeepAboveGround(false);
  drawFrame();
  const ScreenPoint press{380, 330};
  const std::optional<Vec3> pivot = groundAt(*program, press.x, press.y);
  ASSERT_TRUE(pivot);
  const double before = distance(program->camera().eye, *pivot);
  program->mousePress(press, 3);
  ScreenPoint last = press;
  for (const ScreenPoint next : {ScreenPoint{400, 330}, ScreenPoint{430, 320}, ScreenPoint{430, 350}}) {
    EXPECT_TRUE(program->mouseDrag(next, last, 3));
    last = next;
  }
  EXPECT_NEAR(distance(program->camera().eye, *pivot), before, 1e-6 * before);
  const std::optional<Vec3> now = groundAt(*program, press.x, press.y);
  ASSERT_TRUE(now);
  EXPECT_LT(distance(*now, *pivot), program->grid().spacing());

  // Looking up: the press meets no ground, the drag does nothing.
  TerrainCamera up = program->camera();
  up.dir = Vec3(0, 0, 1);
  up.up = Vec3(0, 1, 0);
  program->setCamera(up);
  program->mousePress(press, 3);
  EXPECT_FALSE(program->mouseDrag(ScreenPoint{press.x + 30, press.y}, press, 3));
  program->setKeepAboveGround(true);
}

// A double click flies there in about half a second, a few frames on the
// way, and stops looking at the ground clicked from where flightEnd says; a
// key meanwhile stops the flight where it is.
TEST_F(GettingAround, DoubleClickFliesToTheGroundClicked) {
  useGrid(generateHeights(97, 81, 5), nullptr);
  program->setKeepAboveGround(false);
  // High over the grid, looking down across it: far enough for a flight.
  TerrainCamera high = program->camera();
  high.eye.z += 60 * program->grid().spacing();
  high.dir = Vec3(high.dir.x, high.dir.y, -0.8);
  high.dir.normalize();
  high.up = cross(cross(high.dir, Vec3(0, 0, 1)), high.dir);
  high.up.normalize();
  program->setCamera(high);
  drawFrame();
  const ScreenPoint click{300, 300};
  const std::optional<Vec3> target = groundAt(*program, click.x, click.y);
  ASSERT_TRUE(target);
  const TerrainCamera start = program->camera();
  const TerrainCamera end = flightEnd(start, *target, program->grid().spacing());
  Fl::e_clicks = 1;
  program->mousePress(click, 1);
  Fl::e_clicks = 0;
  std::vector<double> left;
  const auto began = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - began < std::chrono::milliseconds(900)) {
    Fl::wait(0.01);
    left.push_back(distance(program->camera().eye, end.eye));
  }
  left.erase(std::unique(left.begin(), left.end()), left.end());
  EXPECT_GT(distance(start.eye, end.eye), 10 * program->grid().spacing());
  EXPECT_GE(left.size(), 4u) << "frames on the way";
  EXPECT_TRUE(std::is_sorted(left.rbegin(), left.rend()));
  EXPECT_NEAR(distance(program->camera().eye, end.eye), 0.0, 1e-9);
  EXPECT_NEAR(dot(program->camera().dir, end.dir), 1.0, 1e-12);

  program->setCamera(start);
  Fl::e_clicks = 1;
  program->mousePress(click, 1);
  Fl::e_clicks = 0;
  for (int k = 0; k < 5; ++k) Fl::wait(0.03);
  press(FL_Home);
  const TerrainCamera stopped = program->camera();
  for (int k = 0; k < 30; ++k) Fl::wait(0.03);
  EXPECT_EQ(program->camera().eye.x, stopped.eye.x);
  EXPECT_EQ(program->camera().eye.y, stopped.eye.y);
  program->setKeepAboveGround(true);
}

}  // namespace
