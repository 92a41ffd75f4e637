#pragma once

#include "math/vec3.h"
#include "terrain/grid/terrain_grid.h"

// The unit normal at grid point (i, j) for smooth shading, in the grid's
// frame: central differences of the heights along i and j (one-sided at
// the grid's edges). GL takes it through the frame's inverse transpose, so
// cells stretched to their true shape are lit at that shape. Expects a grid
// with cells and indices in range.
Vec3 pointNormal(const TerrainGrid& grid, int i, int j);
