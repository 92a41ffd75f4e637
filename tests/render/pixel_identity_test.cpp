#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "camera_views.h"
#include "imageio/image_format.h"
#include "terrain_view_test.h"
#include "test_data.h"
#include "view_matrices.h"
#include "shell/gl_view.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/render/immediate_renderer.h"
#include "terrain/gen/procedural_terrain.h"

namespace {

// The Shading, Light and Colours choices the pictures are drawn with: the
// defaults first, then each choice alone and all together.
struct Choices {
  const char* name;
  Shading shading;
  Light light;
  SurfaceColours colours;
  HeightRamp ramp;
};
constexpr Choices kChoices[] = {
    {"defaults", Shading::kFlat, Light::kHeadlight, SurfaceColours::kPlain, HeightRamp::kTerrain},
    {"smooth", Shading::kSmooth, Light::kHeadlight, SurfaceColours::kPlain, HeightRamp::kTerrain},
    {"sun", Shading::kFlat, Light::kSun, SurfaceColours::kPlain, HeightRamp::kTerrain},
    {"height", Shading::kFlat, Light::kHeadlight, SurfaceColours::kHeight, HeightRamp::kViridis},
    {"smooth sun height", Shading::kSmooth, Light::kSun, SurfaceColours::kHeight, HeightRamp::kTerrain},
};

class PixelIdentity : public TerrainViewTest {
 protected:
  void TearDown() override {
    chooseDefaultShading(*program);
    TerrainViewTest::TearDown();
  }

  void useGenerated(int width, int height) { ASSERT_TRUE(useGeneratedGrid(width, height, 7)); }

  // Draws the current view under every set of choices in every mode
  // through both renderers and expects the same pixels; the reference
  // frame must show terrain. The defaults' frames all differ from the
  // others' (the choices reach the picture).
  void expectIdenticalFrames(const std::string& what) {
    std::vector<Frame> defaults;
    for (const Choices& c : kChoices) {
      chooseShading(*program, c.shading, c.light, c.colours, c.ramp);
      for (Mode mode : kModes) {
        setMode(*program, mode);
        const std::string where = what + ", " + c.name + ", " + modeName(mode);
        drawThrough(&reference);
        const Frame expected = drawFrame();
        drawThrough(&cached);
        const Frame actual = drawFrame();
        ASSERT_EQ(cached.lastPath(), CachedRenderer::Path::kCached) << where;
        EXPECT_GT(expected.painted(), expected.width * expected.height / 50) << where;
        EXPECT_EQ(differingPixels(expected, actual), 0) << where;
        const bool textured = mode == Mode::kTextured || mode == Mode::kTexturedWireframe;
        if (&c == &kChoices[0]) {
          defaults.push_back(expected);
        } else if (!textured) {
          EXPECT_GT(differingPixels(defaults[static_cast<std::size_t>(mode)], expected), 0) << where;
        }
      }
    }
  }

  ImmediateRenderer reference;
  CachedRenderer cached;
};

class GeneratedViews : public PixelIdentity, public ::testing::WithParamInterface<CameraView> {};

// An odd width gives a last band narrower than the others and blocks cut
// short at the grid's edges.
TEST_P(GeneratedViews, OddWidthGridDrawsTheReferencePixels) {
  useGenerated(301, 233);
  ASSERT_TRUE(viewFrom(*program, GetParam()));
  expectIdenticalFrames(std::string("301 x 233, ") + cameraViewName(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Views, GeneratedViews,
                         ::testing::Values(CameraView::kStart, CameraView::kFlownEveryWay, CameraView::kBelow,
                                           CameraView::kLow, CameraView::kOverview),
                         CameraViewTestName());

TEST_F(PixelIdentity, ManyBandsDrawTheReferencePixels) {
#if defined(__SANITIZE_ADDRESS__)
  // After this test, in about one parallel run of three, LeakSanitizer's
  // scan of Mesa's dynamic thread-local storage at exit crashes in the
  // sanitizer runtime, with the test passed. The Release build runs it.
  GTEST_SKIP() << "LeakSanitizer's exit-time scan of Mesa's thread-local storage crashes after it";
#endif
  // 2500 points a column give 25 cell columns a band: the grid spans 9.
  useGenerated(211, 2500);
  ASSERT_TRUE(viewFrom(*program, CameraView::kFlownEveryWay));
  expectIdenticalFrames("211 x 2500, flown");
}

// 2048 points a column are stored 2050 apart: the padding shifts every
// band's and column's first point, and none of it may be drawn.
TEST_F(PixelIdentity, PaddedColumnsDrawTheReferencePixels) {
  useGenerated(97, 2048);
  CachedLayout layout;
  ASSERT_TRUE(planCachedLayout(97, 2048, layout));
  ASSERT_GT(layout.columnPoints, layout.height);
  ASSERT_GT(layout.bandCount, 1);
  for (CameraView view : {CameraView::kStart, CameraView::kFlownEveryWay, CameraView::kOverview}) {
    ASSERT_TRUE(viewFrom(*program, view));
    expectIdenticalFrames(std::string("97 x 2048, ") + cameraViewName(view));
  }
}
TEST_F(PixelIdentity, ResizedViewDrawsTheReferencePixels) {
  useGenerated(301, 233);
  ASSERT_TRUE(viewFrom(*program, CameraView::kFlownEveryWay));
  drawFrame();
  resizeTestView(401, 297);
  ASSERT_EQ(program->view->w(), 401);
  expectIdenticalFrames("301 x 233 in a 401 x 297 view");
  resizeTestView(640, 480);
}

TEST_F(PixelIdentity, LowCameraSkipsBlocksOutsideTheView) {
  useGenerated(301, 233);
  viewFrom(*program, CameraView::kLow);
  drawThrough(&cached);
  drawFrame();
  ASSERT_EQ(cached.lastPath(), CachedRenderer::Path::kCached);
  EXPECT_GT(cached.blocksDrawn(), 0u);
  EXPECT_LT(cached.blocksDrawn(), cached.blockCount() / 2);

  viewFrom(*program, CameraView::kOverview);
  drawFrame();
  EXPECT_EQ(cached.blocksDrawn(), cached.blockCount());
}

class RealTerrainViews : public PixelIdentity, public ::testing::WithParamInterface<CameraView> {};

TEST_P(RealTerrainViews, RainierDrawsTheReferencePixels) {
  std::unique_ptr<Image> heights = readImage(testData("terrain/rainier/rainier_1201_height.tif").c_str());
  std::unique_ptr<Image> texture = readImage(testData("terrain/rainier/rainier_1201_texture.tif").c_str());
  ASSERT_NE(heights, nullptr);
  ASSERT_NE(texture, nullptr);
  useGrid(std::move(heights), std::move(texture));
  ASSERT_TRUE(viewFrom(*program, GetParam()));
  expectIdenticalFrames(std::string("Rainier 1201, ") + cameraViewName(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Views, RealTerrainViews,
                         ::testing::Values(CameraView::kStart, CameraView::kFlownEveryWay, CameraView::kLow),
                         CameraViewTestName());

}  // namespace
