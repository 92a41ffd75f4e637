/*
 * Checks the vector, matrix and colour types on small inputs, many of them whole numbers whose
 * results are exact in double, so that plain equality can be asked for. Other checks cover the
 * order of summation, underflow and the memory layout behind data(). The tests keep no state
 * between them.
 */
#include <gtest/gtest.h>

#include "math/color4f.h"
#include "math/mat4.h"
#include "math/vec3.h"

namespace {

// EXPECT_DOUBLE_EQ accepts a difference of up to 4 units in the last place, so results such as 3 /
// 5 need not match the literal bit for bit.
void expectVec(const Vec3& v, double x, double y, double z) {
  EXPECT_DOUBLE_EQ(v.x, x);
  EXPECT_DOUBLE_EQ(v.y, y);
  EXPECT_DOUBLE_EQ(v.z, z);
}

TEST(Vec3, ArithmeticInPlaceAndByValue) {
  Vec3 a(1, 2, 3);
  a += Vec3(10, 20, 30);
  expectVec(a, 11, 22, 33);
  a -= Vec3(1, 2, 3);
  expectVec(a, 10, 20, 30);
  a /= 10.0;
  expectVec(a, 1, 2, 3);
  expectVec(Vec3(5, 5, 5) - Vec3(1, 2, 3), 4, 3, 2);
  expectVec(2.0 * Vec3(1, -2, 3), 2, -4, 6);
}

TEST(Vec3, DotSumsZTermFirst) {
  // With z first, 1e16 cancels before the 1 is added; x first would lose it.
  const Vec3 a(1, 1e16, -1e16);
  const Vec3 b(1, 1, 1);
  EXPECT_EQ(dot(a, b), 1.0);
  EXPECT_EQ(dot(Vec3(1, 2, 3), Vec3(4, 5, 6)), 32.0);
}

TEST(Vec3, CrossIsRightHandedAndAntisymmetric) {
  expectVec(cross(Vec3(1, 0, 0), Vec3(0, 1, 0)), 0, 0, 1);
  const Vec3 a(1, 2, 3), b(-4, 5, 0.5);
  const Vec3 ab = cross(a, b), ba = cross(b, a);
  // Swapping the operands negates each component; the two dot products below then show that the
  // result is perpendicular to both inputs.
  expectVec(ab, -ba.x, -ba.y, -ba.z);
  EXPECT_NEAR(dot(ab, a), 0.0, 1e-12);
  EXPECT_NEAR(dot(ab, b), 0.0, 1e-12);
}

TEST(Vec3, NormalizeCases) {
  struct Case {
    Vec3 in;
    double length;
    Vec3 out;
  };
  const Case cases[] = {
      {Vec3(0, 0, 0), 0.0, Vec3(0, 0, 0)},
      {Vec3(0, 0, 1), 1.0, Vec3(0, 0, 1)},
      {Vec3(3, 4, 0), 5.0, Vec3(0.6, 0.8, 0)},
      {Vec3(0, 0, -2), 2.0, Vec3(0, 0, -1)},
  };
  for (const Case& c : cases) {
    // normalize works in place and returns the length from before, so it needs a copy of the const
    // case: (3, 4, 0) returns 5 and becomes (0.6, 0.8, 0).
    Vec3 v = c.in;
    EXPECT_DOUBLE_EQ(v.normalize(), c.length);
    expectVec(v, c.out.x, c.out.y, c.out.z);
  }
}

TEST(Vec3, NormalizeReturnsSquaredLengthOnlyForExactZeroOrOne) {
  // (1e-200, 0, 0) squares to 0 in double: left unchanged and 0 returned.
  Vec3 tiny(1e-200, 0, 0);
  EXPECT_EQ(tiny.normalize(), 0.0);
  EXPECT_EQ(tiny.x, 1e-200);
}

TEST(Vec3, LayoutIsThreePackedDoubles) {
  Vec3 v(1, 2, 3);
  // Reading y and z through p[1] and p[2] relies on the three doubles lying side by side in x, y,
  // z order.
  const double* p = v.data();
  EXPECT_EQ(p[0], 1.0);
  EXPECT_EQ(p[1], 2.0);
  EXPECT_EQ(p[2], 3.0);
}

TEST(Vec4Mat4, ConstructionAndProduct) {
  const Vec4 zero;
  const Vec4 fives(5.0);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(zero[k], 0.0);
    EXPECT_EQ(fives[k], 5.0);
  }
  EXPECT_EQ(dot(Vec4(1, 2, 3, 4), Vec4(5, 6, 7, 8)), 70.0);
  const Mat4 empty;
  const Mat4 filled(2.0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(empty[r][c], 0.0);
      EXPECT_EQ(filled[r][c], 2.0);
    }
  Mat4 m;
  m[0] = Vec4(1, 0, 0, 10);
  m[1] = Vec4(0, 2, 0, 0);
  m[2] = Vec4(0, 0, 3, 0);
  m[3] = Vec4(0, 0, 0, 1);
  // m[r] is a row, so each result is that row dotted with the vector: row 0 gives 1 * 1 + 10 * 1 =
  // 11.
  const Vec4 r = m * Vec4(1, 1, 1, 1);
  EXPECT_EQ(r[0], 11.0);
  EXPECT_EQ(r[1], 2.0);
  EXPECT_EQ(r[2], 3.0);
  EXPECT_EQ(r[3], 1.0);
}

TEST(Color4f, PackedFloats) {
  const Color4f c(0.912f, 0.717f, 0.505f, 1.0f);
  EXPECT_EQ(c.data()[0], 0.912f);
  EXPECT_EQ(c.data()[3], 1.0f);
}

}  // namespace
