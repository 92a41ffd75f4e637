/*
 * Rescales a field in place, from raw heights to levels 0 to 255, in two passes: one finds the
 * finite range, the other maps each sample. With no finite sample it returns false and leaves the
 * field untouched.
 */
#include "terrain/grid/elevation_levels.h"

#include <cmath>
#include <cstddef>

bool heightsToLevels(HeightField& field, double metresPerUnit, HeightRange* range) {
  float* levels = field.levels();
  const std::size_t count = static_cast<std::size_t>(field.width()) * static_cast<std::size_t>(field.height());
  bool found = false;
  float lowest = 0.0f, highest = 0.0f;
  for (std::size_t k = 0; k < count; ++k) {
    const float z = levels[k];
    if (!std::isfinite(z)) continue;
    if (!found || z < lowest) lowest = z;
    if (!found || z > highest) highest = z;
    found = true;
  }
  if (!found) return false;
  const double span = static_cast<double>(highest) - lowest;
  // Divided before it is multiplied, so that the highest point is 255 exactly.
  for (std::size_t k = 0; k < count; ++k) {
    const float z = levels[k];
    // From 100 to 300, a height of 200 becomes 127.5; flat fields and non-finite samples get 0.
    const double share = span > 0.0 && std::isfinite(z) ? (static_cast<double>(z) - lowest) / span : 0.0;
    levels[k] = static_cast<float>(share * 255.0);
  }
  // Passes the metres at level 0 and the metres per level.
  if (metresPerUnit > 0.0) field.setMetres(lowest * metresPerUnit, span / 255.0 * metresPerUnit);
  if (range) *range = HeightRange{lowest, highest};
  return true;
}
