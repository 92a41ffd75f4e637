#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "terrain/grid/height_field.h"
#include "terrain/readout/pointer_readout.h"
#include "terrain/view/terrain_camera.h"
#include "test_images.h"

namespace {

TEST(PointerText, Format) {
  const struct {
    GridIndex point;
    double level;
    std::optional<double> metres;
    const char* want;
  } cases[] = {
      {{602, 311}, 143.2, 2590.0, "x 602  y 311  level 143.2  2590 m"},
      {{0, 0}, 0, std::nullopt, "x 0  y 0  level 0.0"},
      {{4095, 4095}, 255, std::nullopt, "x 4095  y 4095  level 255.0"},
      {{5, 6}, 12.26, -431.4, "x 5  y 6  level 12.3  -431 m"},
      {{7, 8}, 99.96, 4371.6, "x 7  y 8  level 100.0  4372 m"},
  };
  for (const auto& c : cases) EXPECT_EQ(pointerText(c.point, c.level, c.metres), c.want);
}

TEST(NearestGridPoint, TheNearerCornerOfTheCellMet) {
  TerrainGrid grid;
  grid.replace(GridHeights(filledImage(5, 5, 1, 0)), nullptr);
  setGridScale(grid);
  setSpacing(grid, 10);
  const struct {
    double x, y;
    GridIndex cell, want;
  } cases[] = {
      {21, 32, {2, 3}, {2, 3}},   {24.9, 35.1, {2, 3}, {2, 4}}, {25, 35, {2, 3}, {3, 4}},
      {29.99, 30, {2, 3}, {3, 3}}, {40, 40, {3, 3}, {4, 4}},     {0, 0, {0, 0}, {0, 0}},
  };
  for (const auto& c : cases) {
    const TerrainHit hit{0.5, Vec3(c.x, c.y, 0), c.cell};
    const GridIndex got = nearestGridPoint(grid, hit);
    EXPECT_EQ(got.i, c.want.i) << c.x << "," << c.y;
    EXPECT_EQ(got.j, c.want.j) << c.x << "," << c.y;
  }
}

// A camera straight above grid point (i, j), looking down with north at
// the top of the view.
TerrainCamera lookingDownAt(const TerrainGrid& grid, int i, int j) {
  TerrainCamera camera;
  camera.eye = gridToWorld(grid.frame(), Vec3(i * grid.spacing(), j * grid.spacing(), 6000));
  camera.dir = Vec3(0, 0, -1);
  camera.up = Vec3(0, 1, 0);
  camera.zFar = 100000;
  return camera;
}

TEST(PointerProbe, ReadsThePointUnderThePixelAndNothingOverTheSky) {
  TerrainGrid grid;
  grid.replace(GridHeights(filledImage(6, 6, 1, 10)), nullptr);
  setGridScale(grid);
  setSpacing(grid, 100);
  changeHeights(grid, {2 + 3 * 6}, 143);
  grid.markChanged();
  PointerProbe probe;
  TerrainCamera camera = lookingDownAt(grid, 2, 3);
  EXPECT_EQ(probe.readout(grid, camera, 101, 101, 50, 50), "x 2  y 3  level 143.0");
  // Up in the view is north: a pixel near the top looks at a row nearer the
  // file's top row, one near the right edge at a column further east.
  const std::optional<GridIndex> above = probe.pointAt(grid, camera, 101, 101, 50, 48);
  ASSERT_TRUE(above.has_value());
  EXPECT_EQ(above->i, 2);
  EXPECT_LT(above->j, 3);
  const std::optional<GridIndex> right = probe.pointAt(grid, camera, 101, 101, 52, 50);
  ASSERT_TRUE(right.has_value());
  EXPECT_GT(right->i, 2);
  EXPECT_EQ(right->j, 3);
  // Outside the view there is nothing to read.
  EXPECT_EQ(probe.readout(grid, camera, 101, 101, -1, 50), "");
  EXPECT_EQ(probe.readout(grid, camera, 101, 101, 50, 101), "");
  // Turned to look up: sky.
  camera.dir = Vec3(0, 0, 1);
  camera.up = Vec3(0, -1, 0);
  EXPECT_EQ(probe.readout(grid, camera, 101, 101, 50, 50), "");
}

TEST(PointerProbe, BuildsItsPyramidAgainWhenTheGridChanges) {
  TerrainGrid grid;
  grid.replace(GridHeights(filledImage(40, 3, 1, 0)), nullptr);
  setGridScale(grid);
  setSpacing(grid, 100);
  grid.markChanged();
  // Level along +x, a little above the flat ground, from beyond the grid.
  TerrainCamera camera;
  camera.eye = gridToWorld(grid.frame(), Vec3(-50, 100, grid.vertex(0, 0).z + 500));
  camera.dir = Vec3(1, 0, 0);
  camera.up = Vec3(0, 0, 1);
  camera.zFar = 100000;
  PointerProbe probe;
  EXPECT_EQ(probe.readout(grid, camera, 101, 101, 50, 50), "");
  // A wall across column 30 rises into the line of sight.
  changeHeights(grid, {30, 30 + 40, 30 + 2 * 40}, 255);
  grid.markChanged();
  const std::optional<GridIndex> wall = probe.pointAt(grid, camera, 101, 101, 50, 50);
  ASSERT_TRUE(wall.has_value());
  // The sight meets the wall's slope near its foot.
  EXPECT_EQ(wall->i, 29);
  EXPECT_EQ(wall->j, 1);
}

}  // namespace

namespace {

TEST(PointerProbe, GivesMetresWhenTheHeightsCarryThem) {
  for (bool metres : {true, false}) {
    auto field = HeightField::create(6, 6);
    for (int k = 0; k < 36; ++k) field->levels()[k] = 20.0f;
    field->levels()[2 + 3 * 6] = 143.25f;
    if (metres) field->setMetres(263.0, (4371.0 - 263.0) / 255.0);
    TerrainGrid grid;
    grid.replace(GridHeights(std::move(field)), nullptr);
    setGridScale(grid);
    setSpacing(grid, 100);
    grid.markChanged();
    PointerProbe probe;
    const std::string want = metres ? "x 2  y 3  level 143.2  2571 m" : "x 2  y 3  level 143.2";
    EXPECT_EQ(probe.readout(grid, lookingDownAt(grid, 2, 3), 101, 101, 50, 50), want);
  }
}

}  // namespace
