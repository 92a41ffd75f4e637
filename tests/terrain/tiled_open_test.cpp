#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <optional>
#include <string>

#include "terrain/app/terrain_frame.h"
#include "terrain/files/map_locator.h"
#include "terrain/files/terrain_files.h"
#include "terrain/grid/vertical_scale.h"
#include "terrain/tiles/height_source.h"
#include "terrain/tiles/tiling_choice.h"
#include "test_data.h"

namespace {

const std::string kRainier = testData("terrain/source/mt_rainier_90m.tif");
const std::string kRainierPicture = testData("terrain/rainier/rainier_1201_height.tif");

// Sets the tiling threshold for the life of the object, or clears it.
class TileAbove {
 public:
  explicit TileAbove(const char* points) {
    if (points)
      setenv(kTileAboveVariable, points, 1);
    else
      unsetenv(kTileAboveVariable);
  }
  ~TileAbove() { unsetenv(kTileAboveVariable); }
};

GridHeights readWith(const char* threshold, const std::string& name) {
  const TileAbove above(threshold);
  return readHeights(name.c_str());
}

TEST(TiledOpen, WhichFilesOpenTiled) {
  const struct {
    const char* threshold;
    const std::string& name;
    bool tiled;
  } cases[] = {
      {nullptr, kRainier, false},         // a small elevation model: whole
      {"0", kRainier, true},              // forced: tiled
      {"1442401", kRainier, false},       // exactly its points: whole
      {"1442400", kRainier, true},        // one point fewer: tiled
      {"0", kRainierPicture, false},      // an 8-bit picture goes to the image readers
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " with " + (c.threshold ? c.threshold : "no threshold"));
    const GridHeights heights = readWith(c.threshold, c.name);
    ASSERT_FALSE(heights.empty());
    EXPECT_EQ(heights.tiles() != nullptr, c.tiled);
    EXPECT_EQ(heights.fullWidth(), 1201);
    EXPECT_EQ(heights.width(), c.tiled ? 601 : 1201);
  }
}

// The whole read and the tiled one of the same file, each in a grid with
// its scale.
struct BothReads {
  TerrainGrid whole, tiled;
  explicit BothReads(bool trueScale) {
    whole.replace(readWith(nullptr, kRainier), nullptr);
    tiled.replace(readWith("0", kRainier), nullptr);
    setGridScale(whole, trueScale, 1.0);
    setGridScale(tiled, trueScale, 1.0);
  }
};

void expectNear(const Vec3& a, const Vec3& b, double tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(TiledOpen, StartCameraWorldAndMapPlacesAreTheWholeReads) {
  for (bool trueScale : {false, true}) {
    SCOPED_TRACE(trueScale ? "true scale" : "fixed scale");
    BothReads reads(trueScale);
    const TerrainGrid &whole = reads.whole, &tiled = reads.tiled;
    ASSERT_TRUE(tiled.isCoarse());
    EXPECT_EQ(tiled.heights().tiles()->pyramid().width(), 1201);
    // The same start camera: eye, direction, far plane and step.
    for (double step : {1.0, 8.0}) {
      const TerrainCamera a = startCamera(whole, step, std::nullopt), b = startCamera(tiled, step, std::nullopt);
      expectNear(a.eye, b.eye, 1e-6);
      expectNear(a.dir, b.dir, 1e-12);
      EXPECT_NEAR(a.zFar, b.zFar, 1e-6);
      EXPECT_DOUBLE_EQ(a.step, b.step);
    }
    // The same extent: the corners lie where the whole grid's do.
    expectNear(tiled.worldVertex(600, 600), whole.worldVertex(1200, 1200), 1e-6);
    expectNear(tiled.worldVertex(600, 0), whole.worldVertex(1200, 0), 1e-6);
    // The summit, at column 287, row 177: the coarse point nearest it is
    // within a coarse cell of it and below it.
    const Vec3 summit = whole.worldVertex(287, 177), near = tiled.worldVertex(144, 88);
    EXPECT_LE(std::hypot(summit.x - near.x, summit.y - near.y), 2.0 * std::hypot(whole.spacing(), whole.spacing() * std::fabs(whole.frame().y)));
    EXPECT_LE(near.z, summit.z + 1e-9);
    EXPECT_EQ(trueScaleLabel(tiled), trueScaleLabel(whole));
  }
  // The same map places, through each grid's own georeference.
  BothReads reads(true);
  const MapLocator whole(*reads.whole.heights().georeference()), tiled(*reads.tiled.heights().georeference());
  ASSERT_TRUE(whole.valid());
  ASSERT_TRUE(tiled.valid());
  for (const auto& [column, row] : {std::pair<double, double>{0, 0}, {600, 600}, {144, 88}, {300.5, 17.25}}) {
    const std::optional<MapPlace> a = tiled.locate(column, row), b = whole.locate(column * 2, row * 2);
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(a->latitude, b->latitude, 1e-9);
    EXPECT_NEAR(a->longitude, b->longitude, 1e-9);
  }
}

}  // namespace
