/*
 * Checks the box test of ViewVolume, which is built from a projection and a modelview matrix and
 * then asked through mayTouch whether a box could be visible. The fixture tests use one fixed
 * camera and boxes with known answers, including a box just outside a plane and a matrix holding a
 * NaN. The last test draws random cameras and boxes and recomputes clip coordinates itself, so a
 * wrongly dropped box shows up without relying on the class's own arithmetic. Keeping a box too
 * many is tolerated there; dropping one that is not wholly outside a single plane fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "math/angles.h"
#include "math/vec3.h"
#include "terrain/exact/cached_culling.h"
#include "view_matrices.h"

namespace {

Box box(double x0, double y0, double z0, double x1, double y1, double z1) { return Box{{x0, y0, z0}, {x1, y1, z1}}; }

// The eye at the origin looking along +x, up +z, near 1 and far 1000.
class ViewVolumeTest : public ::testing::Test {
 protected:
  // Runs before each test on a fresh fixture, so a test may spoil a matrix without affecting the
  // others.
  void SetUp() override {
    perspective(60.0, 4.0 / 3.0, 1.0, 1000.0, projection);
    lookAt(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1), modelview);
  }
  double projection[16];
  double modelview[16];
};

TEST_F(ViewVolumeTest, KeepsBoxesInOrAcrossTheVolumeAndDropsThoseOutsideAPlane) {
  const ViewVolume volume(projection, modelview);
  const struct {
    const char* what;
    Box box;
    bool kept;
  } cases[] = {
      {"ahead", box(10, -1, -1, 12, 1, 1), true},
      {"around the eye", box(-5, -5, -5, 5, 5, 5), true},
      {"across the far plane", box(990, -1, -1, 1010, 1, 1), true},
      {"behind the eye", box(-20, -5, -5, -2, 5, 5), false},
      {"before the near plane", box(0.1, -0.01, -0.01, 0.5, 0.01, 0.01), false},
      // Depth has little precision near the far plane: only well beyond it.
      {"just beyond the far plane", box(1000.5, -1, -1, 1001, 1, 1), true},
      {"well beyond the far plane", box(1500, -1, -1, 1600, 1, 1), false},
      {"far to the left", box(10, 100, -1, 20, 200, 1), false},
      {"far above", box(10, -1, 100, 20, 1, 200), false},
      {"touching the left edge", box(10, 7.0, -1, 20, 100, 1), true},
      // Outside two planes at once but not wholly outside either: kept.
      {"across a corner", box(500, 400, 250, 600, 800, 600), true},
  };
  for (const auto& c : cases) EXPECT_EQ(volume.mayTouch(c.box), c.kept) << c.what;
}

TEST_F(ViewVolumeTest, KeepsABoxOutsideByLessThanRoundingCouldMove) {
  // The left plane at x = 10 lies at y = 10 * tan(30 degrees) * 4 / 3.
  const double edge = 10.0 * std::tan(radians(30.0)) * 4.0 / 3.0;
  const ViewVolume volume(projection, modelview);
  // The edge is at about y = 7.698, so this flat box starts only some 8e-9 outside it and must be
  // kept; the next starts about 0.077 outside and must go.
  EXPECT_TRUE(volume.mayTouch(box(10, edge * (1 + 1e-9), 0, 10, edge * 1.1, 0)));
  EXPECT_FALSE(volume.mayTouch(box(10, edge * 1.01, 0, 10, edge * 1.1, 0)));
}

TEST_F(ViewVolumeTest, KeepsEverythingWhenTheMatricesAreNotFinite) {
  // Element 12 is the x translation of a column-major matrix, so the NaN reaches the eye-space x
  // of every point. The box below is the one dropped as behind the eye when the matrices are
  // finite.
  modelview[12] = std::numeric_limits<double>::quiet_NaN();
  const ViewVolume volume(projection, modelview);
  EXPECT_TRUE(volume.mayTouch(box(-20, -5, -5, -2, 5, 5)));
}

// Every dropped box has all eight corners outside one and the same clip
// plane, computed here directly from the clip coordinates.
TEST(ViewVolume, DroppedBoxesLieWhollyOutsideOnePlane) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int dropped = 0, kept = 0;
  for (int view = 0; view < 20; ++view) {
    double projection[16], modelview[16];
    perspective(60.0, 1.0 + 0.5 * (unit(random) + 1.0), 0.1, 5000.0, projection);
    const Vec3 eye(500 * unit(random), 500 * unit(random), 300 * unit(random));
    const Vec3 dir(unit(random), unit(random), 0.5 * unit(random));
    lookAt(eye, dir, Vec3(0, 0, 1), modelview);
    const ViewVolume volume(projection, modelview);
    for (int n = 0; n < 500; ++n) {
      const double x = 2000 * unit(random), y = 2000 * unit(random), z = 500 * unit(random);
      const double s = 200 * (unit(random) + 1.0);
      const Box b = box(x, y, z, x + s, y + s, z + 0.3 * s);
      if (volume.mayTouch(b)) {
        ++kept;
        continue;
      }
      ++dropped;
      bool outsideOne = false;
      // Planes pair up by axis: plane / 2 picks x, y or z, an even plane is the -w side and an odd
      // one the +w side. Plane 3, for example, tests y > w.
      for (int plane = 0; plane < 6 && !outsideOne; ++plane) {
        bool allOut = true;
        for (int corner = 0; corner < 8; ++corner) {
          // Each bit of corner picks the high or low bound of one axis: corner 5 takes max x, min
          // y and max z.
          const double p[4] = {corner & 1 ? b.max[0] : b.min[0], corner & 2 ? b.max[1] : b.min[1],
                               corner & 4 ? b.max[2] : b.min[2], 1.0};
          double eyeP[4], clip[4];
          for (int r = 0; r < 4; ++r) {
            eyeP[r] = 0.0;
            for (int k = 0; k < 4; ++k) eyeP[r] += modelview[k * 4 + r] * p[k];
          }
          for (int r = 0; r < 4; ++r) {
            clip[r] = 0.0;
            for (int k = 0; k < 4; ++k) clip[r] += projection[k * 4 + r] * eyeP[k];
          }
          const double c = clip[plane / 2], w = clip[3];
          allOut = allOut && (plane % 2 == 0 ? c < -w : c > w);
        }
        outsideOne = allOut;
      }
      EXPECT_TRUE(outsideOne) << "view " << view << " box " << n;
    }
  }
  // Of 10000 boxes, enough must fall on each side; a volume that kept everything would otherwise
  // pass without one plane check.
  EXPECT_GT(dropped, 1000);
  EXPECT_GT(kept, 1000);
}

}  // namespace
