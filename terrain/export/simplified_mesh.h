#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "terrain/grid/terrain_grid.h"

// Told the step's name and the share of the whole job done, always from the
// thread that called.
using ExportProgress = std::function<void(const char* step, double done)>;

// A mesh vertex on grid point (i, j) at a level, which lies between the
// grid's levels where the mesh was cut at the grid's edge.
struct MeshPoint {
  std::int32_t i;
  std::int32_t j;
  float level;
};

// A grid simplified by the level of detail's own network: points and
// triangles of three indices, counter-clockwise in the grid's frame
// (x along i, y along j). Points on the grid are shared by every triangle
// that has them, so the surface has no cracks.
struct SimplifiedMesh {
  std::vector<MeshPoint> points;
  std::vector<std::uint32_t> triangles;
};

// Simplifies a grid with cells so that no grid point lies further along z
// from the surface than heightError, in the heights of the grid's own
// scale (TerrainGrid::vertex), on up to `threads` threads (0 for every
// core). The grid is cut into square tiles of at most kExportTileCells
// cells; their shared edges keep every point, so neighbouring tiles meet.
// Throws std::bad_alloc when the memory cannot be had.
SimplifiedMesh simplifyGrid(const TerrainGrid& grid, double heightError, unsigned threads,
                            const ExportProgress& progress);

constexpr int kExportTileCells = 4096;
