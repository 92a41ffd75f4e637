/*
 * Compares mipmap levels built by buildTextureLevels with those of gluBuild2DMipmaps for noise
 * images of awkward sizes. Both sets go through the same texture object in turn and are read back
 * from GL as RGB, so the comparison covers what GL stores and not just the bytes handed to it. The
 * fixture makes the view's context current and binds that texture before a test body runs, which
 * the read-back relies on.
 */
#include <gtest/gtest.h>

#include <FL/gl.h>
#include <GL/glu.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/gl_view.h"
#include "terrain/render/terrain_gl_state.h"
#include "terrain/texture/texture_levels.h"
#include "terrain_view_test.h"

namespace {

struct Level {
  int width = 0;
  int height = 0;
  // Three bytes a pixel with no row padding, whatever the source image's channel count.
  std::vector<unsigned char> rgb;
};

// Every level of the bound texture as GL holds it, read back as RGB.
std::vector<Level> readLevels() {
  std::vector<Level> levels;
  // With GL's default alignment of 4, the 6-byte rows of a 2 x 2 level would start 8 bytes apart
  // and run past its 12-byte buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (int level = 0;; ++level) {
    // Zeroed anew for each level: a query GL rejects leaves them untouched, so it ends the loop
    // just as an undefined level does.
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    if (width == 0 || height == 0) break;
    Level read{width, height, std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 3)};
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, read.rgb.data());
    levels.push_back(std::move(read));
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return levels;
}

std::unique_ptr<Image> noise(int width, int height, int channels, std::uint32_t seed) {
  std::unique_ptr<Image> image = Image::create(width, height, channels);
  for (std::size_t k = 0; image && k < image->size(); ++k) {
    // Unsigned arithmetic wraps, so a seed gives the same image on every run. The top byte is
    // taken because the low bits of such a generator repeat after short periods.
    seed = seed * 1664525u + 1013904223u;
    image->pixels[k] = static_cast<unsigned char>(seed >> 24);
  }
  return image;
}

// A texture object of the test's own, so the program's texture is left be.
class TextureLevelsGL : public TerrainViewTest {
 protected:
  void SetUp() override {
    TerrainViewTest::SetUp();
    program->view->make_current();
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Image rows are packed tightly: a 3 x 3 image of 3 channels has 9-byte rows, which an
    // alignment of 4 would read as 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
  void TearDown() override {
    // Still 0 if set-up stopped before the texture was made, and then there is no GL state to put
    // back.
    if (name != 0) {
      program->view->make_current();
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glBindTexture(GL_TEXTURE_2D, 0);
      glDeleteTextures(1, &name);
    }
    TerrainViewTest::TearDown();
  }
  GLuint name = 0;
};

struct Case {
  int width, height, channels;
};

// Odd, prime, one pixel wide or high, enlarged, shrunk, and over GL's size
// limit: the levels made without GL are GLU's, byte for byte, in GL.
TEST_F(TextureLevelsGL, LevelsMatchGluBuild2DMipmapsInGL) {
  GLint most = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
  // With a limit of 32768, for instance, the 24577 wide case would no longer be over it.
  ASSERT_LE(most, 16384) << "the over-limit cases need a limit of 16384 or less";
  const Case cases[] = {{3, 3, 3},    {5, 7, 3},    {1, 37, 3},    {37, 1, 1},   {97, 89, 4},
                        {12, 6, 3},   {600, 400, 3}, {257, 129, 2}, {1201, 1201, 3}, {4097, 3, 3},
                        {8193, 5, 3}, {24577, 2, 3}, {40000, 3, 1},  {2, 1000, 3}, {1023, 1025, 3}, {5, 60000, 3}, {60000, 7, 4}};
  std::uint32_t seed = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " + std::to_string(c.channels));
    std::unique_ptr<Image> image = noise(c.width, c.height, c.channels, seed++);
    ASSERT_TRUE(image);
    const GLenum format = textureFormat(c.channels);
    ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, c.width, c.height, format, GL_UNSIGNED_BYTE, image->pixels), 0);
    // Copied out now, because the uploads below replace these levels in the same texture object.
    const std::vector<Level> glu = readLevels();

    int width = 0, height = 0;
    gluTextureFit(c.width, c.height, c.channels, width, height);
    // Each case must need rescaling, or it would compare only the halving from level to level.
    ASSERT_FALSE(width == c.width && height == c.height);
    std::vector<TextureLevel> levels;
    ASSERT_TRUE(buildTextureLevels(*image, width, height, levels, 3));
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    for (std::size_t k = 0; k < levels.size(); ++k)
      glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(k), GL_RGB, levels[k].width, levels[k].height, 0, format,
                   GL_UNSIGNED_BYTE, levels[k].pixels.get());
    const std::vector<Level> ours = readLevels();

    ASSERT_EQ(ours.size(), glu.size());
    for (std::size_t k = 0; k < glu.size(); ++k) {
      SCOPED_TRACE("level " + std::to_string(k));
      // Equal sizes also mean equal byte counts, which keeps the indexing below within both
      // buffers.
      ASSERT_EQ(ours[k].width, glu[k].width);
      ASSERT_EQ(ours[k].height, glu[k].height);
      std::size_t differ = 0, first = 0;
      // Runs from the last byte down, so first ends as the lowest differing one: differences at 9
      // and 5 leave 5. Byte 14 of a 4 wide level is the blue of pixel 4, the first in its second
      // row.
      for (std::size_t b = glu[k].rgb.size(); b-- > 0;)
        if (ours[k].rgb[b] != glu[k].rgb[b]) {
          ++differ;
          first = b;
        }
      EXPECT_EQ(differ, 0u) << "first at byte " << first;
    }
  }
}

}  // namespace
