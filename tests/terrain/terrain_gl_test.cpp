/*
 * Draws small terrains through the viewer's real GL view and checks the pixels, the GL state or
 * both. A test normally sets a grid with useGrid, adjusts the camera or drawing flags on program,
 * and calls drawFrame for a Frame to count or compare. Tests that query GL themselves first make
 * the view's context current, since the queries answer for the current context only. Unless a test
 * resizes the view, frames are 640 x 480 with y counted from the top, so rows 300 to 479 hold
 * ground in the level views.
 */
#include <gtest/gtest.h>

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/gl.h>

#include <cmath>
#include <cstring>

#include "shell/clear_colour.h"
#include "terrain_view_test.h"
#include "shell/gl_view.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/render/terrain_gl_state.h"
#include "test_images.h"

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class TerrainGL : public TerrainViewTest {};

// The lit colour of ground facing straight up: the diffuse colour times the
// cosine between the up normal (eye y after the start camera's look-at) and
// the light (0, 0.5, 1).
int litByte(double diffuse) { return static_cast<int>(std::lround(255.0 * diffuse * 0.5 / std::sqrt(1.25))); }

// The default tolerance of 0 asks for the exact bytes, which suits the clear colour and unlit
// texture colours; lit colours are rounded and need 1.
void expectPixel(const Frame& frame, int x, int y, int r, int g, int b, int tolerance = 0) {
  const unsigned char* p = frame.at(x, y);
  EXPECT_NEAR(p[0], r, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(p[1], g, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(p[2], b, tolerance) << "at " << x << "," << y;
}

std::unique_ptr<Image> solidTexture(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  auto texture = Image::create(width, height, 3);
  for (int k = 0; k < width * height; ++k) {
    texture->pixels[k * 3] = r;
    texture->pixels[k * 3 + 1] = g;
    texture->pixels[k * 3 + 2] = b;
  }
  return texture;
}

// Puts the eye 1000 above the middle of the grid, looking level along +x,
// far from the edges where GL_CLAMP blends the texture with its border.
void lookFromCentre(TerrainProgram& program) {
  // With 16 samples a side this is 7.5 spacings. The width serves for both axes, so the grid must
  // be square for the eye to stand in its middle.
  const double middle = program.grid().spacing() * (program.grid().width() - 1) / 2;
  TerrainCamera camera = program.camera();
  camera.eye = gridToWorld(program.grid().frame(), Vec3(middle, middle, camera.eye.z));
  camera.dir = Vec3(1, 0, 0);
  program.setCamera(camera);
}

TEST_F(TerrainGL, InitGLSetsTheFixedState) {
  useGrid(filledImage(8, 8, 1, 0), solidTexture(4, 4, 10, 20, 30));
  // A frame has to be drawn before the queries below, so that the state and the texture are in
  // place.
  drawFrame();
  program->view->make_current();

  GLfloat v[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, v);
  EXPECT_FLOAT_EQ(v[0], 0.65f);
  EXPECT_FLOAT_EQ(v[1], 0.65f);
  EXPECT_FLOAT_EQ(v[2], 0.65f);
  EXPECT_FLOAT_EQ(v[3], 0.0f);
  for (GLenum cap : {GL_DEPTH_TEST, GL_NORMALIZE, GL_LIGHTING, GL_LIGHT0}) EXPECT_TRUE(glIsEnabled(cap)) << cap;

  GLint shade = 0;
  glGetIntegerv(GL_SHADE_MODEL, &shade);
  EXPECT_EQ(shade, GL_FLAT);

  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v);
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(v[k], 1.0f);

  // GL keeps the position in eye coordinates; given under the identity it
  // is exactly as passed.
  glGetLightfv(GL_LIGHT0, GL_POSITION, v);
  EXPECT_FLOAT_EQ(v[0], 0.0f);
  EXPECT_FLOAT_EQ(v[1], 0.5f);
  EXPECT_FLOAT_EQ(v[2], 1.0f);
  // A w of 0 makes the light directional: it shines from the same direction on the whole terrain.
  EXPECT_FLOAT_EQ(v[3], 0.0f);

  const struct {
    GLenum name;
    GLfloat want[4];
  } materials[] = {{GL_AMBIENT, {0, 0, 0, 0}}, {GL_DIFFUSE, {0.912f, 0.717f, 0.505f, 1.0f}}, {GL_SPECULAR, {0, 0, 0, 0}}};
  // GL answers material queries for one face at a time, so front and back are asked separately.
  for (GLenum face : {GL_FRONT, GL_BACK}) {
    for (const auto& m : materials) {
      glGetMaterialfv(face, m.name, v);
      for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(v[k], m.want[k]) << "face " << face << " material " << m.name;
    }
    glGetMaterialfv(face, GL_SHININESS, v);
    EXPECT_FLOAT_EQ(v[0], 100.0f);
  }

  GLint i = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &i);
  // GL_REPLACE puts the texel in place of the lit colour, which is why the textured tests can
  // expect the texture's exact bytes.
  EXPECT_EQ(i, GL_REPLACE);
  const struct {
    GLenum name;
    GLint want;
  } params[] = {{GL_TEXTURE_WRAP_S, GL_CLAMP},
                {GL_TEXTURE_WRAP_T, GL_CLAMP},
                {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                {GL_TEXTURE_MIN_FILTER, GL_LINEAR}};
  for (const auto& p : params) {
    glGetTexParameteriv(GL_TEXTURE_2D, p.name, &i);
    EXPECT_EQ(i, p.want) << p.name;
  }
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &i);
  EXPECT_EQ(i, 4);
  // The upload leaves the unpack alignment as it found it.
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &i);
  EXPECT_EQ(i, 4);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TerrainGL, TextureUploadTakesEveryChannelCountWithPackedRows) {
  // 2 x 2 images: rows of 2, 4, 6 and 8 bytes, most of them not a multiple
  // of 4, so the default alignment would skew rows and read past the end.
  const struct {
    int channels;
    unsigned char pixels[16];
    unsigned char rgb[12];
  } cases[] = {
      {1, {10, 20, 30, 40}, {10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40}},
      {2, {10, 1, 20, 2, 30, 3, 40, 4}, {10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40}},
      {3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {4, {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 10, 11, 12, 99}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  // uploadTexture is called directly here, with no drawFrame before it to select the context.
  program->view->make_current();
  for (const auto& c : cases) {
    auto texture = Image::create(2, 2, c.channels);
    // Copies 4 bytes per channel: 4 for one channel, 16 for four. The unused tail of a shorter
    // case is not read.
    std::memcpy(texture->pixels, c.pixels, texture->size());
    uploadTexture(*texture);
    unsigned char got[12] = {};
    // Rows of 6 bytes would be padded to 8 under the default alignment of 4, so the read would
    // need 14 bytes and run past the 12 in got.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, got);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    // Whatever the source, the texture is kept as RGB: grey is repeated in the three channels, and
    // the second or fourth channel is dropped.
    EXPECT_EQ(internal, GL_RGB) << c.channels;
    for (int k = 0; k < 12; ++k) EXPECT_EQ(got[k], c.rgb[k]) << c.channels << " channels, byte " << k;
  }
  // A format of 0 stands for a channel count that cannot be uploaded.
  EXPECT_EQ(textureFormat(5), 0u);
  EXPECT_EQ(textureFormat(0), 0u);
}

TEST_F(TerrainGL, FlatTerrainShowsTheLitDiffuseColour) {
  useGrid(filledImage(16, 16, 1, 40), nullptr);
  const Frame frame = drawFrame();
  // The start camera looks level: sky above the horizon, ground below.
  const int r = litByte(0.912), g = litByte(0.717), b = litByte(0.505);
  // The cosine is 0.5 / sqrt(1.25) = 0.447, so red is 255 * 0.912 * 0.447 = 104, green 82 and blue
  // 58. These fixed numbers keep litByte itself in check.
  EXPECT_NEAR(r, 104, 1);
  EXPECT_NEAR(g, 82, 1);
  EXPECT_NEAR(b, 58, 1);
  expectPixel(frame, 320, 470, r, g, b, 1);
  expectPixel(frame, 10, 400, r, g, b, 1);
  expectPixel(frame, 320, 10, kClearGreyByte, kClearGreyByte, kClearGreyByte);
  // Flat ground: one colour everywhere below the horizon band.
  const unsigned char* ground = frame.at(320, 470);
  // Counts against a byte triple read from the frame, not the computed one, so rounding by the
  // driver cannot spoil an exact count of 180 rows of 640 pixels.
  EXPECT_EQ(frame.count(300, 480, ground[0], ground[1], ground[2]), 180 * 640);
}

TEST_F(TerrainGL, DrawTextureShowsTheTexturesOwnColours) {
  useGrid(filledImage(16, 16, 1, 40), solidTexture(8, 8, 30, 200, 90));
  lookFromCentre(*program);
  const Frame lit = drawFrame();
  program->setDrawTexture(true);
  const Frame textured = drawFrame();
  expectPixel(textured, 320, 470, 30, 200, 90);
  EXPECT_EQ(textured.count(300, 480, 30, 200, 90), 180 * 640);
  // Toggling back uploads nothing new and gives the lit picture again.
  program->setDrawTexture(false);
  EXPECT_EQ(differingPixels(drawFrame(), lit), 0);
}

TEST_F(TerrainGL, TextureRowZeroLiesAlongTheFirstGridRow) {
  // Top texture half red, bottom half blue. Looking east, grid row j = 0
  // (the north edge) is on the left of the view and the last row on the
  // right, as on the map.
  auto texture = solidTexture(2, 2, 0, 0, 255);
  // Bytes 0 and 3 are the red of the two texels in row 0, bytes 2 and 5 their blue; row 1 stays
  // blue.
  texture->pixels[0] = texture->pixels[3] = 255;
  texture->pixels[2] = texture->pixels[5] = 0;
  useGrid(filledImage(16, 16, 1, 0), std::move(texture));
  lookFromCentre(*program);
  program->setDrawTexture(true);
  const Frame frame = drawFrame();
  const unsigned char* right = frame.at(630, 470);
  const unsigned char* left = frame.at(10, 470);
  // Linear filtering blends the two rows, so the test asks which channel is stronger and not for
  // pure red or blue.
  EXPECT_GT(left[0], left[2]);
  EXPECT_GT(right[2], right[0]);
}

TEST_F(TerrainGL, DrawTextureWithoutATextureIsTheLitPicture) {
  useGrid(filledImage(16, 16, 1, 40), nullptr);
  const Frame off = drawFrame();
  program->setDrawTexture(true);
  EXPECT_EQ(differingPixels(drawFrame(), off), 0);
}

TEST_F(TerrainGL, WireframeLetsTheBackgroundThroughBetweenEdges) {
  useGrid(filledImage(256, 256, 1, 0), nullptr);
  lookFromCentre(*program);
  const Frame filled = drawFrame();
  program->setDrawWireframe(true);
  const Frame wire = drawFrame();
  const int groundPixels = 180 * 640;
  // No clear colour shows through the filled ground, so what the wireframe frame has of it must
  // come from gaps between edges.
  EXPECT_EQ(filled.count(300, 480, kClearGreyByte, kClearGreyByte, kClearGreyByte), 0);
  const int through = wire.count(300, 480, kClearGreyByte, kClearGreyByte, kClearGreyByte);
  EXPECT_GT(through, groundPixels / 2);
  EXPECT_LT(through, groundPixels);  // the edges themselves are drawn, lit
  const unsigned char* edge = nullptr;
  // Both loops test edge, so the search ends at the first pixel whose red is not that of the clear
  // colour.
  for (int y = 300; y < 480 && !edge; ++y)
    for (int x = 0; x < 640 && !edge; ++x)
      if (wire.at(x, y)[0] != kClearGreyByte) edge = wire.at(x, y);
  // Must stop the test here, as the next line reads through the pointer.
  ASSERT_NE(edge, nullptr);
  EXPECT_NEAR(edge[0], litByte(0.912), 1);
}

TEST_F(TerrainGL, GridsWithoutCellsShowOnlyTheClearColour) {
  // Cells number (width - 1) * (height - 1), which is 0 for each of these sizes. The red texture
  // would make a stray triangle stand out.
  for (const auto& size : {std::pair<int, int>{1, 32}, {32, 1}, {1, 1}}) {
    useGrid(filledImage(size.first, size.second, 1, 128), solidTexture(4, 4, 255, 0, 0));
    program->setDrawTexture(true);
    const Frame frame = drawFrame();
    EXPECT_EQ(frame.count(0, 480, kClearGreyByte, kClearGreyByte, kClearGreyByte), 640 * 480) << size.first << "x" << size.second;
    program->view->make_current();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(TerrainGL, IdenticalViewsGiveIdenticalFrames) {
  auto heights = generateHeights(256, 256, 4);
  // The texture is shaded before the heights are moved into the grid, after which the pointer is
  // empty.
  auto texture = shadeTerrain(*heights);
  useGrid(std::move(heights), std::move(texture));
  // Turn toward the middle so that many slopes are in view.
  TerrainCamera higher = program->camera();
  higher.eye.z += 4000;
  program->setCamera(higher);
  for (bool textured : {false, true}) {
    program->setDrawTexture(textured);
    const Frame a = drawFrame();
    const Frame b = drawFrame();
    EXPECT_EQ(differingPixels(a, b), 0) << (textured ? "textured" : "lit");
    // Two empty frames would also be identical, so less than a tenth of the lower half, 30720
    // pixels, may show the clear colour.
    EXPECT_LT(a.count(240, 480, kClearGreyByte, kClearGreyByte, kClearGreyByte), 640 * 240 / 10);
  }
}

TEST_F(TerrainGL, ResizeKeepsTheLightingAndThePicture) {
  auto heights = generateHeights(64, 64, 9);
  useGrid(std::move(heights), nullptr);
  const Frame before = drawFrame();
  resizeTestView(800, 600);
  const Frame wider = drawFrame();
  ASSERT_EQ(wider.width, 800);
  program->view->make_current();
  GLfloat v[4];
  // GL transforms a light position by the modelview matrix in force when it is set, so a resize
  // that set it again under the camera's matrix would change these values.
  glGetLightfv(GL_LIGHT0, GL_POSITION, v);
  EXPECT_FLOAT_EQ(v[1], 0.5f);
  EXPECT_FLOAT_EQ(v[2], 1.0f);
  resizeTestView(640, 480);
  const Frame after = drawFrame();
  EXPECT_EQ(differingPixels(before, after), 0);

  // A flat grid shows the same lit colour at every size.
  useGrid(filledImage(16, 16, 1, 0), nullptr);
  resizeTestView(320, 240);
  const Frame small = drawFrame();
  expectPixel(small, 160, 235, litByte(0.912), litByte(0.717), litByte(0.505), 1);
}

TEST_F(TerrainGL, ArrowKeysReachTheCameraAndOtherKeysPassOn) {
  useGrid(filledImage(16, 16, 1, 0), nullptr);
  const Vec3 dir = program->camera().dir;
  const Vec3 eye = program->camera().eye;
  // The view reads the toolkit's global event fields, so setting them and calling handle stands in
  // for a real key press. A result of 1 means the key was used, 0 that it is passed on.
  Fl::e_keysym = FL_Left;
  Fl::e_state = 0;
  EXPECT_EQ(program->view->handle(FL_KEYBOARD), 1);
  EXPECT_NE(program->camera().dir.x, dir.x);
  Fl::e_keysym = FL_Left;
  Fl::e_state = FL_ALT;
  EXPECT_EQ(program->view->handle(FL_KEYBOARD), 1);
  // With Alt held the same arrow moves the eye, where the plain arrow changed the direction.
  EXPECT_NE(program->camera().eye.x, eye.x);
  Fl::e_keysym = FL_Page_Up;
  EXPECT_EQ(program->view->handle(FL_KEYBOARD), 0);
  Fl::e_keysym = 'x';
  Fl::e_state = FL_CTRL;
  EXPECT_EQ(program->view->handle(FL_KEYBOARD), 0);
  // The modifier state is global and would otherwise carry over into later tests.
  Fl::e_state = 0;
}

TEST_F(TerrainGL, ViewerDrawsFromTheCacheAndUploadsTheTextureOncePerContext) {
  useGrid(generateHeights(33, 21, 5), solidTexture(8, 8, 30, 200, 90));
  program->setDrawTexture(true);
  drawFrame();
  const auto* cached = dynamic_cast<const CachedRenderer*>(&ownRenderer());
  // The cast gives null for another kind of renderer, and lastPath could not be asked.
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->lastPath(), CachedRenderer::Path::kCached);

  // Mark the uploaded texture: another upload would overwrite the mark.
  program->view->make_current();
  const unsigned char mark[3] = {1, 2, 3};
  // Saves the unpack settings, so the alignment changed for the mark is back to its old value
  // after the pop.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, mark);
  glPopClientAttrib();

  // A resize and turning the texture off and on are the moments when a needless upload would be
  // likely; the context stays the same throughout.
  resizeTestView(400, 300);
  drawFrame();
  program->setDrawTexture(false);
  drawFrame();
  program->setDrawTexture(true);
  drawFrame();
  program->view->make_current();
  unsigned char level0[8 * 8 * 3] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, level0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  EXPECT_EQ(level0[0], 1);
  EXPECT_EQ(level0[1], 2);
  EXPECT_EQ(level0[2], 3);
  // Byte 3 is the red of the second texel, still 30: the mark covered one texel and the rest is
  // the first upload.
  EXPECT_EQ(level0[3], 30);
  resizeTestView(640, 480);
}

}  // namespace
