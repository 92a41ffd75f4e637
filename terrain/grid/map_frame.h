#pragma once

#include "math/mat4.h"
#include "math/vec3.h"

// The grid's frame and the map's.
//
// The renderers, the level of detail and the ray cast put grid point (i, j)
// at (i s, j s, z), s the grid's spacing: the grid's own frame. Rows of
// pictures and elevation models run south, so drawn as it stands that
// frame is the mirror image of the map. The world the camera moves in is
// the map's: x east, y north, z up. One diagonal matrix takes the grid's
// frame into it, loaded after the camera's look-at wherever the grid is
// drawn; lines of sight go back through it to be cast against the grid.
//
// Its x and y may differ in size: cells of a geographic grid shown at their
// true shape are longer north-south than east-west.
struct MapFrame {
  // World x of one unit of the grid's x: 1, or -1 where columns run west.
  double x = 1.0;
  // World y of one unit of the grid's y: minus the rows' spacing over the
  // columns' where rows run south (-1 for square cells), plus where they
  // run north.
  double y = -1.0;
};

// The frame of a grid whose rows run south or north and columns east or
// west, with rows rowsOverColumns times as far apart as columns.
MapFrame mapFrame(bool rowsRunSouth, bool columnsRunEast, double rowsOverColumns);

// The frame as a matrix from the grid's frame to the world.
Mat4 worldFromGrid(const MapFrame& frame);
// The same in GL's column-major order.
void worldFromGridColumns(const MapFrame& frame, double m[16]);

Vec3 gridToWorld(const MapFrame& frame, const Vec3& point);
Vec3 worldToGrid(const MapFrame& frame, const Vec3& point);

// The unit normal the world gives a surface whose normal in the grid's
// frame is n, taken back along the frame's mirrors only: the normal of the
// cell at its true shape, in the grid's axes. n itself for square cells.
Vec3 trueShapeNormal(const MapFrame& frame, const Vec3& n);
