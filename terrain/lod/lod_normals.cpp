/*
 * Encodes unit normals as half-float texels for a tile, in two layouts: one per cell, written into
 * the tile itself, and one per grid point, returned to the caller. Both size the array first and
 * then split the work by rows, so each task writes only its own stretch and needs no lock.
 */
#include "terrain/lod/lod_normals.h"

#include <cstdint>

#include "terrain/grid/point_normal.h"
#include "terrain/grid/terrain_cell.h"
#include "terrain/lod/half_float.h"
#include "terrain/work/parallel_for.h"

namespace lodbuild {

namespace {

// Returns the position just past the three values written, so a row is filled by feeding each
// result into the next call. A component of 0 is stored as 0.5.
std::uint16_t* storeNormal(const Vec3& n, std::uint16_t* out) {
  *out++ = halfFromFloat(static_cast<float>(0.5 * n.x + 0.5));
  *out++ = halfFromFloat(static_cast<float>(0.5 * n.y + 0.5));
  *out++ = halfFromFloat(static_cast<float>(0.5 * n.z + 0.5));
  return out;
}

}  // namespace

void fillNormals(const TerrainGrid& grid, LodNormalTile& tile, unsigned threads, const std::atomic<bool>* cancel) {
  tile.rgb.assign(static_cast<std::size_t>(tile.cellsI) * tile.cellsJ * 3, 0);
  parallelFor(static_cast<std::size_t>(tile.cellsJ), threads, [&](std::size_t k) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return;
    const int j = tile.j0 + static_cast<int>(k);
    std::uint16_t* out = &tile.rgb[k * tile.cellsI * 3];
    for (int i = tile.i0; i < tile.i0 + tile.cellsI; ++i)
      out = storeNormal(trueShapeNormal(grid.frame(), terrainCell(grid, i, j).normal), out);
  });
}

std::vector<std::uint16_t> pointNormalTexels(const TerrainGrid& grid, const LodNormalTile& tile, unsigned threads) {
  const std::size_t pointsI = static_cast<std::size_t>(tile.cellsI) + 1, pointsJ = static_cast<std::size_t>(tile.cellsJ) + 1;
  std::vector<std::uint16_t> rgb(pointsI * pointsJ * 3, 0);
  parallelFor(pointsJ, threads, [&](std::size_t k) {
    const int j = tile.j0 + static_cast<int>(k);
    std::uint16_t* out = &rgb[k * pointsI * 3];
    // The bound is inclusive: 4 cells have 5 points.
    for (int i = tile.i0; i <= tile.i0 + tile.cellsI; ++i)
      out = storeNormal(trueShapeNormal(grid.frame(), pointNormal(grid, i, j)), out);
  });
  return rgb;
}

}  // namespace lodbuild
