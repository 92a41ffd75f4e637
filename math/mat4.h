#pragma once

// Homogeneous 4-vector, components 0..3 (x, y, z, w).
struct Vec4 {
  double v[4] = {0.0, 0.0, 0.0, 0.0};

  Vec4() = default;
  explicit Vec4(double s) : v{s, s, s, s} {}
  Vec4(double x, double y, double z, double w) : v{x, y, z, w} {}

  double& operator[](int k) { return v[k]; }
  double operator[](int k) const { return v[k]; }
};

// Summed from component 3 down to component 0.
inline double dot(const Vec4& a, const Vec4& b) {
  return a[3] * b[3] + a[2] * b[2] + a[1] * b[1] + a[0] * b[0];
}

// Row-major 4x4 matrix applied to column vectors: element (r, c) is row[r][c].
struct Mat4 {
  Vec4 row[4];

  Mat4() = default;
  explicit Mat4(double s) : row{Vec4(s), Vec4(s), Vec4(s), Vec4(s)} {}

  Vec4& operator[](int r) { return row[r]; }
  const Vec4& operator[](int r) const { return row[r]; }
};

inline Vec4 operator*(const Mat4& m, const Vec4& v) {
  return Vec4(dot(m[0], v), dot(m[1], v), dot(m[2], v), dot(m[3], v));
}

// The product a * b: applying it applies b first, then a.
Mat4 operator*(const Mat4& a, const Mat4& b);

// The inverse of m by Gauss-Jordan elimination with partial pivoting.
// False, with inverse untouched, when m is singular.
bool invert(const Mat4& m, Mat4& inverse);
