#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "terrain/exact/cached_culling.h"
#include "terrain/grid/terrain_grid.h"

// Square blocks of cells with the box around each, for culling whole
// blocks against the view. Block (bi, bj) holds cells i in [bi * size,
// (bi + 1) * size) and j likewise, clipped to the grid.
struct CellBlocks {
  int size = 0;
  int columns = 0;  // blocks along i
  int rows = 0;     // blocks along j
  std::vector<Box> boxes;  // block (bi, bj) at bi * rows + bj
};

// Cells per side of a block: small enough that a camera seeing a little of
// the grid draws little more, large enough that the per-frame test is cheap.
constexpr int kBlockCells = 32;

// Blocks of a grid with cells, each box spanning its cells' corners.
CellBlocks buildCellBlocks(const TerrainGrid& grid, int size);

// The same on the given number of threads (the calling one among them; 0
// for every usable core),
// telling progress(share done) now and then from the calling thread and
// stopping early once *cancel is set (then false, and out is not to be
// used). False also when the memory cannot be had.
bool buildCellBlocksInParallel(const TerrainGrid& grid, int size, unsigned threads, CellBlocks& out,
                               const std::function<void(double)>& progress, const std::atomic<bool>* cancel);
