#include <algorithm>
#include <cstdint>
#include <vector>

#include "terrain/lod/lod_chunk_geometry.h"

namespace lodbuild {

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

// Skirts deep enough for the gap to any neighbour the choice can draw
// beside the chunk, which is within one level of it: this chunk's error
// plus the largest of the chunk across the edge, its two quarters along
// the edge and the coarser chunk holding it (unless that is this chunk's
// own parent, never drawn with it).
double chooseSkirtDepths(LodMesh& mesh, const std::vector<ChunkGeometry>& geometry, std::size_t k) {
  LodChunk& c = mesh.chunks[k];
  const ChunkGeometry& g = geometry[k];
  const double slack = (g.trueHigh - g.trueLow) / 16384.0 + mesh.flatness;
  double deepest = 0.0;
  for (int side = 0; side < 4; ++side) {
    const int across = c.neighbours[side];
    if (across < 0) {
      c.skirtDepth[side] = 0.0;
      continue;
    }
    const LodChunk& n = mesh.chunks[across];
    double neighbour = geometry[across].error;
    for (int q : kLodQuartersTouching[side])
      if (n.children[q] >= 0) neighbour = std::max(neighbour, geometry[n.children[q]].error);
    if (n.parent >= 0 && n.parent != c.parent) neighbour = std::max(neighbour, geometry[n.parent].error);
    c.skirtDepth[side] = g.error + neighbour + slack;
    deepest = std::max(deepest, c.skirtDepth[side]);
  }
  return deepest;
}

}  // namespace lodbuild
