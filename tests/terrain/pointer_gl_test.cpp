#include <gtest/gtest.h>

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "shell/gl_view.h"
#include "terrain/view/camera_matrices.h"
#include "terrain/view/mouse_navigation.h"
#include "terrain/view/navigation.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/readout/ray_cast.h"
#include "terrain/grid/vertical_scale.h"
#include "terrain_view_test.h"
#include "test_images.h"

namespace {

class PointerGL : public TerrainViewTest {
 protected:
  void TearDown() override {
    if (program) {
      program->setVerticalScaleFactor(1.0);
      program->setLevelOfDetail(true);
    }
    TerrainViewTest::TearDown();
  }
};

// A camera high over the grid's middle, looking obliquely down across it.
void lookDownAcross(TerrainProgram& program, double height, double tilt) {
  const TerrainGrid& grid = program.grid();
  const double middle = grid.spacing() * (grid.width() - 1) / 2;
  TerrainCamera camera = program.camera();
  camera.eye = gridToWorld(grid.frame(), Vec3(middle * 0.4, middle * 0.3, height));
  Vec3 dir = gridToWorld(grid.frame(), Vec3(std::cos(tilt) * 0.8, std::cos(tilt) * 0.6, -std::sin(tilt)));
  dir.normalize();
  camera.dir = dir;
  Vec3 side = cross(Vec3(0, 0, 1), dir);
  side.normalize();
  camera.up = cross(dir, side);
  camera.up.normalize();
  program.setCamera(camera);
}

// The depth buffer of a fresh frame, rows bottom first as GL gives them.
std::vector<float> drawDepth(TerrainProgram& program) {
  GlView& view = *program.view;
  view.make_current();
  view.draw();
  glFinish();
  std::vector<float> depth(static_cast<size_t>(view.w()) * view.h());
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, view.w(), view.h(), GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  glPopAttrib();
  return depth;
}

// Distance along the view axis of a depth-buffer value.
double eyeDistance(double depth, const ClipPlanes& planes) {
  const double n = planes.zNear, f = planes.zFar;
  const double ndc = 2 * depth - 1;
  return 2 * f * n / ((f + n) - ndc * (f - n));
}

TEST_F(PointerGL, CameraMatricesAreTheOnesDrawLoads) {
  useGrid(generateHeights(17, 17, 3), nullptr);
  lookDownAcross(*program, 9000, 0.4);
  drawFrame();
  program->view->make_current();
  double projection[16], modelview[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  const Mat4 p = projectionMatrix(clipPlanes(program->camera(), program->grid(), 640, 480), 640, 480);
  const Mat4 v = gridViewMatrix(program->camera(), program->grid());
  // GL keeps single-precision matrices in column order; the translation
  // column sums terms as large as the eye's coordinates.
  const Vec3& eye = program->camera().eye;
  const double reach = std::fabs(eye.x) + std::fabs(eye.y) + std::fabs(eye.z);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const double tolerance = 1e-6 * (1 + std::fabs(v[r][c]) + (c == 3 ? reach : 0));
      EXPECT_NEAR(projection[c * 4 + r], p[r][c], 1e-6 * (1 + std::fabs(p[r][c]))) << r << "," << c;
      EXPECT_NEAR(modelview[c * 4 + r], v[r][c], tolerance) << r << "," << c;
    }
}

// The cast meets the surface GL rasterised: sky where the depth buffer kept
// its clear value, and the drawn depth where it holds ground. A checkerboard
// of the lowest and highest levels makes every cell a saddle, so the two
// ways of splitting a quad give far different surfaces.
TEST_F(PointerGL, RayCastMeetsTheSurfaceInTheDepthBuffer) {
  const struct {
    const char* what;
    bool checkerboard;
    double height, tilt;
  } cases[] = {
      {"saddles from above", true, 30000, 1.2},
      {"saddles obliquely", true, 12000, 0.35},
      {"hills to the horizon", false, 3000, 0.08},
  };
  // Every frame the exact picture, which the readout speaks of.
  program->setLevelOfDetail(false);
  for (const auto& c : cases) {
    auto heights = c.checkerboard ? filledImage(24, 24, 1, 0) : generateHeights(48, 48, 6);
    if (c.checkerboard)
      for (int j = 0; j < 24; ++j)
        for (int i = 0; i < 24; ++i) heights->pixels[i + j * 24] = (i + j) % 2 ? 255 : 0;
    useGrid(std::move(heights), nullptr);
    program->changeGrid([&](TerrainGrid& grid) {
      setSpacing(grid, c.checkerboard ? 1500 : 600);
      grid.markChanged();
    });
    lookDownAcross(*program, c.height, c.tilt);
    // A near plane further out gives the depth buffer the precision to
    // compare with.
    TerrainCamera near = program->camera();
    near.zNear = 100;
    program->setCamera(near);
    const TerrainCamera& camera = program->camera();
    const ClipPlanes planes = clipPlanes(camera, program->grid(), 640, 480);
    const std::vector<float> depth = drawDepth(*program);
    HeightPyramid pyramid;
    pyramid.build(program->grid());
    int ground = 0, sky = 0, agree = 0, total = 0, skyMissed = 0, groundMissed = 0;
    for (int y = 1; y < 480; y += 4)
      for (int x = 2; x < 640; x += 4) {
        const float d = depth[static_cast<size_t>(479 - y) * 640 + x];
        SightSegment segment;
        ASSERT_TRUE(pointerSegment(camera, program->grid(), 640, 480, x, y, segment));
        const std::optional<TerrainHit> hit = castRay(program->grid(), pyramid, segment);
        ++total;
        if (!hit) {
          ++sky;
          agree += d == 1.0f;
          groundMissed += d != 1.0f;
          continue;
        }
        ++ground;
        skyMissed += d == 1.0f;
        if (d == 1.0f) continue;
        const Vec3 offset = gridToWorld(program->grid().frame(), hit->point) - camera.eye;
        const double along = dot(offset, camera.dir);
        agree += std::fabs(along - eyeDistance(d, planes)) <= 0.005 * along;
      }
    EXPECT_GT(ground, total / 4) << c.what;
    EXPECT_GE(agree, total * 99 / 100) << c.what << ": " << agree << " of " << total << " (" << sky << " sky, "
                                         << skyMissed << " drawn as sky, " << groundMissed << " drawn as ground)";
  }
}

const Fl_Menu_Item* scaleItem(TerrainProgram& program, const char* label) {
  return program.menuBar->find_item((std::string("&Terrain/Vertical scale/") + label).c_str());
}

std::vector<bool> scaleTicks(TerrainProgram& program) {
  std::vector<bool> ticks;
  for (const VerticalScaleChoice& choice : kVerticalScales)
    ticks.push_back(scaleItem(program, choice.label)->value() != 0);
  return ticks;
}

TEST_F(PointerGL, VerticalScaleItemsAreRadioItemsWithOneTimesTicked) {
  for (const VerticalScaleChoice& choice : kVerticalScales) {
    const Fl_Menu_Item* item = scaleItem(*program, choice.label);
    ASSERT_NE(item, nullptr) << choice.label;
    EXPECT_TRUE(item->flags & FL_MENU_RADIO) << choice.label;
  }
  EXPECT_EQ(scaleTicks(*program), (std::vector<bool>{false, true, false, false}));
  EXPECT_STREQ(kVerticalScales[0].label, "0.5\u00d7");
  EXPECT_STREQ(kVerticalScales[3].label, "4\u00d7");
}

// The camera keeps its place over the grid and its height above the base
// (and so above the ground under it) in proportion to the heights: the same
// place seen with more or less relief.
TEST_F(PointerGL, VerticalScaleChangesThePictureCarriesTheCameraAndComesBackExactly) {
  useGrid(generateHeights(64, 64, 9), nullptr);
  TerrainCamera oblique = program->camera();
  oblique.eye.z += 4000;
  oblique.dir = Vec3(0.6, -0.7, -0.3);
  oblique.dir.normalize();
  Vec3 side = cross(Vec3(0, 0, 1), oblique.dir);
  side.normalize();
  oblique.up = cross(oblique.dir, side);
  program->setCamera(oblique);
  const TerrainCamera before = program->camera();
  const double base = program->grid().heightOffset();
  const Frame start = drawFrame();
  std::vector<Frame> scaled;
  for (int k : {0, 2, 3}) {
    program->menuBar->picked(scaleItem(*program, kVerticalScales[k].label));
    std::vector<bool> want(4, false);
    want[k] = true;
    EXPECT_EQ(scaleTicks(*program), want) << kVerticalScales[k].label;
    EXPECT_EQ(program->grid().exaggeration(), 3.6 * kVerticalScales[k].factor);
    const Frame frame = drawFrame();
    EXPECT_NE(frame.rgb, start.rgb) << kVerticalScales[k].label;
    for (const Frame& other : scaled) EXPECT_NE(frame.rgb, other.rgb) << kVerticalScales[k].label;
    scaled.push_back(frame);
    const TerrainCamera& now = program->camera();
    EXPECT_EQ(now.eye.x, before.eye.x);
    EXPECT_EQ(now.eye.y, before.eye.y);
    EXPECT_DOUBLE_EQ(now.eye.z - base, (before.eye.z - base) * kVerticalScales[k].factor);
    for (const auto& [a, b] : {std::pair{now.dir, before.dir}, std::pair{now.up, before.up}}) {
      EXPECT_EQ(a.x, b.x);
      EXPECT_EQ(a.y, b.y);
      EXPECT_EQ(a.z, b.z);
    }
  }
  program->menuBar->picked(scaleItem(*program, "1\u00d7"));
  EXPECT_EQ(scaleTicks(*program), (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(program->grid().exaggeration(), 3.6);
  EXPECT_EQ(program->camera().eye.z, before.eye.z);
  const Frame back = drawFrame();
  EXPECT_EQ(back.rgb, start.rgb);
}

// Positions are in view pixels; the view stands at (5, 35) in the window.
void sendToView(TerrainProgram& program, int event, int x, int y, int state = 0, int dy = 0) {
  Fl::e_x = x + program.view->x();
  Fl::e_y = y + program.view->y();
  Fl::e_x_root = program.window->x_root() + Fl::e_x;
  Fl::e_y_root = program.window->y_root() + Fl::e_y;
  Fl::e_state = state;
  Fl::e_dx = 0;
  Fl::e_dy = dy;
  Fl::e_keysym = FL_Button + (state & FL_BUTTON2 ? 2 : 1);
  Fl::handle(event, program.window);
}

std::string statusText(TerrainProgram& program) {
  const char* text = program.statusLine->value();
  return text ? text : "";
}

TEST_F(PointerGL, StatusLineShowsThePointUnderThePointer) {
  auto heights = filledImage(32, 32, 1, 40);
  heights->pixels[12 + 20 * 32] = 143;
  useGrid(std::move(heights), nullptr);
  TerrainCamera camera = program->camera();
  const double s = program->grid().spacing();
  camera.eye = gridToWorld(program->grid().frame(), Vec3(12 * s, 20 * s, 60000));
  camera.dir = Vec3(0, 0, -1);
  camera.up = Vec3(0, 1, 0);
  program->setCamera(camera);
  drawFrame();
  sendToView(*program, FL_MOVE, 320, 240);
  EXPECT_EQ(statusText(*program), "x 12  y 20  level 143.0");
  // With north up, further right in the view is further east, along +x.
  sendToView(*program, FL_MOVE, 600, 240);
  const std::string right = statusText(*program);
  EXPECT_EQ(right.rfind("x 1", 0), 0u) << right;
  EXPECT_NE(right, "x 12  y 20  level 143.0");
  EXPECT_NE(right.find("  y 20  level 40.0"), std::string::npos) << right;
  // Leaving the view empties the line, coming back fills it.
  sendToView(*program, FL_LEAVE, 700, 240);
  EXPECT_EQ(statusText(*program), "");
  sendToView(*program, FL_ENTER, 320, 240);
  EXPECT_EQ(statusText(*program), "x 12  y 20  level 143.0");
  // The keys move the camera under a still pointer: the line follows.
  program->view->take_focus();
  Fl::e_keysym = FL_Left;
  Fl::e_state = FL_ALT;
  Fl::handle(FL_KEYBOARD, program->window);
  // Alt+Left slides to the left of the view, which is -x looking down.
  EXPECT_EQ(statusText(*program), "x 11  y 20  level 40.0");
  // A smaller view under the same pointer position shows another point.
  sendToView(*program, FL_MOVE, 300, 200);
  const std::string before = statusText(*program);
  resizeTestView(320, 240);
  drawFrame();
  PointerProbe probe;
  const std::string after = probe.readout(program->grid(), program->camera(), 320, 240, 300, 200);
  EXPECT_NE(after, before);
  EXPECT_EQ(statusText(*program), after);
  resizeTestView(640, 480);
  // Looking up: sky, and nothing to show.
  camera = program->camera();
  camera.dir = Vec3(0, 0, 1);
  camera.up = Vec3(0, -1, 0);
  program->setCamera(camera);
  sendToView(*program, FL_MOVE, 320, 240);
  EXPECT_EQ(statusText(*program), "");
}

TEST_F(PointerGL, DragsAndTheWheelMoveTheCamera) {
  useGrid(generateHeights(32, 32, 2), nullptr);
  drawFrame();
  const TerrainCamera start = program->camera();

  // Left drag: as lookAround has it, one event at a time.
  TerrainCamera want = start;
  sendToView(*program, FL_PUSH, 100, 100, FL_BUTTON1);
  Fl::flush();
  sendToView(*program, FL_DRAG, 140, 90, FL_BUTTON1);
  lookAround(want, 40, -10);
  EXPECT_NE(program->view->damage(), 0);
  sendToView(*program, FL_DRAG, 150, 130, FL_BUTTON1);
  lookAround(want, 10, 40);
  sendToView(*program, FL_RELEASE, 150, 130);
  for (const auto& [a, b] : {std::pair{program->camera().dir, want.dir}, std::pair{program->camera().up, want.up},
                             std::pair{program->camera().eye, want.eye}}) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
  }

  // The wheel: a notch away from the user is Up, towards the user Down.
  for (int dy : {-1, 1, -3}) {
    want = program->camera();
    for (int k = 0; k < std::abs(dy); ++k) navigate(want, dy < 0 ? kKeyUp : kKeyDown, false);
    Fl::flush();
    sendToView(*program, FL_MOUSEWHEEL, 320, 240, 0, dy);
    EXPECT_NE(program->view->damage(), 0);
    EXPECT_EQ(program->camera().eye.x, want.eye.x) << dy;
    EXPECT_EQ(program->camera().eye.y, want.eye.y) << dy;
    EXPECT_EQ(program->camera().eye.z, want.eye.z) << dy;
  }

  // Middle drag: 25 pixels right and 10 down are two steps of Alt+Left and
  // one of Alt+Up.
  want = program->camera();
  navigate(want, kKeyLeft, true);
  navigate(want, kKeyLeft, true);
  navigate(want, kKeyUp, true);
  sendToView(*program, FL_PUSH, 300, 300, FL_BUTTON2);
  sendToView(*program, FL_DRAG, 325, 310, FL_BUTTON2);
  sendToView(*program, FL_RELEASE, 325, 310);
  EXPECT_EQ(program->camera().eye.x, want.eye.x);
  EXPECT_EQ(program->camera().eye.y, want.eye.y);
  EXPECT_EQ(program->camera().eye.z, want.eye.z);

  // The right button does nothing.
  want = program->camera();
  sendToView(*program, FL_PUSH, 300, 300, FL_BUTTON3);
  Fl::flush();
  sendToView(*program, FL_DRAG, 340, 340, FL_BUTTON3);
  EXPECT_EQ(program->view->damage(), 0);
  sendToView(*program, FL_RELEASE, 340, 340);
  EXPECT_EQ(program->camera().dir.x, want.dir.x);
  EXPECT_EQ(program->camera().eye.x, want.eye.x);
}

}  // namespace
