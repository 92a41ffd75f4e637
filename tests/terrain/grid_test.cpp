/*
 * Checks how a terrain grid turns stored height levels into world positions, texture coordinates,
 * metres and cell normals. Heights come either from a picture of bytes or from a field of floats,
 * and both go through the same level, vertex and size queries. The spacing depends on the grid's
 * width, so tests of positions load heights first and call setGridScale after. The cell tests
 * build on those vertices, taking corners and a normal from one cell and then walking a whole
 * grid.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "terrain/view/terrain_camera.h"
#include "terrain/grid/terrain_cell.h"
#include "terrain/grid/terrain_grid.h"
#include "test_images.h"

namespace {

// The spacing is 4096 / width * 60, so the width of the ground covered stays the same while the
// points get denser: 512 points give 8 * 60 = 480. A single column still gets a finite spacing,
// 4096 * 60 = 245760.
TEST(TerrainGrid, SpacingFollowsWidth) {
  const struct {
    int width;
    double spacing;
  } cases[] = {{4096, 60.0}, {512, 480.0}, {1024, 240.0}, {1, 245760.0}};
  for (const auto& c : cases) {
    TerrainGrid grid;
    setHeights(grid, filledImage(c.width, 1, 1, 0));
    setGridScale(grid);
    EXPECT_DOUBLE_EQ(grid.spacing(), c.spacing) << c.width;
    EXPECT_EQ(grid.heightScale(), 10.004);
    EXPECT_EQ(grid.heightOffset(), 284.0);
    EXPECT_EQ(grid.exaggeration(), 3.6);
  }
}

// A vertex is (i * spacing, j * spacing, level * exaggeration * heightScale + heightOffset). Level
// 200 gives 200 * 3.6 * 10.004 + 284 = 7486.88.
TEST(TerrainGrid, VertexScalesIndicesAndLevels) {
  TerrainGrid grid;
  auto picture = filledImage(4, 3, 1, 0);
  // Pixels are stored row by row, so point (i, j) is at i + j * width; here (2, 1) is byte 6.
  picture->pixels[2 + 1 * 4] = 200;
  picture->pixels[3 + 2 * 4] = 255;
  setHeights(grid, std::move(picture));
  setGridScale(grid);  // spacing 61440
  const Vec3 p = grid.vertex(2, 1);
  EXPECT_DOUBLE_EQ(p.x, 2 * 61440.0);
  EXPECT_DOUBLE_EQ(p.y, 61440.0);
  EXPECT_DOUBLE_EQ(p.z, 7486.88);
  // Levels are unsigned: 255 is the top, not -1, and 0 sits at the offset.
  EXPECT_DOUBLE_EQ(grid.vertex(3, 2).z, 9467.672);
  EXPECT_EQ(grid.vertex(0, 0).z, 284.0);
  EXPECT_EQ(grid.vertex(0, 0).x, 0.0);
}

// Pixels are interleaved, three bytes a point, so the values 250 put in the other channels would
// show up in a height if the stride or channel were wrong.
TEST(TerrainGrid, MultiChannelHeightReadsFirstChannelOnly) {
  TerrainGrid grid;
  auto picture = filledImage(2, 2, 3, 7);
  unsigned char* px = picture->pixels;
  px[3] = 100;  // red of point (1, 0)
  px[4] = 250;  // green and blue of it are ignored
  px[5] = 250;
  px[2] = 250;  // blue of point (0, 0)
  // Point (0, 1) starts at byte (0 + 1 * 2) * 3 = 6.
  px[6] = 1;
  // The move gives the picture away, so every write through px has to come before it.
  setHeights(grid, std::move(picture));
  setGridScale(grid);
  const double perLevel = 3.6 * 10.004;
  EXPECT_DOUBLE_EQ(grid.vertex(1, 0).z, 100 * perLevel + 284.0);
  EXPECT_DOUBLE_EQ(grid.vertex(0, 0).z, 7 * perLevel + 284.0);
  EXPECT_DOUBLE_EQ(grid.vertex(0, 1).z, 1 * perLevel + 284.0);
  // Only the first channel is kept: one byte a point.
  EXPECT_EQ(grid.heights().bytes(), 4u);
}

// Coordinates are i / (width - 1) and j / (height - 1), so the last point lands exactly on 1. With
// 5 by 3 points, (1, 1) gives 1/4 and 1/2.
TEST(TerrainGrid, TextureCoordinatesSpanTheGrid) {
  TerrainGrid grid;
  grid.replace(GridHeights(filledImage(5, 3, 1, 0)), filledImage(64, 7, 3, 0));  // the texture's size plays no part
  const struct {
    int i, j;
    double s, t;
  } cases[] = {{0, 0, 0.0, 0.0}, {4, 2, 1.0, 1.0}, {1, 1, 0.25, 0.5}, {4, 0, 1.0, 0.0}};
  for (const auto& c : cases) {
    const TexCoord st = grid.texCoord(c.i, c.j);
    EXPECT_EQ(st.s, c.s) << c.i << "," << c.j;
    EXPECT_EQ(st.t, c.t) << c.i << "," << c.j;
  }
}

// A cell needs a neighbour in both directions, so a single row or column has none however long it
// is. A grid never given heights counts as width 0.
TEST(TerrainGrid, CellsNeedTwoPointsEachWay) {
  const struct {
    int width, height;
    bool cells;
  } cases[] = {{1, 1, false}, {1, 50, false}, {50, 1, false}, {2, 2, true}, {3, 2, true}};
  for (const auto& c : cases) {
    TerrainGrid grid;
    setHeights(grid, filledImage(c.width, c.height, 1, 0));
    EXPECT_EQ(grid.hasCells(), c.cells) << c.width << "x" << c.height;
  }
  TerrainGrid empty;
  EXPECT_FALSE(empty.hasCells());
  EXPECT_EQ(empty.width(), 0);
}

// A field whose level at (i, j) is base + i + 10 j.
std::unique_ptr<HeightField> rampField(int width, int height, float base) {
  // The sides must be at least 1, as create gives null otherwise and the result is used unchecked.
  std::unique_ptr<HeightField> field = HeightField::create(width, height);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) field->levels()[j * width + i] = base + i + 10.0f * j;
  return field;
}

TEST(TerrainGrid, HeightFieldLevelsKeepTheirFractions) {
  TerrainGrid grid;
  grid.replace(GridHeights(rampField(3, 2, 0.25f)), nullptr);
  setGridScale(grid);
  EXPECT_EQ(grid.width(), 3);
  EXPECT_EQ(grid.height(), 2);
  EXPECT_TRUE(grid.hasCells());
  EXPECT_TRUE(grid.hasHeights());
  // 0.25 + 2 + 10 * 1 = 12.25, a value a float holds exactly, so the comparison can be exact;
  // rounding to bytes would lose the quarter.
  EXPECT_EQ(grid.level(2, 1), 12.25);
  EXPECT_DOUBLE_EQ(grid.vertex(2, 1).z, 12.25 * 3.6 * 10.004 + 284.0);
  EXPECT_DOUBLE_EQ(grid.vertex(2, 1).x, 2 * 4096.0 / 3 * 60.0);
  EXPECT_EQ(grid.vertex(0, 0).z, 0.25 * 3.6 * 10.004 + 284.0);
}

TEST(TerrainGrid, MetresOnlyWithAFieldThatHasThem) {
  TerrainGrid grid;
  EXPECT_FALSE(grid.hasMetres());
  setHeights(grid, filledImage(2, 2, 1, 9));
  EXPECT_FALSE(grid.hasMetres());
  // NaN is the answer when no metres are known, and it compares unequal even to itself, hence
  // isnan.
  EXPECT_TRUE(std::isnan(grid.metresAt(9.0)));
  grid.replace(GridHeights(rampField(2, 2, 0.0f)), nullptr);
  EXPECT_FALSE(grid.hasMetres());
  // Rainier: 263 m at level 0, 4371 m at 255.
  std::unique_ptr<HeightField> field = rampField(2, 2, 0.0f);
  // The arguments are the metres at level 0 and the metres per level. Halfway, 127.5 levels add
  // 2054 to 263, giving 2317.
  field->setMetres(263.0, (4371.0 - 263.0) / 255.0);
  grid.replace(GridHeights(std::move(field)), nullptr);
  ASSERT_TRUE(grid.hasMetres());
  EXPECT_DOUBLE_EQ(grid.metresAt(0.0), 263.0);
  EXPECT_DOUBLE_EQ(grid.metresAt(255.0), 4371.0);
  EXPECT_DOUBLE_EQ(grid.metresAt(127.5), 2317.0);
}

// Switching from field to picture must leave no trace of the field, or the level and size queries
// could answer from old data. The revision differs after each replacement, which lets a holder of
// an earlier number notice the change.
TEST(TerrainGrid, ReplaceKeepsOneKindOfHeightsAndGivesANewRevision) {
  TerrainGrid grid;
  const std::uint64_t first = grid.revision();
  grid.replace(GridHeights(rampField(4, 3, 0.5f)), filledImage(2, 2, 3, 0));
  const std::uint64_t second = grid.revision();
  EXPECT_NE(second, first);
  EXPECT_FALSE(grid.heights().picture());
  EXPECT_TRUE(grid.texture());
  grid.replace(GridHeights(filledImage(5, 2, 1, 7)), nullptr);
  EXPECT_NE(grid.revision(), second);
  EXPECT_FALSE(grid.heights().field());
  EXPECT_EQ(grid.width(), 5);
  EXPECT_EQ(grid.level(4, 1), 7.0);
  // A null field is accepted and means no heights, so the width falls back to 0 rather than
  // staying at 5.
  grid.replace(GridHeights(std::unique_ptr<HeightField>()), nullptr);
  EXPECT_FALSE(grid.hasHeights());
  EXPECT_EQ(grid.width(), 0);
}

TEST(HeightField, RefusesSidesBelowOne) {
  EXPECT_FALSE(HeightField::create(0, 5));
  EXPECT_FALSE(HeightField::create(5, -1));
  const std::unique_ptr<HeightField> one = HeightField::create(1, 1);
  ASSERT_TRUE(one);
  EXPECT_FALSE(one->hasMetres());
}

TEST(TerrainCell, FlatCellPointsStraightUp) {
  TerrainGrid grid;
  setHeights(grid, filledImage(3, 3, 1, 90));
  setGridScale(grid);
  const TerrainCell cell = terrainCell(grid, 1, 0);
  EXPECT_DOUBLE_EQ(cell.normal.x, 0.0);
  EXPECT_DOUBLE_EQ(cell.normal.y, 0.0);
  EXPECT_DOUBLE_EQ(cell.normal.z, 1.0);
}

// The order fixes which way the normal points: counter-clockwise seen from above makes it point
// up. Cell (2, 1) is in the last column of cells, so its corners reach the grid's edge at i = 3.
TEST(TerrainCell, CornersRunCounterClockwiseFromCellOrigin) {
  TerrainGrid grid;
  setHeights(grid, filledImage(4, 4, 1, 0));
  setGridScale(grid);
  const TerrainCell cell = terrainCell(grid, 2, 1);
  const int expected[4][2] = {{2, 1}, {3, 1}, {3, 2}, {2, 2}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(cell.corners[k].i, expected[k][0]) << k;
    EXPECT_EQ(cell.corners[k].j, expected[k][1]) << k;
  }
}

TEST(TerrainCell, NormalComesFromFirstThreeCorners) {
  TerrainGrid grid;
  auto picture = filledImage(2, 2, 1, 0);
  unsigned char* px = picture->pixels;
  px[1] = 10;  // b = (1, 0) raised
  px[2] = 255;  // the fourth corner (0, 1) must not enter the normal
  setHeights(grid, std::move(picture));
  setGridScale(grid);
  const double s = grid.spacing(), dz = 10 * 3.6 * 10.004;
  // This is the cross product of (b - a) and (c - a), with a = (0, 0), b = (1, 0) and c = (1, 1).
  // Raising b tilts the normal towards negative x and positive y.
  Vec3 expected(-s * dz, s * dz, s * s);  // (-s(zb - za), s(zb - zc), s^2), za = zc = level 0
  expected.normalize();
  const TerrainCell cell = terrainCell(grid, 0, 0);
  EXPECT_NEAR(cell.normal.x, expected.x, 1e-15);
  EXPECT_NEAR(cell.normal.y, expected.y, 1e-15);
  EXPECT_NEAR(cell.normal.z, expected.z, 1e-15);
  EXPECT_GT(cell.normal.z, 0.0);
}

// 3 by 4 points make 2 by 3 cells, six visits in all. The unequal sides make a swap of the two
// loops, or a walk one cell too far, change the list.
TEST(TerrainCell, ForEachCellWalksColumnsOuterRowsInner) {
  TerrainGrid grid;
  setHeights(grid, filledImage(3, 4, 1, 0));
  std::vector<std::pair<int, int>> seen;
  forEachCell(grid, [&](const TerrainCell& cell) { seen.emplace_back(cell.corners[0].i, cell.corners[0].j); });
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
  EXPECT_EQ(seen, expected);
}

// The callback must not run even once here, since a cell would need corners outside the grid.
TEST(TerrainCell, ForEachCellSkipsGridsWithoutCells) {
  for (const auto& size : {std::pair<int, int>{1, 9}, {9, 1}, {1, 1}}) {
    TerrainGrid grid;
    setHeights(grid, filledImage(size.first, size.second, 1, 0));
    int calls = 0;
    forEachCell(grid, [&](const TerrainCell&) { ++calls; });
    EXPECT_EQ(calls, 0);
  }
}

}  // namespace
