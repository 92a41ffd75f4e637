/*
 * Products and inverses are built in local matrices and handed over only when complete, so the
 * destination may also be an operand.
 */
#include "math/mat4.h"

#include <cmath>
#include <utility>

Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 product(0.0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[r][k] * b[k][c];
      product[r][c] = sum;
    }
  return product;
}

bool invert(const Mat4& m, Mat4& inverse) {
  Mat4 left = m;
  Mat4 right(0.0);
  for (int k = 0; k < 4; ++k) right[k][k] = 1.0;
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    // The largest entry left in the column becomes the pivot; a matrix that swaps x and y has 0 in
    // its first diagonal place, yet inverts after a row swap.
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(left[r][c]) > std::fabs(left[pivot][c])) pivot = r;
    if (left[pivot][c] == 0.0 || !std::isfinite(left[pivot][c])) return false;
    std::swap(left[c], left[pivot]);
    // right takes each row step that left takes, so when left has become the identity, right holds
    // the inverse.
    std::swap(right[c], right[pivot]);
    const double scale = 1.0 / left[c][c];
    for (int k = 0; k < 4; ++k) {
      left[c][k] *= scale;
      right[c][k] *= scale;
    }
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double factor = left[r][c];
      if (factor == 0.0) continue;
      for (int k = 0; k < 4; ++k) {
        left[r][k] -= factor * left[c][k];
        right[r][k] -= factor * right[c][k];
      }
    }
  }
  inverse = right;
  return true;
}
