#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.h"
#include "terrain/app/grid_loader.h"

namespace {

using Phase = GridLoader::Phase;

// Waits, without a toolkit, until the worker is done.
void waitForWorker(const GridLoader& loader) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (loader.workerRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_FALSE(loader.workerRunning());
}

// A step that waits until released, so a test sees the worker busy.
Preparation::Step heldStep(const char* name, std::atomic<bool>& release) {
  return Preparation::Step{name, [&release](Preparation& p) {
                             while (!release.load() && !p.cancelled())
                               std::this_thread::sleep_for(std::chrono::milliseconds(1));
                           }};
}

TEST(GridLoader, StartsIdleWithNothingToDrawOrWaitFor) {
  GridLoader loader;
  EXPECT_EQ(loader.phase(), Phase::kIdle);
  EXPECT_FALSE(loader.preparing(true, false));
  EXPECT_FALSE(loader.exactPending());
  EXPECT_FALSE(loader.hasFilesToRead());
  // The texture chooser is offered once.
  EXPECT_TRUE(loader.asksForTexture());
  EXPECT_FALSE(loader.asksForTexture());
}

// Files left for later are read on the worker; what was read goes to the
// choosers' hand-over, and the view waits all the while.
TEST(GridLoader, ReadsTheFilesLeftThenHandsThemToTheChoosers) {
  TempFolder folder;
  const std::string heights = folder.path("z.ppm");
  {
    std::ofstream out(heights, std::ios::binary);
    out << "P5 4 3 255\n" << std::string(12, '\x40');
  }
  GridLoader loader;
  loader.readLater(heights);
  loader.chooseTextureLater(folder.path("missing.ppm"));
  EXPECT_TRUE(loader.readsLater());
  EXPECT_TRUE(loader.hasFilesToRead());
  EXPECT_EQ(loader.startReading(StartupFiles()), "Reading heights");
  EXPECT_FALSE(loader.hasFilesToRead());
  EXPECT_TRUE(loader.phase() == Phase::kReading);
  EXPECT_TRUE(loader.preparing(false, true));
  EXPECT_TRUE(loader.exactPending());
  waitForWorker(loader);
  const std::shared_ptr<StartupFiles> read = loader.readingDone();
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->heights.picture());
  EXPECT_EQ(read->heights.width(), 4);
  EXPECT_FALSE(read->texture);
  EXPECT_EQ(loader.phase(), Phase::kChoosing);
  EXPECT_TRUE(loader.preparing(true, true));
  EXPECT_TRUE(loader.exactPending());
  // Once handed over, nothing more comes.
  EXPECT_FALSE(loader.readingDone());
}

// The steps' results are taken in order as their steps finish; an upload
// started by one holds the phase until it is done; the first picture waits
// for the moving frames' data when the view draws them, else for all.
TEST(GridLoader, PreparesTakesInOrderAndWaitsForTheUpload) {
  GridLoader loader;
  std::atomic<bool> releaseSecond{false};
  std::vector<int> taken;
  std::vector<Preparation::Step> steps;
  steps.push_back(Preparation::Step{"first", [](Preparation&) {}});
  steps.push_back(heldStep("second", releaseSecond));
  std::vector<std::function<void()>> takes;
  takes.push_back([&] {
    taken.push_back(1);
    loader.uploadStarted();
  });
  takes.push_back([&] { taken.push_back(2); });
  ASSERT_TRUE(loader.startPreparing(std::move(steps), std::move(takes)));
  EXPECT_EQ(loader.phase(), Phase::kPreparing);
  EXPECT_TRUE(loader.preparing(true, true));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (loader.status().finished < 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  loader.takeFinished(loader.status());
  EXPECT_EQ(taken, std::vector<int>{1});
  EXPECT_EQ(loader.phase(), Phase::kUploading);
  const struct {
    bool moving, ready, want;
  } cases[] = {{true, false, true}, {true, true, false}, {false, true, true}};
  for (const auto& c : cases) EXPECT_EQ(loader.preparing(c.moving, c.ready), c.want) << c.moving << c.ready;
  EXPECT_TRUE(loader.exactPending());
  releaseSecond = true;
  waitForWorker(loader);
  loader.takeFinished(loader.status());
  EXPECT_EQ(taken, (std::vector<int>{1, 2}));
  // The worker is done, the upload is not.
  EXPECT_EQ(loader.phase(), Phase::kUploading);
  EXPECT_FALSE(loader.exactPending());
  EXPECT_FALSE(loader.preparing(false, false));
  loader.uploadDone();
  EXPECT_EQ(loader.phase(), Phase::kReady);
  EXPECT_FALSE(loader.preparing(true, false));
}

// An upload that ends while steps remain goes back to preparing.
TEST(GridLoader, AnUploadDoneBeforeTheStepsLeavesThemPreparing) {
  GridLoader loader;
  std::atomic<bool> release{false};
  std::vector<Preparation::Step> steps;
  steps.push_back(heldStep("held", release));
  ASSERT_TRUE(loader.startPreparing(std::move(steps), {[] {}}));
  loader.uploadStarted();
  loader.uploadDone();
  EXPECT_EQ(loader.phase(), Phase::kPreparing);
  release = true;
  waitForWorker(loader);
  loader.takeFinished(loader.status());
  EXPECT_EQ(loader.phase(), Phase::kReady);
}

// Nothing to make is ready at once; a cancel drops what was not taken.
TEST(GridLoader, NothingToMakeIsReadyAndACancelDropsTheRest) {
  GridLoader loader;
  EXPECT_FALSE(loader.startPreparing({}, {}));
  EXPECT_EQ(loader.phase(), Phase::kReady);
  EXPECT_FALSE(loader.preparing(true, false));
  std::atomic<bool> release{false};
  bool took = false;
  std::vector<Preparation::Step> steps;
  steps.push_back(heldStep("held", release));
  ASSERT_TRUE(loader.startPreparing(std::move(steps), {[&] { took = true; }}));
  loader.cancel();
  EXPECT_EQ(loader.phase(), Phase::kIdle);
  EXPECT_FALSE(loader.workerRunning());
  loader.takeFinished(loader.status());
  EXPECT_FALSE(took);
  EXPECT_FALSE(loader.exactPending());
}

}  // namespace
