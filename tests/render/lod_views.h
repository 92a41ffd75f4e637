#pragma once

#include <vector>

#include "terrain/grid/terrain_grid.h"
#include "terrain/lod/lod_mesh.h"
#include "terrain/lod/lod_select.h"
#include "terrain/view/terrain_camera.h"

// What the level-of-detail tests share: the view a camera gives the chunk
// choice, and how the chosen chunks' surfaces cover the grid's cells.

// The matrices draw would load for a camera in the world over a grid in the
// default frame: rows running south, square cells.
LodView lodView(const TerrainCamera& camera, int width, int height, double tolerance);

// How often the surfaces of a set of chunks cover four points of each cell,
// one in each quarter the cell's diagonals cut, cell by cell along rows.
std::vector<int> cellCover(const LodMesh& mesh, const TerrainGrid& grid, const std::vector<int>& chunks);
