/*
 * Builds the diagonal transform between grid and world and applies it to points and normals; as it
 * only scales and mirrors, the way back is a plain division.
 */
#include "terrain/grid/map_frame.h"

#include <cmath>

MapFrame mapFrame(bool rowsRunSouth, bool columnsRunEast, double rowsOverColumns) {
  // A zero, negative, infinite or NaN ratio falls back to square cells, so frame.y is never 0 and
  // worldToGrid can divide by it.
  const double stretch = rowsOverColumns > 0.0 && std::isfinite(rowsOverColumns) ? rowsOverColumns : 1.0;
  return MapFrame{columnsRunEast ? 1.0 : -1.0, rowsRunSouth ? -stretch : stretch};
}

Mat4 worldFromGrid(const MapFrame& frame) {
  Mat4 m(0.0);
  m[0][0] = frame.x;
  m[1][1] = frame.y;
  m[2][2] = 1.0;
  m[3][3] = 1.0;
  return m;
}

void worldFromGridColumns(const MapFrame& frame, double m[16]) {
  for (int k = 0; k < 16; ++k) m[k] = 0.0;
  m[0] = frame.x;
  m[5] = frame.y;
  m[10] = 1.0;
  m[15] = 1.0;
}

Vec3 gridToWorld(const MapFrame& frame, const Vec3& point) {
  return Vec3(point.x * frame.x, point.y * frame.y, point.z);
}

Vec3 worldToGrid(const MapFrame& frame, const Vec3& point) {
  return Vec3(point.x / frame.x, point.y / frame.y, point.z);
}

Vec3 trueShapeNormal(const MapFrame& frame, const Vec3& n) {
  // Signs are dropped so that the mirrors do not flip the normal.
  const double sx = std::fabs(frame.x), sy = std::fabs(frame.y);
  if (sx == 1.0 && sy == 1.0) return n;
  // A normal goes by the inverse transpose: stretching y shrinks its y.
  Vec3 shaped(n.x / sx, n.y / sy, n.z);
  shaped.normalize();
  return shaped;
}
