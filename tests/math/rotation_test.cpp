/*
 * Checks rotate, whose angle is in degrees, and rotationMatrix, whose angle is in radians, against
 * known values, exact identities and rounding built up over repeated turns.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/angles.h"
#include "math/rotation.h"

namespace {

TEST(Rotate, TenDegreesAboutZ) {
  const Vec3 left = rotate(Vec3(1, 0, 0), 10, Vec3(0, 0, 1));
  EXPECT_NEAR(left.x, 0.984807753012208, 1e-15);
  EXPECT_NEAR(left.y, 0.17364817766693033, 1e-15);
  EXPECT_EQ(left.z, 0.0);
  const Vec3 right = rotate(Vec3(1, 0, 0), -10, Vec3(0, 0, 1));
  // Compared exactly: the opposite angle must give the same cosine and the negated sine, bit for
  // bit.
  EXPECT_EQ(right.x, left.x);
  EXPECT_EQ(right.y, -left.y);
}

TEST(Rotate, ZeroDegreesIsExactAndAxisIsFixed) {
  const Vec3 v(0.3, -0.4, 0.5);
  const Vec3 same = rotate(v, 0, Vec3(0, 1, 0));
  EXPECT_EQ(same.x, v.x);
  EXPECT_EQ(same.y, v.y);
  EXPECT_EQ(same.z, v.z);
  const Vec3 axis(0, 0.6, 0.8);
  const Vec3 onAxis = rotate(axis, 37, axis);
  EXPECT_NEAR(onAxis.x, 0.0, 1e-15);
  EXPECT_NEAR(onAxis.y, 0.6, 1e-15);
  EXPECT_NEAR(onAxis.z, 0.8, 1e-15);
}

TEST(Rotate, ThirtySixStepsReturnToStart) {
  Vec3 d(0.7071067811865476, 0.7071067811865476, 0);
  // Each turn starts from the last result, so the rounding of 36 steps adds up; hence 1e-13 here
  // rather than 1e-15.
  for (int k = 0; k < 36; ++k) d = rotate(d, 10, Vec3(0, 0, 1));
  EXPECT_NEAR(d.x, 0.7071067811865476, 1e-13);
  EXPECT_NEAR(d.y, 0.7071067811865476, 1e-13);
  EXPECT_NEAR(d.z, 0.0, 1e-13);
}

TEST(Rotate, NonUnitAxisChangesLength) {
  const Vec3 r = rotate(Vec3(1, 0, 0), 90, Vec3(0, 0, 2));
  // The axis is not normalized for the caller, so a length of 2 distorts the result; pass a unit
  // axis to keep lengths.
  EXPECT_GT(std::fabs(std::sqrt(dot(r, r)) - 1.0), 0.1);
}

TEST(RotationMatrix, QuarterTurnAboutZ) {
  const Mat4 m = rotationMatrix(radians(90.0), Vec3(0, 0, 1));
  const double expected[4][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m[r][c], expected[r][c], 1e-15) << r << "," << c;
}

}  // namespace
