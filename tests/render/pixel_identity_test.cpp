#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "imageio/image_format.h"
#include "terrain_view_test.h"
#include "test_data.h"
#include "view_matrices.h"
#include "shell/gl_view.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/render/immediate_renderer.h"
#include "terrain/view/navigation.h"
#include "terrain/gen/procedural_terrain.h"

namespace {

enum class View { kStart, kFlown, kBelow, kLow, kOverview };

const char* viewName(View view) {
  switch (view) {
    case View::kStart:
      return "start";
    case View::kFlown:
      return "flown";
    case View::kBelow:
      return "below";
    case View::kLow:
      return "low";
    case View::kOverview:
      return "overview";
  }
  return "";
}

// Puts the camera of a freshly placed grid where the view asks.
void placeView(View view, const TerrainGrid& grid, TerrainCamera& camera) {
  const int w = grid.width(), h = grid.height();
  const Vec3 centre = grid.vertex(w / 2, h / 2);
  const double side = grid.spacing * (w - 1);
  switch (view) {
    case View::kStart:
      break;
    case View::kFlown: {
      // Moves, turns, slides and rolls through the viewer's own key handling,
      // over the grid's length.
      const struct {
        int key;
        bool alt;
        int times;
      } keys[] = {{kKeyUp, false, 25},    {kKeyRight, false, 2}, {kKeyPageDown, false, 1}, {kKeyDown, true, 4},
                  {kKeyLeft, false, 5},   {kKeyRight, true, 6},  {kKeyUp, false, 30},      {kKeyPageUp, false, 3},
                  {kKeyUp, true, 2},      {kKeyLeft, true, 3}};
      for (const auto& k : keys)
        for (int n = 0; n < k.times; ++n) ASSERT_TRUE(navigate(camera, k.key, k.alt));
      break;
    }
    case View::kBelow:
      // Under the lowest possible ground, looking up across the grid.
      camera.eye = gridToWorld(grid.frame, Vec3(centre.x - 0.3 * side, centre.y - 0.2 * side, 0.0));
      camera.dir = gridToWorld(grid.frame, unit(Vec3(1.0, 0.6, 0.35)));
      camera.up = upFor(camera.dir);
      break;
    case View::kLow:
      // Just above the ground in the middle, looking at a small part of it.
      camera.eye = gridToWorld(grid.frame, Vec3(centre.x, centre.y, centre.z + 40.0 * grid.spacing));
      camera.dir = gridToWorld(grid.frame, unit(Vec3(1.0, 0.35, -0.45)));
      camera.up = upFor(camera.dir);
      break;
    case View::kOverview:
      camera.eye = gridToWorld(grid.frame, Vec3(centre.x, centre.y, side * 1.2));
      camera.dir = gridToWorld(grid.frame, Vec3(0.0, 0.0, -1.0));
      camera.up = gridToWorld(grid.frame, Vec3(0.0, 1.0, 0.0));
      break;
  }
}

class PixelIdentity : public TerrainViewTest {
 protected:
  void useGenerated(int width, int height) { ASSERT_TRUE(useGeneratedGrid(width, height, 7)); }

  // Draws the current view in every mode through both renderers and
  // expects the same pixels; the reference frame must show terrain.
  void expectIdenticalFrames(const std::string& what) {
    for (Mode mode : kModes) {
      setMode(*program, mode);
      drawThrough(&reference);
      const Frame expected = drawFrame();
      drawThrough(&cached);
      const Frame actual = drawFrame();
      ASSERT_EQ(cached.lastPath(), CachedRenderer::Path::kCached) << what;
      EXPECT_GT(expected.painted(), expected.width * expected.height / 50) << what << ", " << modeName(mode);
      EXPECT_EQ(differingPixels(expected, actual), 0) << what << ", " << modeName(mode);
    }
  }

  ImmediateRenderer reference;
  CachedRenderer cached;
};

class GeneratedViews : public PixelIdentity, public ::testing::WithParamInterface<View> {};

// An odd width gives a last band narrower than the others and blocks cut
// short at the grid's edges.
TEST_P(GeneratedViews, OddWidthGridDrawsTheReferencePixels) {
  useGenerated(301, 233);
  placeView(GetParam(), program->grid, program->camera);
  expectIdenticalFrames(std::string("301 x 233, ") + viewName(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Views, GeneratedViews,
                         ::testing::Values(View::kStart, View::kFlown, View::kBelow, View::kLow, View::kOverview),
                         [](const ::testing::TestParamInfo<View>& info) { return std::string(viewName(info.param)); });

TEST_F(PixelIdentity, ManyBandsDrawTheReferencePixels) {
#if defined(__SANITIZE_ADDRESS__)
  // After this test, in about one parallel run of three, LeakSanitizer's
  // scan of Mesa's dynamic thread-local storage at exit crashes in the
  // sanitizer runtime, with the test passed. The Release build runs it.
  GTEST_SKIP() << "LeakSanitizer's exit-time scan of Mesa's thread-local storage crashes after it";
#endif
  // 2500 points a column give 25 cell columns a band: the grid spans 9.
  useGenerated(211, 2500);
  placeView(View::kFlown, program->grid, program->camera);
  expectIdenticalFrames("211 x 2500, flown");
}

TEST_F(PixelIdentity, ResizedViewDrawsTheReferencePixels) {
  useGenerated(301, 233);
  placeView(View::kFlown, program->grid, program->camera);
  drawFrame();
  resizeTestView(401, 297);
  ASSERT_EQ(program->view->w(), 401);
  expectIdenticalFrames("301 x 233 in a 401 x 297 view");
  resizeTestView(640, 480);
}

TEST_F(PixelIdentity, LowCameraSkipsBlocksOutsideTheView) {
  useGenerated(301, 233);
  placeView(View::kLow, program->grid, program->camera);
  drawThrough(&cached);
  drawFrame();
  ASSERT_EQ(cached.lastPath(), CachedRenderer::Path::kCached);
  EXPECT_GT(cached.blocksDrawn(), 0u);
  EXPECT_LT(cached.blocksDrawn(), cached.blockCount() / 2);

  placeView(View::kOverview, program->grid, program->camera);
  drawFrame();
  EXPECT_EQ(cached.blocksDrawn(), cached.blockCount());
}

class RealTerrainViews : public PixelIdentity, public ::testing::WithParamInterface<View> {};

TEST_P(RealTerrainViews, RainierDrawsTheReferencePixels) {
  std::unique_ptr<Image> heights = readImage(testData("terrain/rainier/rainier_1201_height.tif").c_str());
  std::unique_ptr<Image> texture = readImage(testData("terrain/rainier/rainier_1201_texture.tif").c_str());
  ASSERT_NE(heights, nullptr);
  ASSERT_NE(texture, nullptr);
  useGrid(std::move(heights), std::move(texture));
  placeView(GetParam(), program->grid, program->camera);
  expectIdenticalFrames(std::string("Rainier 1201, ") + viewName(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Views, RealTerrainViews, ::testing::Values(View::kStart, View::kFlown, View::kLow),
                         [](const ::testing::TestParamInfo<View>& info) { return std::string(viewName(info.param)); });

}  // namespace
