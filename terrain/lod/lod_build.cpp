#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_map>

#include "terrain/lod/half_float.h"
#include "terrain/lod/lod_mesh.h"
#include "terrain/work/parallel_for.h"
#include "terrain/grid/terrain_cell.h"

namespace {

// Heights of one tile and the error of each of its points as the midpoint
// of a triangle pair of the right-triangulated network: the largest
// vertical distance, over the grid points inside the pair or inside any
// pair refined below it, to the plane of the triangle that holds them.
// Coordinates are tile-local; points past the grid's last row or column
// repeat the edge and count for nothing.
struct TileField {
  int size = 0;   // cells per side, a power of two
  int lastI = 0;  // last tile-local column and row inside the grid
  int lastJ = 0;
  std::vector<float> z;
  std::vector<float> error;

  std::size_t at(int x, int y) const { return static_cast<std::size_t>(y) * (size + 1) + x; }
  float height(int x, int y) const { return z[at(x, y)]; }
};

// A plane over a square, z = c0 + gx * u + gy * v in square-local units.
struct Plane {
  float c0, gx, gy;
};

// Largest |z - plane| over points u in [ua, ub] of one row of a square.
inline float rowDeviation(const float* row, int ua, int ub, float base, float gx, float largest) {
  for (int u = ua; u <= ub; ++u) {
    const float d = std::fabs(row[u] - (base + gx * static_cast<float>(u)));
    largest = d > largest ? d : largest;
  }
  return largest;
}

// A triangle's share of a row: u in [ua, ub], clipped later to the grid.
struct Segment {
  int ua, ub, triangle;
};

// Scans square (x, y) of side h, its rows cut into segments by classify,
// and raises deviation[t] to the largest distance of triangle t's points
// from planes[t].
template <typename Classify>
void scanSquare(const TileField& f, int x, int y, int h, const Plane* planes, Classify&& classify, float* deviation) {
  const int lastU = std::min(h, f.lastI - x), lastV = std::min(h, f.lastJ - y);
  Segment segments[3];
  for (int v = 0; v <= lastV; ++v) {
    const float* row = &f.z[f.at(x, y + v)];
    const int n = classify(v, segments);
    for (int s = 0; s < n; ++s) {
      const Segment& g = segments[s];
      const int ub = std::min(g.ub, lastU);
      if (g.ua > ub) continue;
      const Plane& p = planes[g.triangle];
      deviation[g.triangle] = rowDeviation(row, g.ua, ub, p.c0 + p.gy * static_cast<float>(v), p.gx, deviation[g.triangle]);
    }
  }
}

// True when square (x, y) of side h in a tile of `size` is split along its
// main diagonal (0, 0)-(h, h); the other squares use the other one. Each
// square's diagonal passes through the centre of the square it is a
// quarter of.
bool mainDiagonal(int x, int y, int h, int size) { return h == size || ((x / h) & 1) == ((y / h) & 1); }

void raise(float& slot, float value) { slot = value > slot ? value : slot; }

// Half the difference between the two diagonals of cell (x, y): how far
// apart its two possible splits into triangles lie at its centre.
float cellTwist(const TileField& f, int x, int y) {
  return 0.5f * std::fabs(f.height(x, y) + f.height(x + 1, y + 1) - f.height(x + 1, y) - f.height(x, y + 1));
}

// The exact picture splits every cell along its second diagonal, from
// (x + 1, y) to (x, y + 1); the network splits every other cell along its
// first. Such a cell's twist is the network's error there, raised at the
// two side midpoints whose splits make its halves, so a cell that is not
// flat is refined to its halves and can then be split the grid's way.
void twistErrors(TileField& f) {
  for (int y = 0; y < std::min(f.size, f.lastJ); ++y)
    for (int x = y & 1; x < std::min(f.size, f.lastI); x += 2) {
      const float t = cellTwist(f, x, y);
      raise(f.error[f.at(x + 1, y)], t);
      raise(f.error[f.at(x, y + 1)], t);
    }
}

// Errors of the points that are midpoints of square sides of length h.
void sideErrors(TileField& f, int h, unsigned threads) {
  const int n = f.size / h, half = h / 2;
  const int rows = std::min(n, f.lastJ / h + 1), columns = std::min(n, f.lastI / h + 1);
  // Neighbouring rows share a side: even rows first, then odd ones.
  for (int phase = 0; phase < 2; ++phase) {
    parallelFor(static_cast<std::size_t>((rows + 1 - phase) / 2), threads, [&](std::size_t k) {
      const int y = static_cast<int>(2 * k + phase) * h;
      for (int c = 0; c < columns; ++c) {
        const int x = c * h;
        const float z00 = f.height(x, y), z10 = f.height(x + h, y), z01 = f.height(x, y + h),
                    z11 = f.height(x + h, y + h), zc = f.height(x + half, y + half);
        const float fh = static_cast<float>(h), fq = static_cast<float>(half);
        // Bottom, right, top and left quarters, each with its apex at the centre.
        Plane planes[4];
        planes[0].gx = (z10 - z00) / fh;
        planes[0].gy = (zc - z00 - planes[0].gx * fq) / fq;
        planes[0].c0 = z00;
        planes[1].gy = (z11 - z10) / fh;
        planes[1].gx = (z10 + planes[1].gy * fq - zc) / fq;
        planes[1].c0 = z10 - planes[1].gx * fh;
        planes[2].gx = (z11 - z01) / fh;
        planes[2].gy = (z01 + planes[2].gx * fq - zc) / fq;
        planes[2].c0 = z01 - planes[2].gy * fh;
        planes[3].gy = (z01 - z00) / fh;
        planes[3].gx = (zc - z00 - planes[3].gy * fq) / fq;
        planes[3].c0 = z00;
        float deviation[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        scanSquare(f, x, y, h, planes, [h, half](int v, Segment* s) {
          if (v <= half) {
            s[0] = {0, v, 3};
            s[1] = {v, h - v, 0};
            s[2] = {h - v, h, 1};
          } else {
            s[0] = {0, h - v, 3};
            s[1] = {h - v, v, 2};
            s[2] = {v, h, 1};
          }
          return 3;
        }, deviation);
        raise(f.error[f.at(x + half, y)], deviation[0]);
        raise(f.error[f.at(x + h, y + half)], deviation[1]);
        raise(f.error[f.at(x + half, y + h)], deviation[2]);
        raise(f.error[f.at(x, y + half)], deviation[3]);
      }
    });
  }
  // Each side midpoint also bounds the four square centres refined below it.
  const int q = h / 4;
  if (q == 0) return;
  parallelFor(static_cast<std::size_t>(f.size / half + 1), threads, [&](std::size_t k) {
    const int y = static_cast<int>(k) * half;
    for (int x = (y % h == 0) ? half : 0; x <= f.size; x += h) {
      float& e = f.error[f.at(x, y)];
      for (int dy = -q; dy <= q; dy += 2 * q)
        for (int dx = -q; dx <= q; dx += 2 * q) {
          const int cx = x + dx, cy = y + dy;
          if (cx >= 0 && cy >= 0 && cx <= f.size && cy <= f.size) raise(e, f.error[f.at(cx, cy)]);
        }
    }
  });
}

// Errors of the centres of squares of side h.
void centreErrors(TileField& f, int h, unsigned threads) {
  const int n = f.size / h, half = h / 2;
  const int rows = std::min(n, f.lastJ / h + 1), columns = std::min(n, f.lastI / h + 1);
  parallelFor(static_cast<std::size_t>(rows), threads, [&](std::size_t k) {
    const int y = static_cast<int>(k) * h;
    for (int c = 0; c < columns; ++c) {
      const int x = c * h;
      const float z00 = f.height(x, y), z10 = f.height(x + h, y), z01 = f.height(x, y + h), z11 = f.height(x + h, y + h);
      const float fh = static_cast<float>(h);
      Plane planes[2];
      float deviation[2] = {0.0f, 0.0f};
      if (mainDiagonal(x, y, h, f.size)) {
        // Below the diagonal (v <= u), then above it.
        planes[0] = {z00, (z10 - z00) / fh, (z11 - z10) / fh};
        planes[1] = {z00, (z11 - z01) / fh, (z01 - z00) / fh};
        scanSquare(f, x, y, h, planes, [h](int v, Segment* s) {
          s[0] = {0, v, 1};
          s[1] = {v, h, 0};
          return 2;
        }, deviation);
      } else {
        // Below the other diagonal (u + v <= h), then above it.
        planes[0] = {z00, (z10 - z00) / fh, (z01 - z00) / fh};
        const float gx = (z11 - z01) / fh;
        planes[1] = {z10 - gx * fh, gx, (z11 - z10) / fh};
        scanSquare(f, x, y, h, planes, [h](int v, Segment* s) {
          s[0] = {0, h - v, 0};
          s[1] = {h - v, h, 1};
          return 2;
        }, deviation);
      }
      float& e = f.error[f.at(x + half, y + half)];
      raise(e, std::max(deviation[0], deviation[1]));
      raise(e, f.error[f.at(x, y + half)]);
      raise(e, f.error[f.at(x + h, y + half)]);
      raise(e, f.error[f.at(x + half, y)]);
      raise(e, f.error[f.at(x + half, y + h)]);
    }
  });
}

// A chunk's vertex while building: chunk-local grid units and world height.
struct BuildVertex {
  std::int16_t x, y;
  float z;
};

struct ChunkGeometry {
  std::vector<BuildVertex> vertices;
  std::vector<std::uint16_t> indices;
  std::uint32_t surfaceIndices = 0;
  std::uint32_t skirtSides[4] = {0, 0, 0, 0};
  double error = 0.0;
  float trueLow = 0.0f, trueHigh = 0.0f;  // heights of the grid points it covers
};

struct Point2 {
  double x, y, z;
};

// Extracts one chunk's surface from its tile's field.
class ChunkExtractor {
 public:
  ChunkExtractor(const TileField& f, int x, int y, int cells, double threshold, ChunkGeometry& out)
      : f_(f), x0_(x), y0_(y), cells_(cells), stride_(std::max(1, cells / kLodChunkSamples)), threshold_(threshold),
        out_(out) {
    const int side = cells_ / stride_ + 1;
    lattice_.assign(static_cast<std::size_t>(side) * side, -1);
  }

  void run() {
    const int c = cells_;
    if (mainDiagonal(x0_, y0_, c, f_.size)) {
      refine(0, 0, c, c, c, 0);
      refine(c, c, 0, 0, 0, c);
    } else {
      refine(c, 0, 0, c, 0, 0);
      refine(0, c, c, 0, c, c);
    }
    out_.surfaceIndices = static_cast<std::uint32_t>(out_.indices.size());
  }

 private:
  // Triangle with hypotenuse (ax, ay)-(bx, by) and right angle at (cx, cy),
  // chunk-local.
  void refine(int ax, int ay, int bx, int by, int cx, int cy) {
    const int mx = (ax + bx) / 2, my = (ay + by) / 2;
    const long hyp = static_cast<long>(bx - ax) * (bx - ax) + static_cast<long>(by - ay) * (by - ay);
    const bool hasMidpoint = hyp > 2;
    const float e = hasMidpoint ? f_.error[f_.at(x0_ + mx, y0_ + my)] : 0.0f;
    if (hyp > 2L * stride_ * stride_ && e > threshold_) {
      refine(ax, ay, cx, cy, mx, my);
      refine(cx, cy, bx, by, mx, my);
      return;
    }
    emit(ax, ay, bx, by, cx, cy, e);
  }

  void emit(int ax, int ay, int bx, int by, int cx, int cy, float e) {
    const int limitX = f_.lastI - x0_, limitY = f_.lastJ - y0_;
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
    polygon = clip(polygon, 0, limitX);
    polygon = clip(polygon, 1, limitY);
    if (polygon.size() < 3) return;
    std::vector<int> ids;
    for (const Point2& p : polygon) ids.push_back(anyVertex(p));
    for (std::size_t k = 1; k + 1 < ids.size(); ++k) triangle(ids[0], ids[k], ids[k + 1]);
  }

  // A half cell cut along the cell's first diagonal, in a cell that is not
  // flat: its partner half is emitted too (twistErrors), so the pair is
  // drawn as the grid's own split, this half giving the one below the
  // second diagonal when its right angle is on the cell's bottom side.
  bool splitTheGridsWay(int ax, int ay, int bx, int by, int cy) {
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
        const double t = (limit - coordinate(p)) / (coordinate(q) - coordinate(p));
        out.push_back(Point2{std::round(p.x + t * (q.x - p.x)), std::round(p.y + t * (q.y - p.y)), p.z + t * (q.z - p.z)});
      }
    }
    return out;
  }

  int latticeVertex(int x, int y) {
    const int side = cells_ / stride_ + 1;
    int& id = lattice_[static_cast<std::size_t>(y / stride_) * side + x / stride_];
    if (id < 0) id = addVertex(x, y, f_.height(x0_ + x, y0_ + y));
    return id;
  }

  int anyVertex(const Point2& p) {
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    if (x % stride_ == 0 && y % stride_ == 0 && x0_ + x <= f_.lastI && y0_ + y <= f_.lastJ &&
        p.z == static_cast<double>(f_.height(x0_ + x, y0_ + y)))
      return latticeVertex(x, y);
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

// Where each chunk sits: per level, a grid of chunk ids over the whole grid.
struct LevelIndex {
  int columns = 0, rows = 0, cells = 0;
  std::vector<int> ids;
  int at(int cx, int cy) const {
    if (cx < 0 || cy < 0 || cx >= columns || cy >= rows) return -1;
    return ids[static_cast<std::size_t>(cy) * columns + cx];
  }
};

class Progress {
 public:
  explicit Progress(const LodBuildOptions& options) : options_(options) {}
  void report(const char* step, double done) {
    if (!options_.progress) return;
    std::lock_guard<std::mutex> lock(mutex_);
    options_.progress(step, done);
  }
  bool cancelled() const { return options_.cancel && options_.cancel->load(); }

 private:
  const LodBuildOptions& options_;
  std::mutex mutex_;
};

void fillField(const TerrainGrid& grid, int ox, int oy, TileField& f, unsigned threads) {
  const int w = grid.width(), h = grid.height();
  f.z.assign(static_cast<std::size_t>(f.size + 1) * (f.size + 1), 0.0f);
  f.error.assign(f.z.size(), 0.0f);
  parallelFor(static_cast<std::size_t>(f.size + 1), threads, [&](std::size_t k) {
    const int y = static_cast<int>(k), j = std::min(oy + y, h - 1);
    float* row = &f.z[f.at(0, y)];
    for (int x = 0; x <= f.size; ++x) row[x] = static_cast<float>(grid.vertex(std::min(ox + x, w - 1), j).z);
  });
}

void fillNormals(const TerrainGrid& grid, LodNormalTile& tile, unsigned threads) {
  tile.rgb.assign(static_cast<std::size_t>(tile.cellsI) * tile.cellsJ * 3, 0);
  parallelFor(static_cast<std::size_t>(tile.cellsJ), threads, [&](std::size_t k) {
    const int j = tile.j0 + static_cast<int>(k);
    std::uint16_t* out = &tile.rgb[k * tile.cellsI * 3];
    for (int i = tile.i0; i < tile.i0 + tile.cellsI; ++i) {
      const Vec3 n = trueShapeNormal(grid.frame, terrainCell(grid, i, j).normal);
      *out++ = halfFromFloat(static_cast<float>(0.5 * n.x + 0.5));
      *out++ = halfFromFloat(static_cast<float>(0.5 * n.y + 0.5));
      *out++ = halfFromFloat(static_cast<float>(0.5 * n.z + 0.5));
    }
  });
}

// Appends skirts below the chunk's edges that face other chunks: walls
// from each edge vertex down by depth[side] (left, right, bottom, top).
void addSkirts(ChunkGeometry& g, int cells, const double depth[4]) {
  // Only the surface's vertices make an edge: the foot of a skirt already
  // hung along a neighbouring side lies on this side's line too.
  const int surfaceVertices = static_cast<int>(g.vertices.size());
  for (int side = 0; side < 4; ++side) {
    const std::size_t before = g.indices.size();
    if (depth[side] <= 0.0) continue;
    std::vector<int> edge;
    for (int v = 0; v < surfaceVertices; ++v) {
      const BuildVertex& p = g.vertices[v];
      const bool on = side == 0 ? p.x == 0 : side == 1 ? p.x == cells : side == 2 ? p.y == 0 : p.y == cells;
      if (on) edge.push_back(v);
    }
    if (edge.size() < 2) continue;
    const bool alongX = side >= 2;
    std::sort(edge.begin(), edge.end(), [&](int a, int b) {
      return alongX ? g.vertices[a].x < g.vertices[b].x : g.vertices[a].y < g.vertices[b].y;
    });
    std::vector<int> bottom;
    for (int v : edge) {
      BuildVertex low = g.vertices[v];
      low.z = static_cast<float>(low.z - depth[side]);
      g.vertices.push_back(low);
      bottom.push_back(static_cast<int>(g.vertices.size() - 1));
    }
    // Front faces outward, as a neighbour's side sees them: the walls are
    // drawn with back faces culled.
    const bool flip = side == 1 || side == 2;
    for (std::size_t k = 0; k + 1 < edge.size(); ++k) {
      const std::uint16_t a = static_cast<std::uint16_t>(edge[k]), b = static_cast<std::uint16_t>(edge[k + 1]),
                          c = static_cast<std::uint16_t>(bottom[k + 1]), d = static_cast<std::uint16_t>(bottom[k]);
      const std::uint16_t quad[6] = {a, b, c, a, c, d};
      const std::uint16_t flipped[6] = {a, c, b, a, d, c};
      g.indices.insert(g.indices.end(), flip ? flipped : quad, (flip ? flipped : quad) + 6);
    }
    g.skirtSides[side] = static_cast<std::uint32_t>(g.indices.size() - before);
  }
}

}  // namespace

namespace {

void measureErrors(TileField& f, unsigned threads) {
  for (int h = 2; h <= f.size; h *= 2) {
    sideErrors(f, h, threads);
    if (h == 2) twistErrors(f);
    centreErrors(f, h, threads);
  }
}

// Heights to steps of the chunk's zBase and zStep, into the arrays.
void storeGeometry(const ChunkGeometry& g, const LodChunk& c, std::vector<LodVertex>& vertices,
                   std::vector<std::uint16_t>& indices) {
  for (const BuildVertex& v : g.vertices) {
    const double steps = std::round((v.z - c.zBase) / c.zStep);
    vertices.push_back(LodVertex{v.x, v.y, static_cast<std::int16_t>(std::max(-32767.0, std::min(32767.0, steps)))});
  }
  indices.insert(indices.end(), g.indices.begin(), g.indices.end());
}

// Steps fine enough for heights from low to high.
void chooseSteps(double low, double high, LodChunk& c) {
  c.zStep = high > low ? (high - low) / 65534.0 : 1.0;
  c.zBase = low + 32767.0 * c.zStep;
}

// The surface of a chunk made on demand: its own field, errors and
// network, every non-flat point kept.
ChunkGeometry onDemandGeometry(const LodMesh& mesh, const TerrainGrid& grid, const LodChunk& c) {
  TileField f;
  f.size = c.cells;
  f.lastI = std::min(c.cells, mesh.width - 1 - c.x0);
  f.lastJ = std::min(c.cells, mesh.height - 1 - c.y0);
  fillField(grid, c.x0, c.y0, f, 1);
  measureErrors(f, 1);
  ChunkGeometry g;
  ChunkExtractor(f, 0, 0, c.cells, mesh.flatness, g).run();
  addSkirts(g, c.cells, c.skirtDepth);
  return g;
}

}  // namespace

std::size_t LodMesh::bytes() const {
  std::size_t n = chunks.size() * sizeof(LodChunk) + vertices.size() * sizeof(LodVertex) +
                  indices.size() * sizeof(std::uint16_t) + roots.size() * sizeof(int);
  for (const LodNormalTile& t : tiles) n += t.rgb.size() * sizeof(std::uint16_t);
  return n;
}

std::unique_ptr<LodMesh> buildLodMesh(const TerrainGrid& grid, const LodBuildOptions& options) {
  if (!grid.hasCells()) return nullptr;
  const unsigned threads = workerCount(options.threads);
  Progress progress(options);
  try {
    auto mesh = std::make_unique<LodMesh>();
    mesh->revision = grid.revision();
    mesh->width = grid.width();
    mesh->height = grid.height();
    mesh->spacing = grid.spacing;
    const int cellsI = grid.width() - 1, cellsJ = grid.height() - 1;
    // Square tiles as wide as the grid's shorter side allows.
    int tileCells = 1;
    while (tileCells < std::min(cellsI, cellsJ) && tileCells < kLodTileCells) tileCells *= 2;
    const int tilesI = (cellsI + tileCells - 1) / tileCells, tilesJ = (cellsJ + tileCells - 1) / tileCells;
    int levels = 1;
    for (int c = tileCells; c > kLodChunkSamples; c /= 2) ++levels;

    // The chunk table, coarsest level first, and where each chunk sits.
    std::vector<LevelIndex> index(levels);
    for (int level = 0; level < levels; ++level) {
      LevelIndex& li = index[level];
      li.cells = tileCells >> level;
      li.columns = (cellsI + li.cells - 1) / li.cells;
      li.rows = (cellsJ + li.cells - 1) / li.cells;
      li.ids.assign(static_cast<std::size_t>(li.columns) * li.rows, -1);
      for (int cy = 0; cy < li.rows; ++cy)
        for (int cx = 0; cx < li.columns; ++cx) {
          LodChunk c;
          c.level = level;
          c.cells = li.cells;
          c.x0 = cx * li.cells;
          c.y0 = cy * li.cells;
          c.tile = (c.y0 / tileCells) * tilesI + c.x0 / tileCells;
          c.onDemand = level == levels - 1;
          li.ids[static_cast<std::size_t>(cy) * li.columns + cx] = static_cast<int>(mesh->chunks.size());
          if (level == 0) mesh->roots.push_back(static_cast<int>(mesh->chunks.size()));
          mesh->chunks.push_back(c);
        }
    }
    for (int level = 0; level < levels; ++level)
      for (int cy = 0; cy < index[level].rows; ++cy)
        for (int cx = 0; cx < index[level].columns; ++cx) {
          const int id = index[level].at(cx, cy);
          LodChunk& c = mesh->chunks[id];
          const int across[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
          for (int side = 0; side < 4; ++side) c.neighbours[side] = index[level].at(across[side][0], across[side][1]);
          if (level + 1 == levels) continue;
          for (int q = 0; q < 4; ++q) {
            c.children[q] = index[level + 1].at(2 * cx + (q & 1), 2 * cy + (q >> 1));
            if (c.children[q] >= 0) mesh->chunks[c.children[q]].parent = id;
          }
        }

    // The largest height, for the float rounding of planes: a point within
    // a few roundings of its plane counts as on it.
    double top = 0.0;

    // Per tile: heights, errors, the stored chunks' surfaces and the normal
    // map. Finest chunks only measure their grid points' heights.
    std::vector<ChunkGeometry> geometry(mesh->chunks.size());
    const int tileCount = tilesI * tilesJ;
    for (int t = 0; t < tileCount; ++t) {
      const int ox = (t % tilesI) * tileCells, oy = (t / tilesI) * tileCells;
      const double share = 1.0 / tileCount, start = t * share;
      TileField f;
      f.size = tileCells;
      f.lastI = std::min(tileCells, cellsI - ox);
      f.lastJ = std::min(tileCells, cellsJ - oy);
      progress.report("Reading heights", start);
      fillField(grid, ox, oy, f, threads);
      for (float z : f.z) top = std::max(top, static_cast<double>(std::fabs(z)));
      mesh->flatness = 16.0 * FLT_EPSILON * top;
      for (int h = 2; h <= tileCells; h *= 2) {
        if (progress.cancelled()) return nullptr;
        progress.report("Measuring errors", start + share * 0.6 * h / tileCells);
        sideErrors(f, h, threads);
        centreErrors(f, h, threads);
      }
      progress.report("Simplifying chunks", start + share * 0.6);
      std::vector<int> mine;
      for (std::size_t id = 0; id < mesh->chunks.size(); ++id)
        if (mesh->chunks[id].tile == t) mine.push_back(static_cast<int>(id));
      std::atomic<std::size_t> finished{0};
      parallelFor(mine.size(), threads, [&](std::size_t k) {
        if (progress.cancelled()) return;
        const LodChunk& c = mesh->chunks[mine[k]];
        ChunkGeometry& g = geometry[mine[k]];
        const int lx = c.x0 - ox, ly = c.y0 - oy;
        if (c.onDemand) {
          g.error = mesh->flatness;
          g.trueLow = std::numeric_limits<float>::max();
          g.trueHigh = -std::numeric_limits<float>::max();
          for (int y = ly; y <= std::min(ly + c.cells, f.lastJ); ++y)
            for (int x = lx; x <= std::min(lx + c.cells, f.lastI); ++x) {
              g.trueLow = std::min(g.trueLow, f.height(x, y));
              g.trueHigh = std::max(g.trueHigh, f.height(x, y));
            }
        } else {
          const int stride = std::max(1, c.cells / kLodChunkSamples);
          const double threshold = std::max(mesh->flatness, options.coarseness * stride * grid.spacing);
          ChunkExtractor(f, lx, ly, c.cells, threshold, g).run();
        }
        const std::size_t done = ++finished;
        if (done % 256 == 0) progress.report("Simplifying chunks", start + share * (0.6 + 0.25 * done / mine.size()));
      });
      if (progress.cancelled()) return nullptr;
      f = TileField();
      progress.report("Shading cells", start + share * 0.85);
      LodNormalTile tile;
      tile.i0 = ox;
      tile.j0 = oy;
      tile.cellsI = std::min(tileCells, cellsI - ox);
      tile.cellsJ = std::min(tileCells, cellsJ - oy);
      fillNormals(grid, tile, threads);
      mesh->tiles.push_back(std::move(tile));
    }

    // Bounds of the grid points below each chunk, finest level first.
    for (std::size_t k = mesh->chunks.size(); k-- > 0;) {
      const LodChunk& c = mesh->chunks[k];
      ChunkGeometry& g = geometry[k];
      if (c.onDemand) g.error = mesh->flatness;
      if (c.onDemand) continue;
      g.trueLow = std::numeric_limits<float>::max();
      g.trueHigh = -std::numeric_limits<float>::max();
      for (int child : c.children)
        if (child >= 0) {
          g.trueLow = std::min(g.trueLow, geometry[child].trueLow);
          g.trueHigh = std::max(g.trueHigh, geometry[child].trueHigh);
        }
    }
    if (progress.cancelled()) return nullptr;
    progress.report("Hanging skirts", 0.95);

    // Skirts deep enough for the gap to any neighbour the choice can draw
    // beside the chunk, which is within one level of it: this chunk's error
    // plus the largest of the chunk across the edge, its two quarters along
    // the edge and the coarser chunk holding it (unless that is this
    // chunk's own parent, never drawn with it). Then the height steps, and
    // the chunk's error with their rounding.
    parallelFor(mesh->chunks.size(), threads, [&](std::size_t k) {
      if (progress.cancelled()) return;
      LodChunk& c = mesh->chunks[k];
      ChunkGeometry& g = geometry[k];
      const double slack = (g.trueHigh - g.trueLow) / 16384.0 + mesh->flatness;
      double deepest = 0.0;
      for (int side = 0; side < 4; ++side) {
        const int across = c.neighbours[side];
        if (across < 0) {
          c.skirtDepth[side] = 0.0;
          continue;
        }
        const LodChunk& n = mesh->chunks[across];
        double neighbour = geometry[across].error;
        for (int q : kLodQuartersTouching[side])
          if (n.children[q] >= 0) neighbour = std::max(neighbour, geometry[n.children[q]].error);
        if (n.parent >= 0 && n.parent != c.parent) neighbour = std::max(neighbour, geometry[n.parent].error);
        c.skirtDepth[side] = g.error + neighbour + slack;
        deepest = std::max(deepest, c.skirtDepth[side]);
      }
      double low = static_cast<double>(g.trueLow) - deepest, high = g.trueHigh;
      if (!c.onDemand) {
        addSkirts(g, c.cells, c.skirtDepth);
        for (const BuildVertex& v : g.vertices) {
          low = std::min(low, static_cast<double>(v.z));
          high = std::max(high, static_cast<double>(v.z));
        }
      } else {
        // Cuts at the grid's edge may stray from the grid's heights by the
        // chunk's error.
        low -= g.error;
        high += g.error;
      }
      c.groundLow = g.trueLow;
      chooseSteps(low, high, c);
      c.error = g.error + 0.5 * c.zStep;
      const double s = grid.spacing;
      c.box.min[0] = c.x0 * s;
      c.box.min[1] = c.y0 * s;
      c.box.max[0] = std::min(c.x0 + c.cells, cellsI) * s;
      c.box.max[1] = std::min(c.y0 + c.cells, cellsJ) * s;
      c.box.min[2] = low;
      c.box.max[2] = high;
    });
    if (progress.cancelled()) return nullptr;

    // Everything into the mesh's arrays in chunk order.
    std::size_t vertexTotal = 0, indexTotal = 0;
    for (const ChunkGeometry& g : geometry) {
      vertexTotal += g.vertices.size();
      indexTotal += g.indices.size();
    }
    mesh->vertices.reserve(vertexTotal);
    mesh->indices.reserve(indexTotal);
    for (std::size_t k = 0; k < mesh->chunks.size(); ++k) {
      LodChunk& c = mesh->chunks[k];
      ChunkGeometry& g = geometry[k];
      c.firstVertex = static_cast<std::uint32_t>(mesh->vertices.size());
      c.vertexCount = static_cast<std::uint32_t>(g.vertices.size());
      c.firstIndex = static_cast<std::uint32_t>(mesh->indices.size());
      c.surfaceIndices = g.surfaceIndices;
      c.skirtIndices = static_cast<std::uint32_t>(g.indices.size()) - g.surfaceIndices;
      std::copy(g.skirtSides, g.skirtSides + 4, c.skirtSides);
      storeGeometry(g, c, mesh->vertices, mesh->indices);
      g = ChunkGeometry();
    }
    progress.report("Done", 1.0);
    return mesh;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

LodChunkGeometry lodChunkGeometry(const LodMesh& mesh, const TerrainGrid& grid, int chunk) {
  const LodChunk& c = mesh.chunks[chunk];
  LodChunkGeometry out;
  if (c.onDemand) {
    const ChunkGeometry g = onDemandGeometry(mesh, grid, c);
    out.surfaceIndices = g.surfaceIndices;
    std::copy(g.skirtSides, g.skirtSides + 4, out.skirtSides);
    storeGeometry(g, c, out.vertices, out.indices);
    return out;
  }
  out.vertices.assign(mesh.vertices.begin() + c.firstVertex, mesh.vertices.begin() + c.firstVertex + c.vertexCount);
  out.indices.assign(mesh.indices.begin() + c.firstIndex,
                     mesh.indices.begin() + c.firstIndex + c.surfaceIndices + c.skirtIndices);
  out.surfaceIndices = c.surfaceIndices;
  std::copy(c.skirtSides, c.skirtSides + 4, out.skirtSides);
  return out;
}

void forEachSurfacePoint(const LodChunk& c, const LodChunkGeometry& geometry,
                         const std::function<void(int i, int j, double z)>& visit) {
  const LodVertex* v = geometry.vertices.data();
  const std::uint16_t* idx = geometry.indices.data();
  for (std::uint32_t t = 0; t + 2 < geometry.surfaceIndices; t += 3) {
    const LodVertex &a = v[idx[t]], &b = v[idx[t + 1]], &d = v[idx[t + 2]];
    const int lowX = std::min({a.x, b.x, d.x}), highX = std::max({a.x, b.x, d.x});
    const int lowY = std::min({a.y, b.y, d.y}), highY = std::max({a.y, b.y, d.y});
    const double area = static_cast<double>(b.x - a.x) * (d.y - a.y) - static_cast<double>(b.y - a.y) * (d.x - a.x);
    if (area == 0.0) continue;
    for (int y = lowY; y <= highY; ++y)
      for (int x = lowX; x <= highX; ++x) {
        // Barycentric weights; the corners are whole numbers, so a point on
        // an edge gives an exact zero.
        const double wb = (static_cast<double>(x - a.x) * (d.y - a.y) - static_cast<double>(y - a.y) * (d.x - a.x)) / area;
        const double wd = (static_cast<double>(b.x - a.x) * (y - a.y) - static_cast<double>(b.y - a.y) * (x - a.x)) / area;
        const double wa = 1.0 - wb - wd;
        if (wa < -1e-12 || wb < -1e-12 || wd < -1e-12) continue;
        const double zq = wa * a.z + wb * b.z + wd * d.z;
        visit(c.x0 + x, c.y0 + y, c.zBase + zq * c.zStep);
      }
  }
}
