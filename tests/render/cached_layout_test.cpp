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
      {4096, 4096, 14, 293}, // 15 columns of 4098 (padded) a band
      {517, 2000, 31, 17},   // last band of 516 - 16 * 31 = 20 columns
      {3, 32768, 1, 2},      // two point columns are the most a band can hold
  };
  for (const auto& c : cases) {
    CachedLayout layout;
    ASSERT_TRUE(planCachedLayout(c.width, c.height, layout)) << c.width << " x " << c.height;
    EXPECT_EQ(layout.bandColumns, c.bandColumns) << c.width << " x " << c.height;
    EXPECT_EQ(layout.bandCount, c.bandCount) << c.width << " x " << c.height;
    EXPECT_LE(static_cast<std::size_t>(layout.bandColumns) * layout.columnPoints + c.height, kBandPointLimit);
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
    // A cell needs two points each way, so a side of 1 or 0 has none. At height 32769 even two
    // point columns make 65538 points, too many for one band.
    int width, height;
  } cases[] = {{1, 100}, {100, 1}, {1, 1}, {0, 0}, {2, 32769}, {5, 100000}};
  for (const auto& c : cases) {
    CachedLayout layout;
    EXPECT_FALSE(planCachedLayout(c.width, c.height, layout)) << c.width << " x " << c.height;
  }
}

// The four corners of a cell, one column's stride apart, take four distinct
// slots of the software GL's vertex cache, so each grid point is shaded once
// per run of cells down a column rather than again for its neighbour.
TEST(CachedLayout, CellCornersTakeDistinctVertexCacheSlots) {
  const struct {
    int height, columnPoints;
  } cases[] = {
      {2, 2}, {233, 233}, {254, 254},     // no two corners share a slot
      {255, 258}, {256, 258}, {257, 258}, // strides of 255, 256 and 257 would
      {2048, 2050}, {4096, 4098},         // put two corners in one slot
      {8193, 8194}, {16385, 16386},
      {32768, 32768},                     // no room for padding in a band
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cachedColumnPoints(c.height), c.columnPoints) << c.height;
    CachedLayout layout;
    ASSERT_TRUE(planCachedLayout(3, c.height, layout)) << c.height;
    EXPECT_EQ(layout.columnPoints, c.columnPoints) << c.height;
    if (c.height == 32768) continue;
    const std::vector<std::uint16_t> pattern = bandIndexPattern(layout);
    for (std::size_t k = 0; k + 4 <= pattern.size(); k += 4) {
      bool taken[kVertexCacheSlots] = {};
      for (int corner = 0; corner < 4; ++corner) {
        const int slot = pattern[k + corner] % kVertexCacheSlots;
        ASSERT_FALSE(taken[slot]) << c.height << ", cell " << k / 4;
        taken[slot] = true;
      }
    }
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
  // 512 points a column are padded; the padding is never sent.
  for (const auto& size : {std::pair<int, int>{37, 23}, std::pair<int, int>{70, 1500}, std::pair<int, int>{300, 512}}) {
    TerrainGrid grid;
    testGrid(grid, size.first, size.second);
    CachedLayout layout;
    ASSERT_TRUE(planCachedLayout(grid.width(), grid.height(), layout));
    std::vector<CachedVertex> store(layout.pointCount());
    const std::size_t stride = static_cast<std::size_t>(layout.columnPoints);
    for (int i = 0; i < grid.width(); ++i) fillCachedStride(layout, grid, i, &store[i * stride]);
    const std::vector<std::uint16_t> pattern = bandIndexPattern(layout);
    ASSERT_EQ(pattern.size(), layout.indexOf(layout.bandColumns, 0));

    std::vector<TerrainCell> sent;
    std::vector<const CachedVertex*> lastCorners;
    for (int band = 0; band < layout.bandCount; ++band) {
      const std::size_t base = static_cast<std::size_t>(band) * layout.bandColumns * stride;
      const std::size_t count = layout.indexOf(layout.columnsInBand(band), 0);
      for (std::size_t k = 0; k < count; k += 4) {
        TerrainCell cell{};
        for (int c = 0; c < 4; ++c) {
          const std::size_t point = base + pattern[k + c];
          ASSERT_LT(point, store.size());
          ASSERT_LT(point % stride, static_cast<std::size_t>(grid.height()));
          cell.corners[c] = GridIndex{static_cast<int>(point / stride), static_cast<int>(point % stride)};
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
  // The buffer still holds column 18, the last one filled, so its last point is the far corner of
  // the grid, where both coordinates reach 1. Keep 18 last in the list above.
  EXPECT_EQ(column[grid.height() - 1].texCoord[0], 1.0f);
  EXPECT_EQ(column[grid.height() - 1].texCoord[1], 1.0f);
}

}  // namespace
