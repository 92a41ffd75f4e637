#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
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
//
// A read that fails leaves the tile made from its nearest coarser tile in
// memory (approximate), tried again later, after 0.5 s and then twice as
// long each time up to 30 s; each kind of failure is said once.
//
// The destructor cancels the reads in flight and joins the workers: it
// waits as long as a source takes to notice its cancel flag. GDAL looks at
// it between blocks, so the wait is one block's read: locally a few
// milliseconds; over HTTP one request, which a stalled server ends after
// GDAL_HTTP_LOW_SPEED_TIME (10 s unless the user sets it) and any server
// after GDAL_HTTP_TIMEOUT (60 s).
struct TileCacheOptions {
  std::size_t budgetBytes = 0;  // 0: tileCacheBudget()
  unsigned threads = 0;         // 0: backgroundThreads()
};

// The tile cache may take an eighth of the usable memory, between 64 MiB
// (a thousand tiles, several frames' worth) and 512 MiB (eight thousand,
// far more than the finest picture of a window needs): the rest goes to
// GL's copies of the tiles drawn, the texture and the other programs, so
// that even a continental mosaic stays within 2 GB. 256 MiB when nothing
// is known.
std::size_t tileCacheBudgetFrom(std::size_t usable);
std::size_t tileCacheBudget();

class TileCache {
 public:
  TileCache(std::shared_ptr<HeightSource> source, TileCacheOptions options = {});
  // Stops the workers (a read in flight is cancelled) and joins them.
  ~TileCache();
  TileCache(const TileCache&) = delete;
  TileCache& operator=(const TileCache&) = delete;

  const HeightSource& source() const { return *source_; }
  const TilePyramid& pyramid() const { return source_->pyramid(); }
  std::size_t budgetBytes() const { return budget_; }

  // GUI thread. The tiles the frame wants, in order; replaces the last
  // list. Tiles in memory are marked as seen now. A list longer than the
  // budget holds is cut where it no longer fits.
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
  using Clock = std::chrono::steady_clock;
  struct Resident {
    std::shared_ptr<const TileHeights> tile;
    std::uint64_t seen = 0;  // the want list that last named it
  };
  struct Failure {
    int attempts = 0;
    Clock::time_point retry;
  };
  using KeySet = std::unordered_set<TileKey, TileKeyHash>;

  void work();
  // Under the lock: the next tile to read, false when none is due now
  // (wake is when one will be, or max for never).
  bool nextRead(TileKey& key, Clock::time_point& wake);
  bool due(const TileKey& key, Clock::time_point now, Clock::time_point& wake) const;
  void finishRead(const TileKey& key, std::shared_ptr<TileHeights> tile, const std::string& error);
  void failRead(const TileKey& key, const std::string& error);
  std::shared_ptr<TileHeights> fromAncestor(const TileKey& key) const;
  void insert(const TileKey& key, std::shared_ptr<const TileHeights> tile);
  void keepBudget();

  std::shared_ptr<HeightSource> source_;
  std::size_t budget_;
  TileKey coarsest_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> arrivals_{false};

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::unordered_map<TileKey, Resident, TileKeyHash> resident_;
  std::size_t bytes_ = 0;
  // The last want list, cut to the budget: its keys in order of reading
  // (coarser first), and the rank of each in the list as given.
  std::vector<TileKey> queue_;
  std::unordered_map<TileKey, std::size_t, TileKeyHash> wanted_;
  std::uint64_t generation_ = 0;
  KeySet inFlight_;
  std::unordered_map<TileKey, Failure, TileKeyHash> failures_;
  std::unordered_set<std::string> saidKinds_;
  std::vector<std::string> messages_;

  std::vector<std::thread> workers_;
};
