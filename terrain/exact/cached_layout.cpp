#include "terrain/exact/cached_layout.h"

#include <algorithm>

#include "terrain/grid/point_normal.h"
#include "terrain/grid/terrain_cell.h"

int CachedLayout::columnsInBand(int band) const {
  const int first = band * bandColumns;
  return std::min(bandColumns, width - 1 - first);
}

bool planCachedLayout(int width, int height, CachedLayout& layout) {
  if (width < 2 || height < 2) return false;
  // A band of c cell columns spans c + 1 point columns.
  const std::size_t pointColumns = kBandPointLimit / static_cast<std::size_t>(height);
  if (pointColumns < 2) return false;
  layout.width = width;
  layout.height = height;
  layout.bandColumns = static_cast<int>(std::min<std::size_t>(pointColumns - 1, width - 1));
  layout.bandCount = (width - 1 + layout.bandColumns - 1) / layout.bandColumns;
  return true;
}

std::vector<std::uint16_t> bandIndexPattern(const CachedLayout& layout) {
  std::vector<std::uint16_t> indices;
  indices.reserve(layout.indexOf(layout.bandColumns, 0));
  const int height = layout.height;
  for (int column = 0; column < layout.bandColumns; ++column) {
    for (int j = 0; j < height - 1; ++j) {
      const int a = column * height + j;  // (i, j)
      const int b = a + height;           // (i + 1, j)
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
