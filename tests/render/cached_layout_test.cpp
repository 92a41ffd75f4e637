#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "terrain/exact/cached_layout.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/view/terrain_camera.h"
#include "terrain/grid/terrain_cell.h"

namespace {

TEST(CachedLayout, BandsFitSixteenBitIndices) {
  const struct {
    int width, height;
    int bandColumns, bandCount;
  } cases[] = {
      {2, 2, 1, 1},          // one cell
      {301, 233, 280, 2},    // 281 point columns of 233 a band
      {100, 100, 99, 1},     // the whole grid in one band
      {4096, 4096, 15, 273}, // 16 point columns of 4096 a band
      {517, 2000, 31, 17},   // last band of 516 - 16 * 31 = 20 columns
      {3, 32768, 1, 2},      // two point columns are the most a band can hold
  };
  for (const auto& c : cases) {
    CachedLayout layout;
    ASSERT_TRUE(planCachedLayout(c.width, c.height, layout)) << c.width << " x " << c.height;
    EXPECT_EQ(layout.bandColumns, c.bandColumns) << c.width << " x " << c.height;
    EXPECT_EQ(layout.bandCount, c.bandCount) << c.width << " x " << c.height;
    EXPECT_LE(static_cast<std::size_t>(layout.bandColumns + 1) * c.height, kBandPointLimit);
    int columns = 0;
    for (int b = 0; b < layout.bandCount; ++b) {
      EXPECT_GT(layout.columnsInBand(b), 0);
      columns += layout.columnsInBand(b);
    }
    EXPECT_EQ(columns, c.width - 1) << c.width << " x " << c.height;
  }
}

TEST(CachedLayout, RefusesGridsWithoutCellsOrTooTallForABand) {
  const struct {
    int width, height;
  } cases[] = {{1, 100}, {100, 1}, {1, 1}, {0, 0}, {2, 32769}, {5, 100000}};
  for (const auto& c : cases) {
    CachedLayout layout;
    EXPECT_FALSE(planCachedLayout(c.width, c.height, layout)) << c.width << " x " << c.height;
  }
}

// A small generated grid with the viewer's scale.
TerrainGrid& testGrid(TerrainGrid& grid, int width, int height) {
  grid.replace(GridHeights(generateHeights(width, height, 3)), nullptr);
  setGridScale(grid);
  return grid;
}

// The pattern, rebased per band and read through the vertex store, sends
// every cell with the corners of terrainCell in the reference order, and the
// last corner of each cell carries that cell's normal.
TEST(CachedLayout, BandsSendTheReferenceCellsWithTheNormalOnTheLastCorner) {
  for (const auto& size : {std::pair<int, int>{37, 23}, std::pair<int, int>{70, 1500}}) {
    TerrainGrid grid;
    testGrid(grid, size.first, size.second);
    CachedLayout layout;
    ASSERT_TRUE(planCachedLayout(grid.width(), grid.height(), layout));
    std::vector<CachedVertex> store(layout.pointCount());
    for (int i = 0; i < grid.width(); ++i) fillCachedColumn(grid, i, &store[static_cast<std::size_t>(i) * grid.height()]);
    const std::vector<std::uint16_t> pattern = bandIndexPattern(layout);
    ASSERT_EQ(pattern.size(), layout.indexOf(layout.bandColumns, 0));

    std::vector<TerrainCell> sent;
    std::vector<const CachedVertex*> lastCorners;
    for (int band = 0; band < layout.bandCount; ++band) {
      const std::size_t base = static_cast<std::size_t>(band) * layout.bandColumns * grid.height();
      const std::size_t count = layout.indexOf(layout.columnsInBand(band), 0);
      for (std::size_t k = 0; k < count; k += 4) {
        TerrainCell cell{};
        for (int c = 0; c < 4; ++c) {
          const std::size_t point = base + pattern[k + c];
          ASSERT_LT(point, store.size());
          cell.corners[c] = GridIndex{static_cast<int>(point / grid.height()), static_cast<int>(point % grid.height())};
        }
        sent.push_back(cell);
        lastCorners.push_back(&store[base + pattern[k + 3]]);
      }
    }
    std::vector<TerrainCell> expected;
    forEachCell(grid, [&](const TerrainCell& cell) { expected.push_back(cell); });
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) {
      for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(sent[n].corners[c].i, expected[n].corners[c].i) << "cell " << n << " corner " << c;
        ASSERT_EQ(sent[n].corners[c].j, expected[n].corners[c].j) << "cell " << n << " corner " << c;
      }
      const float* normal = lastCorners[n]->normal;
      ASSERT_EQ(normal[0], static_cast<float>(expected[n].normal.x)) << "cell " << n;
      ASSERT_EQ(normal[1], static_cast<float>(expected[n].normal.y)) << "cell " << n;
      ASSERT_EQ(normal[2], static_cast<float>(expected[n].normal.z)) << "cell " << n;
    }
  }
}

TEST(CachedLayout, PointsHoldTheGridsPositionsAndTextureCoordinates) {
  TerrainGrid grid;
  testGrid(grid, 19, 11);
  std::vector<CachedVertex> column(grid.height());
  for (int i : {0, 7, 18}) {
    fillCachedColumn(grid, i, column.data());
    for (int j = 0; j < grid.height(); ++j) {
      const Vec3 v = grid.vertex(i, j);
      const TexCoord st = grid.texCoord(i, j);
      EXPECT_EQ(column[j].position[0], static_cast<float>(v.x));
      EXPECT_EQ(column[j].position[1], static_cast<float>(v.y));
      EXPECT_EQ(column[j].position[2], static_cast<float>(v.z));
      EXPECT_EQ(column[j].texCoord[0], static_cast<float>(st.s));
      EXPECT_EQ(column[j].texCoord[1], static_cast<float>(st.t));
    }
  }
  EXPECT_EQ(column[grid.height() - 1].texCoord[0], 1.0f);
  EXPECT_EQ(column[grid.height() - 1].texCoord[1], 1.0f);
}

}  // namespace
