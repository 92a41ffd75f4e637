#pragma once

#include <atomic>

#include "terrain/grid/terrain_grid.h"
#include "terrain/lod/lod_mesh.h"

namespace lodbuild {

// Fills the tile's normal map (LodNormalTile) from the grid's cells; the
// rows not yet filled stay zero once *cancel is true.
void fillNormals(const TerrainGrid& grid, LodNormalTile& tile, unsigned threads,
                 const std::atomic<bool>* cancel = nullptr);

// The normal map of smooth shading for the tile's cells: one texel a grid
// point, (cellsI + 1) x (cellsJ + 1) of them, rows of i, each point's
// normal (point_normal.h) at its true shape as (n + 1) / 2 in half-float
// RGB. Filtered linearly, the texels blend across each cell as GL's smooth
// shading blends the corners' light.
std::vector<std::uint16_t> pointNormalTexels(const TerrainGrid& grid, const LodNormalTile& tile, unsigned threads);

}  // namespace lodbuild
