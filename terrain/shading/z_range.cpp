/*
 * Finds a grid's lowest and highest z by scanning its levels in parallel, and keeps the answer
 * until the grid's revision changes.
 */
#include "terrain/shading/z_range.h"

#include <algorithm>
#include <vector>

#include "terrain/work/parallel_for.h"

ZRange gridZRange(const TerrainGrid& grid) {
  if (!grid.hasHeights()) return ZRange();
  const int width = grid.width(), height = grid.height();
  // Levels column by column on every core, then z of the extremes.
  std::vector<double> lows(static_cast<std::size_t>(width)), highs(static_cast<std::size_t>(width));
  // Each column writes only its own slot of lows and highs, so the workers need no lock.
  parallelFor(static_cast<std::size_t>(width), 0, [&](std::size_t i) {
    double low = grid.level(static_cast<int>(i), 0), high = low;
    for (int j = 1; j < height; ++j) {
      const double level = grid.level(static_cast<int>(i), j);
      low = std::min(low, level);
      high = std::max(high, level);
    }
    lows[i] = low;
    highs[i] = high;
  });
  const double lowLevel = *std::min_element(lows.begin(), lows.end());
  const double highLevel = *std::max_element(highs.begin(), highs.end());
  const double perLevel = grid.exaggeration() * grid.heightScale();
  const double a = lowLevel * perLevel + grid.heightOffset(), b = highLevel * perLevel + grid.heightOffset();
  // A negative perLevel swaps the ends: levels 0 and 255 at -2 with no offset give 0 and -510, so
  // they are put in order again.
  return ZRange{std::min(a, b), std::max(a, b)};
}

const ZRange& ZRangeCache::of(const TerrainGrid& grid) {
  // revision_ starts at 0, which a grid's revision might equal, so known_ forces the first scan.
  if (!known_ || revision_ != grid.revision()) {
    range_ = gridZRange(grid);
    revision_ = grid.revision();
    known_ = true;
  }
  return range_;
}
