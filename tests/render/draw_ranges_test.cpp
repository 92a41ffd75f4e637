/*
 * Checks how a grid's cells are grouped into blocks with bounding boxes, and how the visible
 * blocks become runs of indices to draw in each band of the cached layout. makeGrid derives the
 * layout and the blocks from one grid, and the range tests pass both to visibleBandRanges with one
 * flag per block. cellsOf turns the runs back into cells, so they can be compared with a plain
 * walk over the grid.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "terrain/exact/cached_draw_ranges.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/view/terrain_camera.h"

namespace {

struct Fixture {
  TerrainGrid grid;
  CachedLayout layout;
  CellBlocks blocks;
};

// Fills f rather than returning a value, because ASSERT_TRUE needs a function that returns void.
// The scale is set before the blocks are built, since their boxes are compared with scaled
// vertices.
void makeGrid(Fixture& f, int width, int height, int blockSize) {
  f.grid.replace(GridHeights(generateHeights(width, height, 9)), nullptr);
  setGridScale(f.grid);
  ASSERT_TRUE(planCachedLayout(width, height, f.layout));
  f.blocks = buildCellBlocks(f.grid, blockSize);
}

TEST(CellBlocks, BoxesHoldEveryCornerOfTheirCells) {
  Fixture f;
  makeGrid(f, 45, 30, 8);
  EXPECT_EQ(f.blocks.columns, 6);  // 44 cells along i
  EXPECT_EQ(f.blocks.rows, 4);     // 29 along j
  for (int i = 0; i < 45; ++i)
    for (int j = 0; j < 30; ++j) {
      // At i = 8 the two block columns are 8 / 8 = 1 and 7 / 8 = 0, so both boxes must hold the
      // point.
      const Vec3 v = f.grid.vertex(i, j);
      // A point is a corner of the cells on both sides of a block edge.
      for (int bi : {std::min(i / 8, 5), std::max(i - 1, 0) / 8})
        for (int bj : {std::min(j / 8, 3), std::max(j - 1, 0) / 8}) {
          const Box& b = f.blocks.boxes[bi * f.blocks.rows + bj];
          EXPECT_TRUE(v.x >= b.min[0] && v.x <= b.max[0] && v.y >= b.min[1] && v.y <= b.max[1] &&
                      v.z >= b.min[2] && v.z <= b.max[2])
              << "point " << i << "," << j << " block " << bi << "," << bj;
        }
    }
}

// The cells the ranges name, in order, as (i, j) pairs.
std::vector<std::pair<int, int>> cellsOf(const Fixture& f, const std::vector<char>& visible) {
  std::vector<std::pair<int, int>> cells;
  std::vector<IndexRange> ranges;
  for (int band = 0; band < f.layout.bandCount; ++band) {
    visibleBandRanges(f.layout, f.blocks, visible, band, ranges);
    std::size_t end = 0;
    for (const IndexRange& r : ranges) {
      // Runs that touch would have been merged.
      if (&r != &ranges.front()) {
        EXPECT_GT(r.first, end) << "runs must be separate and ascending";
      }
      EXPECT_EQ(r.first % 4, 0u);
      EXPECT_EQ(r.count % 4, 0u);
      end = r.first + r.count;
      EXPECT_LE(end, f.layout.indexOf(f.layout.columnsInBand(band), 0));
      for (std::size_t k = r.first; k < end; k += 4) {
        // Four indices make a cell, and cells run along j first. With height 77, index 308 is cell
        // 77: column 77 / 76 = 1, row 77 % 76 = 1.
        const std::size_t cell = k / 4;
        cells.emplace_back(band * f.layout.bandColumns + static_cast<int>(cell / (f.layout.height - 1)),
                           static_cast<int>(cell % (f.layout.height - 1)));
      }
    }
  }
  return cells;
}

TEST(DrawRanges, AllVisibleIsOneRunPerBand) {
  Fixture f;
  makeGrid(f, 200, 700, 32);  // 93 point columns of 700 a band: 3 bands of 92, 92, 15
  ASSERT_EQ(f.layout.bandCount, 3);
  const std::vector<char> visible(f.blocks.boxes.size(), 1);
  std::vector<IndexRange> ranges;
  for (int band = 0; band < f.layout.bandCount; ++band) {
    visibleBandRanges(f.layout, f.blocks, visible, band, ranges);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].first, 0u);
    EXPECT_EQ(ranges[0].count, f.layout.indexOf(f.layout.columnsInBand(band), 0));
  }
}

TEST(DrawRanges, NameExactlyTheCellsOfVisibleBlocksInReferenceOrder) {
  Fixture f;
  makeGrid(f, 101, 77, 16);
  for (int pattern = 0; pattern < 3; ++pattern) {
    // The 100 x 76 cells make 7 x 5 blocks. With 5 blocks to a column, k % 2 gives a checkerboard;
    // the last pattern keeps just the corner block, cells 96 to 99 by 64 to 75.
    std::vector<char> visible(f.blocks.boxes.size());
    for (std::size_t k = 0; k < visible.size(); ++k)
      visible[k] = pattern == 0 ? (k % 3 == 1) : pattern == 1 ? (k % 2 == 0) : (k == visible.size() - 1);
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < 100; ++i)
      for (int j = 0; j < 76; ++j)
        if (visible[(i / 16) * f.blocks.rows + j / 16]) expected.emplace_back(i, j);
    EXPECT_EQ(cellsOf(f, visible), expected) << "pattern " << pattern;
  }
}

TEST(DrawRanges, NoVisibleBlockGivesNoRun) {
  Fixture f;
  makeGrid(f, 40, 40, 8);
  const std::vector<char> visible(f.blocks.boxes.size(), 0);
  // Starts with a leftover run, so the test also shows that the call clears the vector.
  std::vector<IndexRange> ranges{{0, 4}};
  visibleBandRanges(f.layout, f.blocks, visible, 0, ranges);
  EXPECT_TRUE(ranges.empty());
}

}  // namespace
