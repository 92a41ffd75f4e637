/*
 * Finds the surface height under a point by interpolating in the triangle that holds it, and uses
 * that to lift a camera out of the ground.
 */
#include "terrain/readout/ground_clearance.h"

#include <algorithm>
#include <cmath>

#include "terrain/readout/ray_cast.h"

std::optional<double> surfaceHeightAt(const TerrainGrid& grid, double x, double y) {
  if (!grid.hasCells() || !(grid.spacing() > 0.0)) return std::nullopt;
  const Vec3 p = worldToGrid(grid.frame(), Vec3(x, y, 0.0));
  const double fi = p.x / grid.spacing(), fj = p.y / grid.spacing();
  // Written as a negated test so that NaN is turned away too.
  if (!(fi >= 0.0 && fj >= 0.0 && fi <= grid.width() - 1 && fj <= grid.height() - 1)) return std::nullopt;
  // The far edge belongs to the last cell: with width 5, fi = 4 gives i = 3 and u = 1.
  const int i = std::min(static_cast<int>(fi), grid.width() - 2), j = std::min(static_cast<int>(fj), grid.height() - 2);
  const double u = fi - i, v = fj - j;
  const CellTriangles cell = cellTriangles(grid, i, j);
  // Corners 1, 2, 4 hold the half nearer (i, j); corners 2, 3, 4 the other.
  if (u + v <= 1.0) {
    const Vec3* t = cell.first;
    return t[0].z + u * (t[1].z - t[0].z) + v * (t[2].z - t[0].z);
  }
  const Vec3* t = cell.second;
  // Measured back from corner 3, so u = v = 1 gives its height.
  return t[1].z + (1.0 - u) * (t[2].z - t[1].z) + (1.0 - v) * (t[0].z - t[1].z);
}

bool raiseAboveGround(TerrainCamera& camera, const TerrainGrid& grid) {
  const std::optional<double> ground = surfaceHeightAt(grid, camera.eye.x, camera.eye.y);
  if (!ground || !(camera.eye.z < *ground)) return false;
  camera.eye.z = *ground + kGroundClearanceSpacings * grid.spacing();
  return true;
}
