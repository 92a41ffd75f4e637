/*
 * Packs the built chunks into the mesh's shared arrays and hands back the geometry of one chunk at
 * a time. A chunk's zBase and zStep must be set before its heights are stored, because storing
 * rounds to them. Reading back copies the chunk's ranges or, for one made on demand, rebuilds its
 * surface and skirts from the grid and rounds them by the same steps.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "terrain/lod/lod_chunk_geometry.h"

namespace lodbuild {

namespace {

// Heights to steps of the chunk's zBase and zStep, into the arrays.
void storeGeometry(const ChunkGeometry& g, const LodChunk& c, std::vector<LodVertex>& vertices,
                   std::vector<std::uint16_t>& indices) {
  for (const BuildVertex& v : g.vertices) {
    // Clamped before the cast, since converting a double outside the short's range is undefined.
    const double steps = std::round((v.z - c.zBase) / c.zStep);
    vertices.push_back(LodVertex{v.x, v.y, static_cast<std::int16_t>(std::max(-32767.0, std::min(32767.0, steps)))});
  }
  // Copied without an offset: they count from the chunk's own first vertex, which is what lets 16
  // bits do in a large mesh.
  indices.insert(indices.end(), g.indices.begin(), g.indices.end());
}

// The surface of a chunk made on demand: its own field, errors and
// network, every non-flat point kept.
ChunkGeometry onDemandGeometry(const LodMesh& mesh, const TerrainGrid& grid, const LodChunk& c) {
  TileField f;
  f.size = c.cells;
  // Clips to the grid: with 101 points across and x0 = 96, a chunk of 32 cells gets lastI =
  // min(32, 100 - 96) = 4.
  f.lastI = std::min(c.cells, mesh.width - 1 - c.x0);
  f.lastJ = std::min(c.cells, mesh.height - 1 - c.y0);
  fillField(grid, c.x0, c.y0, f, 1);
  measureErrors(f, 1);
  ChunkGeometry g;
  extractChunk(f, 0, 0, c.cells, mesh.flatness, g);
  // Must follow the extraction, as skirts hang from the surface's vertices and their indices go
  // after the surface's.
  addSkirts(g, c.cells, c.skirtDepth);
  return g;
}

}  // namespace

// Centres the range on zero: low = 0 and high = 65534 give zStep 1 and zBase 32767, so the ends
// become -32767 and 32767. A flat chunk takes step 1 to avoid dividing by zero.
void chooseSteps(double low, double high, LodChunk& c) {
  c.zStep = high > low ? (high - low) / 65534.0 : 1.0;
  c.zBase = low + 32767.0 * c.zStep;
}

// Empties geometry as it goes, also when cancelled; after false the mesh holds only the chunks
// before the stop.
bool storeChunks(std::vector<ChunkGeometry>& geometry, LodMesh& mesh, const std::atomic<bool>* cancel) {
  std::size_t vertexTotal = 0, indexTotal = 0;
  for (const ChunkGeometry& g : geometry) {
    vertexTotal += g.vertices.size();
    indexTotal += g.indices.size();
  }
  mesh.vertices.reserve(vertexTotal);
  mesh.indices.reserve(indexTotal);
  for (std::size_t k = 0; k < mesh.chunks.size(); ++k) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    LodChunk& c = mesh.chunks[k];
    ChunkGeometry& g = geometry[k];
    // Both offsets are read before storeGeometry appends, so they mark where this chunk starts.
    c.firstVertex = static_cast<std::uint32_t>(mesh.vertices.size());
    c.vertexCount = static_cast<std::uint32_t>(g.vertices.size());
    c.firstIndex = static_cast<std::uint32_t>(mesh.indices.size());
    c.surfaceIndices = g.surfaceIndices;
    c.triangles = c.onDemand ? g.triangles : g.surfaceIndices / 3;
    c.skirtIndices = static_cast<std::uint32_t>(g.indices.size()) - g.surfaceIndices;
    std::copy(g.skirtSides, g.skirtSides + 4, c.skirtSides);
    storeGeometry(g, c, mesh.vertices, mesh.indices);
    // Drops the build's copy once stored, so the two sets of arrays are not both held in full.
    g = ChunkGeometry();
  }
  return true;
}

}  // namespace lodbuild

using lodbuild::ChunkGeometry;

std::size_t LodMesh::bytes() const {
  std::size_t n = chunks.size() * sizeof(LodChunk) + vertices.size() * sizeof(LodVertex) +
                  indices.size() * sizeof(std::uint16_t) + roots.size() * sizeof(int);
  for (const LodNormalTile& t : tiles) n += t.rgb.size() * sizeof(std::uint16_t);
  return n;
}

LodChunkGeometry lodChunkGeometry(const LodMesh& mesh, const TerrainGrid& grid, int chunk) {
  const LodChunk& c = mesh.chunks[chunk];
  LodChunkGeometry out;
  if (c.onDemand) {
    const ChunkGeometry g = lodbuild::onDemandGeometry(mesh, grid, c);
    out.surfaceIndices = g.surfaceIndices;
    std::copy(g.skirtSides, g.skirtSides + 4, out.skirtSides);
    lodbuild::storeGeometry(g, c, out.vertices, out.indices);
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
  // Stops at surfaceIndices, leaving out the skirts.
  for (std::uint32_t t = 0; t + 2 < geometry.surfaceIndices; t += 3) {
    const LodVertex &a = v[idx[t]], &b = v[idx[t + 1]], &d = v[idx[t + 2]];
    const int lowX = std::min({a.x, b.x, d.x}), highX = std::max({a.x, b.x, d.x});
    const int lowY = std::min({a.y, b.y, d.y}), highY = std::max({a.y, b.y, d.y});
    // Twice the signed area; dividing by it makes the weights positive inside for either winding.
    const double area = static_cast<double>(b.x - a.x) * (d.y - a.y) - static_cast<double>(b.y - a.y) * (d.x - a.x);
    if (area == 0.0) continue;
    for (int y = lowY; y <= highY; ++y)
      for (int x = lowX; x <= highX; ++x) {
        // Barycentric weights; the corners are whole numbers, so a point on
        // an edge gives an exact zero.
        const double wb = (static_cast<double>(x - a.x) * (d.y - a.y) - static_cast<double>(y - a.y) * (d.x - a.x)) / area;
        const double wd = (static_cast<double>(b.x - a.x) * (y - a.y) - static_cast<double>(b.y - a.y) * (x - a.x)) / area;
        const double wa = 1.0 - wb - wd;
        // wa comes from a subtraction and can miss zero by rounding, so the tolerance keeps points
        // on that edge.
        if (wa < -1e-12 || wb < -1e-12 || wd < -1e-12) continue;
        const double zq = wa * a.z + wb * b.z + wd * d.z;
        visit(c.x0 + x, c.y0 + y, c.zBase + zq * c.zStep);
      }
  }
}
