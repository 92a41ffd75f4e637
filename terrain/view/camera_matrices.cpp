/*
 * Builds the clip planes and the projection and viewing matrices for a camera, and runs the same
 * chain backwards to find the line of sight under a pixel. Matrices are indexed row first and
 * multiply column vectors, so the right-hand factor of a product acts first. pointerSegment feeds
 * clipPlanes into projectionMatrix, multiplies by gridViewMatrix and passes the product to
 * unProject once for each plane.
 */
#include "terrain/view/camera_matrices.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The near plane stays this share of the way to the nearest the box can
// come, against rounding.
constexpr double kNearMargin = 0.9;
// The far plane lies this much beyond the farthest corner.
constexpr double kFarMargin = 1.01;

double aspectOf(int viewWidth, int viewHeight) {
  return static_cast<float>(viewWidth) / static_cast<float>(viewHeight);
}

}  // namespace

ClipPlanes clipPlanes(const TerrainCamera& camera, const TerrainGrid& grid, int viewWidth, int viewHeight) {
  ClipPlanes planes{camera.zNear, camera.zFar};
  if (!grid.hasHeights() || viewWidth <= 0 || viewHeight <= 0) return planes;
  const Vec3 a = grid.worldVertex(0, 0), b = grid.worldVertex(grid.width() - 1, grid.height() - 1);
  const double zLow = grid.heightOffset(), zHigh = 255.0 * grid.exaggeration() * grid.heightScale() + grid.heightOffset();
  const double low[3] = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(zLow, zHigh)};
  const double high[3] = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(zLow, zHigh)};
  const double eye[3] = {camera.eye.x, camera.eye.y, camera.eye.z};
  double nearest = 0.0, farthest = 0.0;
  for (int k = 0; k < 3; ++k) {
    // Distance to the box along this axis, 0 between its faces: for a box from 0 to 10 and the eye
    // at 13, outside is 3 and across 13. An eye inside the box gets nearest 0, which leaves the
    // camera's near plane in force.
    const double outside = std::max({low[k] - eye[k], 0.0, eye[k] - high[k]});
    const double across = std::max(std::fabs(eye[k] - low[k]), std::fabs(eye[k] - high[k]));
    nearest += outside * outside;
    farthest += across * across;
  }
  nearest = std::sqrt(nearest);
  farthest = std::sqrt(farthest);
  // A point in view at depth d lies at most d times this far from the eye:
  // the distance to a corner of the view at unit depth.
  const double t = std::tan(kFieldOfViewDegrees / 2.0 * kPi / 180.0);
  const double aspect = aspectOf(viewWidth, viewHeight);
  const double reach = std::sqrt(1.0 + t * t * (1.0 + aspect * aspect));
  // With a square view reach is about 1.291, so a box 1000 away allows a near plane at 0.9 x 1000
  // / 1.291, about 697.
  const double zNear = kNearMargin * nearest / reach, zFar = kFarMargin * farthest;
  if (std::isfinite(zNear) && std::isfinite(zFar)) {
    // Taking the larger value means neither plane ever moves closer than the camera's own.
    planes.zNear = std::max(planes.zNear, zNear);
    planes.zFar = std::max(planes.zFar, zFar);
  }
  return planes;
}

Mat4 projectionMatrix(const TerrainCamera& camera, int viewWidth, int viewHeight) {
  return projectionMatrix(ClipPlanes{camera.zNear, camera.zFar}, viewWidth, viewHeight);
}

Mat4 projectionMatrix(const ClipPlanes& planes, int viewWidth, int viewHeight) {
  const double aspect = aspectOf(viewWidth, viewHeight);
  const double radians = kFieldOfViewDegrees / 2.0 * kPi / 180.0;
  const double cotangent = std::cos(radians) / std::sin(radians);
  const double depth = planes.zFar - planes.zNear;
  Mat4 m(0.0);
  m[0][0] = cotangent / aspect;
  m[1][1] = cotangent;
  // These two terms send eye depth zNear to -1 and zFar to 1 after the division by w: with planes
  // 1 and 3 they are -2 and -3, so z = -3 gives 3 over w = 3. The planes must differ, since depth
  // divides.
  m[2][2] = -(planes.zFar + planes.zNear) / depth;
  m[2][3] = -2.0 * planes.zNear * planes.zFar / depth;
  m[3][2] = -1.0;
  return m;
}

Mat4 viewingMatrix(const TerrainCamera& camera) {
  Vec3 forward = camera.dir;
  forward.normalize();
  Vec3 side = cross(forward, camera.up);
  side.normalize();
  // Recomputed so that the three axes are perpendicular even if camera.up leans; camera.up must
  // not be parallel to dir, or side has no direction.
  const Vec3 up = cross(side, forward);
  const Vec3& eye = camera.eye;
  Mat4 m(0.0);
  // The last column subtracts the eye's position along each axis, which puts the eye at the
  // origin.
  m[0] = Vec4(side.x, side.y, side.z, -(side.x * eye.x + side.y * eye.y + side.z * eye.z));
  m[1] = Vec4(up.x, up.y, up.z, -(up.x * eye.x + up.y * eye.y + up.z * eye.z));
  m[2] = Vec4(-forward.x, -forward.y, -forward.z, forward.x * eye.x + forward.y * eye.y + forward.z * eye.z);
  m[3] = Vec4(0.0, 0.0, 0.0, 1.0);
  return m;
}

Mat4 gridViewMatrix(const TerrainCamera& camera, const TerrainGrid& grid) {
  return viewingMatrix(camera) * worldFromGrid(grid.frame());
}

bool unProject(const Vec3& window, const Mat4& projectionTimesViewing, int viewWidth, int viewHeight, Vec3& world) {
  if (viewWidth <= 0 || viewHeight <= 0) return false;
  Mat4 inverse;
  if (!invert(projectionTimesViewing, inverse)) return false;
  const Vec4 device(2.0 * window.x / viewWidth - 1.0, 2.0 * window.y / viewHeight - 1.0, 2.0 * window.z - 1.0, 1.0);
  const Vec4 h = inverse * device;
  // A zero w is a point at infinity, tested before the division.
  if (h[3] == 0.0 || !std::isfinite(h[3])) return false;
  world = Vec3(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
  // world has been written by now even if the result is false.
  return std::isfinite(world.x) && std::isfinite(world.y) && std::isfinite(world.z);
}

bool pointerSegment(const TerrainCamera& camera, const TerrainGrid& grid, int viewWidth, int viewHeight, int x,
                    int y, SightSegment& segment) {
  if (viewWidth <= 0 || viewHeight <= 0) return false;
  const Mat4 m = projectionMatrix(clipPlanes(camera, grid, viewWidth, viewHeight), viewWidth, viewHeight) *
                 gridViewMatrix(camera, grid);
  // Pixel centres; GL counts rows from the bottom.
  const double wx = x + 0.5;
  // Row 0 of a view 600 high becomes 599.5.
  const double wy = viewHeight - y - 0.5;
  return unProject(Vec3(wx, wy, 0.0), m, viewWidth, viewHeight, segment.from) &&
         unProject(Vec3(wx, wy, 1.0), m, viewWidth, viewHeight, segment.to);
}
