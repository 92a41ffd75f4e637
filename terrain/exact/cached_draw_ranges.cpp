/*
 * Turns per-block visibility into the index runs to draw for one band, walking its cell columns
 * and, within each, the blocks along j.
 */
#include "terrain/exact/cached_draw_ranges.h"

#include <algorithm>

void visibleBandRanges(const CachedLayout& layout, const CellBlocks& blocks, const std::vector<char>& visible,
                       int band, std::vector<IndexRange>& out) {
  visibleBandRanges(layout, blocks, visible, band, 0, layout.width - 1, out);
}

void visibleBandRanges(const CachedLayout& layout, const CellBlocks& blocks, const std::vector<char>& visible,
                       int band, int firstColumn, int lastColumn, std::vector<IndexRange>& out) {
  out.clear();
  const int bandStart = band * layout.bandColumns;
  // From grid columns to the band's own, clipped: with 100 columns a band, band 1 and [150, 300)
  // give 50 to 100. A range that misses the band leaves out empty.
  const int from = std::max(0, firstColumn - bandStart);
  const int to = std::min(layout.columnsInBand(band), lastColumn - bandStart);
  const int cellsJ = layout.height - 1;
  for (int column = from; column < to; ++column) {
    const std::size_t blockColumn = static_cast<std::size_t>((bandStart + column) / blocks.size) * blocks.rows;
    for (int bj = 0; bj < blocks.rows; ++bj) {
      if (!visible[blockColumn + bj]) continue;
      const int j0 = bj * blocks.size, j1 = std::min(j0 + blocks.size, cellsJ);
      const std::size_t first = layout.indexOf(column, j0), count = static_cast<std::size_t>(j1 - j0) * 4;
      // A column's last index is followed directly by the next column's first, so runs also join
      // across columns.
      if (!out.empty() && out.back().first + out.back().count == first)
        out.back().count += count;
      else
        out.push_back(IndexRange{first, count});
    }
  }
}
