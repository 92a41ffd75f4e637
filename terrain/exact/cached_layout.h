#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "terrain/grid/terrain_grid.h"

// One grid point as the cached path hands it to GL: the position and
// texture coordinate of the point, and for flat shading the normal of the
// one cell whose last corner it is (cell (i, j - 1) for point (i, j)): that
// last corner is the vertex whose colour the whole quad takes. For smooth
// shading the normal is the point's own (point_normal.h).
struct CachedVertex {
  float position[3];
  float normal[3];
  float texCoord[2];
};
static_assert(sizeof(CachedVertex) == 32, "CachedVertex must be tightly packed");

// Points are stored column by column, point (i, j) at i * columnPoints + j,
// and cells are drawn in bands of whole cell columns. Every band shares one
// pattern of 16-bit indices counted from the band's first point, so the
// index memory is that of a single band whatever the grid's size.
struct CachedLayout {
  int width = 0;         // grid points along i
  int height = 0;        // grid points along j
  int columnPoints = 0;  // from one column's first point to the next's
  int bandColumns = 0;   // cell columns per band (the last may have fewer)
  int bandCount = 0;

  bool operator==(const CachedLayout& o) const {
    return width == o.width && height == o.height && columnPoints == o.columnPoints &&
           bandColumns == o.bandColumns && bandCount == o.bandCount;
  }
  std::size_t pointCount() const { return static_cast<std::size_t>(width) * columnPoints; }
  // Cell columns in band b.
  int columnsInBand(int band) const;
  // Index of the pattern's first index for cell (column, j) of a band,
  // column counted from the band's first.
  std::size_t indexOf(int column, int j) const { return (static_cast<std::size_t>(column) * (height - 1) + j) * 4; }
};

// Points one 16-bit band can address.
constexpr std::size_t kBandPointLimit = 65536;

// Slots of the software GL's vertex cache, which keeps a shaded vertex in
// slot index % kVertexCacheSlots until another index takes that slot.
constexpr int kVertexCacheSlots = 256;

// The column stride for columns of height points: height itself, or a few
// points more where height % kVertexCacheSlots would put two corners of
// every cell in one slot (at heights that are multiples of 256, such as
// 2048 and 4096, corner (i + 1, j) pushes out (i, j) and each point is
// shaded three times a frame instead of twice), unless the padding leaves
// a band no room for a cell column.
int cachedColumnPoints(int height);

// Plans the layout of a width x height grid. False when there is no cell,
// or a column pair alone does not fit 16-bit indices (height over 32768).
bool planCachedLayout(int width, int height, CachedLayout& layout);

// The index pattern of one full band: four corners per cell in the order
// the reference path sends them, columns outer, j inner.
std::vector<std::uint16_t> bandIndexPattern(const CachedLayout& layout);

// Writes the points of column i, j = 0 .. height - 1, to out, with the
// normals of flat or smooth shading. The values are exactly those the
// reference path converts to single precision.
void fillCachedColumn(const TerrainGrid& grid, int i, CachedVertex* out, bool smooth = false);

// The same, followed by zeroed padding up to layout.columnPoints points.
void fillCachedStride(const CachedLayout& layout, const TerrainGrid& grid, int i, CachedVertex* out,
                      bool smooth = false);
