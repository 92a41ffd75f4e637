/*
 * Draws the same grid through an exact renderer and a LodRenderer and compares the two pictures. A
 * test puts a grid into the fixture's program, sets the camera or shading where it matters, and
 * takes frames with frameThrough, which sets the drawing switches and the renderer each time.
 * Depending on the test, frames must be close within pixel limits, equal to the pixel or clearly
 * different. Triangle counts, contexts that lack features, upload in steps and a change of grid
 * are checked along the way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "camera_views.h"
#include "imageio/image_format.h"
#include "shell/gl_view.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/render/lod_renderer.h"
#include "terrain_view_test.h"
#include "test_data.h"
#include "view_matrices.h"

namespace {

// Loads grids into the program and takes frames through a given renderer. The exact renderer
// belongs to the fixture because it plays two parts: it draws the reference picture, and each
// LodRenderer is built on it.
class LodRendererTest : public TerrainViewTest {
 protected:
  // A failed ASSERT returns from this function only, not from the test, so a test that must not go
  // on without the grid asks HasFatalFailure() after the call.
  void useRainier() {
    std::unique_ptr<Image> heights = readImage(testData("terrain/rainier/rainier_1201_height.tif").c_str(), kFormatByExtension);
    std::unique_ptr<Image> texture = readImage(testData("terrain/rainier/rainier_1201_texture.tif").c_str(), kFormatByExtension);
    ASSERT_TRUE(heights && texture);
    useGrid(std::move(heights), std::move(texture));
  }

  void useGenerated(int width, int height) {
    std::unique_ptr<Image> heights = generateHeights(width, height, 7);
    ASSERT_TRUE(heights);
    // The texture is shaded from the heights, so this has to come before they are moved into
    // useGrid.
    std::unique_ptr<Image> texture = shadeTerrain(*heights);
    ASSERT_TRUE(texture);
    useGrid(std::move(heights), std::move(texture));
  }

  // Both switches are set on each call, since the program would otherwise keep those of the frame
  // before.
  Frame frameThrough(TerrainRenderer* renderer, bool textured, bool wireframe) {
    program->setDrawTexture(textured);
    program->setDrawWireframe(wireframe);
    drawThrough(renderer);
    return drawFrame();
  }

  // LodRenderers hold a pointer to this one. As a member of the fixture it outlives them, because
  // they are locals of the test bodies.
  CachedRenderer exact;
};

// Lit and textured frames keep close to the exact picture, and background
// shows through terrain only on the horizon and outlines, whose place may
// move by the tolerance: at the start camera on at most 30 pixels.
void expectCloseToExact(CameraView view, const Frame& expected, const Frame& actual, const std::string& what) {
  // Two frames of mostly background would agree too easily, so at least a tenth of the reference
  // must be terrain.
  ASSERT_GT(expected.painted(), expected.width * expected.height / 10) << what;
  const FrameDifference d = compareFrames(expected, actual);
  const int pixels = expected.width * expected.height;
  const bool start = view == CameraView::kStart;
  // The start camera is held to 2 percent of the pixels and the others to 5: in a frame of 640 x
  // 480 that is 6144 and 15360.
  EXPECT_LE(d.offByMoreThan8, (start ? 0.02 : 0.05) * pixels)
      << what << ": " << d.differing << " differ, mean " << d.meanLevels;
  EXPECT_LE(d.innerHoles, 5) << what;
  if (start) {
    EXPECT_LE(d.holes, 30) << what;
  }
}

// Adds the camera view as a parameter through WithParamInterface, because the fixture below it is
// already a test class.
class LodViews : public LodRendererTest, public ::testing::WithParamInterface<CameraView> {};

TEST_P(LodViews, RainierStaysCloseToTheExactPicture) {
  useRainier();
  if (HasFatalFailure()) return;
  viewFrom(*program, GetParam());
  LodRenderer lod(&exact);
  ASSERT_TRUE(lod.available()) << lod.missingFeature();
  for (bool textured : {false, true}) {
    const std::string what =
        std::string("Rainier, ") + cameraViewName(GetParam()) + (textured ? ", textured" : ", lit");
    const Frame expected = frameThrough(&exact, textured, false);
    const Frame actual = frameThrough(&lod, textured, false);
    // A LodRenderer that falls back to the exact one reports no triangles, and its picture would
    // match without proving anything.
    EXPECT_GT(lod.lastTriangles(), 0u) << what;
    expectCloseToExact(GetParam(), expected, actual, what);
  }
}

TEST_P(LodViews, GeneratedGridStaysCloseToTheExactPicture) {
  useGenerated(513, 385);
  if (HasFatalFailure()) return;
  viewFrom(*program, GetParam());
  LodRenderer lod(&exact);
  for (bool textured : {false, true}) {
    const std::string what =
        std::string("generated, ") + cameraViewName(GetParam()) + (textured ? ", textured" : ", lit");
    const Frame expected = frameThrough(&exact, textured, false);
    const Frame actual = frameThrough(&lod, textured, false);
    expectCloseToExact(GetParam(), expected, actual, what);
  }
}

// Under each Shading, Light and Colours choice the moving frames keep as
// close to the exact picture, and follow it: each differs from the moving
// frame of the defaults.
TEST_P(LodViews, RainierStaysCloseUnderEveryChoice) {
  useRainier();
  if (HasFatalFailure()) return;
  viewFrom(*program, GetParam());
  LodRenderer lod(&exact);
  // The defaults have to come first, as their moving frame is kept for comparison with all the
  // later ones. The last row repeats them, to show that nothing from the choices in between stays
  // behind in the renderer.
  const struct {
    const char* name;
    Shading shading;
    Light light;
    SurfaceColours colours;
  } choices[] = {{"defaults", Shading::kFlat, Light::kHeadlight, SurfaceColours::kPlain},
                 {"smooth", Shading::kSmooth, Light::kHeadlight, SurfaceColours::kPlain},
                 {"sun", Shading::kFlat, Light::kSun, SurfaceColours::kPlain},
                 {"height", Shading::kFlat, Light::kHeadlight, SurfaceColours::kHeight},
                 {"smooth sun height", Shading::kSmooth, Light::kSun, SurfaceColours::kHeight},
                 {"flat again", Shading::kFlat, Light::kHeadlight, SurfaceColours::kPlain}};
  Frame defaults;
  for (const auto& c : choices) {
    chooseShading(*program, c.shading, c.light, c.colours);
    const std::string what = std::string("Rainier, ") + cameraViewName(GetParam()) + ", " + c.name;
    const Frame expected = frameThrough(&exact, false, false);
    const Frame actual = frameThrough(&lod, false, false);
    expectCloseToExact(GetParam(), expected, actual, what);
    if (&c == &choices[0]) defaults = actual;
    // True for the first and last rows, which must equal the kept frame to the pixel. Each of the
    // other four must differ from it in at least one pixel.
    const bool same = c.shading == Shading::kFlat && c.light == Light::kHeadlight && c.colours == SurfaceColours::kPlain;
    EXPECT_EQ(differingPixels(defaults, actual) == 0, same) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Views, LodViews,
                         ::testing::Values(CameraView::kStart, CameraView::kFlownTurnRight, CameraView::kLow,
                                           CameraView::kUnderside),
                         CameraViewTestName());

TEST_F(LodRendererTest, FlatTerrainIsLitExactlyWithFewTriangles) {
  auto heights = Image::create(300, 200, 1);
  ASSERT_TRUE(heights);
  for (std::size_t k = 0; k < heights->size(); ++k) heights->pixels[k] = 80;
  useGrid(std::move(heights), nullptr);
  TerrainCamera camera = program->camera();
  // The direction is given in grid coordinates, slightly downwards, and converted to the world's.
  // The up vector is worked out from it, so it has to be set afterwards.
  camera.dir = gridToWorld(program->grid().frame(), unit(Vec3(1.0, 0.7, -0.4)));
  camera.up = upFor(camera.dir);
  program->setCamera(camera);
  LodRenderer lod(&exact);
  const Frame expected = frameThrough(&exact, false, false);
  const Frame actual = frameThrough(&lod, false, false);
  const FrameDifference d = compareFrames(expected, actual);
  EXPECT_LE(d.offByMoreThan8, 10);
  EXPECT_LE(d.differing, expected.width * expected.height / 100);
  EXPECT_EQ(d.innerHoles, 0);
  // Two triangles a chunk, four where the grid's edge cuts one.
  EXPECT_LE(lod.lastTriangles(), 4 * lod.lastChunks());
}

TEST_F(LodRendererTest, WireframeShowsTheLevelOfDetailMesh) {
  useGenerated(301, 233);
  LodRenderer lod(&exact);
  const Frame grid = frameThrough(&exact, false, true);
  const Frame mesh = frameThrough(&lod, false, true);
  // Other lines than the grid's, fewer triangles than its cells, and still
  // a picture of the terrain.
  EXPECT_GT(differingPixels(grid, mesh), grid.painted() / 10);
  EXPECT_GT(mesh.painted(), grid.painted() / 20);
  EXPECT_GT(lod.lastTriangles(), 0u);
  // The full grid has 300 x 232 cells of two triangles each, 139200 in all.
  EXPECT_LT(lod.lastTriangles(), 2u * 300u * 232u);
}

TEST_F(LodRendererTest, SmallerToleranceDrawsMoreTriangles) {
  useGenerated(513, 385);
  LodRenderer lod(&exact);
  std::size_t triangles[3];
  const double tolerances[3] = {0.5, 1.0, 4.0};
  for (int k = 0; k < 3; ++k) {
    // One renderer is kept throughout, so a new tolerance has to take effect on the next frame.
    lod.setTolerance(tolerances[k]);
    // The picture itself is not needed; drawing it is what brings lastTriangles up to date.
    frameThrough(&lod, false, false);
    triangles[k] = lod.lastTriangles();
  }
  EXPECT_GT(triangles[0], triangles[1]);
  EXPECT_GT(triangles[1], triangles[2]);
  EXPECT_LT(lod.lastSelectMs(), 50.0);
}

TEST_F(LodRendererTest, MissingFeatureMakesItUnavailableAndDrawsExactly) {
  useGenerated(301, 233);
  // The claim stands in for what the real context reports, so that missing features can be tried
  // on any machine. The first row names neither float extension, the second only one of them, and
  // the third names both but with version 1.5.
  const struct {
    const char* version;
    const char* extensions;
  } contexts[] = {
      {"1.4 Mesa", "GL_ARB_multitexture GL_ARB_texture_env_combine GL_ARB_texture_env_dot3"},
      {"2.1 Mesa", "GL_ARB_texture_float"},
      {"1.5 Mesa", "GL_ARB_texture_float GL_ARB_half_float_pixel"},
  };
  for (const auto& c : contexts) {
    LodRenderer lod(&exact, LodRenderer::ContextClaim{c.version, c.extensions});
    EXPECT_FALSE(lod.available()) << c.version;
    EXPECT_FALSE(lod.missingFeature().empty()) << c.version;
    for (bool textured : {false, true}) {
      const Frame expected = frameThrough(&exact, textured, false);
      const Frame actual = frameThrough(&lod, textured, false);
      // Without its features the renderer hands drawing to the exact one, so not a single pixel
      // may differ, and it counts no triangles of its own.
      EXPECT_EQ(differingPixels(expected, actual), 0) << c.version;
      EXPECT_EQ(lod.lastTriangles(), 0u) << c.version;
    }
  }
  // At version 3.0 an empty extension list is enough, so the version alone must settle it.
  LodRenderer lod(&exact, LodRenderer::ContextClaim{"3.0 Mesa", ""});
  EXPECT_TRUE(lod.available()) << lod.missingFeature();
}

TEST_F(LodRendererTest, UploadInStepsGivesTheSamePicture) {
  // Large enough for stored chunks finer than the first ones uploaded.
  useGenerated(513, 385);
  LodRenderer whole(&exact);
  const Frame expected = frameThrough(&whole, false, false);

  LodRenderer stepped(&exact);
  // The upload below makes GL calls outside any drawing, so the context has to be made current
  // first.
  program->view->make_current();
  EXPECT_FALSE(stepped.hasMeshFor(program->grid()));
  stepped.setMesh(buildLodMesh(program->grid()));
  EXPECT_TRUE(stepped.hasMeshFor(program->grid()));
  EXPECT_FALSE(stepped.ready());
  // Starts at 1 to count the call that ends the loop, which returns true without entering the
  // body.
  int steps = 1;
  bool readyEarly = false;
  // The small amount per step spreads the upload over many calls. readyEarly records that the
  // renderer could already draw while parts were still to come, and the limit on steps ends the
  // test if the upload never finishes.
  while (!stepped.uploadStep(16 * 1024)) {
    ++steps;
    readyEarly = readyEarly || stepped.ready();
    ASSERT_LT(steps, 10000);
  }
  EXPECT_GT(steps, 10);
  EXPECT_TRUE(readyEarly);
  EXPECT_TRUE(stepped.ready());
  const Frame actual = frameThrough(&stepped, false, false);
  EXPECT_EQ(differingPixels(expected, actual), 0);
}

TEST_F(LodRendererTest, NewGridIsBuiltAgain) {
  useGenerated(301, 233);
  LodRenderer lod(&exact);
  const Frame first = frameThrough(&lod, false, false);
  EXPECT_TRUE(lod.hasMeshFor(program->grid()));
  useGenerated(200, 160);
  // Changing the grid is enough to make the old mesh not count; the test does not tell the
  // renderer. The next frame drawn through it has to show the new terrain.
  EXPECT_FALSE(lod.hasMeshFor(program->grid()));
  const Frame expected = frameThrough(&exact, false, false);
  const Frame second = frameThrough(&lod, false, false);
  EXPECT_GT(differingPixels(first, second), 0);
  // A looser limit than for the fixed views: a thirtieth of a frame of 640 x 480 is 10240 pixels.
  EXPECT_LE(compareFrames(expected, second).offByMoreThan8, expected.width * expected.height / 30);
}

}  // namespace
