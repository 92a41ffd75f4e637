#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstring>

#include "address_space.h"
#include "terrain_view_test.h"
#include "shell/gl_view.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/render/immediate_renderer.h"
#include "terrain/gen/procedural_terrain.h"

namespace {

class CachedLifecycle : public TerrainViewTest {
 protected:
  void SetUp() override {
    TerrainViewTest::SetUp();
    resizeTestView(320, 240);
  }

  void useGenerated(int width, int height, unsigned seed) {
    ASSERT_TRUE(useGeneratedGrid(width, height, seed));
    program->setDrawTexture(true);
  }

  // Draws the view through the reference and then the cached renderer and
  // expects the same pixels and the given path.
  void expectReferencePicture(CachedRenderer::Path path, const char* what) {
    drawThrough(&reference);
    const Frame expected = drawFrame();
    drawThrough(&cached);
    const Frame actual = drawFrame();
    EXPECT_EQ(cached.lastPath(), path) << what;
    EXPECT_EQ(differingPixels(expected, actual), 0) << what;
  }

  ImmediateRenderer reference;
  CachedRenderer cached;
};

TEST_F(CachedLifecycle, ANewGridInTheSameContextIsBuiltAgain) {
  useGenerated(120, 90, 1);
  expectReferencePicture(CachedRenderer::Path::kCached, "first grid");
  const std::size_t firstBytes = cached.geometryBytes();
  useGenerated(150, 61, 2);
  expectReferencePicture(CachedRenderer::Path::kCached, "second grid");
  EXPECT_NE(cached.geometryBytes(), firstBytes);
  // A new scale moves every point, so it needs new geometry too.
  GridScale exaggerated = program->grid().scale();
  exaggerated.exaggeration *= 2.0;
  program->changeGrid([&](TerrainGrid& grid) { grid.setScale(exaggerated); });
  expectReferencePicture(CachedRenderer::Path::kCached, "second grid, exaggerated");
}

// The heights change where they lie: the pixel address and the scale stay,
// so only the grid's new revision tells the cache.
TEST_F(CachedLifecycle, HeightsChangedInPlaceAreBuiltAgain) {
  useGenerated(120, 90, 1);
  expectReferencePicture(CachedRenderer::Path::kCached, "before");
  const Frame before = drawFrame();
  // The grid lets nothing change its heights in place; the test does it
  // behind its back, as a cache keyed by their address would be fooled.
  Image& heights = const_cast<Image&>(*program->grid().heights().picture());
  for (int k = 0; k < heights.width * heights.height; ++k)
    heights.pixels[k] = static_cast<unsigned char>(255 - heights.pixels[k]);
  program->changeGrid([&](TerrainGrid& grid) { grid.markChanged(); });
  expectReferencePicture(CachedRenderer::Path::kCached, "after");
  EXPECT_GT(differingPixels(before, drawFrame()), 1000);
}

TEST_F(CachedLifecycle, ANewContextIsBuiltAgain) {
  useGenerated(120, 90, 1);
  expectReferencePicture(CachedRenderer::Path::kCached, "first context");
  // Hiding the view destroys its context; showing it makes a new one.
  program->window->hide();
  Fl::wait(0.05);
  program->window->show();
  for (int k = 0; k < 500 && !program->view->shown(); ++k) Fl::wait(0.01);
  program->view->invalidate();
  expectReferencePicture(CachedRenderer::Path::kCached, "new context");
}

// A column of more than 32768 points cannot be addressed by 16-bit indices.
TEST_F(CachedLifecycle, TooTallAGridDrawsThroughTheReference) {
  useGenerated(3, 40000, 4);
  expectReferencePicture(CachedRenderer::Path::kReference, "3 x 40000");
  EXPECT_EQ(cached.geometryBytes(), 0u);
}

TEST_F(CachedLifecycle, AGridWithoutCellsDrawsOnlyTheClearColour) {
  useGenerated(1, 50, 4);
  expectReferencePicture(CachedRenderer::Path::kReference, "1 x 50");
  drawThrough(&cached);
  EXPECT_EQ(drawFrame().painted(), 0);
}

#ifdef TESTS_UNDER_ADDRESS_SANITIZER
TEST_F(CachedLifecycle, GeometryThatDoesNotFitInMemoryDrawsThroughTheReference) {
  GTEST_SKIP() << "the sanitizer's shadow memory does not live under an address-space limit";
}
#else
TEST_F(CachedLifecycle, GeometryThatDoesNotFitInMemoryDrawsThroughTheReference) {
  useGenerated(1024, 1024, 6);
  // Draw the reference once so GL has what it needs, then leave room for
  // far less than the 32 MB of geometry.
  drawThrough(&reference);
  const Frame expected = drawFrame();
  AddressSpaceLimit limit(8L << 20);
  ASSERT_TRUE(limit.held());
  drawThrough(&cached);
  const Frame actual = drawFrame();
  const CachedRenderer::Path path = cached.lastPath();
  limit.lift();
  EXPECT_EQ(path, CachedRenderer::Path::kReference);
  EXPECT_EQ(differingPixels(expected, actual), 0);
  EXPECT_EQ(cached.geometryBytes(), 0u);
}
#endif

}  // namespace
