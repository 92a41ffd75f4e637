/*
 * Checks the 4 x 4 matrix operations and the camera matrices built on them, from projection and
 * viewing to the way back from a window point to the world. The expected values come from the
 * perspective formula, from points placed around one fixed camera, or from a round trip. The last
 * test follows a pixel to its sight segment, which joins these steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "math/mat4.h"
#include "terrain/view/camera_matrices.h"
#include "test_images.h"

namespace {

// The direction has length 1 (0.36 + 0.64) and is perpendicular to up, so one step along either is
// one unit in view space.
TerrainCamera startLike() {
  TerrainCamera camera;
  camera.eye = Vec3(100, 200, 1300);
  camera.dir = Vec3(0.6, 0.8, 0);
  camera.up = Vec3(0, 0, 1);
  camera.zNear = 0.1;
  camera.zFar = 20000;
  return camera;
}

// Divides by the fourth coordinate, which a perspective matrix makes differ from 1.
Vec3 apply(const Mat4& m, const Vec3& p) {
  const Vec4 h = m * Vec4(p.x, p.y, p.z, 1.0);
  return Vec3(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
}

void expectNear(const Vec3& a, const Vec3& b, double tolerance, const char* what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(Mat4Ops, ProductAndInverse) {
  Mat4 a(0.0), b(0.0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // Without the 10 on the diagonal the rows would be evenly stepped and the matrix singular.
      // The elements of both matrices are small whole numbers, so the products below are exact and
      // can be compared with EXPECT_EQ.
      a[r][c] = r * 4 + c + (r == c ? 10 : 0);
      b[r][c] = (r + 1) * (c + 2) % 7 - 3;
    }
  const Mat4 ab = a * b;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[r][k] * b[k][c];
      EXPECT_EQ(ab[r][c], sum);
    }
  Mat4 inverse;
  ASSERT_TRUE(invert(a, inverse));
  const Mat4 identity = a * inverse;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(identity[r][c], r == c ? 1.0 : 0.0, 1e-12);
  // The one-value constructor fills all the elements, so this is four equal rows and not the
  // identity. A failed invert must leave its output alone, which the 5.0 shows.
  Mat4 singular(1.0);
  Mat4 untouched(5.0);
  EXPECT_FALSE(invert(singular, untouched));
  EXPECT_EQ(untouched[2][1], 5.0);
}

TEST(CameraMatrices, ProjectionIsThePerspectiveOfSixtyDegrees) {
  const TerrainCamera camera = startLike();
  const Mat4 p = projectionMatrix(camera, 640, 480);
  const double cot = 1.0 / std::tan(30.0 * M_PI / 180.0);
  // Divided in float on purpose: the result is about 4e-8 away from the double 4/3, far more than
  // the 1e-15 allowed below.
  const double aspect = static_cast<float>(640) / static_cast<float>(480);
  EXPECT_NEAR(p[0][0], cot / aspect, 1e-15);
  EXPECT_NEAR(p[1][1], cot, 1e-15);
  EXPECT_DOUBLE_EQ(p[2][2], -(20000 + 0.1) / (20000 - 0.1));
  EXPECT_DOUBLE_EQ(p[2][3], -2 * 20000 * 0.1 / (20000 - 0.1));
  EXPECT_EQ(p[3][2], -1.0);
  EXPECT_EQ(p[3][3], 0.0);
}

TEST(CameraMatrices, ViewingPutsTheEyeAtTheOriginLookingDownMinusZ) {
  const TerrainCamera camera = startLike();
  const Mat4 v = viewingMatrix(camera);
  expectNear(apply(v, camera.eye), Vec3(0, 0, 0), 1e-12, "eye");
  Vec3 ahead = camera.eye;
  ahead += camera.dir;
  expectNear(apply(v, ahead), Vec3(0, 0, -1), 1e-12, "ahead");
  Vec3 above = camera.eye;
  above += camera.up;
  expectNear(apply(v, above), Vec3(0, 1, 0), 1e-12, "above");
  // The left of the view is -x.
  Vec3 left = camera.eye;
  // With up along +z and dir (0.6, 0.8, 0) this cross product is (-0.8, 0.6, 0), to the left of
  // the heading.
  left += cross(camera.up, camera.dir);
  expectNear(apply(v, left), Vec3(-1, 0, 0), 1e-12, "left");
}

TEST(CameraMatrices, UnProjectUndoesTheProjection) {
  const TerrainCamera camera = startLike();
  const Mat4 m = projectionMatrix(camera, 300, 200) * viewingMatrix(camera);
  std::mt19937 random(1);
  std::uniform_real_distribution<double> spread(-1, 1), distance(1, 15000);
  const Vec3 side = cross(camera.up, camera.dir);
  for (int n = 0; n < 200; ++n) {
    const double d = distance(random);
    Vec3 p = camera.eye;
    p += d * camera.dir;
    // Offsets reach half the distance, inside the field of view, whose half height is tan 30
    // degrees, about 0.577 of the distance.
    p += (spread(random) * d * 0.5) * side;
    p += (spread(random) * d * 0.5) * camera.up;
    const Vec3 ndc = apply(m, p);
    // Maps -1..1 to the 300 x 200 window and to depth 0..1, so x = 0 lands at 150.
    const Vec3 window((ndc.x + 1) * 150, (ndc.y + 1) * 100, (ndc.z + 1) / 2);
    Vec3 back;
    ASSERT_TRUE(unProject(window, m, 300, 200, back));
    // The tolerance grows with the distance, as depth gets coarser far from the eye: 0.015 at
    // 15000.
    expectNear(back, p, 1e-6 * d, "round trip");
  }
  Vec3 unused;
  // Both refusals: a matrix of equal elements has no inverse, and a window of width 0 has no
  // coordinates to map.
  EXPECT_FALSE(unProject(Vec3(0, 0, 0), Mat4(1.0), 300, 200, unused));
  EXPECT_FALSE(unProject(Vec3(0, 0, 0), m, 0, 200, unused));
}

TEST(CameraMatrices, PointerSegmentRunsFromNearToFarThroughThePixelCentre) {
  const TerrainCamera camera = startLike();
  // A grid whose frame is the world's own, without heights to move the planes.
  TerrainGrid grid;
  setFrame(grid, MapFrame{1.0, 1.0});
  SightSegment centre;
  // 101 x 101: pixel 50 has its centre on the axis of the view.
  ASSERT_TRUE(pointerSegment(camera, grid, 101, 101, 50, 50, centre));
  Vec3 nearPoint = camera.eye, farPoint = camera.eye;
  nearPoint += camera.zNear * camera.dir;
  farPoint += camera.zFar * camera.dir;
  expectNear(centre.from, nearPoint, 1e-7, "near");
  expectNear(centre.to, farPoint, 1e-5, "far");

  // The top-left pixel looks up and to the left, at the edge of the field
  // of view (half a pixel inside it).
  SightSegment corner;
  ASSERT_TRUE(pointerSegment(camera, grid, 101, 101, 0, 0, corner));
  Vec3 d = corner.to - corner.from;
  d.normalize();
  const Vec3 left = cross(camera.up, camera.dir);
  const double forward = dot(d, camera.dir);
  // The centre of pixel 0 lies half a pixel in from the edge, at 1 - 1/101 = 100/101 of the half
  // field. The view is square, so the same share holds to the left.
  EXPECT_NEAR(dot(d, camera.up) / forward, std::tan(30 * M_PI / 180) * 100.0 / 101.0, 1e-9);
  EXPECT_NEAR(dot(d, left) / forward, std::tan(30 * M_PI / 180) * 100.0 / 101.0, 1e-9);

  SightSegment unused;
  EXPECT_FALSE(pointerSegment(camera, grid, 0, 0, 0, 0, unused));
  TerrainCamera degenerate = camera;
  degenerate.dir = Vec3(0, 0, 1);  // along up: no side axis
  EXPECT_FALSE(pointerSegment(degenerate, grid, 10, 10, 5, 5, unused));
}

}  // namespace
