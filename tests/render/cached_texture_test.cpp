#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>


#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "address_space.h"
#include "terrain_view_test.h"
#include "terrain/render/cached_renderer.h"
#include "shell/gl_view.h"
#include "terrain/render/cached_texture.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/render/terrain_gl_state.h"

namespace {

class CachedTextureTest : public TerrainViewTest {
 protected:
  void SetUp() override {
    TerrainViewTest::SetUp();
    resizeTestView(320, 240);
    std::unique_ptr<Image> heights = generateHeights(90, 70, 11);
    ASSERT_TRUE(heights);
    texture = shadeTerrain(*heights);
    ASSERT_TRUE(texture);
    useGrid(std::move(heights), nullptr);
    program->view->make_current();
  }

  // Installs a width x height RGB texture of a pattern that varies along
  // rows and columns on a small grid, and checks that the view stays
  // untextured while the texture is pending. Gives the untextured frame and
  // the image (owned by the grid).
  Frame startPendingTexture(int width, int height, const Image*& image) {
    std::unique_ptr<Image> colours = Image::create(width, height, 3);
    if (!colours) {
      ADD_FAILURE() << "no image";
      return Frame();
    }
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        unsigned char* p = colours->pixels + (static_cast<std::size_t>(y) * width + x) * 3;
        p[0] = static_cast<unsigned char>(x * 7 ^ y * 3);
        p[1] = static_cast<unsigned char>(y * 5 + x);
        p[2] = static_cast<unsigned char>((x + y) / 16);
      }
    image = colours.get();
    useGrid(generateHeights(90, 70, 11), std::move(colours));
    program->setDrawTexture(false);
    const Frame untextured = drawFrame();
    program->setDrawTexture(true);
    program->view->invalidate();
    const Frame whilePending = drawFrame();
    EXPECT_TRUE(program->texture().pending());
    EXPECT_EQ(differingPixels(untextured, whilePending), 0) << "untextured until the texture is whole";
    return untextured;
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

namespace {

#ifndef TESTS_UNDER_ADDRESS_SANITIZER
// GL runs out of memory for the texture: one message, and the terrain is
// drawn lit as without a texture rather than black.
TEST_F(CachedTextureTest, ATextureGLCannotTakeLeavesTheViewUntextured) {
  CachedRenderer cached;
  drawThrough(&cached);
  // 4096 x 4096 is more than the heap keeps; GL maps fresh memory for it.
  std::unique_ptr<Image> colours = Image::create(4096, 4096, 3);
  ASSERT_TRUE(colours);
  std::memset(colours->pixels, 200, static_cast<std::size_t>(4096) * 4096 * 3);
  useGrid(generateHeights(90, 70, 11), std::move(colours));
  program->view->make_current();
  AddressSpaceLimit limit(4L << 20);
  ASSERT_TRUE(limit.held());
  testing::internal::CaptureStderr();
  program->initGL();
  limit.lift();
  // Again in the same context, as after a resize: no second attempt and no
  // second message.
  program->initGL();
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(program->texture().refused());
  EXPECT_EQ(said, "The texture (4096 x 4096 pixels) does not fit this GL; drawing untextured\n");
  GLint width = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 0);

  program->setDrawTexture(false);
  const Frame untextured = drawFrame();
  program->setDrawTexture(true);
  const Frame textured = drawFrame();
  EXPECT_GT(textured.painted(), textured.width * textured.height / 10);
  EXPECT_EQ(differingPixels(untextured, textured), 0);
}
#endif

}  // namespace

namespace {

// A large power-of-two texture goes up in slices behind an untextured view,
// and gives the same pixels as GLU's upload of it.
TEST_F(CachedTextureTest, ALargeTextureGoesUpInSlicesWithGLUsPixels) {
  const int side = 4096;
  ASSERT_GT(static_cast<long long>(side) * side, CachedTexture::kSlicedPixels);
  const Image* image = nullptr;
  const Frame untextured = startPendingTexture(side, side, image);
  ASSERT_TRUE(program->texture().pending());
  int slices = 0;
  while (program->texture().pending() && slices < 100000) {
    program->view->make_current();
    program->textureCache().uploadSlice(0.0);
    ++slices;
  }
  EXPECT_FALSE(program->texture().pending());
  // Whole rows of about 4 MB a slice: 341 rows of 12288 bytes.
  EXPECT_EQ(slices, (side + 340) / 341);
  const Frame sliced = drawFrame();
  EXPECT_GT(differingPixels(untextured, sliced), sliced.width * sliced.height / 10);

  program->view->make_current();
  ASSERT_TRUE(uploadTexture(*image));
  EXPECT_EQ(differingPixels(sliced, drawFrame()), 0);
}

}  // namespace

namespace {

// Every level of the context's texture, read back as RGB.
std::vector<std::vector<unsigned char>> textureLevels() {
  std::vector<std::vector<unsigned char>> levels;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (int level = 0;; ++level) {
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    if (width == 0 || height == 0) break;
    levels.emplace_back(static_cast<std::size_t>(width) * height * 3);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, levels.back().data());
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return levels;
}

// A large texture GL takes only rescaled has its levels made on a worker,
// behind an untextured view, then sent in slices: GL ends up with GLU's
// levels, byte for byte.
TEST_F(CachedTextureTest, ALargeRescaledTextureIsMadeAsideAndSentInSlicesWithGLUsLevels) {
  const int width = 2501, height = 1703;
  ASSERT_GT(static_cast<long long>(width) * height, CachedTexture::kSlicedPixels);
  const Image* image = nullptr;
  const Frame untextured = startPendingTexture(width, height, image);
  ASSERT_TRUE(program->texture().pending());
  int slices = 0;
  while (program->texture().pending() && slices < 100000) {
    if (program->texture().makingLevels()) {
      EXPECT_EQ(slices, 0) << "nothing is sent before the levels are made";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    program->view->make_current();
    program->textureCache().uploadSlice(0.0);
    ++slices;
  }
  ASSERT_FALSE(program->texture().pending());
  EXPECT_FALSE(program->texture().refused());
  // 2048 x 2048 at level 0: rows of 6144 bytes, 682 a slice; each smaller
  // level fits in one.
  EXPECT_EQ(slices, (2048 + 681) / 682 + 11);
  program->view->make_current();
  const auto sent = textureLevels();
  const Frame sliced = drawFrame();
  EXPECT_GT(differingPixels(untextured, sliced), sliced.width * sliced.height / 10);

  program->view->make_current();
  ASSERT_TRUE(uploadTexture(*image));
  const auto glu = textureLevels();
  // 2048 x 2048 down to 1 x 1 (a level past those may be left from an
  // earlier texture of the context, as GLU leaves it).
  ASSERT_GE(sent.size(), 12u);
  ASSERT_GE(glu.size(), 12u);
  for (std::size_t k = 0; k < 12; ++k) EXPECT_TRUE(sent[k] == glu[k]) << "level " << k;
  EXPECT_EQ(differingPixels(sliced, drawFrame()), 0);
}

}  // namespace
