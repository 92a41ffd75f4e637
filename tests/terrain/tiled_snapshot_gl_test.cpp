#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Progress.H>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "imageio/image_format.h"
#include "shell/dialogs.h"
#include "temp_folder.h"
#include "terrain/grid/height_field.h"
#include "terrain/tiles/coarse_level.h"
#include "terrain/tiles/grid_height_source.h"
#include "terrain_view_test.h"

namespace {

using Clock = std::chrono::steady_clock;

// Tiles of a grid in memory, those of the levels finer than heldBelow held
// back (their reads wait) until it is lowered; a cancelled read stops.
class HeldSource : public GridHeightSource {
 public:
  using GridHeightSource::GridHeightSource;
  std::atomic<int> heldBelow{0};
  bool read(const TileKey& key, TileHeights& out, std::string& error, const std::atomic<bool>* cancel) override {
    while (key.level < heldBelow.load()) {
      if (cancel && cancel->load()) {
        error = "cancelled";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return GridHeightSource::read(key, out, error, cancel);
  }
};

// A rough 1025 x 1025 model, whose picture at rest wants its finest tiles.
const TerrainGrid& fullGrid() {
  // Kept for the process: the tile cache's workers may read it until the
  // program lets the source go.
  static TerrainGrid* grid = [] {
    auto* g = new TerrainGrid;
    std::unique_ptr<HeightField> field = HeightField::create(1025, 1025);
    for (int j = 0; j < 1025; ++j)
      for (int i = 0; i < 1025; ++i)
        field->levels()[static_cast<std::size_t>(j) * 1025 + i] = static_cast<float>(
            127.5 + 100.0 * std::sin(i * 0.013) * std::cos(j * 0.017) + 12.0 * std::sin(i * 0.9 + j));
    field->setMetres(0.0, 10.0);
    g->replace(GridHeights(std::move(field)), nullptr);
    return g;
  }();
  return *grid;
}

class TiledSnapshot : public TerrainViewTest {
 protected:
  void SetUp() override {
    TerrainViewTest::SetUp();
    source = std::make_shared<HeldSource>(fullGrid());
    std::string error;
    GridHeights coarse = readCoarseLevel(*source, source->pyramid().coarsest(), error);
    ASSERT_FALSE(coarse.empty()) << error;
    coarse.setTiles(source);
    source->heldBelow = source->pyramid().coarsest();
    program->setLevelOfDetail(true);
    program->setAutoRefine(true);
    program->replaceGrid(std::move(coarse), nullptr);
  }
  void TearDown() override {
    unsetenv("TERRAIN_SNAPSHOT_TILE_SECONDS");
    // A grid read whole lets the tiles' source go; a snapshot a failed test
    // left waiting is taken then, its alert unseen.
    setAlert([](const char*) {});
    useGeneratedGrid(33, 17, 4);
    runUntil([] { return false; }, 0.2);
    setFileChooser(nullptr);
    setAlert(nullptr);
    source.reset();
    TerrainViewTest::TearDown();
  }

  // Runs the event loop until done or the time is up; the longest the loop
  // was held by one turn, in seconds.
  double runUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    double held = 0.0;
    while (!done() && Clock::now() < deadline) {
      const auto before = Clock::now();
      Fl::wait(0.01);
      held = std::max(held, std::chrono::duration<double>(Clock::now() - before).count());
    }
    return held;
  }
  bool fetching() const {
    const Fl_Progress* bar = program->progressBar();
    return bar && bar->visible() && bar->label() &&
           std::regex_match(bar->label(), std::regex("Fetching [0-9]+ tiles? \\.\\.\\."));
  }
  std::string statusLine() const { return program->statusLine->value() ? program->statusLine->value() : ""; }
  void pickSnapshot() {
    const Fl_Menu_Item* item = program->menuBar->find_item("&File/Sna&pshot to/&PNG");
    ASSERT_NE(item, nullptr);
    program->menuBar->picked(item);
  }

  std::shared_ptr<HeldSource> source;
};

// The bar counts the tiles still being fetched while they are held back,
// and goes once they are all in.
TEST_F(TiledSnapshot, TheProgressBarCountsTheTilesBeingFetched) {
  runUntil([this] { return fetching(); }, 20.0);
  ASSERT_TRUE(fetching());
  source->heldBelow = 0;
  runUntil([this] { return !program->progressBar()->visible(); }, 60.0);
  EXPECT_FALSE(program->progressBar()->visible()) << program->progressBar()->label();
}

// File > Snapshot waits for its tiles up to the limit with the event loop
// answering, refuses a second snapshot meanwhile, then writes the picture
// with coarser tiles and says how many were missing.
TEST_F(TiledSnapshot, FileSnapshotWaitsForItsTilesUpToTheLimit) {
  setenv("TERRAIN_SNAPSHOT_TILE_SECONDS", "1.5", 1);
  runUntil([this] { return fetching(); }, 20.0);
  ASSERT_TRUE(fetching());
  TempFolder folder;
  const std::string path = folder.path("tiled.png");
  int asked = 0;
  setFileChooser([&](const char*, const char*, const char*) {
    ++asked;
    return path.c_str();
  });
  std::vector<std::string> alerts;
  setAlert([&alerts](const char* message) { alerts.push_back(message); });
  const auto picked = Clock::now();
  pickSnapshot();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(folder.entries().empty());
  pickSnapshot();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(statusLine(), "A snapshot is already waiting for its tiles");
  const double held = runUntil([&] { return !folder.entries().empty(); }, 30.0);
  const double waited = std::chrono::duration<double>(Clock::now() - picked).count();
  ASSERT_EQ(folder.entries(), std::vector<std::string>{"tiled.png"});
  EXPECT_GE(waited, 1.5);
  EXPECT_LT(held, 0.5);
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(std::regex_match(statusLine(), std::regex("[0-9]+ tiles? (was|were) still being fetched after 1.5 s; "
                                                        "the snapshot shows coarser ones in their place")))
      << statusLine();
  const std::unique_ptr<Image> image = readImage(path.c_str());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 640);
  EXPECT_EQ(image->height, 480);
}

// Tiles that come in time: the snapshot is written once they are in,
// without the message.
TEST_F(TiledSnapshot, FileSnapshotIsWrittenOnceItsTilesAreIn) {
  runUntil([this] { return fetching(); }, 20.0);
  TempFolder folder;
  const std::string path = folder.path("tiled.png");
  setFileChooser([&](const char*, const char*, const char*) { return path.c_str(); });
  const auto picked = Clock::now();
  pickSnapshot();
  runUntil([] { return false; }, 0.5);
  EXPECT_TRUE(folder.entries().empty());
  source->heldBelow = 0;
  runUntil([&] { return !folder.entries().empty(); }, 50.0);
  ASSERT_EQ(folder.entries(), std::vector<std::string>{"tiled.png"});
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - picked).count(), 50.0);
  EXPECT_EQ(statusLine().find("still being fetched"), std::string::npos) << statusLine();
}

}  // namespace
