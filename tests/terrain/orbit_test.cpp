#include "terrain/view/orbit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "terrain/view/mouse_navigation.h"

namespace {

Vec3 unit(Vec3 v) {
  v.normalize();
  return v;
}

double length(const Vec3& v) { return std::sqrt(dot(v, v)); }

// A camera 300 south of and 200 above the pivot at the origin, looking at it.
TerrainCamera overPivot() {
  TerrainCamera c;
  c.eye = Vec3(0, -300, 200);
  c.dir = unit(Vec3(0, 300, -200));
  const Vec3 right = unit(cross(c.dir, Vec3(0, 0, 1)));
  c.up = unit(cross(right, c.dir));
  c.step = 5;
  return c;
}

// Where a point lies in the camera's own axes: along dir, up and right.
Vec3 inView(const TerrainCamera& c, const Vec3& p) {
  const Vec3 d = p - c.eye, right = cross(c.dir, c.up);
  return Vec3(dot(d, c.dir), dot(d, c.up), dot(d, right));
}

}  // namespace

// The pivot stays where it is in the view and the eye keeps its distance,
// whichever way the drag goes; right turns the eye clockwise seen from
// above, down raises it.
TEST(Orbit, TheCameraTurnsAroundThePivotKeepingItInPlace) {
  const Vec3 pivot(0, 0, 0);
  const struct {
    int dx, dy;
  } drags[] = {{40, 0}, {-40, 0}, {0, 30}, {0, -30}, {25, -15}};
  for (const auto& d : drags) {
    TerrainCamera c = overPivot();
    const Vec3 before = inView(c, pivot);
    ASSERT_TRUE(orbitAround(c, pivot, d.dx, d.dy)) << d.dx << ", " << d.dy;
    const Vec3 after = inView(c, pivot);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
    EXPECT_NEAR(after.z, before.z, 1e-9);
    EXPECT_NEAR(length(c.eye - pivot), length(overPivot().eye - pivot), 1e-9);
    EXPECT_NEAR(length(c.dir), 1.0, 1e-12);
    EXPECT_NEAR(dot(c.dir, c.up), 0.0, 1e-12);
    // Clockwise from the south is westwards.
    if (d.dx > 0 && d.dy == 0) {
      EXPECT_LT(c.eye.x, 0.0);
    }
    if (d.dy > 0) {
      EXPECT_GT(c.eye.z, 200.0);
    }
    if (d.dy < 0) {
      EXPECT_LT(c.eye.z, 200.0);
    }
  }
  TerrainCamera still = overPivot();
  EXPECT_FALSE(orbitAround(still, pivot, 0, 0));
}

// However far the drag goes down, the view stops short of the vertical, as
// a left drag's does.
TEST(Orbit, TiltStopsShortOfTheVertical) {
  TerrainCamera c = overPivot();
  for (int k = 0; k < 50; ++k) orbitAround(c, Vec3(0, 0, 0), 0, 40);
  const double limit = std::sin(kSteepestLookDegrees * M_PI / 180.0);
  EXPECT_LE(std::fabs(c.dir.z), limit + 1e-9);
  EXPECT_GT(c.eye.z, 200.0);
  EXPECT_NEAR(length(c.eye), length(overPivot().eye), 1e-9);
}

// A flight ends looking at the target from a quarter of the way, or from
// the nearest distance allowed; one already near only turns to it.
TEST(Orbit, AFlightEndsLookingAtTheTargetFromASensibleDistance) {
  const double spacing = 2.0;
  const struct {
    Vec3 target;
    double distance;  // from the eye to the target at the end
  } cases[] = {
      {Vec3(0, 1000, 0), 0.25 * length(Vec3(0, 1300, -200))},
      {Vec3(0, -280, 195), length(Vec3(0, 20, -5))},  // nearer than 20 spacings
      {Vec3(0, -200, 100), kFlightNearestSpacings * spacing},
  };
  for (const auto& c : cases) {
    const TerrainCamera start = overPivot();
    const TerrainCamera end = flightEnd(start, c.target, spacing);
    EXPECT_NEAR(length(end.eye - c.target), c.distance, 1e-9);
    const Vec3 towards = unit(c.target - end.eye);
    EXPECT_NEAR(dot(towards, end.dir), 1.0, 1e-12);
    EXPECT_NEAR(dot(end.dir, end.up), 0.0, 1e-12);
    EXPECT_GT(end.up.z, 0.0);
    EXPECT_EQ(end.step, start.step);
    EXPECT_EQ(end.zFar, start.zFar);
  }
}

// The way there starts at the first camera, ends at the second, and comes
// nearer all along.
TEST(Orbit, AFlightGoesSmoothlyFromOneCameraToTheOther) {
  const TerrainCamera from = overPivot();
  const TerrainCamera to = flightEnd(from, Vec3(500, 800, 0), 1.0);
  EXPECT_NEAR(length(flightAt(from, to, 0.0).eye - from.eye), 0.0, 1e-12);
  EXPECT_NEAR(length(flightAt(from, to, 1.0).eye - to.eye), 0.0, 1e-12);
  double last = length(from.eye - to.eye);
  for (int k = 1; k <= 10; ++k) {
    const TerrainCamera now = flightAt(from, to, k / 10.0);
    const double left = length(now.eye - to.eye);
    EXPECT_LE(left, last + 1e-9);
    last = left;
    EXPECT_NEAR(length(now.dir), 1.0, 1e-12);
    EXPECT_NEAR(dot(now.dir, now.up), 0.0, 1e-9);
  }
}
