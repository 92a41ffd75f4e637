#pragma once

// What the refinement tests share: a blank moving renderer, a recording
// one, the four modes and a fixture that flies into a generated grid and
// steps the refinement by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terrain_view_test.h"
#include "shell/gl_view.h"
#include "terrain/view/navigation.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/render/cached_renderer.h"


// A moving frame that cannot be mistaken for the exact one: nothing drawn.
class BlankRenderer : public TerrainRenderer {
 public:
  void render(const TerrainGrid&) override { ++frames; }
  int frames = 0;
};

// Passes the pass on to a renderer and keeps what it was asked to draw.
class RecordingRenderer : public TerrainRenderer {
 public:
  explicit RecordingRenderer(TerrainRenderer& inner) : inner_(inner) {}
  void render(const TerrainGrid& grid) override { inner_.render(grid); }
  void planColumns(const TerrainGrid& grid, std::vector<std::size_t>& cells) override {
    inner_.planColumns(grid, cells);
    planned = cells;
    pieces.clear();
  }
  void renderColumns(const TerrainGrid& grid, int first, int last) override {
    pieces.push_back(ColumnRange{first, last});
    inner_.renderColumns(grid, first, last);
  }
  std::vector<std::size_t> planned;
  std::vector<ColumnRange> pieces;

 private:
  TerrainRenderer& inner_;
};

// Far enough after any restart for the pass to be due.
inline constexpr double kLater = 1e12;

inline Frame backBuffer() { return readBackBuffer(*shownProgram().view); }

class RefinementTest : public TerrainViewTest {
 protected:
  void SetUp() override {
    TerrainViewTest::SetUp();
    resizeTestView(400, 300);
    ASSERT_TRUE(useGeneratedGrid(301, 233, 7));
    // Two key steps in, so that part of the grid is out of view.
    TerrainCamera camera = program->camera();
    for (int k = 0; k < 12; ++k) ASSERT_TRUE(navigate(camera, kKeyUp, false));
    program->setCamera(camera);
    auto blank = std::make_unique<BlankRenderer>();
    moving = blank.get();
    program->useMovingRenderer(std::move(blank));
    program->setLevelOfDetail(true);
    program->setRefinementPacing(RefinementPacing{2000, false, false});
  }
  void TearDown() override {
    TerrainViewTest::TearDown();
    if (!program) return;
    program->useMovingRenderer(nullptr);
    program->setRefinementPacing(RefinementPacing());
  }

  void setMode(Mode mode) { ::setMode(*program, mode); }

  // The exact picture of the current view drawn in one pass by a cached
  // renderer of its own.
  Frame onePassPicture() {
    drawThrough(&onePass);
    program->setLevelOfDetail(false);
    const Frame frame = drawFrame();
    program->setLevelOfDetail(true);
    EXPECT_EQ(onePass.lastPath(), CachedRenderer::Path::kCached);
    return frame;
  }

  // The view's own draw, as the toolkit calls it: a moving frame.
  void drawMovingFrame() {
    drawFrame();
    ASSERT_EQ(program->rest().refinement.state(), Refinement::State::kMoving);
  }

  // Steps the pass to its end; the number of pieces it took.
  int finishPass() {
    int pieces = 0;
    for (; pieces < 100000; ++pieces) {
      const TerrainProgram::RefineStep step = program->drawNextPiece(kLater);
      if (step == TerrainProgram::RefineStep::kNothing) break;
      if (step == TerrainProgram::RefineStep::kWhole) return pieces + 1;
    }
    ADD_FAILURE() << "the pass did not end, after " << pieces << " pieces";
    return pieces;
  }

  BlankRenderer* moving = nullptr;
  CachedRenderer onePass;
  CachedRenderer pieces;
};

