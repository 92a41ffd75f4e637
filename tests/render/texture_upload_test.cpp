#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstring>

#include "terrain_view_test.h"
#include "shell/gl_view.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/gen/procedural_terrain.h"

namespace {

// The viewer uploads its texture once per GL context (the terrain tests check
// that a resize and the Draw Texture toggle upload nothing). Overwriting the
// texture image after the upload shows when it is uploaded again.
class TextureUpload : public TerrainViewTest {
 protected:
  void SetUp() override {
    TerrainViewTest::SetUp();
    resizeTestView(320, 240);
    ASSERT_TRUE(useGeneratedGrid(90, 70, 11));
    program->setDrawTexture(true);
    drawThrough(&cached);
  }

  // Paints the texture image a flat blue that no shaded texture has.
  void repaintTexture() {
    // Behind the grid's back, at the same address: an upload keyed by the
    // address alone would keep the old colours.
    Image& texture = const_cast<Image&>(*program->grid().texture());
    for (std::size_t k = 0; k < texture.size(); k += 3) {
      texture.pixels[k] = 0;
      texture.pixels[k + 1] = 0;
      texture.pixels[k + 2] = 255;
    }
  }

  CachedRenderer cached;
};

TEST_F(TextureUpload, ANewContextUploadsTheTextureAgain) {
  const Frame before = drawFrame();
  repaintTexture();
  program->window->hide();
  Fl::wait(0.05);
  program->window->show();
  for (int k = 0; k < 500 && !program->view->shown(); ++k) Fl::wait(0.01);
  Fl::flush();
  const Frame after = drawFrame();
  // The texture replaces the lit colour, so uploaded blue shows as blue.
  int blue = 0;
  for (std::size_t k = 0; k + 2 < after.rgb.size(); k += 3)
    blue += after.rgb[k] == 0 && after.rgb[k + 1] == 0 && after.rgb[k + 2] == 255;
  EXPECT_GT(blue, after.width * after.height / 10);
  EXPECT_GT(before.painted(), after.width * after.height / 10);
}

}  // namespace
