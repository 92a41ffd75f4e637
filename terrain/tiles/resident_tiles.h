#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "terrain/tiles/height_source.h"

// The tiles a renderer draws from: those in memory now, and a say in which
// are read next. The tile cache's workers (TileCache, through CachedTiles in
// cached_tiles.h) or, for tests, reads made at once (SynchronousTiles).
class ResidentTiles {
 public:
  virtual ~ResidentTiles() = default;
  virtual const TilePyramid& pyramid() const = 0;
  // The tile if it is in memory, else null; never waits.
  virtual std::shared_ptr<const TileHeights> find(const TileKey& key) const = 0;
  // The tiles the frame would draw and those it wants, most wanted first.
  virtual void want(const std::vector<TileKey>& keys) = 0;
};

// Tiles read from a source on the caller's thread: by load, or, with
// readWanted, every tile as soon as it is wanted.
class SynchronousTiles : public ResidentTiles {
 public:
  explicit SynchronousTiles(std::shared_ptr<HeightSource> source, bool readWanted = false);
  const TilePyramid& pyramid() const override { return source_->pyramid(); }
  std::shared_ptr<const TileHeights> find(const TileKey& key) const override;
  void want(const std::vector<TileKey>& keys) override;
  // Reads the tile (false when the source fails), or every tile of a level.
  bool load(const TileKey& key);
  bool loadLevel(int level);
  void drop(const TileKey& key);
  // The last list want was given.
  const std::vector<TileKey>& lastWanted() const { return wanted_; }

 private:
  std::shared_ptr<HeightSource> source_;
  bool readWanted_;
  mutable std::mutex mutex_;
  std::unordered_map<TileKey, std::shared_ptr<const TileHeights>, TileKeyHash> tiles_;
  std::vector<TileKey> wanted_;
};

