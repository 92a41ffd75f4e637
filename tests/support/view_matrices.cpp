/*
 * Writes both matrices column by column, so row r of column c is m[c * 4 + r].
 */
#include "view_matrices.h"

#include <cmath>

#include "math/angles.h"

void perspective(double fovyDegrees, double aspect, double zNear, double zFar, double m[16]) {
  // Half the angle counts: 90 degrees gives f = 1.
  const double f = 1.0 / std::tan(radians(fovyDegrees) / 2.0);
  for (int k = 0; k < 16; ++k) m[k] = 0.0;
  m[0] = f / aspect;
  m[5] = f;
  m[10] = (zFar + zNear) / (zNear - zFar);
  m[11] = -1.0;
  m[14] = 2.0 * zFar * zNear / (zNear - zFar);
}

void lookAt(const Vec3& eye, Vec3 dir, Vec3 up, double m[16]) {
  dir.normalize();
  Vec3 side = cross(dir, up);
  side.normalize();
  // Recomputed to be square to dir and side; the up passed in may lean but must not be parallel to
  // dir.
  up = cross(side, dir);
  const Vec3 rows[3] = {side, up, Vec3(-dir.x, -dir.y, -dir.z)};
  for (int r = 0; r < 3; ++r) {
    m[0 * 4 + r] = rows[r].x;
    m[1 * 4 + r] = rows[r].y;
    m[2 * 4 + r] = rows[r].z;
    // Moves the eye to the origin.
    m[3 * 4 + r] = -dot(rows[r], eye);
    m[r * 4 + 3] = 0.0;
  }
  m[15] = 1.0;
}

Vec3 unit(Vec3 v) {
  v.normalize();
  return v;
}

// dir must not be vertical, where the inner cross product is zero.
Vec3 upFor(const Vec3& dir) { return unit(cross(cross(dir, Vec3(0.0, 0.0, 1.0)), dir)); }
