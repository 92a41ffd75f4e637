#pragma once

#include "terrain/grid/terrain_grid.h"
#include "terrain/tiles/grid_height_source.h"

// The tiles of a grid read whole, held by the source itself: a tiled
// model's heights where no source reads the file's tiles on demand.
class OwnedGridSource : public HeightSource {
 public:
  explicit OwnedGridSource(GridHeights heights);
  const TilePyramid& pyramid() const override { return tiles_.pyramid(); }
  double metresAt(double level) const override { return tiles_.metresAt(level); }
  bool hasMetres() const override { return tiles_.hasMetres(); }
  const Georeference* georeference() const override { return tiles_.georeference(); }
  bool hasOverviews() const override { return tiles_.hasOverviews(); }
  bool read(const TileKey& key, TileHeights& out, std::string& error, const std::atomic<bool>* cancel) override {
    return tiles_.read(key, out, error, cancel);
  }

 private:
  TerrainGrid grid_;
  GridHeightSource tiles_;
};
