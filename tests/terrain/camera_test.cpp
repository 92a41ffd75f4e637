#include <gtest/gtest.h>

#include <cmath>

#include "terrain/terrain_camera.h"
#include "test_images.h"

namespace {

TerrainCamera placedOver(TerrainGrid& grid) {
  setGridScale(grid);
  TerrainCamera camera;
  placeCamera(grid, camera);
  return camera;
}

TEST(CameraPlacement, StartsLevelAlongTheDiagonalOf4096Grid) {
  TerrainGrid grid;
  grid.heightImage = filledImage(4096, 4096, 1, 0);
  grid.heightImage->pixels[0] = 200;                  // corner (0, 0)
  grid.heightImage->pixels[4096 * 4096 - 1] = 17;     // far corner: its height must not tilt dir
  const TerrainCamera camera = placedOver(grid);
  EXPECT_EQ(camera.step, 60.0);
  // Towards the far corner: east and south.
  EXPECT_DOUBLE_EQ(camera.dir.x, 0.7071067811865476);
  EXPECT_DOUBLE_EQ(camera.dir.y, -0.7071067811865476);
  EXPECT_EQ(camera.dir.z, 0.0);
  EXPECT_DOUBLE_EQ(camera.zFar, 694944.5445501389);
  EXPECT_EQ(camera.zNear, 0.1);
  EXPECT_EQ(camera.eye.x, 0.0);
  EXPECT_EQ(camera.eye.y, 0.0);
  EXPECT_DOUBLE_EQ(camera.eye.z, 7486.88 + 1000.0);
  EXPECT_EQ(camera.up.x, 0.0);
  EXPECT_EQ(camera.up.y, 0.0);
  EXPECT_EQ(camera.up.z, 1.0);
}

TEST(CameraPlacement, FarPlaneOf512Grid) {
  TerrainGrid grid;
  grid.heightImage = filledImage(512, 512, 1, 3);
  const TerrainCamera camera = placedOver(grid);
  EXPECT_EQ(camera.step, 480.0);
  EXPECT_DOUBLE_EQ(camera.zFar, 693756.6051577455);
}

TEST(CameraPlacement, NonSquareGridLooksAtFarCorner) {
  TerrainGrid grid;
  grid.heightImage = filledImage(5, 2, 1, 0);
  const TerrainCamera camera = placedOver(grid);
  const double s = 4096.0 / 5 * 60.0;
  const double length = s * std::sqrt(16.0 + 1.0);
  EXPECT_DOUBLE_EQ(camera.dir.x, 4 * s / length);
  EXPECT_DOUBLE_EQ(camera.dir.y, -s / length);
  EXPECT_DOUBLE_EQ(camera.zFar, 2 * length);
}

TEST(CameraPlacement, SingleRowOrColumnStillHasADiagonal) {
  TerrainGrid grid;
  grid.heightImage = filledImage(1, 9, 1, 0);
  const TerrainCamera camera = placedOver(grid);
  EXPECT_EQ(camera.dir.x, 0.0);
  EXPECT_EQ(camera.dir.y, -1.0);
  EXPECT_DOUBLE_EQ(camera.zFar, 2 * 8 * 4096.0 * 60.0);
}

TEST(CameraPlacement, SinglePointGridKeepsAUsableProjection) {
  TerrainGrid grid;
  grid.heightImage = filledImage(1, 1, 1, 0);
  const TerrainCamera camera = placedOver(grid);
  EXPECT_EQ(camera.dir.x, 1.0);
  EXPECT_EQ(camera.dir.y, 0.0);
  EXPECT_EQ(camera.dir.z, 0.0);
  EXPECT_GT(camera.zFar, camera.zNear);
  EXPECT_TRUE(std::isfinite(camera.zFar));
  EXPECT_EQ(camera.eye.z, 1284.0);
}

}  // namespace
