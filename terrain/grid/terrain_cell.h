#pragma once

#include "math/vec3.h"
#include "terrain/grid/terrain_grid.h"

// One quad of the grid as every renderer sends it: one normal for the whole
// cell and its four corners, counter-clockwise seen from above (+z).
struct TerrainCell {
  Vec3 normal;
  GridIndex corners[4];
};

// Cell (i, j) spans points (i, j) to (i + 1, j + 1). Its normal is that of
// the triangle of the first three corners; the fourth does not enter it.
TerrainCell terrainCell(const TerrainGrid& grid, int i, int j);

// Calls visit(cell) for every cell in drawing order: i outer, j inner.
template <typename Visit>
void forEachCell(const TerrainGrid& grid, Visit&& visit) {
  if (!grid.hasCells()) return;
  const int width = grid.width(), height = grid.height();
  for (int i = 0; i < width - 1; ++i) {
    for (int j = 0; j < height - 1; ++j) visit(terrainCell(grid, i, j));
  }
}
