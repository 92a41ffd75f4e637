#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Progress.H>

#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "terrain_view_test.h"
#include "shell/gl_view.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/render/lod_renderer.h"

namespace {

class PreparationTest : public TerrainViewTest {
 protected:
  void SetUp() override {
    TerrainViewTest::SetUp();
    resizeTestView(320, 240);
  }

  // Runs the renderer's background step on a worker, taking the buffers it
  // fills as they come, until the step ends.
  void fillAside(CachedRenderer& renderer) {
    Preparation::Step step;
    ASSERT_TRUE(renderer.backgroundStep(program->grid(), step));
    Preparation preparation;
    ASSERT_TRUE(preparation.start({step}));
    while (preparation.running()) {
      program->view->make_current();
      renderer.takeSlice(program->grid(), 0.0);
      std::this_thread::yield();
    }
  }
};

// A grid of kBackgroundPoints points or more is prepared on a worker while
// the view stays grey and the progress bar names the step; then the bar
// goes and the terrain is drawn.
TEST_F(PreparationTest, ALargeGridIsPreparedBehindAProgressBar) {
  std::unique_ptr<Image> heights = generateHeights(2049, 2049, 3);
  ASSERT_TRUE(heights);
  ASSERT_GE(2049LL * 2049, TerrainProgram::kBackgroundPoints);
  useGrid(std::move(heights), nullptr);
  ASSERT_TRUE(program->preparing());
  ASSERT_NE(program->progressBar(), nullptr);
  EXPECT_TRUE(program->progressBar()->visible());
  ASSERT_NE(program->progressBar()->label(), nullptr);
  EXPECT_EQ(std::string(program->progressBar()->label()), "Building the level of detail ...");
  EXPECT_EQ(program->drawNextPiece(1e12), TerrainProgram::RefineStep::kNothing);
  EXPECT_EQ(drawFrame().painted(), 0) << "grey while preparing";
  bool named = false;
  const auto start = std::chrono::steady_clock::now();
  while (program->preparing() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    Fl::wait(0.01);
    const char* label = program->progressBar()->label();
    if (program->preparing() && label && std::string(label).rfind("Building the level of detail: ", 0) == 0)
      named = true;
  }
  ASSERT_FALSE(program->preparing());
  EXPECT_TRUE(named);
  EXPECT_FALSE(program->progressBar()->visible());
  // The program's own exact path took the blocks before its first frame.
  const auto* own = dynamic_cast<const CachedRenderer*>(&ownRenderer());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->blockCount(), 64u * 64u);
  EXPECT_GT(drawFrame().painted(), 320 * 240 / 10);
  // Its geometry was made on the worker and copied in while the loop ran.
  EXPECT_TRUE(own->builtAside());
  // So was the pointer readout's height pyramid.
  EXPECT_TRUE(program->pointer().probe.hasPyramidFor(program->grid()));
}

// With level of detail on, the first picture comes from the level-of-detail
// data as soon as its coarsest chunks are uploaded, and the exact pass
// waits for the rest of the preparation.
TEST_F(PreparationTest, TheFirstPictureComesFromTheLevelOfDetail) {
  auto* lod = dynamic_cast<LodRenderer*>(program->movingRenderer());
  ASSERT_NE(lod, nullptr);
  program->view->make_current();
  if (!lod->available()) GTEST_SKIP() << "this GL cannot draw the level of detail: " << lod->missingFeature();
  program->setLevelOfDetail(true);
  std::unique_ptr<Image> heights = generateHeights(2049, 2049, 3);
  ASSERT_TRUE(heights);
  useGrid(std::move(heights), nullptr);
  ASSERT_TRUE(program->preparing());
  const auto start = std::chrono::steady_clock::now();
  while (program->preparing() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) Fl::wait(0.01);
  ASSERT_FALSE(program->preparing());
  EXPECT_TRUE(lod->ready());
  EXPECT_GT(drawFrame().painted(), 320 * 240 / 10);
  EXPECT_GT(lod->lastChunks(), 0u);
  EXPECT_EQ(program->rest().refinement.state(), Refinement::State::kMoving);
  while (program->preparingExact() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
    Fl::wait(0.01);
  // Nothing left armed for the tests after this one.
  program->setLevelOfDetail(false);
  drawFrame();
}

// The exact geometry made on a worker and copied into GL a buffer at a
// time gives the same pictures as the geometry built in one go.
TEST_F(PreparationTest, GeometryMadeAsideAndCopiedInSlicesDrawsTheSamePictures) {
  // Bands of 50 cell columns, a buffer each, of columns padded from 1280
  // points to 1282.
  ASSERT_TRUE(useGeneratedGrid(203, 1280, 5));
  CachedRenderer whole;
  whole.setVertexBufferLimit(std::size_t(1) << 20);
  drawThrough(&whole);
  std::vector<Frame> expected;
  for (Mode mode : kModes) {
    setMode(*program, mode);
    expected.push_back(drawFrame());
  }
  ASSERT_FALSE(whole.builtAside());
  ASSERT_GT(whole.vertexBufferCount(), 1u);

  CachedRenderer sliced;
  sliced.setVertexBufferLimit(std::size_t(1) << 20);
  sliced.setVertexChunkBytes(std::size_t(64) << 10);
  // Each take makes one buffer at most; the step ends once all are made.
  fillAside(sliced);
  if (HasFatalFailure()) return;
  sliced.takePrepared(program->grid());
  drawThrough(&sliced);
  for (std::size_t k = 0; k < std::size(kModes); ++k) {
    SCOPED_TRACE(modeName(kModes[k]));
    setMode(*program, kModes[k]);
    EXPECT_EQ(differingPixels(expected[k], drawFrame()), 0);
  }
  EXPECT_TRUE(sliced.builtAside());
  EXPECT_EQ(sliced.vertexBufferCount(), whole.vertexBufferCount());
  EXPECT_EQ(sliced.geometryBytes(), whole.geometryBytes());
}

// Geometry made aside for one context is not drawn in another: that one
// builds its own.
TEST_F(PreparationTest, GeometryMadeAsideServesItsRevisionOnly) {
  ASSERT_TRUE(useGeneratedGrid(301, 203, 5));
  CachedRenderer whole;
  drawThrough(&whole);
  const Frame expected = drawFrame();
  CachedRenderer sliced;
  fillAside(sliced);
  if (HasFatalFailure()) return;
  // The heights change in place after the step: a new revision.
  program->changeGrid([&](TerrainGrid& grid) { grid.markChanged(); });
  drawThrough(&sliced);
  EXPECT_EQ(differingPixels(expected, drawFrame()), 0);
  EXPECT_FALSE(sliced.builtAside());
}

TEST_F(PreparationTest, ASmallGridIsDrawnAtOnce) {
  std::unique_ptr<Image> heights = generateHeights(300, 200, 3);
  ASSERT_TRUE(heights);
  useGrid(std::move(heights), nullptr);
  EXPECT_FALSE(program->preparing());
  EXPECT_GT(drawFrame().painted(), 320 * 240 / 10);
}

// Blocks handed over are used for exactly the revision they were made for:
// blocks that put the whole grid far away cull every cell of that
// revision, and the next revision builds its own again.
TEST_F(PreparationTest, AdoptedBlocksServeTheirRevisionOnly) {
  std::unique_ptr<Image> heights = generateHeights(300, 200, 3);
  ASSERT_TRUE(heights);
  useGrid(std::move(heights), nullptr);
  CachedRenderer cached;
  drawThrough(&cached);
  const Frame before = drawFrame();
  ASSERT_GT(before.painted(), 320 * 240 / 10);

  program->changeGrid([&](TerrainGrid& grid) { grid.markChanged(); });
  CellBlocks far = buildCellBlocks(program->grid(), kBlockCells);
  for (Box& box : far.boxes) {
    box.min[2] = box.max[2] = -1e9;
  }
  cached.adoptBlocks(program->grid().revision(), std::move(far));
  EXPECT_EQ(drawFrame().painted(), 0);
  EXPECT_EQ(cached.blocksDrawn(), 0u);

  program->changeGrid([&](TerrainGrid& grid) { grid.markChanged(); });
  EXPECT_EQ(differingPixels(before, drawFrame()), 0);
  // Blocks of another size are not taken.
  program->changeGrid([&](TerrainGrid& grid) { grid.markChanged(); });
  CellBlocks odd = buildCellBlocks(program->grid(), 8);
  for (Box& box : odd.boxes) box.min[2] = box.max[2] = -1e9;
  cached.adoptBlocks(program->grid().revision(), std::move(odd));
  EXPECT_EQ(differingPixels(before, drawFrame()), 0);
}

}  // namespace
