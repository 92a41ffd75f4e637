/*
 * Computes the projection and viewing matrices on the CPU and runs them backwards to turn a view
 * pixel into a line of sight. pointerSegment multiplies the two and gives the product to unProject
 * twice, for the same pixel at depths 0 and 1. Matrices are indexed row first and multiply column
 * vectors, so a translation sits in the fourth column.
 */
#include "terrain/camera_matrices.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

Mat4 projectionMatrix(const TerrainCamera& camera, int viewWidth, int viewHeight) {
  const double aspect = static_cast<float>(viewWidth) / static_cast<float>(viewHeight);
  const double radians = kFieldOfViewDegrees / 2.0 * kPi / 180.0;
  const double cotangent = std::cos(radians) / std::sin(radians);
  const double depth = camera.zFar - camera.zNear;
  Mat4 m(0.0);
  m[0][0] = cotangent / aspect;
  m[1][1] = cotangent;
  // With w = -z from the last row, z = -zNear comes out at depth -1 and z = -zFar at 1.
  m[2][2] = -(camera.zFar + camera.zNear) / depth;
  m[2][3] = -2.0 * camera.zNear * camera.zFar / depth;
  m[3][2] = -1.0;
  return m;
}

Mat4 viewingMatrix(const TerrainCamera& camera) {
  Vec3 forward = camera.dir;
  forward.normalize();
  // camera.up need not be perpendicular to dir, only not parallel to it; the second cross product
  // straightens it.
  Vec3 side = cross(forward, camera.up);
  side.normalize();
  const Vec3 up = cross(side, forward);
  const Vec3& eye = camera.eye;
  Mat4 m(0.0);
  m[0] = Vec4(side.x, side.y, side.z, -(side.x * eye.x + side.y * eye.y + side.z * eye.z));
  m[1] = Vec4(up.x, up.y, up.z, -(up.x * eye.x + up.y * eye.y + up.z * eye.z));
  m[2] = Vec4(-forward.x, -forward.y, -forward.z, forward.x * eye.x + forward.y * eye.y + forward.z * eye.z);
  m[3] = Vec4(0.0, 0.0, 0.0, 1.0);
  return m;
}

bool unProject(const Vec3& window, const Mat4& projectionTimesViewing, int viewWidth, int viewHeight, Vec3& world) {
  if (viewWidth <= 0 || viewHeight <= 0) return false;
  Mat4 inverse;
  if (!invert(projectionTimesViewing, inverse)) return false;
  const Vec4 device(2.0 * window.x / viewWidth - 1.0, 2.0 * window.y / viewHeight - 1.0, 2.0 * window.z - 1.0, 1.0);
  const Vec4 h = inverse * device;
  if (h[3] == 0.0 || !std::isfinite(h[3])) return false;
  world = Vec3(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
  return std::isfinite(world.x) && std::isfinite(world.y) && std::isfinite(world.z);
}

bool pointerSegment(const TerrainCamera& camera, int viewWidth, int viewHeight, int x, int y, SightSegment& segment) {
  if (viewWidth <= 0 || viewHeight <= 0) return false;
  const Mat4 m = projectionMatrix(camera, viewWidth, viewHeight) * viewingMatrix(camera);
  // Pixel centres; GL counts rows from the bottom.
  const double wx = x + 0.5;
  // In a view 100 pixels high, row 0 becomes 99.5 and row 99 becomes 0.5.
  const double wy = viewHeight - y - 0.5;
  // A failure may leave segment partly written, so its points count only when the result is true.
  return unProject(Vec3(wx, wy, 0.0), m, viewWidth, viewHeight, segment.from) &&
         unProject(Vec3(wx, wy, 1.0), m, viewWidth, viewHeight, segment.to);
}
