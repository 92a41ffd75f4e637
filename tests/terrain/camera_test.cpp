/*
 * Checks where the camera starts over a grid, how its clip planes adapt to height, and how the
 * ground below the eye is found and kept under it. The placement tests use grids from 4096 x 4096
 * points down to a single one and compare with worked-out values. The clip plane and surface tests
 * draw random points from fixed seeds, so a failure repeats. They check the result independently,
 * by projecting points of the grid's box or by casting a vertical ray.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

#include "terrain/view/camera_matrices.h"
#include "terrain/readout/ground_clearance.h"
#include "terrain/readout/ray_cast.h"
#include "terrain/view/terrain_camera.h"
#include "test_images.h"

namespace {

Vec3 unit3(Vec3 v) {
  v.normalize();
  return v;
}

// The heights must already be set. The scale comes first because the camera's placement is
// measured in the grid's spacing and scaled heights.
TerrainCamera placedOver(TerrainGrid& grid) {
  setGridScale(grid);
  TerrainCamera camera;
  placeCamera(grid, camera);
  return camera;
}

TEST(CameraPlacement, StartsLevelAlongTheDiagonalOf4096Grid) {
  TerrainGrid grid;
  auto picture = filledImage(4096, 4096, 1, 0);
  picture->pixels[0] = 200;                  // corner (0, 0)
  picture->pixels[4096 * 4096 - 1] = 17;     // far corner: its height must not tilt dir
  setHeights(grid, std::move(picture));
  const TerrainCamera camera = placedOver(grid);
  EXPECT_EQ(camera.step, 60.0);
  // Towards the far corner: east and south.
  EXPECT_DOUBLE_EQ(camera.dir.x, 0.7071067811865476);
  EXPECT_DOUBLE_EQ(camera.dir.y, -0.7071067811865476);
  EXPECT_EQ(camera.dir.z, 0.0);
  // Twice the diagonal: 4095 spacings of 60 along each side give 2 * 245700 * sqrt(2).
  EXPECT_DOUBLE_EQ(camera.zFar, 694944.5445501389);
  EXPECT_EQ(camera.zNear, 0.1);
  EXPECT_EQ(camera.eye.x, 0.0);
  EXPECT_EQ(camera.eye.y, 0.0);
  // The corner under the eye, with its picture value of 200, is at 7486.88, and the eye stands
  // 1000 above it.
  EXPECT_DOUBLE_EQ(camera.eye.z, 7486.88 + 1000.0);
  EXPECT_EQ(camera.up.x, 0.0);
  EXPECT_EQ(camera.up.y, 0.0);
  EXPECT_EQ(camera.up.z, 1.0);
}

TEST(CameraPlacement, FarPlaneOf512Grid) {
  TerrainGrid grid;
  setHeights(grid, filledImage(512, 512, 1, 3));
  const TerrainCamera camera = placedOver(grid);
  // The spacing grows as the grid gets coarser: 4096 / 512 * 60 = 480, so the diagonal stays
  // nearly as long as on the 4096 grid.
  EXPECT_EQ(camera.step, 480.0);
  EXPECT_DOUBLE_EQ(camera.zFar, 693756.6051577455);
}

TEST(CameraPlacement, NonSquareGridLooksAtFarCorner) {
  TerrainGrid grid;
  setHeights(grid, filledImage(5, 2, 1, 0));
  const TerrainCamera camera = placedOver(grid);
  // Five columns give a spacing of 49152. The far corner is four spacings east and one south, so
  // the diagonal is the spacing times sqrt(17).
  const double s = 4096.0 / 5 * 60.0;
  const double length = s * std::sqrt(16.0 + 1.0);
  EXPECT_DOUBLE_EQ(camera.dir.x, 4 * s / length);
  EXPECT_DOUBLE_EQ(camera.dir.y, -s / length);
  EXPECT_DOUBLE_EQ(camera.zFar, 2 * length);
}

TEST(CameraPlacement, SingleRowOrColumnStillHasADiagonal) {
  TerrainGrid grid;
  setHeights(grid, filledImage(1, 9, 1, 0));
  const TerrainCamera camera = placedOver(grid);
  EXPECT_EQ(camera.dir.x, 0.0);
  EXPECT_EQ(camera.dir.y, -1.0);
  // The spacing follows the width, here 1, so it is 4096 * 60. Nine rows are eight spacings apart,
  // and the far plane is twice that length.
  EXPECT_DOUBLE_EQ(camera.zFar, 2 * 8 * 4096.0 * 60.0);
}

TEST(CameraPlacement, SinglePointGridKeepsAUsableProjection) {
  TerrainGrid grid;
  setHeights(grid, filledImage(1, 1, 1, 0));
  const TerrainCamera camera = placedOver(grid);
  // One point has no diagonal to look along, and normalizing a zero vector would give no
  // direction, so the camera faces +x.
  EXPECT_EQ(camera.dir.x, 1.0);
  EXPECT_EQ(camera.dir.y, 0.0);
  EXPECT_EQ(camera.dir.z, 0.0);
  EXPECT_GT(camera.zFar, camera.zNear);
  EXPECT_TRUE(std::isfinite(camera.zFar));
  EXPECT_EQ(camera.eye.z, 1284.0);
}

}  // namespace

namespace {

// Far above the grid the near plane moves out, never past a point of the
// grid's box in view; inside the box it stays the camera's.
TEST(ClipPlanes, TheNearPlaneMovesOutOnlyAsFarAsTheGridsBoxAllows) {
  TerrainGrid grid;
  setHeights(grid, filledImage(65, 65, 1, 0));
  TerrainCamera camera = placedOver(grid);
  const ClipPlanes start = clipPlanes(camera, grid, 640, 480);
  // At the start the eye is at a corner of the grid, within the range of heights a byte can give,
  // so there is no room to move the near plane.
  EXPECT_EQ(start.zNear, camera.zNear);
  EXPECT_EQ(start.zFar, camera.zFar);
  // Uses the largest byte value, 255, although this grid is flat at 0: the planes have to allow
  // for the box of possible heights and not just for the heights present.
  const double top = 255.0 * grid.exaggeration() * grid.heightScale() + grid.heightOffset();
  std::mt19937 random(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double extent = grid.spacing() * 64;
  for (double height : {1e4, 1e5, 5e5, 5e6}) {
    camera.eye = Vec3(0.3 * extent, -0.6 * extent, top + height);
    // Nearly straight down. The up vector is +y with its part along dir taken out, since +z would
    // be almost parallel to the view.
    camera.dir = unit3(Vec3(0.2, -0.1, -1.0));
    camera.up = unit3(cross(cross(camera.dir, Vec3(0, 1, 0)), camera.dir));
    const ClipPlanes planes = clipPlanes(camera, grid, 640, 480);
    // Straight below is in view: the near plane is a good share of the way.
    EXPECT_GT(planes.zNear, 0.5 * height) << height;
    const Mat4 view = viewingMatrix(camera);
    const double t = std::tan(M_PI / 6), aspect = 640.0 / 480.0;
    for (int k = 0; k < 20000; ++k) {
      const Vec3 p(unit(random) * extent, -unit(random) * extent, grid.heightOffset() + unit(random) * (top - grid.heightOffset()));
      const Vec4 e = view * Vec4(p.x, p.y, p.z, 1.0);
      const double depth = -e[2];
      // Skips points behind the eye or outside the field of view, because the planes promise
      // nothing about them. At a given depth the half height in view is depth * tan 30 degrees,
      // and the half width is that times the aspect.
      if (depth <= 0 || std::fabs(e[0]) > depth * t * aspect || std::fabs(e[1]) > depth * t) continue;
      ASSERT_GE(depth, planes.zNear) << height;
      ASSERT_LE(depth, planes.zFar) << height;
    }
  }
}

// The surface under a point is the one the ray cast meets straight down.
TEST(GroundClearance, TheSurfaceHeightIsWhereAVerticalSightMeetsTheGrid) {
  TerrainGrid grid;
  auto picture = filledImage(9, 7, 1, 0);
  std::mt19937 random(8);
  for (std::size_t k = 0; k < picture->size(); ++k) picture->pixels[k] = random() % 256;
  setHeights(grid, std::move(picture));
  // Called for the scale it sets on the grid; the camera is not needed here.
  placedOver(grid);
  HeightPyramid pyramid;
  pyramid.build(grid);
  std::uniform_real_distribution<double> across(0.0, 1.0);
  for (int k = 0; k < 500; ++k) {
    // Nine by seven points span 8 by 6 spacings. The point goes to the world for surfaceHeightAt
    // and back to the grid's frame for castRay, as each wants its own.
    const Vec3 world = gridToWorld(grid.frame(), Vec3(across(random) * 8 * grid.spacing(), across(random) * 6 * grid.spacing(), 0));
    const std::optional<double> z = surfaceHeightAt(grid, world.x, world.y);
    ASSERT_TRUE(z.has_value());
    const Vec3 g = worldToGrid(grid.frame(), world);
    const std::optional<TerrainHit> hit = castRay(grid, pyramid, SightSegment{Vec3(g.x, g.y, 1e5), Vec3(g.x, g.y, -1e5)});
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(*z, hit->point.z, 1e-6);
  }
  // One unit west of the first column and one unit north of the first row: outside the grid there
  // is no height to give.
  EXPECT_FALSE(surfaceHeightAt(grid, -1.0, 0.0).has_value());
  EXPECT_FALSE(surfaceHeightAt(grid, 0.0, 1.0).has_value());
}

TEST(GroundClearance, OnlyAnEyeUnderTheSurfaceOverTheGridIsRaised) {
  TerrainGrid grid;
  setHeights(grid, filledImage(5, 5, 1, 100));
  TerrainCamera camera = placedOver(grid);
  const double ground = grid.vertex(2, 2).z, s = grid.spacing();
  const Vec3 point = grid.worldVertex(2, 2);
  // The raised eye ends one spacing above the ground. An eye exactly on the surface does not count
  // as under it, and one off the grid has no ground, so it stays even though it is low.
  const struct {
    const char* what;
    Vec3 eye;
    double want;
  } cases[] = {
      {"above", Vec3(point.x, point.y, ground + 0.25), ground + 0.25},
      {"on it", point, ground},
      {"under", Vec3(point.x, point.y, ground - 5000), ground + s},
      {"off the grid, under", Vec3(-s, 0, 0), 0},
  };
  for (const auto& c : cases) {
    camera.eye = c.eye;
    const bool moved = raiseAboveGround(camera, grid);
    // The return value must tell whether the height changed, and the checks after it hold the
    // eye's x and y fixed.
    EXPECT_EQ(moved, c.eye.z != c.want) << c.what;
    EXPECT_EQ(camera.eye.z, c.want) << c.what;
    EXPECT_EQ(camera.eye.x, c.eye.x) << c.what;
    EXPECT_EQ(camera.eye.y, c.eye.y) << c.what;
  }
}

}  // namespace
