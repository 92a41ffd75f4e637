#pragma once

#include <optional>

#include "math/vec3.h"
#include "terrain/view/camera_matrices.h"
#include "terrain/readout/height_pyramid.h"
#include "terrain/grid/terrain_grid.h"

// Where a line of sight meets the terrain as the view draws it.
struct TerrainHit {
  double t;        // along the segment: 0 at its start, 1 at its end
  Vec3 point;      // the point met
  GridIndex cell;  // the cell whose triangle it lies on
};

// The two triangles of cell (i, j) as GL rasterises its flat-shaded quad
// (i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1): Mesa's software rasteriser
// splits such a quad along the diagonal from its second corner to its
// fourth, into corners 1, 2, 4 and 2, 3, 4.
struct CellTriangles {
  Vec3 first[3];
  Vec3 second[3];
};
CellTriangles cellTriangles(const TerrainGrid& grid, int i, int j);

// The parameter t at which origin + t x direction crosses triangle p0, p1,
// p2, edges and corners included. False when the line misses it or runs
// parallel to its plane. Both faces count, as GL draws both.
bool intersectTriangle(const Vec3& origin, const Vec3& direction, const Vec3& p0, const Vec3& p1, const Vec3& p2,
                       double& t);

// The first point of the segment on the terrain's triangles: the nearest
// along it, wherever the segment starts (above the ground or below it).
// None for a grid without cells or a segment that meets no triangle
// between its ends. The pyramid must be built for the grid as it is now.
std::optional<TerrainHit> castRay(const TerrainGrid& grid, const HeightPyramid& pyramid,
                                  const SightSegment& segment);
