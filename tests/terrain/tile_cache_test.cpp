/*
 * Runs the tile cache against a scripted height source and checks the order of reads, eviction,
 * failures, cancelling and thread policy, then tests resampling by itself. The test thread hands
 * the cache lists of wanted tiles and polls for results, while the cache's own threads call the
 * source's read. The source's mutex guards its script and its record of reads, which both sides
 * use. Since the heights form a plane, the expected value of a sample follows from its grid
 * position, also for tiles made from coarser ones.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "terrain/tiles/tile_cache.h"
#include "terrain/tiles/tile_resample.h"

namespace {

using namespace std::chrono_literals;

// Heights that are a plane over the grid's points, so bilinear samples of
// any coarser tile give them exactly.
float planeAt(int i, int j) { return 0.25f * static_cast<float>(i) + 0.5f * static_cast<float>(j); }

// A source whose reads are recorded in order, and that fails, throws or
// holds the reads of chosen tiles until released (or cancelled).
class ScriptedSource : public HeightSource {
 public:
  ScriptedSource(int width, int height) : pyramid_(width, height) {}
  const TilePyramid& pyramid() const override { return pyramid_; }
  double metresAt(double level) const override { return level; }
  bool hasMetres() const override { return false; }
  const Georeference* georeference() const override { return nullptr; }
  bool hasOverviews() const override { return true; }

  // The read is recorded first, then held, and only afterwards cancelled, thrown or failed, so a
  // test can wait for a read to start and still decide when it ends. A cancelled read uses up none
  // of the scripted failures. The heights are filled in after the lock is dropped, so readers do
  // not queue for that part.
  bool read(const TileKey& key, TileHeights& out, std::string& error, const std::atomic<bool>* cancel) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Recording comes before the hold, so waitForReads counts reads that are still blocked, and
      // later those that fail.
      reads_.push_back(key);
      readerPolicy_.push_back(threadPolicy());
      changed_.notify_all();
      // Held reads wait for release(), or for the cancel flag as GDAL would.
      while (isHeld(key) && !(cancel && cancel->load())) changed_.wait_for(lock, 1ms);
      // A wait can end by release or by cancelling, so the flag is looked at again here to tell
      // them apart.
      if (cancel && cancel->load()) {
        error = "cancelled";
        return false;
      }
      if (std::find(throwing_.begin(), throwing_.end(), key) != throwing_.end()) throw std::bad_alloc();
      // The count of failures is shared by the listed tiles, not kept for each: three tiles and a
      // count of 3 allow one failure each only if none is retried before the others have failed.
      if (failuresLeft_ > 0 && std::find(failing_.begin(), failing_.end(), key) != failing_.end()) {
        --failuresLeft_;
        error = "The server said no";
        return false;
      }
    }
    out.key = key;
    out.samplesI = pyramid_.samplesI(key);
    out.samplesJ = pyramid_.samplesJ(key);
    // The cast makes the product a size_t before multiplying, as the index below does for its row
    // offset.
    out.levels.resize(static_cast<std::size_t>(out.samplesI) * out.samplesJ);
    for (int l = 0; l < out.samplesJ; ++l)
      for (int k = 0; k < out.samplesI; ++k)
        out.levels[k + static_cast<std::size_t>(l) * out.samplesI] = planeAt(pyramid_.gridI(key, k), pyramid_.gridJ(key, l));
    out.lowest = *std::min_element(out.levels.begin(), out.levels.end());
    out.highest = *std::max_element(out.levels.begin(), out.levels.end());
    return true;
  }

  // Replaces the earlier list rather than adding to it. Call it before the cache is made to be
  // sure of catching the first read, which starts without a want.
  void hold(std::vector<TileKey> keys) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = std::move(keys);
  }
  void holdAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    holdAll_ = true;
  }
  // Ends both kinds of hold and wakes the waiting readers; the tiles set to fail or throw stay as
  // they are.
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.clear();
    holdAll_ = false;
    changed_.notify_all();
  }
  void fail(std::vector<TileKey> keys, int times) {
    std::lock_guard<std::mutex> lock(mutex_);
    failing_ = std::move(keys);
    failuresLeft_ = times;
  }
  void throwFor(std::vector<TileKey> keys) {
    std::lock_guard<std::mutex> lock(mutex_);
    throwing_ = std::move(keys);
  }
  std::vector<TileKey> reads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }
  // The scheduling policy of the thread that made each read.
  std::vector<int> readerPolicy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return readerPolicy_;
  }
  // Static, so that a test can ask about its own thread as well as the readers'. A failed query
  // gives -1, which matches no real policy.
  static int threadPolicy() {
    int policy = -1;
    sched_param param{};
    return pthread_getschedparam(pthread_self(), &policy, &param) == 0 ? policy : -1;
  }
  // Waits until count reads have started, at most 10 s.
  bool waitForReads(std::size_t count) {
    // The predicate is tested before waiting, so reads that started earlier count too. The count
    // runs from the construction of the source, not from this call.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return reads_.size() >= count; });
  }

 private:
  // The caller must hold mutex_; locking it again here would deadlock, since std::mutex is not
  // recursive.
  bool isHeld(const TileKey& key) const {
    return holdAll_ || std::find(held_.begin(), held_.end(), key) != held_.end();
  }

  // Read without the lock, as it does not change after construction.
  TilePyramid pyramid_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TileKey> reads_, held_, failing_, throwing_;
  std::vector<int> readerPolicy_;
  bool holdAll_ = false;
  int failuresLeft_ = 0;
};

// Polls on the calling thread, testing the condition before the clock, so a condition that already
// holds succeeds whatever the limit. It suits states the cache offers no way to wait for.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A tile made from a coarser one counts as present too; tests that need the real heights check
// approximate as well.
bool allIn(const TileCache& cache, const std::vector<TileKey>& keys) {
  return std::all_of(keys.begin(), keys.end(), [&](const TileKey& k) { return cache.find(k) != nullptr; });
}

// 1025 x 1025 points: levels 0 to 3, 8 x 8 tiles at level 0.
constexpr int kSide = 1025;
// Keys are level, then tile along i, then along j. The tiles per side halve with each level, 8, 4,
// 2, 1, so this one covers the whole grid.
const TileKey kCoarsest{3, 0, 0};

TEST(TileCache, ReadsTheCoarsestFirstThenTheWantedCoarserAheadInTheirOrder) {
  auto source = std::make_shared<ScriptedSource>(kSide, kSide);
  // With a single reader held on the coarsest tile, both lists below are in place before any of
  // their tiles can be read, which makes the order of reads certain.
  source->hold({kCoarsest});
  TileCache cache(source, {64u << 20, 1});
  ASSERT_TRUE(source->waitForReads(1));
  // A list replaced while its reads queue: only the last one counts.
  cache.want({{0, 7, 7}, {1, 3, 3}});
  const std::vector<TileKey> wanted = {{0, 1, 1}, {1, 0, 0}, {0, 2, 2}, {2, 1, 0}, {0, 1, 1}, {1, 0, 1}, {9, 0, 0}};
  cache.want(wanted);
  // Seven keys give five tiles: {0, 1, 1} is listed twice, and level 9 lies beyond the coarsest
  // level, 3.
  EXPECT_EQ(cache.missing(), 5u);
  source->release();
  // Levels go from coarse to fine, and within a level the order of the list holds: {1, 0, 0}
  // before {1, 0, 1}. The coarsest tile comes first though the list does not name it.
  const std::vector<TileKey> order = {kCoarsest, {2, 1, 0}, {1, 0, 0}, {1, 0, 1}, {0, 1, 1}, {0, 2, 2}};
  ASSERT_TRUE(eventually([&] { return allIn(cache, order); }));
  EXPECT_EQ(source->reads(), order);
  EXPECT_EQ(cache.missing(), 0u);
  EXPECT_TRUE(cache.takeArrivals());
  // Asking clears the mark, so a second call with nothing new gives false.
  EXPECT_FALSE(cache.takeArrivals());
  // Tiles in memory are not read again.
  cache.want(wanted);
  // A read that must not happen cannot be waited for, so this leaves time for a wrong one to show.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(source->reads().size(), order.size());
  const auto tile = cache.find({0, 2, 2});
  ASSERT_TRUE(tile);
  EXPECT_FALSE(tile->approximate);
  EXPECT_EQ(tile->level(3, 5), planeAt(2 * kTileCells + 3, 2 * kTileCells + 5));
  EXPECT_TRUE(cache.takeMessages().empty());
}

TEST(TileCache, ReadsOnThreadsThatGiveWayToTheGuiThread) {
  const int guiPolicy = ScriptedSource::threadPolicy();
  // If the test itself ran under SCHED_IDLE, threads that merely inherited its policy would pass
  // unnoticed.
  ASSERT_NE(guiPolicy, SCHED_IDLE);
  auto source = std::make_shared<ScriptedSource>(kSide, kSide);
  TileCache cache(source, {64u << 20, 2});
  const std::vector<TileKey> wanted = {{0, 1, 1}, {0, 2, 2}, {1, 0, 0}, {1, 1, 1}};
  cache.want(wanted);
  ASSERT_TRUE(eventually([&] { return allIn(cache, wanted); }));
  const std::vector<int> policies = source->readerPolicy();
  // One more than the list, for the coarsest tile that the cache reads unasked.
  ASSERT_EQ(policies.size(), wanted.size() + 1);
  for (int policy : policies) EXPECT_EQ(policy, SCHED_IDLE);
  // The thread that made the cache keeps its own.
  EXPECT_EQ(ScriptedSource::threadPolicy(), guiPolicy);
}

TEST(TileCache, ATileInFlightIsNotReadAgain) {
  auto source = std::make_shared<ScriptedSource>(kSide, kSide);
  source->hold({{0, 1, 1}});
  TileCache cache(source, {64u << 20, 2});
  cache.want({{0, 1, 1}});
  // The two reads are the coarsest tile and the held one, so the second list arrives while {0, 1,
  // 1} is surely in flight. The other thread stays free to read {0, 2, 2}.
  ASSERT_TRUE(source->waitForReads(2));
  cache.want({{0, 1, 1}, {0, 2, 2}});
  ASSERT_TRUE(eventually([&] { return cache.find({0, 2, 2}) != nullptr; }));
  source->release();
  ASSERT_TRUE(eventually([&] { return cache.find({0, 1, 1}) != nullptr; }));
  const std::vector<TileKey> reads = source->reads();
  EXPECT_EQ(std::count(reads.begin(), reads.end(), TileKey{0, 1, 1}), 1);
  // The coarsest tile, the held one and {0, 2, 2}.
  EXPECT_EQ(reads.size(), 3u);
}

TEST(TileCache, KeepsItsBudgetDroppingTheTilesNotWantedForLongestButNeverTheCoarsest) {
  auto source = std::make_shared<ScriptedSource>(kSide, kSide);
  // A tile has one more point than cells along each side, and its heights count toward the budget
  // along with the struct itself.
  const std::size_t tileBytes = sizeof(TileHeights) + (kTileCells + 1) * (kTileCells + 1) * sizeof(float);
  // The coarsest tile and eight more.
  const std::size_t budget = 9 * tileBytes + tileBytes / 2;
  TileCache cache(source, {budget, 3});
  EXPECT_EQ(cache.budgetBytes(), budget);
  std::vector<TileKey> first, second, third;
  for (int k = 0; k < 4; ++k) first.push_back({0, k, 0});
  for (int k = 0; k < 4; ++k) second.push_back({0, k, 1});
  for (int k = 0; k < 4; ++k) third.push_back({0, k, 2});
  cache.want(first);
  ASSERT_TRUE(eventually([&] { return allIn(cache, first); }));
  cache.want(second);
  ASSERT_TRUE(eventually([&] { return allIn(cache, second); }));
  // The first two lists and the coarsest tile make nine, which just fit; the third list then
  // forces four out.
  EXPECT_TRUE(allIn(cache, first));
  cache.want(third);
  ASSERT_TRUE(eventually([&] { return allIn(cache, third); }));
  EXPECT_LE(cache.bytes(), budget);
  EXPECT_TRUE(cache.find(kCoarsest));
  // The first list, seen longest ago, went first.
  EXPECT_TRUE(allIn(cache, second));
  EXPECT_TRUE(std::none_of(first.begin(), first.end(), [&](const TileKey& k) { return cache.find(k) != nullptr; }));
  // A list longer than the budget holds is cut where it no longer fits:
  // its last tiles are never read.
  std::vector<TileKey> many;
  for (int k = 0; k < 8; ++k) many.push_back({0, k, 5});
  for (int k = 0; k < 8; ++k) many.push_back({0, k, 6});
  const std::size_t readsBefore = source->reads().size();
  cache.want(many);
  // Reaches zero although eight of the sixteen tiles are not in memory, so the tiles cut from the
  // list are not counted as missing.
  ASSERT_TRUE(eventually([&] { return cache.missing() == 0; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(source->reads().size(), readsBefore + 8);
  EXPECT_LE(cache.bytes(), budget);
  EXPECT_TRUE(cache.find(kCoarsest));
  EXPECT_TRUE(allIn(cache, std::vector<TileKey>(many.begin(), many.begin() + 8)));
  // The first tile past the cut, {0, 0, 6}: the coarsest tile takes one of the nine places and
  // leaves eight for the list.
  EXPECT_FALSE(cache.find(many[8]));
}

TEST(TileCache, AFailedReadGivesTheTileFromACoarserOneSaysSoOnceAndTriesAgain) {
  auto source = std::make_shared<ScriptedSource>(kSide, kSide);
  const std::vector<TileKey> failing = {{0, 3, 3}, {0, 4, 3}, {1, 3, 3}};
  // Three failures for three tiles: each fails once, and the later tries succeed. None of the
  // three lies within another, so each has to be made from the coarsest tile.
  source->fail(failing, 3);
  TileCache cache(source, {64u << 20, 1});
  cache.want(failing);
  ASSERT_TRUE(eventually([&] { return allIn(cache, failing); }));
  for (const TileKey& key : failing) {
    const auto tile = cache.find(key);
    EXPECT_TRUE(tile->approximate);
    ASSERT_EQ(tile->samplesI, kTileCells + 1);
    // Bilinear over a plane gives the plane itself.
    const int k = 17, l = 90;
    EXPECT_NEAR(tile->level(k, l), planeAt(cache.pyramid().gridI(key, k), cache.pyramid().gridJ(key, l)), 1e-3);
  }
  // Three reads failed with the same text, yet it is reported once.
  EXPECT_EQ(cache.takeMessages(), std::vector<std::string>{"The server said no"});
  // A tile made from a coarser one no longer counts as missing, though its real read is still to
  // come.
  EXPECT_EQ(cache.missing(), 0u);
  // Tried again after the back-off: the real tiles replace the made ones.
  ASSERT_TRUE(eventually(
      [&] {
        // The result of find is used without a null check, which relies on the budget being large
        // enough that none of these tiles is dropped.
        return std::none_of(failing.begin(), failing.end(), [&](const TileKey& k) { return cache.find(k)->approximate; });
      },
      5s));
  EXPECT_TRUE(cache.takeMessages().empty());
}

TEST(TileCache, OutOfMemoryInAReadFailsThatTileOnly) {
  auto source = std::make_shared<ScriptedSource>(kSide, kSide);
  // Unlike fail, this has no count: each new try throws again, so the tile stays approximate
  // however often it is read.
  source->throwFor({{0, 1, 0}});
  TileCache cache(source, {64u << 20, 1});
  cache.want({{0, 1, 0}, {0, 2, 0}});
  ASSERT_TRUE(eventually([&] { return allIn(cache, {{0, 1, 0}, {0, 2, 0}}); }));
  EXPECT_TRUE(cache.find({0, 1, 0})->approximate);
  EXPECT_FALSE(cache.find({0, 2, 0})->approximate);
  // The source throws without setting an error text, so this message comes from the cache. That
  // the second tile arrives shows the only reader outlived the exception.
  EXPECT_EQ(cache.takeMessages(), std::vector<std::string>{"Out of memory reading a tile"});
}

TEST(TileCache, ATileWithoutACoarserOneInMemoryStaysMissing) {
  auto source = std::make_shared<ScriptedSource>(kSide, kSide);
  // Far more failures than the test has time to use up, so no retry can bring the tile in.
  source->fail({kCoarsest}, 1000);
  TileCache cache(source, {64u << 20, 1});
  cache.want({kCoarsest});
  ASSERT_TRUE(source->waitForReads(1));
  ASSERT_TRUE(eventually([&] { return !cache.takeMessages().empty(); }));
  EXPECT_FALSE(cache.find(kCoarsest));
  // No level lies above the coarsest to make it from, so it goes on counting as missing.
  EXPECT_EQ(cache.missing(), 1u);
}

TEST(TileCache, DestructionCancelsReadsInFlightAndReturnsPromptly) {
  auto source = std::make_shared<ScriptedSource>(kSide, kSide);
  // The hold is never released, so the reads can end only through the cancel flag, which the
  // source looks at about every millisecond. If the cache did not set it, reset would not return.
  source->holdAll();
  auto cache = std::make_unique<TileCache>(source, TileCacheOptions{64u << 20, 4});
  cache->want({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 1, 1}});
  // Makes sure that all four threads are inside a read before the cache is destroyed.
  ASSERT_TRUE(source->waitForReads(4));
  const auto start = std::chrono::steady_clock::now();
  cache.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

TEST(TileCache, BudgetIsAnEighthOfTheUsableMemoryWithinItsBounds) {
  const std::size_t MiB = std::size_t(1) << 20;
  struct Case {
    std::size_t usable, budget;
  };
  // Within the bounds the eighth stands, 2048 / 8 = 256 MiB. 100 MiB would give 12.5 and is raised
  // to 64; 8192 MiB would give 1024 and is cut to 512. Zero gives 256 MiB, not the lower bound.
  for (const Case& c : {Case{0, 256 * MiB}, Case{100 * MiB, 64 * MiB}, Case{2048 * MiB, 256 * MiB},
                        Case{8192 * MiB, 512 * MiB}, Case{65536 * MiB, 512 * MiB}})
    EXPECT_EQ(tileCacheBudgetFrom(c.usable), c.budget) << c.usable;
}

TEST(TileResample, MakesATileFromAnyCoarserOneThatHoldsIt) {
  // Sides that do not fill a whole number of tiles, so the tiles at the far edges have fewer
  // samples than the inner ones.
  ScriptedSource source(1000, 700);
  const TilePyramid& pyramid = source.pyramid();
  TileHeights coarse;
  std::string error;
  // Read directly on this thread, with no cancel flag; nothing is scripted to hold or fail. The
  // single coarsest tile holds every tile tried below.
  ASSERT_TRUE(source.read({pyramid.coarsest(), 0, 0}, coarse, error, nullptr));
  // The far corner, whose last cells are shorter, and an inner tile.
  for (const TileKey key : {TileKey{0, 7, 5}, TileKey{0, 2, 3}, TileKey{1, 3, 2}}) {
    TileHeights made;
    ASSERT_TRUE(resampleTile(pyramid, coarse, key, made));
    EXPECT_TRUE(made.approximate);
    ASSERT_EQ(made.samplesI, pyramid.samplesI(key));
    ASSERT_EQ(made.samplesJ, pyramid.samplesJ(key));
    for (int l = 0; l < made.samplesJ; l += 7)
      for (int k = 0; k < made.samplesI; k += 5)
        ASSERT_NEAR(made.level(k, l), planeAt(pyramid.gridI(key, k), pyramid.gridJ(key, l)), 1e-3);
  }
  TileHeights tile, made;
  ASSERT_TRUE(source.read({1, 1, 1}, tile, error, nullptr));
  // Tile {1, 1, 1} covers tiles 2 and 3 along each side at level 0, so {0, 0, 0} lies outside it.
  EXPECT_FALSE(resampleTile(pyramid, tile, {0, 0, 0}, made));
  // A coarser tile cannot be made from a finer one, even where the two overlap.
  EXPECT_FALSE(resampleTile(pyramid, tile, {2, 0, 0}, made));
}

}  // namespace
