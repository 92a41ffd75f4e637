/*
 * Finds the first point where a line of sight meets the terrain's triangles, without testing each
 * cell. castRay checks its inputs and hands them to a Search, which clips the segment against the
 * pyramid's top box, descends through the child boxes it enters, and at a leaf runs the exact
 * triangle test on the cells under the segment. The best crossing so far is the state the steps
 * share: its t is the far end for each later clip, so a hit shortens the remaining work.
 */
#include "terrain/readout/ray_cast.h"

#include <algorithm>
#include <cmath>

#include "terrain/readout/segment_clip.h"

namespace {

// The nearest crossing of the segment with the grid, walking the pyramid
// from the top, nearer nodes first, and leaving every node whose padded box
// the segment misses or enters beyond the best crossing so far.
class Search {
 public:
  Search(const TerrainGrid& grid, const HeightPyramid& pyramid, const SightSegment& segment)
      : grid_(grid),
        pyramid_(pyramid),
        origin_(segment.from),
        direction_(segment.to - segment.from),
        cellColumns_(grid.width() - 1),
        cellRows_(grid.height() - 1) {
    // Boxes are widened a little so that rounding in the box test can never
    // drop a crossing the exact triangle test finds.
    padXY_ = 1e-6 * std::max(std::fabs(grid.spacing()), 1.0);
  }

  std::optional<TerrainHit> run() {
    const int top = pyramid_.levels() - 1;
    if (top < 0) return std::nullopt;
    double t0 = 0.0, t1 = 1.0;
    if (clipBox(origin_, direction_, nodeBox(top, 0, 0), t0, t1)) visit(top, 0, 0);
    return found_ ? std::optional<TerrainHit>(hit_) : std::nullopt;
  }

 private:
  // Nodes at the far edges are cut to the cells that exist: if a node covers 16 cells and the grid
  // has 20 cell columns, node column 1 spans points 16 to min(32, 20) = 20.
  ClipBox nodeBox(int level, int column, int row) const {
    const int cells = HeightPyramid::cellsPerNode(level);
    const HeightRange range = pyramid_.range(level, column, row);
    const double s = grid_.spacing();
    const int i0 = column * cells, i1 = std::min(i0 + cells, cellColumns_);
    const int j0 = row * cells, j1 = std::min(j0 + cells, cellRows_);
    // Scaled with the heights, as rounding error is: a range of 0 to 2000 is padded by about
    // 0.002.
    const double padZ = 1e-6 * (1.0 + std::max(std::fabs(range.low), std::fabs(range.high)));
    return ClipBox{Vec3(i0 * s - padXY_, j0 * s - padXY_, range.low - padZ),
               Vec3(i1 * s + padXY_, j1 * s + padXY_, range.high + padZ)};
  }

  double limit() const { return found_ ? hit_.t : 1.0; }

  void visit(int level, int column, int row) {
    if (level == 0) {
      searchLeaf(column, row);
      return;
    }
    struct Entry {
      double t;
      int column;
      int row;
    };
    Entry children[4];
    int count = 0;
    const int lower = level - 1;
    // Node n has children 2n and 2n + 1 on each axis, but the last may have only one: with 5 rows
    // below, row 2 has child 4 alone.
    for (int r = 2 * row; r < std::min(2 * row + 2, pyramid_.rows(lower)); ++r)
      for (int c = 2 * column; c < std::min(2 * column + 2, pyramid_.columns(lower)); ++c) {
        double t0 = 0.0, t1 = limit();
        if (!clipBox(origin_, direction_, nodeBox(lower, c, r), t0, t1)) continue;
        // Kept in order of entry along the segment.
        int k = count++;
        for (; k > 0 && children[k - 1].t > t0; --k) children[k] = children[k - 1];
        children[k] = Entry{t0, c, r};
      }
    for (int k = 0; k < count; ++k) {
      // The limit may have dropped since the children were clipped. They are sorted by entry, so
      // the ones after this are no nearer and can go too.
      if (children[k].t > limit()) break;
      visit(lower, children[k].column, children[k].row);
    }
  }

  void searchLeaf(int column, int row) {
    const int cells = HeightPyramid::kLeafCells;
    const int i0 = column * cells, i1 = std::min(i0 + cells, cellColumns_);
    const int j0 = row * cells, j1 = std::min(j0 + cells, cellRows_);
    const double s = grid_.spacing();
    for (int j = j0; j < j1; ++j)
      for (int i = i0; i < i1; ++i) {
        // Both clips narrow the same interval, so a cell is dropped when the segment is over its
        // column and over its row at different times. Heights are left to the triangle test.
        double t0 = 0.0, t1 = limit();
        if (!clipAxis(origin_.x, direction_.x, i * s - padXY_, (i + 1) * s + padXY_, t0, t1) ||
            !clipAxis(origin_.y, direction_.y, j * s - padXY_, (j + 1) * s + padXY_, t0, t1))
          continue;
        testCell(i, j);
      }
  }

  void testCell(int i, int j) {
    const CellTriangles triangles = cellTriangles(grid_, i, j);
    for (const Vec3* p : {triangles.first, triangles.second}) {
      double t;
      if (!intersectTriangle(origin_, direction_, p[0], p[1], p[2], t)) continue;
      // On a shared edge the cell met first keeps the crossing.
      if (t < 0.0 || t > limit() || (found_ && t == hit_.t)) continue;
      found_ = true;
      hit_.t = t;
      hit_.point = Vec3(origin_.x + t * direction_.x, origin_.y + t * direction_.y, origin_.z + t * direction_.z);
      hit_.cell = GridIndex{i, j};
    }
  }

  const TerrainGrid& grid_;
  const HeightPyramid& pyramid_;
  const Vec3 origin_;
  const Vec3 direction_;
  const int cellColumns_;
  const int cellRows_;
  double padXY_ = 0.0;
  bool found_ = false;
  TerrainHit hit_{};
};

}  // namespace

CellTriangles cellTriangles(const TerrainGrid& grid, int i, int j) {
  const Vec3 c1 = grid.vertex(i, j), c2 = grid.vertex(i + 1, j), c3 = grid.vertex(i + 1, j + 1),
             c4 = grid.vertex(i, j + 1);
  return CellTriangles{{c1, c2, c4}, {c2, c3, c4}};
}

// Solves for t and the weights u of p1 and v of p2 by Cramer's rule (the Möller-Trumbore method).
// The sign of det tells which face is met and is not tested, so both count. t is not held to 0 to
// 1 here; testCell does that.
bool intersectTriangle(const Vec3& origin, const Vec3& direction, const Vec3& p0, const Vec3& p1, const Vec3& p2,
                       double& t) {
  const Vec3 e1 = p1 - p0, e2 = p2 - p0;
  const Vec3 p = cross(direction, e2);
  const double det = dot(e1, p);
  if (det == 0.0 || !std::isfinite(det)) return false;
  const Vec3 toOrigin = origin - p0;
  const double u = dot(toOrigin, p) / det;
  // Written as a negated condition so that a NaN is rejected as well.
  if (!(u >= 0.0 && u <= 1.0)) return false;
  const Vec3 q = cross(toOrigin, e1);
  const double v = dot(direction, q) / det;
  if (!(v >= 0.0 && u + v <= 1.0)) return false;
  t = dot(e2, q) / det;
  return std::isfinite(t);
}

std::optional<TerrainHit> castRay(const TerrainGrid& grid, const HeightPyramid& pyramid,
                                  const SightSegment& segment) {
  if (!grid.hasCells() || !pyramid.isFor(grid)) return std::nullopt;
  return Search(grid, pyramid, segment).run();
}
