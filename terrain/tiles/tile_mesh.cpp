/*
 * Turns a tile's samples into vertex arrays and, separately, into the indices that draw them.
 * buildTileMesh keeps the neighbours that matching accepts, reads positions and slopes through
 * Samples, writes the surface vertices, then appends the skirt copies. tileIndices works from the
 * sample counts alone, so its result serves tiles of one size. The two agree only through the
 * vertex order and tileBlockLines, so a change of order in one needs the same in the other.
 */
#include "terrain/tiles/tile_mesh.h"

#include <algorithm>
#include <cmath>

#include "math/vec3.h"
#include "terrain/tiles/tile_select.h"

namespace {

// Normalising first keeps each component within -1 to 1, so the scaled value fits 16 bits: (0, 0,
// 1) is stored as 0, 0, 32767.
void putNormal(std::vector<std::int16_t>& out, Vec3 n) {
  n.normalize();
  out.push_back(static_cast<std::int16_t>(std::lround(n.x * 32767.0)));
  out.push_back(static_cast<std::int16_t>(std::lround(n.y * 32767.0)));
  out.push_back(static_cast<std::int16_t>(std::lround(n.z * 32767.0)));
}

// A tile's samples with their grid points, reaching one sample into the
// neighbours across each edge.
class Samples {
 public:
  Samples(const TilePyramid& pyramid, const TileHeights& tile, const TileNeighbours& near)
      : pyramid_(pyramid), tile_(tile), near_(near), i0_(pyramid.gridI(tile.key, 0)), j0_(pyramid.gridJ(tile.key, 0)) {}

  // The last step can be shorter, as gridI stops at the grid's last point: on a grid 1000 wide,
  // level 1 ends with points 998 and 999.
  double x(int k) const { return pyramid_.gridI(tile_.key, k) - i0_; }
  double y(int l) const { return pyramid_.gridJ(tile_.key, l) - j0_; }
  float level(int k, int l) const { return tile_.level(k, l); }

  // The slope of levels per grid point along i at sample (k, l).
  double slopeI(int k, int l) const {
    const int n = tile_.samplesI;
    // Both ends start at the sample itself, so without a neighbour the difference at an edge is
    // one-sided.
    double lowX = x(k), highX = x(k);
    float low = level(k, l), high = low;
    if (k > 0) {
      lowX = x(k - 1);
      low = level(k - 1, l);
    } else if (const TileHeights* t = near_.side[0]) {
      // The neighbour's last column is this tile's first, so the sample beyond the edge is its
      // last but one, at a negative x.
      lowX = -(pyramid_.gridI(t->key, t->samplesI - 1) - pyramid_.gridI(t->key, t->samplesI - 2));
      low = t->level(t->samplesI - 2, l);
    }
    if (k < n - 1) {
      highX = x(k + 1);
      high = level(k + 1, l);
    } else if (const TileHeights* t = near_.side[1]) {
      highX = x(k) + pyramid_.gridI(t->key, 1) - pyramid_.gridI(t->key, 0);
      high = t->level(1, l);
    }
    return highX > lowX ? (high - low) / (highX - lowX) : 0.0;
  }
  double slopeJ(int k, int l) const {
    const int n = tile_.samplesJ;
    double lowY = y(l), highY = y(l);
    float low = level(k, l), high = low;
    if (l > 0) {
      lowY = y(l - 1);
      low = level(k, l - 1);
    } else if (const TileHeights* t = near_.side[2]) {
      lowY = -(pyramid_.gridJ(t->key, t->samplesJ - 1) - pyramid_.gridJ(t->key, t->samplesJ - 2));
      low = t->level(k, t->samplesJ - 2);
    }
    if (l < n - 1) {
      highY = y(l + 1);
      high = level(k, l + 1);
    } else if (const TileHeights* t = near_.side[3]) {
      highY = y(l) + pyramid_.gridJ(t->key, 1) - pyramid_.gridJ(t->key, 0);
      high = t->level(k, 1);
    }
    return highY > lowY ? (high - low) / (highY - lowY) : 0.0;
  }

 private:
  const TilePyramid& pyramid_;
  const TileHeights& tile_;
  const TileNeighbours& near_;
  const int i0_, j0_;
};

// A neighbour is used only when it is the tile beside this one with the
// same samples along the shared edge.
TileNeighbours matching(const TileHeights& tile, const TileNeighbours& given) {
  TileNeighbours out;
  const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
  for (int side = 0; side < 4; ++side) {
    const TileHeights* t = given.side[side];
    if (!t || t->key != TileKey{tile.key.level, tile.key.x + dx[side], tile.key.y + dy[side]}) continue;
    // Equal counts along the shared edge let the slopes use this tile's l or k in the neighbour;
    // two samples across it are needed to step past the shared line.
    if (side < 2 ? t->samplesJ != tile.samplesJ || t->samplesI < 2 : t->samplesI != tile.samplesI || t->samplesJ < 2)
      continue;
    out.side[side] = t;
  }
  return out;
}

}  // namespace

TileMesh buildTileMesh(const TilePyramid& pyramid, const TileHeights& tile, const TileNeighbours& neighbours) {
  TileMesh mesh;
  const int ni = tile.samplesI, nj = tile.samplesJ;
  if (ni < 2 || nj < 2) return mesh;
  const TileNeighbours near = matching(tile, neighbours);
  const Samples s(pyramid, tile, near);
  const std::vector<int> linesI = tileBlockLines(ni), linesJ = tileBlockLines(nj);
  const std::size_t total = (static_cast<std::size_t>(ni) * nj + linesI.size() * nj + linesJ.size() * ni) * 3;
  mesh.positions.reserve(total);
  mesh.smoothNormals.reserve(total);
  mesh.flatNormals.reserve(total);
  for (int l = 0; l < nj; ++l)
    for (int k = 0; k < ni; ++k) {
      mesh.positions.insert(mesh.positions.end(), {static_cast<float>(s.x(k)), static_cast<float>(s.y(l)), s.level(k, l)});
      const Vec3 smooth(-s.slopeI(k, l), -s.slopeJ(k, l), 1.0);
      putNormal(mesh.smoothNormals, smooth);
      // No surface triangle ends in the first column or last row, but skirt triangles can, and
      // they take the smooth normal there.
      if (k == 0 || l == nj - 1) {
        putNormal(mesh.flatNormals, smooth);
        continue;
      }
      // Cell (k - 1, l): corners a, b = (k, l), c = (k, l + 1).
      const Vec3 a(s.x(k - 1), s.y(l), s.level(k - 1, l)), b(s.x(k), s.y(l), s.level(k, l)),
          c(s.x(k), s.y(l + 1), s.level(k, l + 1));
      // Both edges run towards higher k and l, so z comes out positive: a level cell gives (0, 0,
      // area).
      putNormal(mesh.flatNormals, cross(b - a, c - a));
    }
  const float skirt = tileSkirtLevel(tile.lowest, tile.highest);
  auto hang = [&](int k, int l) {
    // Reads back a surface vertex, so the skirts can be added only once the surface is complete.
    const std::size_t v = static_cast<std::size_t>(k + l * ni) * 3;
    mesh.positions.insert(mesh.positions.end(), {mesh.positions[v], mesh.positions[v + 1], skirt});
    for (int c = 0; c < 3; ++c) {
      mesh.smoothNormals.push_back(mesh.smoothNormals[v + c]);
      mesh.flatNormals.push_back(mesh.flatNormals[v + c]);
    }
  };
  for (int k : linesI)
    for (int l = 0; l < nj; ++l) hang(k, l);
  for (int l : linesJ)
    for (int k = 0; k < ni; ++k) hang(k, l);
  mesh.vertices = static_cast<int>(mesh.positions.size() / 3);
  return mesh;
}

std::vector<int> tileBlockLines(int samples) {
  std::vector<int> lines;
  for (int k = 0; k < samples - 1; k += kTileBlockCells) lines.push_back(k);
  if (samples > 0) lines.push_back(samples - 1);
  return lines;
}

namespace {

// Appends the skirt along a run of edge vertices (top) over their copies
// (low), two triangles a segment; returns the indices added.
std::uint32_t skirt(std::vector<std::uint16_t>& out, int n, int top0, int topStep, int low0) {
  // n vertices make n - 1 segments of six indices. The triangles end at t1 and at its copy l1,
  // which have the same normals, so flat shading gives a segment one facet.
  const std::size_t before = out.size();
  for (int m = 0; m + 1 < n; ++m) {
    const auto t0 = static_cast<std::uint16_t>(top0 + m * topStep), t1 = static_cast<std::uint16_t>(top0 + (m + 1) * topStep);
    const auto l0 = static_cast<std::uint16_t>(low0 + m), l1 = static_cast<std::uint16_t>(low0 + m + 1);
    out.insert(out.end(), {t0, l0, t1, t1, l0, l1});
  }
  return static_cast<std::uint32_t>(out.size() - before);
}

}  // namespace

TileIndices tileIndices(int samplesI, int samplesJ) {
  TileIndices out;
  const int ni = samplesI, nj = samplesJ;
  if (ni < 2 || nj < 2) return out;
  // Indices are 16 bits wide, so surface and skirt vertices together must not exceed 65536.
  auto at = [ni](int k, int l) { return static_cast<std::uint16_t>(k + l * ni); };
  const std::vector<int> linesI = tileBlockLines(ni), linesJ = tileBlockLines(nj);
  // Where the two groups of skirt vertices start: for 129 x 129 samples underI is 16641, and the
  // second line's copies begin at 16641 + 129 = 16770.
  const int underI = ni * nj, underJ = underI + static_cast<int>(linesI.size()) * nj;
  for (int by = 0; by + 1 < static_cast<int>(linesJ.size()); ++by)
    for (int bx = 0; bx + 1 < static_cast<int>(linesI.size()); ++bx) {
      // A tile cut short by the grid's edge fills fewer blocks; the others keep counts of zero.
      TileIndices::Block& b = out.blocks[bx + by * kTileBlocks];
      const int k0 = linesI[bx], k1 = linesI[bx + 1], l0 = linesJ[by], l1 = linesJ[by + 1];
      b.first = static_cast<std::uint32_t>(out.indices.size());
      for (int l = l0; l < l1; ++l)
        for (int k = k0; k < k1; ++k)
          out.indices.insert(out.indices.end(),
                             {at(k, l + 1), at(k, l), at(k + 1, l), at(k + 1, l + 1), at(k, l + 1), at(k + 1, l)});
      b.surface = static_cast<std::uint32_t>(out.indices.size()) - b.first;
      // Blocks side by side share the copies under the line between them. The top run steps by ni
      // down a column and by 1 along a row.
      b.sides[0] = skirt(out.indices, l1 - l0 + 1, at(k0, l0), ni, underI + bx * nj + l0);
      b.sides[1] = skirt(out.indices, l1 - l0 + 1, at(k1, l0), ni, underI + (bx + 1) * nj + l0);
      b.sides[2] = skirt(out.indices, k1 - k0 + 1, at(k0, l0), 1, underJ + by * ni + k0);
      b.sides[3] = skirt(out.indices, k1 - k0 + 1, at(k0, l1), 1, underJ + (by + 1) * ni + k0);
    }
  return out;
}
