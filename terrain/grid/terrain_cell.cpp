/*
 * Computes a cell's flat normal by a cross product whose operand order makes it point up.
 */
#include "terrain/grid/terrain_cell.h"

TerrainCell terrainCell(const TerrainGrid& grid, int i, int j) {
  const Vec3 a = grid.vertex(i, j);
  const Vec3 b = grid.vertex(i + 1, j);
  const Vec3 c = grid.vertex(i + 1, j + 1);
  TerrainCell cell{cross(b - a, c - a), {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}}};
  cell.normal.normalize();
  return cell;
}
