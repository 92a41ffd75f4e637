/*
 * Expands an axis and angle into a matrix, whose upper three rows then turn directions.
 */
#include "math/rotation.h"

#include <cmath>

#include "math/angles.h"

Mat4 rotationMatrix(double angle, const Vec3& axis) {
  const double x = axis.x, y = axis.y, z = axis.z;
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  // For axis (0, 0, 1) and 90 degrees, c is about 0 and s about 1, so (1, 0, 0) turns to (0, 1,
  // 0).
  Mat4 m(0.0);
  m[0] = Vec4(c + t * x * x, t * x * y - s * z, t * x * z + s * y, 0.0);
  m[1] = Vec4(t * x * y + s * z, c + t * y * y, t * y * z - s * x, 0.0);
  m[2] = Vec4(t * x * z - s * y, t * y * z + s * x, c + t * z * z, 0.0);
  m[3] = Vec4(0.0, 0.0, 0.0, 1.0);
  return m;
}

Vec3 rotate(const Vec3& v, double degrees, const Vec3& axis) {
  const Mat4 r = rotationMatrix(radians(degrees), axis);
  const Vec4 h(v.x, v.y, v.z, 0.0);
  return Vec3(dot(r[0], h), dot(r[1], h), dot(r[2], h));
}
