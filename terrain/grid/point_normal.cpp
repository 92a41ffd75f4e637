/*
 * Takes slopes between neighbours clamped to the grid, dividing by the distance left between them.
 */
#include "terrain/grid/point_normal.h"

#include <algorithm>

Vec3 pointNormal(const TerrainGrid& grid, int i, int j) {
  const int i0 = std::max(i - 1, 0), i1 = std::min(i + 1, grid.width() - 1);
  const int j0 = std::max(j - 1, 0), j1 = std::min(j + 1, grid.height() - 1);
  const double s = grid.spacing();
  // The surface z = f(x, y) has the normal (-df/dx, -df/dy, 1).
  const double dx = (grid.vertex(i1, j).z - grid.vertex(i0, j).z) / ((i1 - i0) * s);
  // At j = 0 this spans one row, not two; a single row would give 0 / 0.
  const double dy = (grid.vertex(i, j1).z - grid.vertex(i, j0).z) / ((j1 - j0) * s);
  Vec3 n(-dx, -dy, 1.0);
  n.normalize();
  return n;
}
