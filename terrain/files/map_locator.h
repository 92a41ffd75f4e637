#pragma once

#include <memory>
#include <optional>

#include "terrain/grid/georeference.h"

// Turns grid positions of a georeferenced grid into WGS 84 latitudes and
// longitudes through GDAL's coordinate transformation from the file's
// reference system. Cheap enough for every pointer move; used by one thread
// at a time. Never throws: a reference system GDAL cannot take to WGS 84
// gives a locator that is not valid.
class MapLocator {
 public:
  explicit MapLocator(const Georeference& georeference) noexcept;

  bool valid() const { return transformation_ != nullptr; }
  // The place of fractional grid position (column, row), grid point (i, j)
  // being (i, j) and standing at its pixel's centre; none when the locator
  // is not valid or the transformation fails there.
  std::optional<MapPlace> locate(double column, double row) const noexcept;

 private:
  // GDAL's coordinate transformation, opaque here.
  std::unique_ptr<void, void (*)(void*)> transformation_;
  double transform_[6];
  bool projected_;
};
