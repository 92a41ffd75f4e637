#pragma once

#include <optional>

#include "terrain/view/terrain_camera.h"
#include "terrain/grid/terrain_grid.h"

// Keeping the camera out of the ground.

// How far above the surface a move that would end under it stops, in grid
// spacings.
constexpr double kGroundClearanceSpacings = 1.0;

// The height of the surface the exact picture draws (each cell's two
// triangles, as the ray cast takes them) at world point (x, y); none off the
// grid or for a grid without cells.
std::optional<double> surfaceHeightAt(const TerrainGrid& grid, double x, double y);

// When the eye is over the grid and below its surface, raises it straight up
// to kGroundClearanceSpacings grid spacings above the surface; an eye above
// the surface, or off the grid, is left exactly where it is. True when it
// moved.
bool raiseAboveGround(TerrainCamera& camera, const TerrainGrid& grid);
