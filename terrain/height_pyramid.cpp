/*
 * Builds a pyramid of lowest and highest heights over blocks of cells. One pass over the point
 * rows fills the leaves, then each level merges blocks two by two until one is left. The ranges
 * hold scaled z, so a new scale outdates them as much as new heights do, and the stored revision
 * tells.
 */
#include "terrain/height_pyramid.h"

#include <algorithm>
#include <limits>

namespace {

// Rounds up so that a partial last block counts: 9 cells in blocks of 4 make 3.
int blocksFor(int cells, int cellsPerBlock) { return (cells + cellsPerBlock - 1) / cellsPerBlock; }

void widen(HeightRange& range, const HeightRange& other) {
  range.low = std::min(range.low, other.low);
  range.high = std::max(range.high, other.high);
}

}  // namespace

void HeightPyramid::build(const TerrainGrid& grid) {
  levels_.clear();
  revision_ = grid.revision();
  // Set before the early return, so a grid without cells counts as built, with no levels.
  built_ = true;
  if (!grid.hasCells()) return;

  constexpr double kInf = std::numeric_limits<double>::infinity();
  const int width = grid.width(), height = grid.height();
  Level leaves;
  leaves.columns = blocksFor(width - 1, kLeafCells);
  leaves.rows = blocksFor(height - 1, kLeafCells);
  leaves.ranges.assign(static_cast<std::size_t>(leaves.columns) * leaves.rows, HeightRange{kInf, -kInf});

  // Row by row of points: the range of each block's stretch of the row, then
  // into the one or two block rows the point row borders.
  std::vector<double> z(width);
  std::vector<HeightRange> stretch(leaves.columns);
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) z[i] = grid.vertex(i, j).z;
    for (int b = 0; b < leaves.columns; ++b) {
      // A block of n cells has n + 1 points, so last is inclusive and neighbouring blocks share
      // their border point.
      const int first = b * kLeafCells, last = std::min(first + kLeafCells, width - 1);
      const auto [low, high] = std::minmax_element(z.begin() + first, z.begin() + last + 1);
      stretch[b] = HeightRange{*low, *high};
    }
    const int below = j / kLeafCells;
    // Were kLeafCells 8, point row 16 would widen block rows 1 and 2, row 17 only 2. The range
    // check drops the missing neighbour at the top and bottom edges.
    for (int r : {below, j % kLeafCells == 0 ? below - 1 : -1}) {
      if (r < 0 || r >= leaves.rows) continue;
      HeightRange* row = &leaves.ranges[static_cast<std::size_t>(r) * leaves.columns];
      for (int b = 0; b < leaves.columns; ++b) widen(row[b], stretch[b]);
    }
  }
  levels_.push_back(std::move(leaves));

  while (levels_.back().columns > 1 || levels_.back().rows > 1) {
    const Level& lower = levels_.back();
    Level upper;
    upper.columns = blocksFor(lower.columns, 2);
    upper.rows = blocksFor(lower.rows, 2);
    upper.ranges.assign(static_cast<std::size_t>(upper.columns) * upper.rows, HeightRange{kInf, -kInf});
    for (int r = 0; r < lower.rows; ++r)
      for (int c = 0; c < lower.columns; ++c)
        widen(upper.ranges[static_cast<std::size_t>(r / 2) * upper.columns + c / 2],
              lower.ranges[static_cast<std::size_t>(r) * lower.columns + c]);
    // This may move the levels and leave lower dangling, so upper is complete by now.
    levels_.push_back(std::move(upper));
  }
}
