#include "terrain/readout/height_pyramid.h"

#include <algorithm>
#include <limits>

namespace {

int blocksFor(int cells, int cellsPerBlock) { return (cells + cellsPerBlock - 1) / cellsPerBlock; }

void widen(HeightRange& range, const HeightRange& other) {
  range.low = std::min(range.low, other.low);
  range.high = std::max(range.high, other.high);
}

}  // namespace

void HeightPyramid::build(const TerrainGrid& grid, const std::atomic<bool>* cancel) {
  levels_.clear();
  revision_ = grid.revision();
  built_ = true;
  if (!grid.hasCells()) return;

  constexpr double kInf = std::numeric_limits<double>::infinity();
  const int width = grid.width(), height = grid.height();
  Level leaves;
  leaves.columns = blocksFor(width - 1, kLeafCells);
  leaves.rows = blocksFor(height - 1, kLeafCells);

  // Height grows or falls with the level alike at every point, so a block's
  // lowest and highest points by level are its lowest and highest by height
  // (whichever way round): find those, then take their heights from vertex.
  struct Extremes {
    double lowLevel = kInf;
    double highLevel = -kInf;
    GridIndex low{0, 0};
    GridIndex high{0, 0};
  };
  std::vector<Extremes> extremes(static_cast<std::size_t>(leaves.columns) * leaves.rows);
  std::vector<double> row(width);
  std::vector<Extremes> stretch(leaves.columns);
  // Row by row of points: the extremes of each block's stretch of the row,
  // then into the one or two block rows the point row borders.
  for (int j = 0; j < height; ++j) {
    if (cancel && j % 256 == 0 && cancel->load()) {
      levels_.clear();
      built_ = false;
      return;
    }
    for (int i = 0; i < width; ++i) row[i] = grid.level(i, j);
    for (int b = 0; b < leaves.columns; ++b) {
      const int first = b * kLeafCells, last = std::min(first + kLeafCells, width - 1);
      const auto [low, high] = std::minmax_element(row.begin() + first, row.begin() + last + 1);
      stretch[b] = Extremes{*low, *high, GridIndex{static_cast<int>(low - row.begin()), j},
                            GridIndex{static_cast<int>(high - row.begin()), j}};
    }
    const int below = j / kLeafCells;
    for (int r : {below, j % kLeafCells == 0 ? below - 1 : -1}) {
      if (r < 0 || r >= leaves.rows) continue;
      Extremes* blocks = &extremes[static_cast<std::size_t>(r) * leaves.columns];
      for (int b = 0; b < leaves.columns; ++b) {
        if (stretch[b].lowLevel < blocks[b].lowLevel) {
          blocks[b].lowLevel = stretch[b].lowLevel;
          blocks[b].low = stretch[b].low;
        }
        if (stretch[b].highLevel > blocks[b].highLevel) {
          blocks[b].highLevel = stretch[b].highLevel;
          blocks[b].high = stretch[b].high;
        }
      }
    }
  }
  leaves.ranges.reserve(extremes.size());
  for (const Extremes& e : extremes) {
    const double a = grid.vertex(e.low.i, e.low.j).z, b = grid.vertex(e.high.i, e.high.j).z;
    leaves.ranges.push_back(HeightRange{std::min(a, b), std::max(a, b)});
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
    levels_.push_back(std::move(upper));
  }
}
