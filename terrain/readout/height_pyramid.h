#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "terrain/grid/terrain_grid.h"

// Lowest and highest height of the grid points over a rectangle of cells.
struct HeightRange {
  double low;
  double high;
};

// Height ranges of the grid's cells in square blocks, halved level by level
// up to one node for the whole grid, so that a line of sight can skip every
// block it passes above or below. Level 0 holds blocks of kLeafCells x
// kLeafCells cells (fewer along the grid's last row and column); a node of
// level k covers the 2 x 2 nodes below it, kLeafCells << k cells a side.
// Heights are the z of the grid's own vertex positions, so a cell's
// triangles lie inside the ranges of every node over it.
class HeightPyramid {
 public:
  static constexpr int kLeafCells = 8;

  // Builds the ranges for the grid as it is now (its revision). Stops,
  // built for no grid, once cancel (when given) is set from another thread.
  void build(const TerrainGrid& grid, const std::atomic<bool>* cancel = nullptr);
  // True when built for the grid's current revision.
  bool isFor(const TerrainGrid& grid) const { return built_ && revision_ == grid.revision(); }

  // 0 for a grid without cells; otherwise the top level is levels() - 1
  // and has a single node.
  int levels() const { return static_cast<int>(levels_.size()); }
  int columns(int level) const { return levels_[level].columns; }
  int rows(int level) const { return levels_[level].rows; }
  HeightRange range(int level, int column, int row) const {
    const Level& l = levels_[level];
    return l.ranges[static_cast<std::size_t>(row) * l.columns + column];
  }
  static int cellsPerNode(int level) { return kLeafCells << level; }

 private:
  struct Level {
    int columns = 0;
    int rows = 0;
    std::vector<HeightRange> ranges;
  };

  std::vector<Level> levels_;
  std::uint64_t revision_ = 0;
  bool built_ = false;
};
