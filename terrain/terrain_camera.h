#pragma once

#include "math/vec3.h"
#include "terrain/terrain_grid.h"

// The viewer's camera: position, unit view direction and unit up vector
// perpendicular to it, the length of one move and the clipping distances.
struct TerrainCamera {
  double step = 0.0;
  double zNear = 0.1;
  double zFar = 10000.0;
  Vec3 eye{0.0, 0.0, 0.0};
  Vec3 dir{0.0, 0.0, 0.0};
  Vec3 up{0.0, 0.0, 0.0};
};

// Gives the grid the fixed scale of grid_scale.h. Expects a height image.
// Gives the grid a new revision.
void setGridScale(TerrainGrid& grid);

// Places the camera 1000 units above grid point (0, 0), looking level along
// the grid's diagonal, far plane at twice the diagonal; one move is one
// grid spacing. A single-point grid has no diagonal: the camera then looks
// along +x and keeps its far plane. Expects a scaled grid.
void placeCamera(const TerrainGrid& grid, TerrainCamera& camera);
