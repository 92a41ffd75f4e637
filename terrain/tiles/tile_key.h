#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// The pyramid of a grid too large to hold: level 0 is the grid itself,
// level L keeps every 2^L-th point of it along both sides (and always the
// grid's last point, so every level spans the whole grid). Each level is
// cut into square tiles of kTileCells cells; neighbouring tiles share
// their border points, so a tile holds up to kTileCells + 1 points a side.
// The coarsest level is the first whose whole grid fits one tile.
constexpr int kTileCells = 128;

struct TileKey {
  int level = 0;
  int x = 0;  // tile column and row within the level
  int y = 0;
  bool operator==(const TileKey& o) const { return level == o.level && x == o.x && y == o.y; }
  bool operator!=(const TileKey& o) const { return !(*this == o); }
};

struct TileKeyHash {
  std::size_t operator()(const TileKey& k) const {
    return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(k.level) << 56) ^
                                      (static_cast<std::uint64_t>(k.x) << 28) ^ static_cast<std::uint64_t>(k.y));
  }
};
