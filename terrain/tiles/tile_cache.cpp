/*
 * Keeps tiles in memory within a byte budget, read by worker threads for the renderer. want
 * replaces the wanted list and wakes the workers; each takes the next tile due, reads it with the
 * mutex released, and stores the result or, on failure, a substitute resampled from a coarser
 * resident tile, to be tried again later. Storing a tile may push others out. The mutex guards the
 * maps, queue, byte count and messages, and the helpers from due onwards expect it to be held
 * already.
 */
#include "terrain/tiles/tile_cache.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <tuple>

#include "terrain/tiles/tile_resample.h"
#include "terrain/work/cores.h"
#include "terrain/work/memory_budget.h"

namespace {

constexpr std::size_t kBudgetShare = 8;
constexpr std::size_t kBudgetFloor = std::size_t(64) << 20;
constexpr std::size_t kBudgetCeiling = std::size_t(512) << 20;
constexpr std::size_t kBudgetUnknown = std::size_t(256) << 20;
// Over the budget, tiles no longer wanted are dropped down to this share
// of it, so that the next drops come a good many reads later.
constexpr double kDropTo = 7.0 / 8.0;
// Kinds of failure said at most; beyond, a source naming each tile in its
// messages would grow the list without end.
constexpr std::size_t kKindsSaid = 64;
constexpr auto kFirstRetry = std::chrono::milliseconds(500);
constexpr auto kLastRetry = std::chrono::seconds(30);

// What a full tile takes, to cut a want list to the budget before reading.
constexpr std::size_t kTileBytes =
    sizeof(TileHeights) + std::size_t(kTileCells + 1) * std::size_t(kTileCells + 1) * sizeof(float);

bool wellMade(const TilePyramid& pyramid, const TileKey& key, const TileHeights& tile) {
  return tile.samplesI == pyramid.samplesI(key) && tile.samplesJ == pyramid.samplesJ(key) &&
         tile.levels.size() == static_cast<std::size_t>(tile.samplesI) * tile.samplesJ;
}

}  // namespace

// An eighth of usable memory within limits: 2 GiB gives 256 MiB, 16 GiB is held to 512 MiB and 256
// MiB is raised to 64 MiB. Zero means the amount is not known.
std::size_t tileCacheBudgetFrom(std::size_t usable) {
  if (usable == 0) return kBudgetUnknown;
  return std::clamp(usable / kBudgetShare, kBudgetFloor, kBudgetCeiling);
}

std::size_t tileCacheBudget() { return tileCacheBudgetFrom(usableMemoryBytes()); }

TileCache::TileCache(std::shared_ptr<HeightSource> source, TileCacheOptions options)
    : source_(std::move(source)),
      budget_(options.budgetBytes ? options.budgetBytes : tileCacheBudget()),
      coarsest_{source_->pyramid().coarsest(), 0, 0} {
  const unsigned threads = options.threads ? options.threads : backgroundThreads();
  try {
    // Started in the body, once the source, budget and coarsest key are set. If a start fails, the
    // workers already running are kept.
    for (unsigned t = 0; t < threads; ++t) workers_.emplace_back([this] { work(); });
  } catch (const std::exception&) {
    // Fewer workers than asked for read the same tiles, only more slowly.
  }
  if (workers_.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back("No thread could be started to read the tiles");
  }
}

TileCache::~TileCache() {
  {
    // Set under the mutex so that a worker between testing cancel_ and going to sleep cannot miss
    // the wake-up. A read under way sees the flag through the pointer it was given.
    std::lock_guard<std::mutex> lock(mutex_);
    cancel_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void TileCache::want(const std::vector<TileKey>& keys) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++generation_;
  const auto pinned = resident_.find(coarsest_);
  // keepBudget does not drop the coarsest tile, so its room is set aside first, at a full tile's
  // size until it is resident.
  const std::size_t reserved = pinned != resident_.end() ? pinned->second.tile->bytes() : kTileBytes;
  // With a budget of ten full tiles and one reserved, nine keys are kept. Without this cut, wanted
  // tiles would push one another out and be read again and again.
  const std::size_t room = budget_ > reserved ? (budget_ - reserved) / kTileBytes : 0;
  wanted_.clear();
  queue_.clear();
  for (const TileKey& key : keys) {
    // At least one key gets in, however small the budget.
    if (wanted_.size() >= std::max<std::size_t>(room, 1)) break;
    // emplace stores the key's rank, 0 for the most wanted, and refuses repeats, which keep their
    // first rank.
    if (!pyramid().contains(key) || !wanted_.emplace(key, wanted_.size()).second) continue;
    queue_.push_back(key);
    const auto found = resident_.find(key);
    if (found != resident_.end()) found->second.seen = generation_;
  }
  // Coarser levels first; within a level, the order given.
  std::stable_sort(queue_.begin(), queue_.end(), [](const TileKey& a, const TileKey& b) { return a.level > b.level; });
  wake_.notify_all();
}

std::shared_ptr<const TileHeights> TileCache::find(const TileKey& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = resident_.find(key);
  return found != resident_.end() ? found->second.tile : nullptr;
}

// Asking clears the flag, so arrivals between two calls are told once, however many there were.
bool TileCache::takeArrivals() { return arrivals_.exchange(false); }

std::size_t TileCache::missing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t count = 0;
  // A substitute counts as present here, though its real tile is still to be read.
  for (const auto& entry : wanted_) count += resident_.count(entry.first) ? 0 : 1;
  return count;
}

std::vector<std::string> TileCache::takeMessages() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> taken;
  taken.swap(messages_);
  return taken;
}

std::size_t TileCache::bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

void TileCache::work() {
  // Reads give way to the frames: the GUI thread never waits for a core.
  runAsBackgroundWork();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!cancel_) {
    TileKey key;
    bool reading = false;
    // Only the bookkeeping under the lock can throw (bad_alloc): the worker
    // then lets the tile fail and carries on.
    try {
      Clock::time_point wake;
      if (!nextRead(key, wake)) {
        // max means no failed tile awaits a retry, so the worker sleeps until notified; otherwise
        // it sleeps at most until the earliest retry.
        if (wake == Clock::time_point::max())
          wake_.wait(lock);
        else
          wake_.wait_until(lock, wake);
        continue;
      }
      // Keeps other workers off this tile while the mutex is released.
      inFlight_.insert(key);
      reading = true;
      lock.unlock();
      std::shared_ptr<TileHeights> tile;
      std::string error;
      try {
        tile = std::make_shared<TileHeights>();
        if (!source_->read(key, *tile, error, &cancel_)) tile.reset();
      } catch (const std::bad_alloc&) {
        tile.reset();
        error = "Out of memory reading a tile";
      } catch (...) {
        tile.reset();
        error = "A tile could not be read";
      }
      lock.lock();
      inFlight_.erase(key);
      reading = false;
      if (cancel_) break;
      finishRead(key, std::move(tile), error);
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      // Left in the set, the key would count as being read and due would refuse it from then on.
      if (reading) inFlight_.erase(key);
    }
  }
}

// wake is only ever lowered, so after several keys it holds the earliest retry among them. A tile
// marked approximate is still due, which is how substitutes come to be replaced.
bool TileCache::due(const TileKey& key, Clock::time_point now, Clock::time_point& wake) const {
  if (inFlight_.count(key)) return false;
  const auto found = resident_.find(key);
  if (found != resident_.end() && !found->second.tile->approximate) return false;
  const auto failure = failures_.find(key);
  if (failure == failures_.end() || failure->second.retry <= now) return true;
  wake = std::min(wake, failure->second.retry);
  return false;
}

bool TileCache::nextRead(TileKey& key, Clock::time_point& wake) {
  const Clock::time_point now = Clock::now();
  wake = Clock::time_point::max();
  // The coarsest tile comes before the whole queue, wanted or not: it is the last ancestor a
  // substitute can be made from.
  if (due(coarsest_, now, wake)) {
    key = coarsest_;
    return true;
  }
  // Read tiles leave the queue; failed ones stay in it until read.
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                              [&](const TileKey& k) {
                                const auto found = resident_.find(k);
                                return found != resident_.end() && !found->second.tile->approximate;
                              }),
               queue_.end());
  for (const TileKey& k : queue_) {
    if (due(k, now, wake)) {
      key = k;
      return true;
    }
  }
  return false;
}

void TileCache::finishRead(const TileKey& key, std::shared_ptr<TileHeights> tile, const std::string& error) {
  if (tile && !wellMade(pyramid(), key, *tile)) {
    failRead(key, "The elevation source gave a tile of the wrong size");
    return;
  }
  if (!tile) {
    failRead(key, error.empty() ? "A tile could not be read" : error);
    return;
  }
  tile->key = key;
  tile->approximate = false;
  // A success wipes the count, so a later failure starts again from the shortest delay.
  failures_.erase(key);
  insert(key, std::move(tile));
}

void TileCache::failRead(const TileKey& key, const std::string& error) {
  Failure& failure = failures_[key];
  ++failure.attempts;
  // Doubles from 500 ms: 1 s after the second failure, 16 s after the sixth, and the seventh's 32
  // s is cut to 30 s. The shift stops at 6 so that it cannot overflow however often the tile
  // fails.
  auto delay = kFirstRetry * (1 << std::min(failure.attempts - 1, 6));
  failure.retry = Clock::now() + std::min<Clock::duration>(delay, kLastRetry);
  if (saidKinds_.size() < kKindsSaid && saidKinds_.insert(error).second) messages_.push_back(error);
  // Whatever is already held for the key, real or substitute, stays in place.
  if (resident_.count(key)) return;
  if (std::shared_ptr<TileHeights> made = fromAncestor(key)) insert(key, std::move(made));
}

std::shared_ptr<TileHeights> TileCache::fromAncestor(const TileKey& key) const {
  // Climbs one parent at a time, so the nearest resident ancestor is used, even one that is itself
  // a substitute.
  for (TileKey k = pyramid().parent(key); k.level > key.level; k = pyramid().parent(k)) {
    const auto found = resident_.find(k);
    if (found != resident_.end()) {
      auto made = std::make_shared<TileHeights>();
      return resampleTile(pyramid(), *found->second.tile, key, *made) ? made : nullptr;
    }
    if (k.level >= pyramid().coarsest()) break;
  }
  return nullptr;
}

void TileCache::insert(const TileKey& key, std::shared_ptr<const TileHeights> tile) {
  const std::size_t size = tile->bytes();
  Resident& entry = resident_[key];
  // A tile that replaces a substitute first takes the old size off the total, or both would be
  // counted.
  if (entry.tile) bytes_ -= entry.tile->bytes();
  entry.tile = std::move(tile);
  // A tile arriving after its key left the list is dated one list back. Generation 0 has no list
  // before it, and subtracting there would wrap to the largest number.
  entry.seen = wanted_.count(key) || generation_ == 0 ? generation_ : generation_ - 1;
  bytes_ += size;
  arrivals_ = true;
  keepBudget();
}

void TileCache::keepBudget() {
  if (bytes_ <= budget_) return;
  // Unwanted tiles first, those seen longest ago and finer ones ahead; then,
  // only to keep within the budget, the wanted ones last in the list.
  using Candidate = std::tuple<bool, std::uint64_t, int, TileKey>;
  std::vector<Candidate> candidates;
  candidates.reserve(resident_.size());
  for (const auto& [key, entry] : resident_) {
    if (key == coarsest_) continue;
    const auto rank = wanted_.find(key);
    const bool wanted = rank != wanted_.end();
    // The smallest sorts first and is dropped first. Inverting the rank makes the last in the list
    // the smallest, so among wanted tiles rank 9 goes before rank 0.
    candidates.emplace_back(wanted, wanted ? ~std::uint64_t(rank->second) : entry.seen, -key.level, key);
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
           std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
  });
  const auto target = static_cast<std::size_t>(budget_ * kDropTo);
  for (const Candidate& candidate : candidates) {
    const bool wanted = std::get<0>(candidate);
    // With a 256 MiB budget, unwanted tiles go until at most 224 MiB are left, wanted ones only
    // until the total is back within 256 MiB.
    if (bytes_ <= (wanted ? budget_ : target)) break;
    const auto found = resident_.find(std::get<3>(candidate));
    bytes_ -= found->second.tile->bytes();
    resident_.erase(found);
  }
}
