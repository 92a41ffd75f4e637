#pragma once

#include <cstddef>
#include <vector>

#include "terrain/exact/cached_blocks.h"
#include "terrain/exact/cached_layout.h"

// A run of consecutive indices of the band pattern.
struct IndexRange {
  std::size_t first;
  std::size_t count;
};

// The runs of band b's cells that lie in visible blocks (one flag per
// block, as CellBlocks orders them), in the reference drawing order:
// columns outer, j inner. Runs that continue one another, down a column or
// on into the next column, are merged. Replaces the contents of out.
void visibleBandRanges(const CachedLayout& layout, const CellBlocks& blocks, const std::vector<char>& visible,
                       int band, std::vector<IndexRange>& out);
// The same, for only those of the band's cells that lie in cell columns
// [firstColumn, lastColumn) of the grid.
void visibleBandRanges(const CachedLayout& layout, const CellBlocks& blocks, const std::vector<char>& visible,
                       int band, int firstColumn, int lastColumn, std::vector<IndexRange>& out);
