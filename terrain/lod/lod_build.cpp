#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "terrain/lod/lod_chunk_geometry.h"
#include "terrain/lod/lod_field.h"
#include "terrain/lod/lod_mesh.h"
#include "terrain/lod/lod_normals.h"
#include "terrain/work/parallel_for.h"

namespace {

using lodbuild::ChunkGeometry;
using lodbuild::TileField;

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

// How the grid is cut: square tiles as wide as its shorter side allows,
// each the root of `levels` levels of chunks.
struct TilePlan {
  int cellsI = 0, cellsJ = 0;
  int tileCells = 1;
  int tilesI = 0, tilesJ = 0;
  int levels = 1;
};

TilePlan planTiles(const TerrainGrid& grid) {
  TilePlan p;
  p.cellsI = grid.width() - 1;
  p.cellsJ = grid.height() - 1;
  while (p.tileCells < std::min(p.cellsI, p.cellsJ) && p.tileCells < kLodTileCells) p.tileCells *= 2;
  p.tilesI = (p.cellsI + p.tileCells - 1) / p.tileCells;
  p.tilesJ = (p.cellsJ + p.tileCells - 1) / p.tileCells;
  for (int c = p.tileCells; c > kLodChunkSamples; c /= 2) ++p.levels;
  return p;
}

// The chunk table, coarsest level first, and where each chunk sits.
std::vector<LevelIndex> makeChunkTable(const TilePlan& p, LodMesh& mesh) {
  std::vector<LevelIndex> index(p.levels);
  for (int level = 0; level < p.levels; ++level) {
    LevelIndex& li = index[level];
    li.cells = p.tileCells >> level;
    li.columns = (p.cellsI + li.cells - 1) / li.cells;
    li.rows = (p.cellsJ + li.cells - 1) / li.cells;
    li.ids.assign(static_cast<std::size_t>(li.columns) * li.rows, -1);
    for (int cy = 0; cy < li.rows; ++cy)
      for (int cx = 0; cx < li.columns; ++cx) {
        LodChunk c;
        c.level = level;
        c.cells = li.cells;
        c.x0 = cx * li.cells;
        c.y0 = cy * li.cells;
        c.tile = (c.y0 / p.tileCells) * p.tilesI + c.x0 / p.tileCells;
        c.onDemand = level == p.levels - 1;
        li.ids[static_cast<std::size_t>(cy) * li.columns + cx] = static_cast<int>(mesh.chunks.size());
        if (level == 0) mesh.roots.push_back(static_cast<int>(mesh.chunks.size()));
        mesh.chunks.push_back(c);
      }
  }
  return index;
}

// Each chunk's neighbours across its edges, its children and their parent.
void linkChunks(const std::vector<LevelIndex>& index, LodMesh& mesh) {
  const int levels = static_cast<int>(index.size());
  for (int level = 0; level < levels; ++level)
    for (int cy = 0; cy < index[level].rows; ++cy)
      for (int cx = 0; cx < index[level].columns; ++cx) {
        const int id = index[level].at(cx, cy);
        LodChunk& c = mesh.chunks[id];
        const int across[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
        for (int side = 0; side < 4; ++side) c.neighbours[side] = index[level].at(across[side][0], across[side][1]);
        if (level + 1 == levels) continue;
        for (int q = 0; q < 4; ++q) {
          c.children[q] = index[level + 1].at(2 * cx + (q & 1), 2 * cy + (q >> 1));
          if (c.children[q] >= 0) mesh.chunks[c.children[q]].parent = id;
        }
      }
}

// Heights of the grid points of the chunk of `cells` cells at tile-local
// (x, y), for a finest chunk, which only measures them.
void measureGround(const TileField& f, int x, int y, int cells, ChunkGeometry& g) {
  g.trueLow = std::numeric_limits<float>::max();
  g.trueHigh = -std::numeric_limits<float>::max();
  for (int v = y; v <= std::min(y + cells, f.lastJ); ++v)
    for (int u = x; u <= std::min(x + cells, f.lastI); ++u) {
      g.trueLow = std::min(g.trueLow, f.height(u, v));
      g.trueHigh = std::max(g.trueHigh, f.height(u, v));
    }
}

// Builds a grid's level-of-detail mesh: the chunk table, then per tile its
// heights, errors, stored chunks' surfaces and normal map, then every
// chunk's bounds, skirts and height steps, then the arrays.
class LodBuilder {
 public:
  LodBuilder(const TerrainGrid& grid, const LodBuildOptions& options)
      : grid_(grid), options_(options), threads_(workerCount(options.threads)), progress_(options),
        plan_(planTiles(grid)), mesh_(std::make_unique<LodMesh>()) {}

  std::unique_ptr<LodMesh> build();

 private:
  bool buildTile(int t);
  bool measureTile(TileField& f, double start, double share);
  void simplifyTile(int t, const TileField& f, int ox, int oy, double start, double share);
  void simplifyChunk(const TileField& f, int id, int ox, int oy);
  void shadeTile(int ox, int oy);
  void boundChunks();
  void finishChunk(std::size_t k);

  const TerrainGrid& grid_;
  const LodBuildOptions& options_;
  const unsigned threads_;
  Progress progress_;
  const TilePlan plan_;
  std::unique_ptr<LodMesh> mesh_;
  std::vector<ChunkGeometry> geometry_;
  // The largest height, for the float rounding of planes: a point within
  // a few roundings of its plane counts as on it.
  double top_ = 0.0;
};

std::unique_ptr<LodMesh> LodBuilder::build() {
  mesh_->revision = grid_.revision();
  mesh_->width = grid_.width();
  mesh_->height = grid_.height();
  mesh_->spacing = grid_.spacing();
  linkChunks(makeChunkTable(plan_, *mesh_), *mesh_);
  geometry_.resize(mesh_->chunks.size());
  for (int t = 0; t < plan_.tilesI * plan_.tilesJ; ++t)
    if (!buildTile(t)) return nullptr;
  boundChunks();
  if (progress_.cancelled()) return nullptr;
  progress_.report("Hanging skirts", 0.95);
  parallelFor(mesh_->chunks.size(), threads_, [&](std::size_t k) {
    if (progress_.cancelled()) return;
    finishChunk(k);
  });
  if (progress_.cancelled()) return nullptr;
  if (!lodbuild::storeChunks(geometry_, *mesh_, options_.cancel)) return nullptr;
  progress_.report("Done", 1.0);
  return std::move(mesh_);
}

// Tile t's heights, errors, stored chunks' surfaces and normal map; false
// when cancelled. Finest chunks only measure their grid points' heights.
bool LodBuilder::buildTile(int t) {
  const int tileCount = plan_.tilesI * plan_.tilesJ, tileCells = plan_.tileCells;
  const int ox = (t % plan_.tilesI) * tileCells, oy = (t / plan_.tilesI) * tileCells;
  const double share = 1.0 / tileCount, start = t * share;
  TileField f;
  f.size = tileCells;
  f.lastI = std::min(tileCells, plan_.cellsI - ox);
  f.lastJ = std::min(tileCells, plan_.cellsJ - oy);
  progress_.report("Reading heights", start);
  lodbuild::fillField(grid_, ox, oy, f, threads_, options_.cancel);
  if (progress_.cancelled()) return false;
  for (float z : f.z) top_ = std::max(top_, static_cast<double>(std::fabs(z)));
  mesh_->flatness = 16.0 * FLT_EPSILON * top_;
  if (!measureTile(f, start, share)) return false;
  progress_.report("Simplifying chunks", start + share * 0.6);
  simplifyTile(t, f, ox, oy, start, share);
  if (progress_.cancelled()) return false;
  f = TileField();
  progress_.report("Shading cells", start + share * 0.85);
  shadeTile(ox, oy);
  return true;
}

// The errors of every level of the tile's network; false when cancelled.
bool LodBuilder::measureTile(TileField& f, double start, double share) {
  for (int h = 2; h <= plan_.tileCells; h *= 2) {
    if (progress_.cancelled()) return false;
    progress_.report("Measuring errors", start + share * 0.6 * h / plan_.tileCells);
    lodbuild::sideErrors(f, h, threads_);
    lodbuild::centreErrors(f, h, threads_);
  }
  return true;
}

// The surfaces of tile t's chunks, on every thread.
void LodBuilder::simplifyTile(int t, const TileField& f, int ox, int oy, double start, double share) {
  std::vector<int> mine;
  for (std::size_t id = 0; id < mesh_->chunks.size(); ++id)
    if (mesh_->chunks[id].tile == t) mine.push_back(static_cast<int>(id));
  std::atomic<std::size_t> finished{0};
  parallelFor(mine.size(), threads_, [&](std::size_t k) {
    if (progress_.cancelled()) return;
    simplifyChunk(f, mine[k], ox, oy);
    const std::size_t done = ++finished;
    if (done % 256 == 0) progress_.report("Simplifying chunks", start + share * (0.6 + 0.25 * done / mine.size()));
  });
}

void LodBuilder::simplifyChunk(const TileField& f, int id, int ox, int oy) {
  const LodChunk& c = mesh_->chunks[id];
  ChunkGeometry& g = geometry_[id];
  const int lx = c.x0 - ox, ly = c.y0 - oy;
  if (c.onDemand) {
    g.error = mesh_->flatness;
    measureGround(f, lx, ly, c.cells, g);
    g.triangles = lodbuild::reckonFinestTriangles(f, lx, ly, c.cells, mesh_->flatness);
    return;
  }
  const int stride = std::max(1, c.cells / kLodChunkSamples);
  const double threshold = std::max(mesh_->flatness, options_.coarseness * stride * grid_.spacing());
  lodbuild::extractChunk(f, lx, ly, c.cells, threshold, g);
}

// The normal map of the tile at grid point (ox, oy).
void LodBuilder::shadeTile(int ox, int oy) {
  LodNormalTile tile;
  tile.i0 = ox;
  tile.j0 = oy;
  tile.cellsI = std::min(plan_.tileCells, plan_.cellsI - ox);
  tile.cellsJ = std::min(plan_.tileCells, plan_.cellsJ - oy);
  lodbuild::fillNormals(grid_, tile, threads_, options_.cancel);
  mesh_->tiles.push_back(std::move(tile));
}

// Bounds of the grid points below each chunk, finest level first.
void LodBuilder::boundChunks() {
  for (std::size_t k = mesh_->chunks.size(); k-- > 0;) {
    const LodChunk& c = mesh_->chunks[k];
    ChunkGeometry& g = geometry_[k];
    if (c.onDemand) g.error = mesh_->flatness;
    if (c.onDemand) continue;
    g.trueLow = std::numeric_limits<float>::max();
    g.trueHigh = -std::numeric_limits<float>::max();
    for (int child : c.children)
      if (child >= 0) {
        g.trueLow = std::min(g.trueLow, geometry_[child].trueLow);
        g.trueHigh = std::max(g.trueHigh, geometry_[child].trueHigh);
      }
  }
}

// Chunk k's skirts, then its height steps, its error with their rounding
// and its box.
void LodBuilder::finishChunk(std::size_t k) {
  LodChunk& c = mesh_->chunks[k];
  ChunkGeometry& g = geometry_[k];
  const double deepest = lodbuild::chooseSkirtDepths(*mesh_, geometry_, k);
  double low = static_cast<double>(g.trueLow) - deepest, high = g.trueHigh;
  if (!c.onDemand) {
    lodbuild::addSkirts(g, c.cells, c.skirtDepth);
    for (const lodbuild::BuildVertex& v : g.vertices) {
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
  lodbuild::chooseSteps(low, high, c);
  c.error = g.error + 0.5 * c.zStep;
  const double s = grid_.spacing();
  c.box.min[0] = c.x0 * s;
  c.box.min[1] = c.y0 * s;
  c.box.max[0] = std::min(c.x0 + c.cells, plan_.cellsI) * s;
  c.box.max[1] = std::min(c.y0 + c.cells, plan_.cellsJ) * s;
  c.box.min[2] = low;
  c.box.max[2] = high;
}

}  // namespace

std::unique_ptr<LodMesh> buildLodMesh(const TerrainGrid& grid, const LodBuildOptions& options) {
  if (!grid.hasCells()) return nullptr;
  try {
    return LodBuilder(grid, options).build();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
