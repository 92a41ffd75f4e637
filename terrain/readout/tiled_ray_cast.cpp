#include "terrain/readout/tiled_ray_cast.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "terrain/readout/ray_cast.h"
#include "terrain/readout/segment_clip.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The nearer of a cell's ends to u along one axis, as nearestGridPoint
// takes it, among the full grid's points from g0 to g1.
int nearestPoint(double u, int g0, int g1) {
  const int c = std::clamp(static_cast<int>(std::floor(u)), g0, std::max(g0, g1 - 1));
  return std::min(c + (u - c >= 0.5 ? 1 : 0), g1);
}

// The level of the cell's triangles at a full grid point within it.
double levelWithin(const TilePyramid& pyramid, const TileHeights& tile, const GridIndex& cell, const GridIndex& at) {
  const TileKey& key = tile.key;
  const int i0 = pyramid.gridI(key, cell.i), i1 = pyramid.gridI(key, cell.i + 1);
  const int j0 = pyramid.gridJ(key, cell.j), j1 = pyramid.gridJ(key, cell.j + 1);
  const double u = static_cast<double>(at.i - i0) / (i1 - i0), v = static_cast<double>(at.j - j0) / (j1 - j0);
  const double a1 = tile.level(cell.i, cell.j), a2 = tile.level(cell.i + 1, cell.j),
               a3 = tile.level(cell.i + 1, cell.j + 1), a4 = tile.level(cell.i, cell.j + 1);
  // A corner's level is its sample's.
  if ((u == 0.0 || u == 1.0) && (v == 0.0 || v == 1.0)) return u == 0.0 ? (v == 0.0 ? a1 : a4) : (v == 0.0 ? a2 : a3);
  if (u + v <= 1.0) return a1 + u * (a2 - a1) + v * (a4 - a1);
  return a3 + (1.0 - u) * (a4 - a3) + (1.0 - v) * (a2 - a3);
}

// A quarter of a tile's cells, [k0, k1) x [l0, l1) of its samples, and the
// tile of the next finer level over it when that one is in memory.
struct Quarter {
  double t = 0.0;
  int k0 = 0, k1 = 0, l0 = 0, l1 = 0;
  std::shared_ptr<const TileHeights> finer;
};

// The nearest crossing of the segment with the finest tiles in memory:
// quarters in order of entry along the segment, leaving those entered
// beyond the best crossing so far, and within a quarter without a finer
// tile only the cells the segment passes over.
class TiledSearch {
 public:
  TiledSearch(const ResidentTiles& tiles, const GridScale& scale, const SightSegment& segment)
      : tiles_(tiles),
        pyramid_(tiles.pyramid()),
        scale_(scale),
        origin_(segment.from),
        direction_(segment.to - segment.from),
        padXY_(1e-6 * std::max(std::fabs(scale.spacing), 1.0)) {}

  std::optional<TiledHit> run() {
    if (pyramid_.levels() == 0) return std::nullopt;
    const std::shared_ptr<const TileHeights> top = tiles_.find(TileKey{pyramid_.coarsest(), 0, 0});
    if (!top) return std::nullopt;
    visit(top);
    if (!found_) return std::nullopt;
    finishHit();
    return hit_;
  }

 private:
  double limit() const { return found_ ? hit_.t : 1.0; }
  double x(const TileKey& key, int k) const { return pyramid_.gridI(key, k) * scale_.spacing; }
  double y(const TileKey& key, int l) const { return pyramid_.gridJ(key, l) * scale_.spacing; }
  // As TerrainGrid::vertex computes a grid point's height.
  double z(double level) const { return level * scale_.exaggeration * scale_.heightScale + scale_.heightOffset; }
  Vec3 vertex(const TileHeights& tile, int k, int l) const {
    return Vec3(x(tile.key, k), y(tile.key, l), z(tile.level(k, l)));
  }

  // The quarters the segment enters before the best crossing, nearest first.
  int quarters(const TileHeights& tile, Quarter out[4]) const {
    const TileKey& key = tile.key;
    const int half = kTileCells / 2;
    const double a = z(tile.lowest), b = z(tile.highest);
    const double padZ = 1e-6 * (1.0 + std::max(std::fabs(a), std::fabs(b)));
    int count = 0;
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) {
        Quarter q;
        q.k0 = dx * half;
        q.k1 = std::min(q.k0 + half, tile.samplesI - 1);
        q.l0 = dy * half;
        q.l1 = std::min(q.l0 + half, tile.samplesJ - 1);
        if (q.k0 >= q.k1 || q.l0 >= q.l1) continue;
        const TileKey child{key.level - 1, 2 * key.x + dx, 2 * key.y + dy};
        if (key.level > 0 && pyramid_.contains(child)) q.finer = tiles_.find(child);
        // A finer tile's heights are its own: only its place across is known.
        const double low = q.finer ? -kInf : std::min(a, b) - padZ, high = q.finer ? kInf : std::max(a, b) + padZ;
        const ClipBox box{Vec3(x(key, q.k0) - padXY_, y(key, q.l0) - padXY_, low),
                          Vec3(x(key, q.k1) + padXY_, y(key, q.l1) + padXY_, high)};
        double t1 = limit();
        if (!clipBox(origin_, direction_, box, q.t, t1)) continue;
        int k = count++;
        for (; k > 0 && out[k - 1].t > q.t; --k) out[k] = std::move(out[k - 1]);
        out[k] = std::move(q);
      }
    return count;
  }

  void visit(const std::shared_ptr<const TileHeights>& tile) {
    Quarter parts[4];
    const int count = quarters(*tile, parts);
    for (int n = 0; n < count; ++n) {
      if (parts[n].t > limit()) break;
      if (parts[n].finer)
        visit(parts[n].finer);
      else
        searchCells(tile, parts[n]);
    }
  }

  // Row by row of cells: the columns the segment passes over in that row.
  void searchCells(const std::shared_ptr<const TileHeights>& tile, const Quarter& q) {
    const TileKey& key = tile->key;
    const double s = scale_.spacing;
    const double cellWidth = TilePyramid::stride(key.level) * s;
    const double x0 = x(key, 0);
    for (int l = q.l0; l < q.l1; ++l) {
      double t0 = 0.0, t1 = limit();
      if (!clipAxis(origin_.y, direction_.y, y(key, l) - padXY_, y(key, l + 1) + padXY_, t0, t1) ||
          !clipAxis(origin_.x, direction_.x, x(key, q.k0) - padXY_, x(key, q.k1) + padXY_, t0, t1))
        continue;
      const double xa = origin_.x + t0 * direction_.x, xb = origin_.x + t1 * direction_.x;
      const int first = static_cast<int>(std::floor((std::min(xa, xb) - x0) / cellWidth)) - 1;
      const int last = static_cast<int>(std::floor((std::max(xa, xb) - x0) / cellWidth)) + 1;
      for (int k = std::max(first, q.k0); k <= std::min(last, q.k1 - 1); ++k) {
        double c0 = 0.0, c1 = limit();
        if (!clipAxis(origin_.x, direction_.x, x(key, k) - padXY_, x(key, k + 1) + padXY_, c0, c1) ||
            !clipAxis(origin_.y, direction_.y, y(key, l) - padXY_, y(key, l + 1) + padXY_, c0, c1))
          continue;
        testCell(tile, k, l);
      }
    }
  }

  void testCell(const std::shared_ptr<const TileHeights>& tile, int k, int l) {
    const Vec3 c1 = vertex(*tile, k, l), c2 = vertex(*tile, k + 1, l), c3 = vertex(*tile, k + 1, l + 1),
               c4 = vertex(*tile, k, l + 1);
    const Vec3 triangles[2][3] = {{c1, c2, c4}, {c2, c3, c4}};
    for (const Vec3* p : triangles) {
      double t;
      if (!intersectTriangle(origin_, direction_, p[0], p[1], p[2], t)) continue;
      // On a shared edge the cell met first keeps the crossing.
      if (t < 0.0 || t > limit() || (found_ && t == hit_.t)) continue;
      found_ = true;
      hit_.t = t;
      hit_.point = Vec3(origin_.x + t * direction_.x, origin_.y + t * direction_.y, origin_.z + t * direction_.z);
      hit_.tile = tile->key;
      hit_.cell = GridIndex{k, l};
      hitTile_ = tile;
    }
  }

  // The full grid's point nearest the crossing and the surface's level there.
  void finishHit() {
    const TileKey& key = hit_.tile;
    const GridIndex& c = hit_.cell;
    const double s = scale_.spacing;
    hit_.nearest = GridIndex{nearestPoint(hit_.point.x / s, pyramid_.gridI(key, c.i), pyramid_.gridI(key, c.i + 1)),
                             nearestPoint(hit_.point.y / s, pyramid_.gridJ(key, c.j), pyramid_.gridJ(key, c.j + 1))};
    hit_.level = levelWithin(pyramid_, *hitTile_, c, hit_.nearest);
    hit_.approximate = key.level > 0 || hitTile_->approximate;
  }

  const ResidentTiles& tiles_;
  const TilePyramid& pyramid_;
  const GridScale scale_;
  const Vec3 origin_;
  const Vec3 direction_;
  const double padXY_;
  bool found_ = false;
  TiledHit hit_{};
  std::shared_ptr<const TileHeights> hitTile_;
};

}  // namespace

std::optional<TiledHit> castTiledRay(const ResidentTiles& tiles, const GridScale& fullScale,
                                     const SightSegment& segment) {
  if (!(fullScale.spacing > 0.0)) return std::nullopt;
  return TiledSearch(tiles, fullScale, segment).run();
}
