#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>
#include <memory>
#include <string>

#include <FL/Fl.H>
#include <FL/Fl_Output.H>

#include "math/rotation.h"
#include "shell/clear_colour.h"
#include "terrain/readout/ground_clearance.h"
#include "terrain/grid/height_field.h"
#include "terrain/files/map_locator.h"
#include "terrain/files/terrain_files.h"
#include "terrain/grid/vertical_scale.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/view/mouse_navigation.h"
#include "terrain/view/navigation.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/render/lod_renderer.h"
#include "command.h"
#include "imageio/image_format.h"
#include "terrain_view_test.h"
#include "test_data.h"
#include "test_images.h"

namespace {

// The picture of the grid seen from above is its map turned, never
// mirrored: through both height paths, exact and moving.

constexpr int kSide = 65;

// Quadrants of one colour each: red top-left, green top-right, blue
// bottom-left, white bottom-right.
std::unique_ptr<Image> cornerTexture() {
  auto texture = Image::create(64, 64, 3);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      unsigned char* p = texture->pixels + (y * 64 + x) * 3;
      const bool right = x >= 32, bottom = y >= 32, white = right && bottom;
      p[0] = (!right && !bottom) || white ? 255 : 0;
      p[1] = (right && !bottom) || white ? 255 : 0;
      p[2] = (!right && bottom) || white ? 255 : 0;
    }
  return texture;
}

enum class Heights { kPicture, kModel };

void useFlatGrid(TerrainProgram& program, Heights heights) {
  if (heights == Heights::kPicture) {
    useGrid(filledImage(kSide, kSide, 1, 90), cornerTexture());
    return;
  }
  auto field = HeightField::create(kSide, kSide);
  for (int k = 0; k < kSide * kSide; ++k) field->levels()[k] = 0.0f;
  field->setMetres(1200.0, 1.0);
  program.replaceGrid(GridHeights(std::move(field)), cornerTexture());
  program.setDrawTexture(false);
  program.setDrawWireframe(false);
}

// Straight above the grid's middle, the whole grid in view, the top of the
// view turned heading degrees from north towards the west.
void lookDown(TerrainProgram& program, double heading) {
  TerrainCamera camera = program.camera();
  const TerrainGrid& grid = program.grid();
  camera.eye = grid.worldVertex(kSide / 2, kSide / 2);
  camera.eye.z += 1.2 * grid.spacing() * kSide;
  camera.dir = Vec3(0, 0, -1);
  camera.up = rotate(Vec3(0, 1, 0), heading, Vec3(0, 0, 1));
  program.setCamera(camera);
}

struct Centroid {
  double x = 0, y = 0;
  int pixels = 0;
};

// Where the frame shows red, green and blue.
void centroids(const Frame& frame, Centroid& red, Centroid& green, Centroid& blue) {
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const unsigned char* p = frame.at(x, y);
      Centroid* c = nullptr;
      if (p[0] > 200 && p[1] < 60 && p[2] < 60) c = &red;
      if (p[1] > 200 && p[0] < 60 && p[2] < 60) c = &green;
      if (p[2] > 200 && p[0] < 60 && p[1] < 60) c = &blue;
      if (!c) continue;
      c->x += x;
      c->y += y;
      ++c->pixels;
    }
  for (Centroid* c : {&red, &green, &blue})
    if (c->pixels) {
      c->x /= c->pixels;
      c->y /= c->pixels;
    }
}

class MapFrameGL : public TerrainViewTest {
 protected:
  CachedRenderer exact;
};

// Red to green to blue turns the way it turns in the texture (clockwise on
// screen, rows down) at every heading: a rotation. North up, red is at the
// top left as on the map.
TEST_F(MapFrameGL, SeenFromAboveTheGridIsItsMapTurnedNeverMirrored) {
  for (Heights heights : {Heights::kPicture, Heights::kModel}) {
    useFlatGrid(*program, heights);
    program->setDrawTexture(true);
    LodRenderer moving(&exact);
    for (bool lod : {false, true}) {
      drawThrough(lod ? static_cast<TerrainRenderer*>(&moving) : &exact);
      for (double heading : {0.0, 90.0, 200.0, 315.0}) {
        const std::string what = std::string(heights == Heights::kPicture ? "picture" : "model") +
                                 (lod ? ", moving" : ", exact") + ", heading " + std::to_string(heading);
        lookDown(*program, heading);
        const Frame frame = drawFrame();
        Centroid red, green, blue;
        centroids(frame, red, green, blue);
        ASSERT_GT(red.pixels, 2000) << what;
        ASSERT_GT(green.pixels, 2000) << what;
        ASSERT_GT(blue.pixels, 2000) << what;
        const double turn = (green.x - red.x) * (blue.y - red.y) - (green.y - red.y) * (blue.x - red.x);
        EXPECT_GT(turn, 0.0) << what << ": mirrored";
        if (heading == 0.0) {
          EXPECT_LT(red.x, 320) << what;
          EXPECT_LT(red.y, 240) << what;
          EXPECT_GT(green.x, 320) << what;
          EXPECT_LT(green.y, 240) << what;
          EXPECT_LT(blue.x, 320) << what;
          EXPECT_GT(blue.y, 240) << what;
        }
        if (lod) {
          EXPECT_GT(moving.lastTriangles(), 0u) << what;
        }
      }
    }
    drawThrough(nullptr);
  }
}

// Far above a flat grid the depth buffer still tells the ground from the
// far plane: no row of background crosses it, exact or moving, lit or
// textured. (With the near plane at 0.1, rows of a grid at level 0 came out
// as background.)
TEST_F(MapFrameGL, FromHighAboveNoBackgroundCrossesTheGrid) {
  for (unsigned char level : {0, 255}) {
    useGrid(filledImage(kSide, kSide, 1, level), cornerTexture());
    TerrainCamera camera = program->camera();
    for (int k = 0; k < 45; ++k) navigate(camera, kKeyUp, false);
    for (int k = 0; k < 130; ++k) navigate(camera, kKeyUp, true);
    // Dragged up as far as it goes: looking down, a degree short of straight.
    lookAround(camera, 0, -400);
    program->setCamera(camera);
    LodRenderer moving(&exact);
    for (bool lod : {false, true})
      for (bool textured : {false, true}) {
        program->setDrawTexture(textured);
        drawThrough(lod ? static_cast<TerrainRenderer*>(&moving) : &exact);
        const Frame frame = drawFrame();
        // Background between a row's first and last terrain pixel is a
        // stripe across the grid.
        int stripes = 0, rows = 0;
        for (int y = 0; y < frame.height; ++y) {
          int first = -1, last = -1;
          for (int x = 0; x < frame.width; ++x)
            if (frame.at(x, y)[0] != kClearGreyByte || frame.at(x, y)[1] != kClearGreyByte) {
              if (first < 0) first = x;
              last = x;
            }
          if (first < 0) continue;
          ++rows;
          for (int x = first; x <= last; ++x)
            stripes += frame.at(x, y)[0] == kClearGreyByte && frame.at(x, y)[1] == kClearGreyByte &&
                       frame.at(x, y)[2] == kClearGreyByte;
        }
        const std::string what = "level " + std::to_string(level) + (lod ? ", moving" : ", exact") +
                                 (textured ? ", textured" : ", lit");
        EXPECT_GT(rows, 20) << what;
        EXPECT_EQ(stripes, 0) << what;
      }
    drawThrough(nullptr);
  }
}

// Over the surface a move that would end under it ends one spacing above
// it; above it every move keeps the numbers of navigation; with the toggle
// off, the keys are navigation's everywhere.
TEST_F(MapFrameGL, KeepAboveGroundStopsMovesAboveTheSurface) {
  useGrid(generateHeights(97, 81, 5), nullptr);
  Fl::e_state = 0;
  const TerrainGrid& grid = program->grid();
  auto clearance = [&](const TerrainCamera& c) {
    const std::optional<double> ground = surfaceHeightAt(grid, c.eye.x, c.eye.y);
    return ground ? c.eye.z - *ground : 1e30;
  };
  // Diving forward, sinking, then the wheel and a middle drag downwards.
  auto fly = [&](bool keep, std::vector<double>& lowest) {
    program->replaceGrid(GridHeights(generateHeights(97, 81, 5)), nullptr);
    program->setKeepAboveGround(keep);
    // A left drag 60 pixels up: looking down a little.
    program->mouseDrag(ScreenPoint{320, 180}, ScreenPoint{320, 240}, 1);
    TerrainCamera want = program->camera();
    bool same = true;
    for (int k = 0; k < 60; ++k) {
      program->keyPress(kKeyUp);
      navigate(want, kKeyUp, false);
      same = same && program->camera().eye.z == want.eye.z;
      lowest.push_back(clearance(program->camera()));
    }
    for (int k = 0; k < 30; ++k) {
      program->mouseWheel(ScreenPoint{320, 240}, 0, -1);
      lowest.push_back(clearance(program->camera()));
    }
    program->mouseDrag(ScreenPoint{320, 200}, ScreenPoint{320, 240}, 2);
    for (int k = 0; k < 20; ++k) {
      program->mouseDrag(ScreenPoint{320, 240 - 10 * (k + 1)}, ScreenPoint{320, 240 - 10 * k}, 2);
      lowest.push_back(clearance(program->camera()));
    }
    return same;
  };
  std::vector<double> kept, free;
  fly(true, kept);
  EXPECT_TRUE(fly(false, free));
  const double s = grid.spacing();
  int raised = 0;
  for (double c : kept) {
    EXPECT_GE(c, 0.0);
    raised += std::fabs(c - s) < 1e-6 * s;
  }
  EXPECT_GT(raised, 10);
  EXPECT_LT(*std::min_element(free.begin(), free.end()), 0.0);
  program->setKeepAboveGround(true);
}

// A larger vertical scale keeps the camera's height above the ground under
// it in proportion, so it stays above the surface.
TEST_F(MapFrameGL, VerticalScaleKeepsTheCameraAboveTheGround) {
  useGrid(generateHeights(97, 81, 5), nullptr);
  TerrainCamera low = program->camera();
  low.eye = program->grid().worldVertex(40, 30);
  low.eye.z += 0.5 * program->grid().spacing();
  program->setCamera(low);
  const Vec3& eye = program->camera().eye;
  const double above = eye.z - *surfaceHeightAt(program->grid(), eye.x, eye.y);
  program->setVerticalScaleFactor(4.0);
  const double now = eye.z - *surfaceHeightAt(program->grid(), eye.x, eye.y);
  EXPECT_NEAR(now, 4.0 * above, 1e-6 * above);
  program->setVerticalScaleFactor(1.0);
}

// Over a georeferenced model the status line adds the place under the
// pointer: its latitude and longitude within a tenth of a cell of where
// gdaltransform puts the grid point's pixel centre, at true scale.
TEST_F(MapFrameGL, TheReadoutGivesThePlaceAsGdalDoes) {
  const std::string file = testData("terrain/source/mt_rainier_90m.tif");
  GridHeights heights = readHeights(file.c_str());
  ASSERT_TRUE(heights.field());
  program->replaceGrid(std::move(heights), nullptr);
  ASSERT_TRUE(hasTrueScale(program->grid()));
  const Georeference& place = *program->grid().heights().georeference();
  EXPECT_EQ(program->grid().spacing(), place.columnMetres);
  for (const GridIndex& point : {GridIndex{288, 176}, GridIndex{600, 600}, GridIndex{1100, 40}}) {
    TerrainCamera camera = program->camera();
    camera.eye = program->grid().worldVertex(point.i, point.j);
    camera.eye.z += 3000.0;
    camera.dir = Vec3(0, 0, -1);
    camera.up = Vec3(0, 1, 0);
    program->setCamera(camera);
    drawFrame();
    const std::string text =
        PointerProbe().readout(program->grid(), camera, 640, 480, 320, 240, [&](double column, double row) {
          const std::optional<MapPlace> at = MapLocator(place).locate(column, row);
          return at ? placeText(*at, place) : std::string();
        });
    program->mouseMove(ScreenPoint{320, 240});
    EXPECT_EQ(std::string(program->statusLine->value()), text);
    int i = -1, j = -1;
    double latitude = 0, longitude = 0;
    char north = 0, west = 0;
    const std::size_t at = text.find("m  ");
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str(), "x %d  y %d", &i, &j), 2) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + at + 3, "%lf\u00b0 %c  %lf\u00b0 %c", &latitude, &north, &longitude, &west), 4)
        << text;
    EXPECT_EQ(north, 'N');
    EXPECT_EQ(west, 'W');
    const std::string output = testsupport::commandOutput("echo " + std::to_string(i + 0.5) + " " +
                                                          std::to_string(j + 0.5) + " | gdaltransform -t_srs EPSG:4326 " +
                                                          testsupport::quote(file));
    double lon = 0, lat = 0;
    ASSERT_EQ(std::sscanf(output.c_str(), "%lf %lf", &lon, &lat), 2) << output;
    const double cell = 3.0 / 3600.0;
    EXPECT_NEAR(latitude, lat, 0.1 * cell) << text;
    EXPECT_NEAR(-longitude, lon, 0.1 * cell) << text;
  }
}

// Luminance of a pixel of three bytes.
double luminance(const unsigned char* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

// Pearson's correlation of two equally long series.
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double ma = 0, mb = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    ma += a[k];
    mb += b[k];
  }
  ma /= a.size();
  mb /= b.size();
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    ab += (a[k] - ma) * (b[k] - mb);
    aa += (a[k] - ma) * (a[k] - ma);
    bb += (b[k] - mb) * (b[k] - mb);
  }
  return ab / std::sqrt(aa * bb);
}

// The real models at their true scale, seen from straight above with north
// up and their texture draped: the picture is the texture as it lies, not
// its mirror image (nor turned upside down).
TEST_F(MapFrameGL, RealModelsSeenFromAboveLieAsTheirMaps) {
  const struct {
    const char* model;
    const char* texture;
  } models[] = {
      {"terrain/source/mt_rainier_90m.tif", "terrain/rainier/rainier_1201_texture.tif"},
      {"terrain/source/mt_fuji_90m.tif", "terrain/fuji/fuji_1201_texture.tif"},
      {"terrain/source/mt_everest_90m.tif", "terrain/everest/everest_1201_texture.tif"},
  };
  for (const auto& m : models) {
    const bool carried = std::string(m.model).find("rainier") != std::string::npos;
    std::string model = carried ? testData(m.model) : std::string(), texturePath = carried ? testData(m.texture) : std::string();
    if (!carried) {
      ASSERT_TRUE(largerTestData(m.model, model) && largerTestData(m.texture, texturePath)) << m.model;
    }
    GridHeights heights = readHeights(model.c_str());
    std::unique_ptr<Image> texture = readImage(texturePath.c_str(), kFormatByExtension);
    ASSERT_FALSE(heights.empty()) << m.model;
    ASSERT_TRUE(texture) << m.texture;
    const Image& colours = *texture;
    std::vector<unsigned char> kept(colours.pixels, colours.pixels + colours.size());
    const int tw = colours.width, th = colours.height, channels = colours.channels;
    program->replaceGrid(std::move(heights), std::move(texture));
    program->setDrawTexture(true);
    const TerrainGrid& grid = program->grid();
    TerrainCamera camera = program->camera();
    camera.eye = grid.worldVertex(grid.width() / 2, grid.height() / 2);
    const Vec3 corner = grid.worldVertex(0, 0);
    camera.eye.z += 1.1 * std::fabs(corner.y - camera.eye.y) / std::tan(M_PI / 6);
    camera.dir = Vec3(0, 0, -1);
    camera.up = Vec3(0, 1, 0);
    program->setCamera(camera);
    const Frame frame = drawFrame();
    int left = frame.width, right = -1, top = frame.height, bottom = -1;
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x)
        if (frame.at(x, y)[0] != kClearGreyByte || frame.at(x, y)[1] != kClearGreyByte) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_GT(right - left, 100) << m.model;
    // Mean luminance of 12 x 12 blocks: the relief shifts points by a few
    // pixels under the perspective, blocks keep the picture's layout.
    constexpr int kBlocks = 12;
    std::vector<double> shown, asMap, mirrored, upsideDown;
    auto frameBlock = [&](int a, int b) {
      double sum = 0;
      int n = 0;
      for (int y = top + b * (bottom - top) / kBlocks; y < top + (b + 1) * (bottom - top) / kBlocks; ++y)
        for (int x = left + a * (right - left) / kBlocks; x < left + (a + 1) * (right - left) / kBlocks; ++x, ++n)
          sum += luminance(frame.at(x, y));
      return sum / n;
    };
    auto textureBlock = [&](int a, int b) {
      double sum = 0;
      int n = 0;
      for (int y = b * th / kBlocks; y < (b + 1) * th / kBlocks; ++y)
        for (int x = a * tw / kBlocks; x < (a + 1) * tw / kBlocks; ++x, ++n)
          sum += luminance(&kept[(static_cast<std::size_t>(y) * tw + x) * channels]);
      return sum / n;
    };
    for (int b = 0; b < kBlocks; ++b)
      for (int a = 0; a < kBlocks; ++a) {
        shown.push_back(frameBlock(a, b));
        asMap.push_back(textureBlock(a, b));
        mirrored.push_back(textureBlock(kBlocks - 1 - a, b));
        upsideDown.push_back(textureBlock(a, kBlocks - 1 - b));
      }
    const double straight = correlation(shown, asMap);
    EXPECT_GT(straight, 0.8) << m.model;
    EXPECT_GT(straight, correlation(shown, mirrored) + 0.3) << m.model;
    EXPECT_GT(straight, correlation(shown, upsideDown) + 0.3) << m.model;
  }
  program->setDrawTexture(false);
}

}  // namespace
