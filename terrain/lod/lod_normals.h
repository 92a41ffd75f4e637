#pragma once

#include <atomic>

#include "terrain/grid/terrain_grid.h"
#include "terrain/lod/lod_mesh.h"

namespace lodbuild {

// Fills the tile's normal map (LodNormalTile) from the grid's cells; the
// rows not yet filled stay zero once *cancel is true.
void fillNormals(const TerrainGrid& grid, LodNormalTile& tile, unsigned threads,
                 const std::atomic<bool>* cancel = nullptr);

}  // namespace lodbuild
