#pragma once

#include "terrain/grid/terrain_grid.h"
#include "terrain/lod/lod_mesh.h"

namespace lodbuild {

// Fills the tile's normal map (LodNormalTile) from the grid's cells.
void fillNormals(const TerrainGrid& grid, LodNormalTile& tile, unsigned threads);

}  // namespace lodbuild
