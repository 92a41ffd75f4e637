/*
 * Cuts a grid's cells into square blocks and finds the box around each, on one thread or several.
 * Both builders size the vector first, as filling reads the block size and row count from the
 * plan, then fill one block column at a time. A column writes only its own run of boxes, so the
 * threads need no lock.
 */
#include "terrain/exact/cached_blocks.h"

#include <algorithm>
#include <new>
#include <thread>

#include "terrain/work/parallel_for.h"

namespace {

// Sizes the blocks of a grid with cells, boxes unset.
void planBlocks(const TerrainGrid& grid, int size, CellBlocks& blocks) {
  const int cellsI = grid.width() - 1, cellsJ = grid.height() - 1;
  blocks.size = size;
  // Rounds up so that a partial last block counts: 70 cells at size 32 give 101 / 32 = 3 blocks,
  // the last with 6 cells.
  blocks.columns = (cellsI + size - 1) / size;
  blocks.rows = (cellsJ + size - 1) / size;
  blocks.boxes.resize(static_cast<std::size_t>(blocks.columns) * blocks.rows);
}

// Fills the boxes of block column bi.
void fillBlockColumn(const TerrainGrid& grid, int bi, CellBlocks& blocks) {
  const int size = blocks.size, cellsI = grid.width() - 1, cellsJ = grid.height() - 1;
  const int i0 = bi * size, i1 = std::min(i0 + size, cellsI);
  for (int bj = 0; bj < blocks.rows; ++bj) {
    const int j0 = bj * size, j1 = std::min(j0 + size, cellsJ);
    // Two opposite corners give the x and y bounds, which relies on x growing with i and y with j;
    // only z is searched.
    const Vec3 low = grid.vertex(i0, j0), high = grid.vertex(i1, j1);
    Box& box = blocks.boxes[static_cast<std::size_t>(bi) * blocks.rows + bj];
    box.min[0] = low.x;
    box.min[1] = low.y;
    box.max[0] = high.x;
    box.max[1] = high.y;
    box.min[2] = box.max[2] = low.z;
    // i1 and j1 are included because the last cell's far corners lie there; neighbouring blocks
    // share those points.
    for (int i = i0; i <= i1; ++i)
      for (int j = j0; j <= j1; ++j) {
        const double z = grid.vertex(i, j).z;
        box.min[2] = std::min(box.min[2], z);
        box.max[2] = std::max(box.max[2], z);
      }
  }
}

}  // namespace

CellBlocks buildCellBlocks(const TerrainGrid& grid, int size) {
  CellBlocks blocks;
  planBlocks(grid, size, blocks);
  for (int bi = 0; bi < blocks.columns; ++bi) fillBlockColumn(grid, bi, blocks);
  return blocks;
}

bool buildCellBlocksInParallel(const TerrainGrid& grid, int size, unsigned threads, CellBlocks& out,
                               const std::function<void(double)>& progress, const std::atomic<bool>* cancel) {
  try {
    planBlocks(grid, size, out);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Progress is told from the calling thread only, between its columns.
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> done{0};
  parallelFor(static_cast<std::size_t>(out.columns), threads, [&](std::size_t bi) {
    if (cancel && *cancel) return;
    fillBlockColumn(grid, static_cast<int>(bi), out);
    const int finished = ++done;
    if (progress && std::this_thread::get_id() == caller) progress(static_cast<double>(finished) / out.columns);
  });
  // Also false when the cancel comes after the last column was filled.
  return !(cancel && *cancel);
}
