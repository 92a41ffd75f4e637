#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include "terrain_view_test.h"
#include "shell/gl_view.h"
#include "terrain/render/cached_texture.h"
#include "terrain/procedural_terrain.h"

namespace {

class CachedTextureTest : public TerrainViewTest {
 protected:
  void SetUp() override {
    TerrainViewTest::SetUp();
    if (IsSkipped()) return;
    resizeTestView(320, 240);
    std::unique_ptr<Image> heights = generateHeights(90, 70, 11);
    ASSERT_TRUE(heights);
    texture = shadeTerrain(*heights);
    ASSERT_TRUE(texture);
    useGrid(std::move(heights), nullptr);
    program->view->make_current();
  }

  std::unique_ptr<Image> texture;
};

TEST_F(CachedTextureTest, UploadsOncePerContextAndAgainForANewOne) {
  CachedTexture cached;
  EXPECT_TRUE(cached.upload(texture.get()));
  EXPECT_FALSE(cached.upload(texture.get()));

  // A resize keeps the context and its texture.
  resizeTestView(400, 300);
  drawFrame();
  EXPECT_FALSE(cached.upload(texture.get()));

  // Hiding the view destroys its context; showing it makes a new, empty one.
  program->window->hide();
  Fl::wait(0.05);
  program->window->show();
  for (int k = 0; k < 500 && !program->view->shown(); ++k) Fl::wait(0.01);
  program->view->make_current();
  EXPECT_TRUE(cached.upload(texture.get()));
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 64);  // 90 pixels wide, scaled to a power of two
  EXPECT_FALSE(cached.upload(texture.get()));
}

TEST_F(CachedTextureTest, AnotherImageIsUploaded) {
  CachedTexture cached;
  EXPECT_TRUE(cached.upload(texture.get()));
  std::unique_ptr<Image> other = Image::create(16, 8, 3);
  ASSERT_TRUE(other);
  EXPECT_TRUE(cached.upload(other.get()));
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 16);
  EXPECT_FALSE(cached.upload(other.get()));
}

TEST_F(CachedTextureTest, NoOrAnUnusableTextureUploadsNothing) {
  CachedTexture cached;
  EXPECT_FALSE(cached.upload(nullptr));
  std::unique_ptr<Image> fiveChannels = Image::create(4, 4, 5);
  ASSERT_TRUE(fiveChannels);
  EXPECT_FALSE(cached.upload(fiveChannels.get()));
}

}  // namespace
