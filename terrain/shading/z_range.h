#pragma once

#include <cstdint>

#include "terrain/grid/terrain_grid.h"

// The lowest and highest z of the grid's points in its frame; both 0 for a
// grid without heights.
struct ZRange {
  double low = 0.0;
  double high = 0.0;
};
ZRange gridZRange(const TerrainGrid& grid);

// The range of the grid's revision, found again only for a new revision.
class ZRangeCache {
 public:
  const ZRange& of(const TerrainGrid& grid);

 private:
  bool known_ = false;
  std::uint64_t revision_ = 0;
  ZRange range_;
};
