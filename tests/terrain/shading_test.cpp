#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "terrain/grid/map_frame.h"
#include "terrain/grid/point_normal.h"
#include "terrain/grid/terrain_cell.h"
#include "terrain/grid/terrain_grid.h"
#include "terrain/shading/height_ramp.h"
#include "terrain/shading/sun_light.h"
#include "terrain/shading/z_range.h"

namespace {

Vec3 unitOf(Vec3 v) {
  v.normalize();
  return v;
}

// A grid of the given levels (row-major, one byte each) and scale.
void makeGrid(TerrainGrid& grid, int width, int height, const unsigned char* levels, const MapFrame& frame) {
  std::unique_ptr<Image> image = Image::create(width, height, 1);
  for (int k = 0; k < width * height; ++k) image->pixels[k] = levels[k];
  grid.replace(GridHeights(std::move(image)), nullptr);
  GridScale scale;
  scale.spacing = 10.0;
  scale.frame = frame;
  scale.heightScale = 2.0;
  scale.heightOffset = -30.0;
  scale.exaggeration = 1.5;
  grid.setScale(scale);
}

TEST(SunLight, ComesFromTheNorthWestFortyFiveDegreesUp) {
  const Vec3 d = sunDirection(kSunAzimuthDegrees, kSunElevationDegrees);
  EXPECT_NEAR(d.x, -0.5, 1e-12);
  EXPECT_NEAR(d.y, 0.5, 1e-12);
  EXPECT_NEAR(d.z, std::sqrt(0.5), 1e-12);
  const Vec3 east = sunDirection(90.0, 0.0);
  EXPECT_NEAR(east.x, 1.0, 1e-12);
  EXPECT_NEAR(east.y, 0.0, 1e-12);
}

// GL lights a cell by its grid-frame normal taken through the frame's
// inverse transpose, against the light given in the grid's frame taken
// through the frame. For every frame (mirrored, stretched) the cosine must
// be the one of the cell's own world shape, made from its corners in the
// world, against the sun in the world.
TEST(SunLight, GridFrameDirectionLightsCellsAsTheWorldDoes) {
  const MapFrame frames[] = {{1.0, -1.0}, {1.0, 1.0}, {-1.0, -1.0}, {1.0, -1.7}, {-1.0, 0.6}};
  const Vec3 sun = sunDirection(kSunAzimuthDegrees, kSunElevationDegrees);
  const unsigned char levels[] = {10, 90, 30, 200, 60, 120, 250, 0, 140};
  for (const MapFrame& frame : frames) {
    TerrainGrid grid;
    makeGrid(grid, 3, 3, levels, frame);
    const Vec3 light = sunInGridFrame(frame, sun);
    const Vec3 lightInWorld = unitOf(gridToWorld(frame, light));
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) {
        const TerrainCell cell = terrainCell(grid, i, j);
        const Vec3 n = cell.normal;
        const Vec3 glNormal = unitOf(Vec3(n.x / frame.x, n.y / frame.y, n.z));
        const Vec3 a = grid.worldVertex(i, j), b = grid.worldVertex(i + 1, j), c = grid.worldVertex(i + 1, j + 1);
        Vec3 world = unitOf(cross(b - a, c - a));
        if (world.z < 0) world = -1.0 * world;
        EXPECT_NEAR(dot(glNormal, lightInWorld), dot(world, sun), 1e-12) << frame.x << " " << frame.y;
      }
  }
}

// On a plane every point's normal is the plane's, edges and corners too; a
// ridge along j gives normals leaning either way across it and upright on
// its crest.
TEST(PointNormal, CentralDifferencesFollowTheSurface) {
  unsigned char plane[20], ridge[20];
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 5; ++i) {
      plane[j * 5 + i] = static_cast<unsigned char>(20 * i + 7 * j);
      ridge[j * 5 + i] = static_cast<unsigned char>(100 - 40 * std::abs(i - 2));
    }
  TerrainGrid flat;
  makeGrid(flat, 5, 4, plane, MapFrame{1.0, -1.0});
  const Vec3 cellNormal = terrainCell(flat, 1, 1).normal;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 5; ++i) {
      const Vec3 n = pointNormal(flat, i, j);
      EXPECT_NEAR(n.x, cellNormal.x, 1e-12) << i << "," << j;
      EXPECT_NEAR(n.y, cellNormal.y, 1e-12) << i << "," << j;
      EXPECT_NEAR(n.z, cellNormal.z, 1e-12) << i << "," << j;
    }
  TerrainGrid crest;
  makeGrid(crest, 5, 4, ridge, MapFrame{1.0, -1.0});
  EXPECT_NEAR(pointNormal(crest, 2, 1).x, 0.0, 1e-12);
  EXPECT_NEAR(pointNormal(crest, 2, 1).z, 1.0, 1e-12);
  EXPECT_LT(pointNormal(crest, 1, 1).x, -0.5);
  EXPECT_GT(pointNormal(crest, 3, 1).x, 0.5);
  EXPECT_NEAR(pointNormal(crest, 0, 3).x, pointNormal(crest, 1, 3).x, 1e-12);
  EXPECT_NEAR(pointNormal(crest, 3, 0).y, 0.0, 1e-12);
}

TEST(ZRange, SpansTheLowestAndHighestPointOnly) {
  const unsigned char levels[] = {40, 41, 200, 90, 17, 60};
  TerrainGrid grid;
  makeGrid(grid, 3, 2, levels, MapFrame{1.0, -1.0});
  const ZRange range = gridZRange(grid);
  EXPECT_DOUBLE_EQ(range.low, grid.vertex(1, 1).z);
  EXPECT_DOUBLE_EQ(range.high, grid.vertex(2, 0).z);
  ZRangeCache cache;
  EXPECT_DOUBLE_EQ(cache.of(grid).high, range.high);
  const unsigned char same[] = {5, 5, 5, 5};
  makeGrid(grid, 2, 2, same, MapFrame{1.0, -1.0});
  EXPECT_DOUBLE_EQ(cache.of(grid).low, cache.of(grid).high);
  EXPECT_DOUBLE_EQ(cache.of(grid).low, grid.vertex(0, 0).z);
  TerrainGrid empty;
  EXPECT_EQ(gridZRange(empty).low, 0.0);
}

double lightness(const RampColour& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

// Grey and viridis rise in lightness from end to end; every ramp tells low
// from high ground and clamps outside [0, 1]; the texels are the ramp.
TEST(HeightRamp, RampsRiseAndTellLowFromHigh) {
  for (const RampChoice& choice : kHeightRamps) {
    const RampColour low = rampColour(choice.ramp, 0.0), high = rampColour(choice.ramp, 1.0);
    EXPECT_GT(std::fabs(low.r - high.r) + std::fabs(low.g - high.g) + std::fabs(low.b - high.b), 0.6) << choice.label;
    const RampColour below = rampColour(choice.ramp, -3.0), above = rampColour(choice.ramp, 7.0);
    EXPECT_EQ(below.g, low.g) << choice.label;
    EXPECT_EQ(above.g, high.g) << choice.label;
    const std::vector<std::uint8_t> texels = rampTexels(choice.ramp);
    ASSERT_EQ(texels.size(), 3u * kRampTexels);
    EXPECT_EQ(texels[3 * (kRampTexels - 1) + 1], std::lround(255 * high.g)) << choice.label;
    EXPECT_EQ(texels[0], std::lround(255 * low.r)) << choice.label;
    if (choice.ramp == HeightRamp::kTerrain) continue;
    for (int k = 1; k <= 64; ++k)
      EXPECT_GT(lightness(rampColour(choice.ramp, k / 64.0)), lightness(rampColour(choice.ramp, (k - 1) / 64.0)))
          << choice.label << " at " << k;
  }
  const RampColour mid = rampColour(HeightRamp::kGrey, 0.25);
  EXPECT_NEAR(mid.r, 0.25, 1e-12);
}

}  // namespace
