#pragma once

#include <memory>
#include <vector>

#include "terrain/tiles/resident_tiles.h"
#include "terrain/tiles/tile_cache.h"

// The tiles a renderer draws from, as the tile cache's workers read them.
class CachedTiles : public ResidentTiles {
 public:
  explicit CachedTiles(std::shared_ptr<TileCache> cache) : cache_(std::move(cache)) {}
  const TilePyramid& pyramid() const override { return cache_->pyramid(); }
  std::shared_ptr<const TileHeights> find(const TileKey& key) const override { return cache_->find(key); }
  void want(const std::vector<TileKey>& keys) override { cache_->want(keys); }
  TileCache& cache() { return *cache_; }

 private:
  std::shared_ptr<TileCache> cache_;
};
