/*
 * Turns one chunk of a tile's height field into triangles by splitting right triangles at the
 * midpoint of the hypotenuse while the error stored there exceeds a threshold. The recursion
 * starts from the two halves of the chunk's square, and each final triangle that reaches the grid
 * is written out, clipped where it passes the last row or column. Triangles share vertices through
 * a lattice table and a map of cut points. The field's errors must be complete beforehand, since
 * they are only read here. The triangle count for finest chunks comes from counting points,
 * without building a surface.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "terrain/lod/lod_chunk_geometry.h"

namespace lodbuild {

namespace {

// Carries a height as well: z stays in double while clipping interpolates along edges.
struct Point2 {
  double x, y, z;
};

// Extracts one chunk's surface from its tile's field.
class ChunkExtractor {
 public:
  ChunkExtractor(const TileField& f, int x, int y, int cells, double threshold, ChunkGeometry& out)
      : f_(f), x0_(x), y0_(y), cells_(cells), stride_(std::max(1, cells / kLodChunkSamples)), threshold_(threshold),
        out_(out) {
    // If kLodChunkSamples were 32, a chunk of 128 cells would have stride 4 and 33 lattice points
    // a side.
    const int side = cells_ / stride_ + 1;
    lattice_.assign(static_cast<std::size_t>(side) * side, -1);
  }

  void run() {
    const int c = cells_;
    // The first cut has to follow the tile's network, because the errors were measured against the
    // planes of that diagonal's two halves.
    if (mainDiagonal(x0_, y0_, c, f_.size)) {
      refine(0, 0, c, c, c, 0);
      refine(c, c, 0, 0, 0, c);
    } else {
      refine(c, 0, 0, c, 0, 0);
      refine(0, c, c, 0, c, c);
    }
    // Taken before addSkirts appends its walls, so it marks where the surface ends in the index
    // list.
    out_.surfaceIndices = static_cast<std::uint32_t>(out_.indices.size());
  }

 private:
  // Triangle with hypotenuse (ax, ay)-(bx, by) and right angle at (cx, cy),
  // chunk-local.
  void refine(int ax, int ay, int bx, int by, int cx, int cy) {
    const int mx = (ax + bx) / 2, my = (ay + by) / 2;
    const long hyp = static_cast<long>(bx - ax) * (bx - ax) + static_cast<long>(by - ay) * (by - ay);
    // A half cell's hypotenuse has squared length 2 and no grid point between its ends, so there
    // is no error to look up.
    const bool hasMidpoint = hyp > 2;
    const float e = hasMidpoint ? f_.error[f_.at(x0_ + mx, y0_ + my)] : 0.0f;
    // Two triangles on one hypotenuse read the same midpoint and so decide alike, which keeps
    // cracks out of the chunk. The length test stops at legs of one stride, so every corner stays
    // on the lattice.
    if (hyp > 2L * stride_ * stride_ && e > threshold_) {
      refine(ax, ay, cx, cy, mx, my);
      refine(cx, cy, bx, by, mx, my);
      return;
    }
    emit(ax, ay, bx, by, cx, cy, e);
  }

  void emit(int ax, int ay, int bx, int by, int cx, int cy, float e) {
    const int limitX = f_.lastI - x0_, limitY = f_.lastJ - y0_;
    // A triangle wholly past the grid leaves before its error is counted, so it cannot enlarge the
    // chunk's error.
    if (std::min({ax, bx, cx}) > limitX || std::min({ay, by, cy}) > limitY) return;
    out_.error = std::max(out_.error, static_cast<double>(e));
    const Point2 corners[3] = {point(ax, ay), point(bx, by), point(cx, cy)};
    if (std::max({ax, bx, cx}) <= limitX && std::max({ay, by, cy}) <= limitY) {
      if (!splitTheGridsWay(ax, ay, bx, by, cy))
        triangle(latticeVertex(ax, ay), latticeVertex(bx, by), latticeVertex(cx, cy));
      return;
    }
    // Clip to the grid: edges are axis-aligned or diagonal, so every cut
    // falls on a grid point. Heights along the cut are the triangle's plane.
    std::vector<Point2> polygon(corners, corners + 3);
    // Only the upper limits need a cut, since chunk-local coordinates start at 0.
    polygon = clip(polygon, 0, limitX);
    polygon = clip(polygon, 1, limitY);
    if (polygon.size() < 3) return;
    std::vector<int> ids;
    for (const Point2& p : polygon) ids.push_back(anyVertex(p));
    // Clipping a triangle leaves a convex polygon, so a fan from its first corner covers it.
    for (std::size_t k = 1; k + 1 < ids.size(); ++k) triangle(ids[0], ids[k], ids[k + 1]);
  }

  // A half cell cut along the cell's first diagonal, in a cell that is not
  // flat: its partner half is emitted too (twistErrors), so the pair is
  // drawn as the grid's own split, this half giving the one below the
  // second diagonal when its right angle is on the cell's bottom side.
  bool splitTheGridsWay(int ax, int ay, int bx, int by, int cy) {
    // Only a hypotenuse from (x, y) to (x + 1, y + 1) passes, in either direction.
    if (std::abs(bx - ax) != 1 || bx - ax != by - ay) return false;
    const int x = std::min(ax, bx), y = std::min(ay, by);
    if (!(cellTwist(f_, x0_ + x, y0_ + y) > threshold_)) return false;
    if (cy == y)
      triangle(latticeVertex(x, y), latticeVertex(x + 1, y), latticeVertex(x, y + 1));
    else
      triangle(latticeVertex(x + 1, y), latticeVertex(x + 1, y + 1), latticeVertex(x, y + 1));
    return true;
  }

  Point2 point(int x, int y) const {
    const int tx = std::min(x0_ + x, f_.size), ty = std::min(y0_ + y, f_.size);
    return Point2{static_cast<double>(x), static_cast<double>(y), static_cast<double>(f_.height(tx, ty))};
  }

  static std::vector<Point2> clip(const std::vector<Point2>& in, int axis, double limit) {
    std::vector<Point2> out;
    auto coordinate = [axis](const Point2& p) { return axis == 0 ? p.x : p.y; };
    for (std::size_t k = 0; k < in.size(); ++k) {
      const Point2& p = in[k];
      const Point2& q = in[(k + 1) % in.size()];
      const bool pIn = coordinate(p) <= limit, qIn = coordinate(q) <= limit;
      if (pIn) out.push_back(p);
      if (pIn != qIn) {
        // The ends lie on different sides of the limit, so the divisor is never zero. From x = 2
        // to x = 6 with limit 5, t is 0.75 and the height moves three quarters of the way.
        const double t = (limit - coordinate(p)) / (coordinate(q) - coordinate(p));
        out.push_back(Point2{std::round(p.x + t * (q.x - p.x)), std::round(p.y + t * (q.y - p.y)), p.z + t * (q.z - p.z)});
      }
    }
    return out;
  }

  int latticeVertex(int x, int y) {
    const int side = cells_ / stride_ + 1;
    int& id = lattice_[static_cast<std::size_t>(y / stride_) * side + x / stride_];
    // A vertex is made on first use, so lattice points the simplified surface skips take no room
    // in the chunk.
    if (id < 0) id = addVertex(x, y, f_.height(x0_ + x, y0_ + y));
    return id;
  }

  int anyVertex(const Point2& p) {
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    // A cut point joins the lattice vertex only if the triangle's plane meets the grid's height
    // there; otherwise it needs a vertex of its own to stay on the plane.
    if (x % stride_ == 0 && y % stride_ == 0 && x0_ + x <= f_.lastI && y0_ + y <= f_.lastJ &&
        p.z == static_cast<double>(f_.height(x0_ + x, y0_ + y)))
      return latticeVertex(x, y);
    // Both coordinates are non-negative and below 65536, so the key is unique for each point.
    // Later triangles reuse the height stored first.
    const std::uint32_t key = static_cast<std::uint32_t>(y) * 65536u + static_cast<std::uint32_t>(x);
    auto found = cuts_.find(key);
    if (found != cuts_.end()) return found->second;
    const int id = addVertex(x, y, static_cast<float>(p.z));
    cuts_.emplace(key, id);
    return id;
  }

  int addVertex(int x, int y, float z) {
    out_.vertices.push_back(BuildVertex{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), z});
    return static_cast<int>(out_.vertices.size() - 1);
  }

  void triangle(int a, int b, int c) {
    const BuildVertex &p = out_.vertices[a], &q = out_.vertices[b], &r = out_.vertices[c];
    // Twice the signed area seen from above. It is zero for corners in line, as in a fan over a
    // triangle that only touches the last column.
    const long turn = static_cast<long>(q.x - p.x) * (r.y - p.y) - static_cast<long>(q.y - p.y) * (r.x - p.x);
    if (turn == 0) return;
    // Counter-clockwise seen from above, as the grid's quads are.
    if (turn < 0) std::swap(b, c);
    out_.indices.push_back(static_cast<std::uint16_t>(a));
    out_.indices.push_back(static_cast<std::uint16_t>(b));
    out_.indices.push_back(static_cast<std::uint16_t>(c));
  }

  const TileField& f_;
  int x0_, y0_, cells_, stride_;
  float threshold_;
  ChunkGeometry& out_;
  std::vector<int> lattice_;
  std::unordered_map<std::uint32_t, int> cuts_;
};

}  // namespace

void extractChunk(const TileField& f, int x, int y, int cells, double threshold, ChunkGeometry& out) {
  ChunkExtractor(f, x, y, cells, threshold, out).run();
}

std::uint32_t reckonFinestTriangles(const TileField& f, int x, int y, int cells, double flatness) {
  const int lastU = std::min(x + cells, f.lastI), lastV = std::min(y + cells, f.lastJ);
  if (lastU <= x || lastV <= y) return 0;
  long inside = 0, border = 0;
  for (int v = y; v <= lastV; ++v)
    for (int u = x; u <= lastU; ++u) {
      // Border means the edge of the chunk after clipping to the grid, so the four corners always
      // exist.
      const bool edgeU = u == x || u == lastU, edgeV = v == y || v == lastV;
      // The corners are always kept.
      if (!(edgeU && edgeV) && !(f.error[f.at(u, v)] > flatness)) continue;
      if (edgeU || edgeV)
        ++border;
      else
        ++inside;
    }
  // The corners alone give 4 - 2 = 2 triangles; one kept point inside makes it 4.
  return static_cast<std::uint32_t>(2 * inside + border - 2);
}

}  // namespace lodbuild
