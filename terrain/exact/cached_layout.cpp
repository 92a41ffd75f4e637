#include "terrain/exact/cached_layout.h"

#include <algorithm>

#include "terrain/grid/point_normal.h"
#include "terrain/grid/terrain_cell.h"

int CachedLayout::columnsInBand(int band) const {
  const int first = band * bandColumns;
  return std::min(bandColumns, width - 1 - first);
}

namespace {

// Cell columns a band holds at the given stride: its last point, at
// columns * stride + height - 1, must take a 16-bit index.
std::size_t bandColumnsAt(int height, int stride) {
  if (static_cast<std::size_t>(height) > kBandPointLimit) return 0;
  return (kBandPointLimit - static_cast<std::size_t>(height)) / static_cast<std::size_t>(stride);
}

}  // namespace

int cachedColumnPoints(int height) {
  // Corners (i, j), (i + 1, j), (i + 1, j + 1) and (i, j + 1) fall in
  // distinct slots unless the stride is 0, 1 or -1 modulo the slots; 2 keeps
  // the two columns' runs apart.
  const int rest = height % kVertexCacheSlots;
  if (rest > 1 && rest < kVertexCacheSlots - 1) return height;
  const int padded = height + (kVertexCacheSlots + 2 - rest) % kVertexCacheSlots;
  return bandColumnsAt(height, padded) >= 1 ? padded : height;
}

bool planCachedLayout(int width, int height, CachedLayout& layout) {
  if (width < 2 || height < 2) return false;
  const int stride = cachedColumnPoints(height);
  const std::size_t columns = bandColumnsAt(height, stride);
  if (columns < 1) return false;
  layout.width = width;
  layout.height = height;
  layout.columnPoints = stride;
  layout.bandColumns = static_cast<int>(std::min<std::size_t>(columns, width - 1));
  layout.bandCount = (width - 1 + layout.bandColumns - 1) / layout.bandColumns;
  return true;
}

std::vector<std::uint16_t> bandIndexPattern(const CachedLayout& layout) {
  std::vector<std::uint16_t> indices;
  indices.reserve(layout.indexOf(layout.bandColumns, 0));
  const int height = layout.height, stride = layout.columnPoints;
  for (int column = 0; column < layout.bandColumns; ++column) {
    for (int j = 0; j < height - 1; ++j) {
      const int a = column * stride + j;  // (i, j)
      const int b = a + stride;           // (i + 1, j)
      indices.push_back(static_cast<std::uint16_t>(a));
      indices.push_back(static_cast<std::uint16_t>(b));
      indices.push_back(static_cast<std::uint16_t>(b + 1));
      indices.push_back(static_cast<std::uint16_t>(a + 1));
    }
  }
  return indices;
}

namespace {

void store(const Vec3& v, float out[3]) {
  out[0] = static_cast<float>(v.x);
  out[1] = static_cast<float>(v.y);
  out[2] = static_cast<float>(v.z);
}

}  // namespace

void fillCachedColumn(const TerrainGrid& grid, int i, CachedVertex* out, bool smooth) {
  const int width = grid.width(), height = grid.height();
  for (int j = 0; j < height; ++j) {
    CachedVertex& v = out[j];
    store(grid.vertex(i, j), v.position);
    // Points that are no cell's last corner never colour a quad.
    const bool lastCorner = i < width - 1 && j > 0;
    if (smooth)
      store(pointNormal(grid, i, j), v.normal);
    else
      store(lastCorner ? terrainCell(grid, i, j - 1).normal : Vec3(0.0, 0.0, 1.0), v.normal);
    const TexCoord st = grid.texCoord(i, j);
    v.texCoord[0] = static_cast<float>(st.s);
    v.texCoord[1] = static_cast<float>(st.t);
  }
}

void fillCachedStride(const CachedLayout& layout, const TerrainGrid& grid, int i, CachedVertex* out, bool smooth) {
  fillCachedColumn(grid, i, out, smooth);
  std::fill(out + layout.height, out + layout.columnPoints, CachedVertex{});
}
