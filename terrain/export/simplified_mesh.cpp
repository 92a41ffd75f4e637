#include "terrain/export/simplified_mesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <unordered_map>

#include "terrain/lod/lod_chunk_geometry.h"
#include "terrain/lod/lod_field.h"
#include "terrain/work/parallel_for.h"

namespace {

using lodbuild::ChunkGeometry;
using lodbuild::TileField;

// Tiles as large as the grid's longer side needs, up to kExportTileCells.
struct TilePlan {
  int cellsI = 0, cellsJ = 0;
  int tileCells = 1;
  int tilesI = 0, tilesJ = 0;
};

TilePlan planTiles(const TerrainGrid& grid) {
  TilePlan p;
  p.cellsI = grid.width() - 1;
  p.cellsJ = grid.height() - 1;
  while (p.tileCells < std::max(p.cellsI, p.cellsJ) && p.tileCells < kExportTileCells) p.tileCells *= 2;
  p.tileCells = std::max(p.tileCells, kLodChunkSamples);
  p.tilesI = (p.cellsI + p.tileCells - 1) / p.tileCells;
  p.tilesJ = (p.cellsJ + p.tileCells - 1) / p.tileCells;
  return p;
}

// Collects the chunks' points and triangles into one mesh, each grid point
// once: a dense table for the tile at hand, and a map for the points on
// tile edges, which the next tiles share.
class MeshGatherer {
 public:
  MeshGatherer(const TerrainGrid& grid, SimplifiedMesh& mesh)
      : mesh_(mesh), offset_(grid.heightOffset()), perLevel_(grid.exaggeration() * grid.heightScale()) {}

  void startTile(int ox, int oy, int size) {
    ox_ = ox;
    oy_ = oy;
    size_ = size;
    table_.assign(static_cast<std::size_t>(size + 1) * (size + 1), kNone);
  }

  // Chunk geometry whose corner lies at tile-local (x, y).
  void add(const ChunkGeometry& g, int x, int y) {
    std::vector<std::uint32_t> ids(g.vertices.size());
    for (std::size_t k = 0; k < g.vertices.size(); ++k)
      ids[k] = pointAt(x + g.vertices[k].x, y + g.vertices[k].y, g.vertices[k].z);
    for (std::size_t k = 0; k < g.surfaceIndices; ++k) mesh_.triangles.push_back(ids[g.indices[k]]);
  }

 private:
  std::uint32_t pointAt(int x, int y, float z) {
    const int i = ox_ + x, j = oy_ + y;
    const bool onEdge = x == 0 || y == 0 || x == size_ || y == size_;
    std::uint32_t* slot = &table_[static_cast<std::size_t>(y) * (size_ + 1) + x];
    if (*slot == kNone && onEdge) {
      const std::uint64_t key = static_cast<std::uint64_t>(j) << 32 | static_cast<std::uint32_t>(i);
      const auto found = edges_.find(key);
      if (found != edges_.end()) *slot = found->second;
    }
    if (*slot != kNone) return *slot;
    *slot = static_cast<std::uint32_t>(mesh_.points.size());
    const float level = static_cast<float>((static_cast<double>(z) - offset_) / perLevel_);
    mesh_.points.push_back(MeshPoint{i, j, level});
    if (onEdge) edges_.emplace(static_cast<std::uint64_t>(j) << 32 | static_cast<std::uint32_t>(i),
                               *slot);
    return *slot;
  }

  SimplifiedMesh& mesh_;
  const double offset_, perLevel_;
  int ox_ = 0, oy_ = 0, size_ = 0;
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::vector<std::uint32_t> table_;
  std::unordered_map<std::uint64_t, std::uint32_t> edges_;
};

// Edges of the tile that another tile shares keep every point: their errors
// are the largest there are before the errors are measured, which spreads
// them to every triangle that must split for those points to be kept.
void keepSharedEdges(const TilePlan& p, int ox, int oy, TileField& f) {
  const bool left = ox > 0, right = ox + p.tileCells < p.cellsI, top = oy > 0, bottom = oy + p.tileCells < p.cellsJ;
  for (int k = 0; k <= f.size; ++k) {
    if (left) f.error[f.at(0, k)] = FLT_MAX;
    if (right) f.error[f.at(f.size, k)] = FLT_MAX;
    if (top) f.error[f.at(k, 0)] = FLT_MAX;
    if (bottom) f.error[f.at(k, f.size)] = FLT_MAX;
  }
}

// The largest height a float rounding leaves a point on its plane within.
double flatnessOf(const TileField& f) {
  float top = 0.0f;
  for (float z : f.z) top = std::max(top, std::fabs(z));
  return 16.0 * FLT_EPSILON * top;
}

void simplifyTile(const TerrainGrid& grid, const TilePlan& p, int t, double heightError, unsigned threads,
                  MeshGatherer& gatherer) {
  const int ox = (t % p.tilesI) * p.tileCells, oy = (t / p.tilesI) * p.tileCells;
  TileField f;
  f.size = p.tileCells;
  f.lastI = std::min(p.tileCells, p.cellsI - ox);
  f.lastJ = std::min(p.tileCells, p.cellsJ - oy);
  lodbuild::fillField(grid, ox, oy, f, threads);
  keepSharedEdges(p, ox, oy, f);
  lodbuild::measureErrors(f, threads);
  const double threshold = std::max(flatnessOf(f), heightError);
  const int across = (f.lastI + kLodChunkSamples - 1) / kLodChunkSamples;
  const int down = (f.lastJ + kLodChunkSamples - 1) / kLodChunkSamples;
  std::vector<ChunkGeometry> chunks(static_cast<std::size_t>(across) * down);
  parallelFor(chunks.size(), threads, [&](std::size_t k) {
    const int x = static_cast<int>(k % across) * kLodChunkSamples, y = static_cast<int>(k / across) * kLodChunkSamples;
    lodbuild::extractChunk(f, x, y, kLodChunkSamples, threshold, chunks[k]);
  });
  gatherer.startTile(ox, oy, p.tileCells);
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    gatherer.add(chunks[k], static_cast<int>(k % across) * kLodChunkSamples,
                 static_cast<int>(k / across) * kLodChunkSamples);
    chunks[k] = ChunkGeometry();
  }
}

}  // namespace

SimplifiedMesh simplifyGrid(const TerrainGrid& grid, double heightError, unsigned threads,
                            const ExportProgress& progress) {
  SimplifiedMesh mesh;
  if (!grid.hasCells()) return mesh;
  const TilePlan p = planTiles(grid);
  MeshGatherer gatherer(grid, mesh);
  const int tiles = p.tilesI * p.tilesJ;
  for (int t = 0; t < tiles; ++t) {
    if (progress) progress("Simplifying the grid", static_cast<double>(t) / tiles);
    simplifyTile(grid, p, t, heightError, threads, gatherer);
  }
  return mesh;
}
