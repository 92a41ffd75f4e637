#pragma once

#include "math/vec3.h"
#include "terrain/grid/terrain_grid.h"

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

// Gives the grid the fixed scale of grid_scale.h, its frame oriented as the
// file's rows and columns run (see setGridScale in vertical_scale.h).
// Expects heights. Gives the grid a new revision.
void setGridScale(TerrainGrid& grid);

// Places the camera 1000 units above grid point (0, 0), looking level along
// the grid's diagonal towards the opposite corner (in the world, the map's
// frame), far plane at twice the diagonal; one move is one grid spacing. A
// single-point grid has no diagonal: the camera then looks along +x and
// keeps its far plane. Expects a scaled grid.
void placeCamera(const TerrainGrid& grid, TerrainCamera& camera);

// Carries the camera over a change of the grid's scale from before to the
// grid's scale now, so that it sees the same place: the eye stays over the
// same point of the grid, and its height above the base (and so above the
// ground under it) grows or shrinks with the heights. Where the spacing and
// frame stay the same the eye keeps its x and y and the view its direction;
// otherwise the direction follows the grid's axes and one move stays the
// same share of a spacing.
void followScale(TerrainCamera& camera, const GridScale& before, const TerrainGrid& grid);
