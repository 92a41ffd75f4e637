#include "terrain/tiles/tile_mesh.h"

#include <algorithm>
#include <cmath>

#include "math/vec3.h"
#include "terrain/tiles/tile_select.h"

namespace {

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

  double x(int k) const { return pyramid_.gridI(tile_.key, k) - i0_; }
  double y(int l) const { return pyramid_.gridJ(tile_.key, l) - j0_; }
  float level(int k, int l) const { return tile_.level(k, l); }

  // The slope of levels per grid point along i at sample (k, l).
  double slopeI(int k, int l) const {
    const int n = tile_.samplesI;
    double lowX = x(k), highX = x(k);
    float low = level(k, l), high = low;
    if (k > 0) {
      lowX = x(k - 1);
      low = level(k - 1, l);
    } else if (const TileHeights* t = near_.side[0]) {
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
  mesh.vertices = ni * nj + 2 * (ni + nj);
  mesh.positions.reserve(static_cast<std::size_t>(mesh.vertices) * 3);
  mesh.smoothNormals.reserve(static_cast<std::size_t>(mesh.vertices) * 3);
  mesh.flatNormals.reserve(static_cast<std::size_t>(mesh.vertices) * 3);
  for (int l = 0; l < nj; ++l)
    for (int k = 0; k < ni; ++k) {
      mesh.positions.insert(mesh.positions.end(), {static_cast<float>(s.x(k)), static_cast<float>(s.y(l)), s.level(k, l)});
      const Vec3 smooth(-s.slopeI(k, l), -s.slopeJ(k, l), 1.0);
      putNormal(mesh.smoothNormals, smooth);
      if (k == 0 || l == nj - 1) {
        putNormal(mesh.flatNormals, smooth);
        continue;
      }
      // Cell (k - 1, l): corners a, b = (k, l), c = (k, l + 1).
      const Vec3 a(s.x(k - 1), s.y(l), s.level(k - 1, l)), b(s.x(k), s.y(l), s.level(k, l)),
          c(s.x(k), s.y(l + 1), s.level(k, l + 1));
      putNormal(mesh.flatNormals, cross(b - a, c - a));
    }
  const float skirt = tileSkirtLevel(tile.lowest, tile.highest);
  auto hang = [&](int k, int l) {
    const std::size_t v = static_cast<std::size_t>(k + l * ni) * 3;
    mesh.positions.insert(mesh.positions.end(), {mesh.positions[v], mesh.positions[v + 1], skirt});
    for (int c = 0; c < 3; ++c) {
      mesh.smoothNormals.push_back(mesh.smoothNormals[v + c]);
      mesh.flatNormals.push_back(mesh.flatNormals[v + c]);
    }
  };
  for (int l = 0; l < nj; ++l) hang(0, l);
  for (int l = 0; l < nj; ++l) hang(ni - 1, l);
  for (int k = 0; k < ni; ++k) hang(k, 0);
  for (int k = 0; k < ni; ++k) hang(k, nj - 1);
  return mesh;
}

TileIndices tileIndices(int samplesI, int samplesJ) {
  TileIndices out;
  const int ni = samplesI, nj = samplesJ;
  if (ni < 2 || nj < 2) return out;
  auto at = [ni](int k, int l) { return static_cast<std::uint16_t>(k + l * ni); };
  for (int l = 0; l + 1 < nj; ++l)
    for (int k = 0; k + 1 < ni; ++k)
      out.indices.insert(out.indices.end(),
                         {at(k, l + 1), at(k, l), at(k + 1, l), at(k + 1, l + 1), at(k, l + 1), at(k + 1, l)});
  out.surface = static_cast<std::uint32_t>(out.indices.size());
  // Side s's edge vertices and their skirt copies, which follow the surface
  // in the order buildTileMesh hangs them.
  const int first = ni * nj;
  const int starts[4] = {first, first + nj, first + 2 * nj, first + 2 * nj + ni};
  for (int side = 0; side < 4; ++side) {
    const int n = side < 2 ? nj : ni;
    const std::size_t before = out.indices.size();
    for (int m = 0; m + 1 < n; ++m) {
      const std::uint16_t top0 = side == 0 ? at(0, m) : side == 1 ? at(ni - 1, m) : side == 2 ? at(m, 0) : at(m, nj - 1);
      const std::uint16_t top1 =
          side == 0 ? at(0, m + 1) : side == 1 ? at(ni - 1, m + 1) : side == 2 ? at(m + 1, 0) : at(m + 1, nj - 1);
      const auto low0 = static_cast<std::uint16_t>(starts[side] + m), low1 = static_cast<std::uint16_t>(starts[side] + m + 1);
      out.indices.insert(out.indices.end(), {top0, low0, top1, top1, low0, low1});
    }
    out.sides[side] = static_cast<std::uint32_t>(out.indices.size() - before);
  }
  return out;
}
