#pragma once

#include "terrain/grid/terrain_grid.h"
#include "terrain/tiles/height_source.h"

// The tiles of a grid already in memory: the same samples a file's tiles
// would give, for tests and to set the tiled path beside the whole grid's.
// The grid must outlive the source and stay unchanged.
class GridHeightSource : public HeightSource {
 public:
  explicit GridHeightSource(const TerrainGrid& grid);
  const TilePyramid& pyramid() const override { return pyramid_; }
  double metresAt(double level) const override { return grid_.metresAt(level); }
  bool hasMetres() const override { return grid_.hasMetres(); }
  const Georeference* georeference() const override { return grid_.heights().georeference(); }
  bool hasOverviews() const override { return true; }
  bool read(const TileKey& key, TileHeights& out, std::string& error, const std::atomic<bool>* cancel) override;

 private:
  const TerrainGrid& grid_;
  TilePyramid pyramid_;
};
