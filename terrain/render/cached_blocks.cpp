/*
 * Groups the grid's cells into square blocks and gives each a bounding box, so that a view test
 * can drop many cells at once. Boxes are stored block column by block column.
 */
#include "terrain/render/cached_blocks.h"

#include <algorithm>

CellBlocks buildCellBlocks(const TerrainGrid& grid, int size) {
  CellBlocks blocks;
  const int cellsI = grid.width() - 1, cellsJ = grid.height() - 1;
  blocks.size = size;
  // Rounded up so that a short last block is kept: 100 cells at size 64 give (100 + 63) / 64 = 2
  // blocks, the second of 36 cells.
  blocks.columns = (cellsI + size - 1) / size;
  blocks.rows = (cellsJ + size - 1) / size;
  blocks.boxes.resize(static_cast<std::size_t>(blocks.columns) * blocks.rows);
  for (int bi = 0; bi < blocks.columns; ++bi) {
    const int i0 = bi * size, i1 = std::min(i0 + size, cellsI);
    for (int bj = 0; bj < blocks.rows; ++bj) {
      const int j0 = bj * size, j1 = std::min(j0 + size, cellsJ);
      const Vec3 low = grid.vertex(i0, j0), high = grid.vertex(i1, j1);
      Box& box = blocks.boxes[static_cast<std::size_t>(bi) * blocks.rows + bj];
      box.min[0] = low.x;
      box.min[1] = low.y;
      box.max[0] = high.x;
      box.max[1] = high.y;
      box.min[2] = box.max[2] = low.z;
      for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
          const double z = grid.vertex(i, j).z;
          box.min[2] = std::min(box.min[2], z);
          box.max[2] = std::max(box.max[2], z);
        }
    }
  }
  return blocks;
}
