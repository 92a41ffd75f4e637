#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "terrain/tiles/height_source.h"

// The tiles of a HeightSource in memory, read on demand by worker threads
// and handed to the GUI thread, which never waits for a read.
//
// Each frame the GUI thread says which tiles it would draw, most wanted
// first (want); the workers read those not yet in memory in that order,
// coarser levels ahead of finer ones. The coarsest level is read first of
// all and never dropped, so there is always something to draw. Over the
// byte budget, the tiles not wanted for longest are dropped.
struct TileCacheOptions {
  std::size_t budgetBytes = 256u << 20;
  unsigned threads = 0;  // 0: backgroundThreads()
};

class TileCache {
 public:
  TileCache(std::shared_ptr<HeightSource> source, TileCacheOptions options = {});
  // Stops the workers (a read in flight is cancelled) and joins them.
  ~TileCache();
  TileCache(const TileCache&) = delete;
  TileCache& operator=(const TileCache&) = delete;

  const HeightSource& source() const { return *source_; }
  const TilePyramid& pyramid() const { return source_->pyramid(); }

  // GUI thread. The tiles the frame wants, in order; replaces the last
  // list. Tiles in memory are marked as seen now.
  void want(const std::vector<TileKey>& keys);
  // The tile if it is in memory, else null; never waits. The pointer stays
  // good while the caller holds it, even if the cache drops the tile.
  std::shared_ptr<const TileHeights> find(const TileKey& key) const;
  // True when tiles arrived since the last call (the view redraws).
  bool takeArrivals();
  // Tiles of the last want list not yet in memory.
  std::size_t missing() const;
  // Messages of failed reads since the last call, one per kind of
  // failure, for the status line.
  std::vector<std::string> takeMessages();
  std::size_t bytes() const;

 private:
  // Implementation's own members follow.
  std::shared_ptr<HeightSource> source_;
};
