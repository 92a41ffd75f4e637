// Snapshots of another size than the view: the exact picture drawn off the
// screen, whole or in tiles, against the view's own frame at that size.
#include <gtest/gtest.h>

#include <string>

#include "camera_views.h"
#include "shell/gl_view.h"
#include "terrain_view_test.h"

namespace {

class BigSnapshotGL : public TerrainViewTest {
 protected:
  void TearDown() override {
    program->snapshotSize = SnapshotSize();
    program->largestSnapshotTile = kLargestSnapshotTile;
    TerrainViewTest::TearDown();
  }
  // The snapshot's picture at this size, as a frame.
  Frame picture(const SnapshotSize& size) {
    program->snapshotSize = size;
    std::string reason;
    std::unique_ptr<Image> image = program->snapshotPicture(reason);
    EXPECT_NE(image, nullptr) << reason;
    Frame frame;
    if (!image) return frame;
    frame.width = image->width;
    frame.height = image->height;
    frame.rgb.assign(image->pixels, image->pixels + image->size());
    return frame;
  }
};

const CameraView kViews[] = {CameraView::kStart, CameraView::kLow, CameraView::kFlownEveryWay};

std::string caseName(CameraView view, Mode mode) { return std::string(cameraViewName(view)) + ", " + modeName(mode); }

TEST_F(BigSnapshotGL, TwiceTheViewIsTheViewDrawnTwiceAsLarge) {
  ASSERT_TRUE(useGeneratedGrid(257, 193, 11));
  for (CameraView view : kViews) {
    program->setCamera(cameraFor(view, program->grid()));
    for (Mode mode : kModes) {
      SCOPED_TRACE(caseName(view, mode));
      setMode(*program, mode);
      resizeTestView(640, 480);
      const Frame large = picture(SnapshotSize{1, {}});
      resizeTestView(320, 240);
      const Frame twice = picture(SnapshotSize{2, {}});
      ASSERT_EQ(twice.width, 640);
      ASSERT_EQ(twice.height, 480);
      EXPECT_GT(large.painted(), 0);
      EXPECT_EQ(differingPixels(large, twice), 0);
    }
  }
}

TEST_F(BigSnapshotGL, AFixedSizeKeepsItsOwnShape) {
  ASSERT_TRUE(useGeneratedGrid(129, 129, 13));
  resizeTestView(320, 240);
  setMode(*program, Mode::kTextured);
  // The same picture as the view would show at 500 x 200.
  const Frame fixed = picture(SnapshotSize{0, {500, 200}});
  resizeTestView(500, 200);
  const Frame view = picture(SnapshotSize{1, {}});
  ASSERT_EQ(fixed.width, 500);
  ASSERT_EQ(fixed.height, 200);
  EXPECT_GT(view.painted(), 0);
  EXPECT_EQ(differingPixels(view, fixed), 0);
}

// Each tile is drawn with the picture's frustum cut down to it, so the
// tiles meet without a gap or a step; the rasteriser's rounding of depth,
// texture coordinates and lines relative to each tile's own origin moves a
// few pixels, most of them on the far horizon and along wireframe edges.
TEST_F(BigSnapshotGL, TilesJoinIntoTheWholePicture) {
  ASSERT_TRUE(useGeneratedGrid(257, 193, 12));
  resizeTestView(320, 240);
  const SnapshotSize size{0, {700, 500}};
  for (CameraView view : kViews) {
    program->setCamera(cameraFor(view, program->grid()));
    for (Mode mode : kModes) {
      SCOPED_TRACE(caseName(view, mode));
      setMode(*program, mode);
      program->largestSnapshotTile = kLargestSnapshotTile;
      const Frame whole = picture(size);
      // Tiles of 128 leave a column of 60 and a row of 116 over.
      program->largestSnapshotTile = 128;
      const Frame tiled = picture(size);
      ASSERT_EQ(tiled.width, 700);
      ASSERT_EQ(tiled.height, 500);
      EXPECT_GT(whole.painted(), 0);
      const FrameDifference difference = compareFrames(whole, tiled);
      EXPECT_LT(difference.differing, 700 * 500 / 100);
      EXPECT_EQ(difference.innerHoles, 0);
    }
  }
}

}  // namespace
