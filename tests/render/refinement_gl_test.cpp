#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/x.H>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "render_fixture.h"
#include "shell/gl_view.h"
#include "terrain/navigation.h"
#include "terrain/procedural_terrain.h"
#include "terrain/render/cached_renderer.h"

namespace {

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

enum class Mode { kLit, kTextured, kWireframe, kTexturedWireframe };
constexpr Mode kModes[] = {Mode::kLit, Mode::kTextured, Mode::kWireframe, Mode::kTexturedWireframe};

const char* modeName(Mode mode) {
  switch (mode) {
    case Mode::kLit:
      return "lit";
    case Mode::kTextured:
      return "textured";
    case Mode::kWireframe:
      return "wireframe";
    case Mode::kTexturedWireframe:
      return "textured wireframe";
  }
  return "";
}

// Far enough after any restart for the pass to be due.
constexpr double kLater = 1e12;

Frame backBuffer() {
  TerrainProgram& p = shownProgram();
  Frame frame;
  frame.rgb = readBackBuffer(*p.view);
  frame.width = p.view->w();
  frame.height = p.view->h();
  return frame;
}

// What the X server shows in the view's window, bottom row first as GL
// gives it.
Frame windowContents() {
  TerrainProgram& p = shownProgram();
  Frame frame;
  frame.width = p.view->w();
  frame.height = p.view->h();
  XSync(fl_display, False);
  XImage* image = XGetImage(fl_display, fl_xid(p.view), 0, 0, frame.width, frame.height, AllPlanes, ZPixmap);
  if (!image) return frame;
  frame.rgb.resize(static_cast<std::size_t>(frame.width) * frame.height * 3);
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<unsigned char>((pixel >> shift) & mask);
  };
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, frame.height - 1 - y);
      unsigned char* out = &frame.rgb[(static_cast<std::size_t>(y) * frame.width + x) * 3];
      out[0] = channel(pixel, image->red_mask);
      out[1] = channel(pixel, image->green_mask);
      out[2] = channel(pixel, image->blue_mask);
    }
  XDestroyImage(image);
  return frame;
}

class RefinementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    program = &shownProgram();
    resizeTestView(400, 300);
    std::unique_ptr<Image> heights = generateHeights(301, 233, 7);
    ASSERT_TRUE(heights);
    std::unique_ptr<Image> texture = shadeTerrain(*heights);
    ASSERT_TRUE(texture);
    useGrid(std::move(heights), std::move(texture));
    // Two key steps in, so that part of the grid is out of view.
    for (int k = 0; k < 12; ++k) ASSERT_TRUE(navigate(program->camera, kKeyUp, false));
    auto blank = std::make_unique<BlankRenderer>();
    moving = blank.get();
    program->movingRenderer = std::move(blank);
    program->levelOfDetail = true;
    program->autoRefine = false;
    program->adaptPieceBudget = false;
    program->pieceBudget = 2000;
  }
  void TearDown() override {
    if (!program) return;
    switchRenderer().current = nullptr;
    program->movingRenderer.reset();
    program->autoRefine = true;
    program->adaptPieceBudget = true;
    program->pieceBudget = kFirstPieceCells;
  }

  void setMode(Mode mode) {
    program->drawTexture = mode == Mode::kTextured || mode == Mode::kTexturedWireframe;
    program->drawWireframe = mode == Mode::kWireframe || mode == Mode::kTexturedWireframe;
  }

  // The exact picture of the current view drawn in one pass by a cached
  // renderer of its own.
  Frame onePassPicture() {
    switchRenderer().current = &onePass;
    program->levelOfDetail = false;
    const Frame frame = drawFrame();
    program->levelOfDetail = true;
    EXPECT_EQ(onePass.lastPath(), CachedRenderer::Path::kCached);
    return frame;
  }

  // The view's own draw, as the toolkit calls it: a moving frame.
  void drawMovingFrame() {
    drawFrame();
    ASSERT_EQ(program->refinement.state(), Refinement::State::kMoving);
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

  TerrainProgram* program = nullptr;
  BlankRenderer* moving = nullptr;
  CachedRenderer onePass;
  CachedRenderer pieces;
};

// The picture at rest against the one-pass picture, in every mode, for the
// cached geometry in one buffer, in several buffers, and for the grid drawn
// from its heights because its geometry is over the memory budget.
TEST_F(RefinementTest, ThePictureAtRestIsTheOnePassPictureInEveryMode) {
  struct Variant {
    const char* name;
    std::size_t budget;
    std::size_t bufferLimit;
    CachedRenderer::Path path;
  };
  const Variant variants[] = {
      {"one buffer", std::size_t(1) << 40, kMaxVertexBufferBytes, CachedRenderer::Path::kCached},
      {"many buffers", std::size_t(1) << 40, 200 * 1024, CachedRenderer::Path::kCached},
      {"over budget", 1024, kMaxVertexBufferBytes, CachedRenderer::Path::kReference},
  };
  for (const Variant& v : variants) {
    CachedRenderer exact;
    exact.setMemoryBudget(v.budget);
    exact.setVertexBufferLimit(v.bufferLimit);
    for (Mode mode : kModes) {
      const std::string what = std::string(v.name) + ", " + modeName(mode);
      setMode(mode);
      const Frame expected = onePassPicture();
      EXPECT_GT(paintedPixels(expected), expected.width * expected.height / 20) << what;
      switchRenderer().current = &exact;
      drawMovingFrame();
      EXPECT_EQ(paintedPixels(backBuffer()), 0) << what << ": the moving frame is blank";
      EXPECT_GT(finishPass(), 3) << what;
      EXPECT_EQ(program->refinement.state(), Refinement::State::kExact) << what;
      EXPECT_EQ(exact.lastPath(), v.path) << what;
      EXPECT_EQ(differingPixels(expected, backBuffer()), 0) << what;
    }
    if (v.bufferLimit < kMaxVertexBufferBytes) {
      EXPECT_GE(exact.vertexBufferCount(), 2u);
    }
    EXPECT_EQ(exact.overBudget(), v.path == CachedRenderer::Path::kReference);
  }
}

// The whole pass swapped in: what the window shows afterwards.
TEST_F(RefinementTest, TheWholePassIsSwappedIntoTheWindow) {
  setMode(Mode::kTextured);
  const Frame expected = onePassPicture();
  switchRenderer().current = &pieces;
  drawMovingFrame();
  program->view->swap_buffers();
  EXPECT_EQ(paintedPixels(windowContents()), 0) << "the window shows the blank moving frame";
  int steps = 0;
  while (program->refineNow(kLater)) ++steps;
  EXPECT_GT(steps, 3);
  EXPECT_EQ(program->refinement.state(), Refinement::State::kExact);
  const Frame shown = windowContents();
  ASSERT_EQ(shown.rgb.size(), expected.rgb.size());
  EXPECT_EQ(differingPixels(expected, shown), 0);
}

TEST_F(RefinementTest, PiecesKeepToTheirBudgetAndCoverTheViewInOrder) {
  RecordingRenderer recording(pieces);
  switchRenderer().current = &recording;
  const std::size_t budgets[] = {2000, 9000, 1};
  for (std::size_t budget : budgets) {
    program->pieceBudget = budget;
    drawMovingFrame();
    const int count = finishPass();
    ASSERT_EQ(recording.pieces.size(), static_cast<std::size_t>(count));
    const std::vector<std::size_t>& cells = recording.planned;
    ASSERT_EQ(cells.size(), 300u);
    std::size_t total = 0, seen = 0;
    for (std::size_t c : cells) total += c;
    EXPECT_GT(total, 0u);
    EXPECT_LT(total, 300u * 232u) << "some blocks are out of view";
    int next = 0;
    for (const ColumnRange& piece : recording.pieces) {
      EXPECT_EQ(piece.first, next) << "budget " << budget;
      EXPECT_GT(piece.last, piece.first);
      std::size_t inPiece = 0;
      for (int i = piece.first; i < piece.last; ++i) inPiece += cells[static_cast<std::size_t>(i)];
      EXPECT_TRUE(inPiece <= budget || piece.last == piece.first + 1)
          << "columns " << piece.first << " to " << piece.last << " hold " << inPiece << ", budget " << budget;
      seen += inPiece;
      next = piece.last;
    }
    EXPECT_EQ(next, 300);
    EXPECT_EQ(seen, total);
    // Pieces are as full as the budget lets them be.
    EXPECT_LE(static_cast<std::size_t>(count), total / std::max<std::size_t>(budget / 2, 1) + 300 / 32 + 2)
        << "budget " << budget;
  }
}

// Input, a resize and an expose during the pass each start over from a
// moving frame, and the pass that follows is exact for the new view.
TEST_F(RefinementTest, InputResizeAndExposeStartOverFromAMovingFrame) {
  switchRenderer().current = &pieces;
  const struct {
    const char* what;
    void (*interrupt)(TerrainProgram&);
  } interruptions[] = {
      {"key", [](TerrainProgram& p) { ASSERT_TRUE(p.keyPress(kKeyLeft)); }},
      {"resize", [](TerrainProgram&) { resizeTestView(352, 264); }},
      {"expose", [](TerrainProgram& p) { p.view->damage(FL_DAMAGE_EXPOSE); }},
  };
  for (const auto& interruption : interruptions) {
    drawMovingFrame();
    ASSERT_EQ(program->drawNextPiece(kLater), TerrainProgram::RefineStep::kPiece) << interruption.what;
    ASSERT_EQ(program->drawNextPiece(kLater), TerrainProgram::RefineStep::kPiece) << interruption.what;
    EXPECT_EQ(program->refinement.piecesDrawn(), 2u);
    const int movingFrames = moving->frames;
    interruption.interrupt(*program);
    Fl::flush();
    EXPECT_GT(moving->frames, movingFrames) << interruption.what;
    EXPECT_EQ(program->refinement.state(), Refinement::State::kMoving) << interruption.what;
    EXPECT_EQ(program->refinement.piecesDrawn(), 0u) << interruption.what;
    // Not before the quiet time has passed.
    EXPECT_EQ(program->drawNextPiece(0.0), TerrainProgram::RefineStep::kNothing) << interruption.what;
    EXPECT_GT(program->refinement.secondsUntilDue(0.0), 0.0);
    finishPass();
    const Frame refined = backBuffer();
    EXPECT_EQ(differingPixels(onePassPicture(), refined), 0) << interruption.what;
    switchRenderer().current = &pieces;
  }
}

TEST_F(RefinementTest, ASnapshotFrameIsExactWhileMoving) {
  for (Mode mode : {Mode::kLit, Mode::kTexturedWireframe}) {
    setMode(mode);
    const Frame expected = onePassPicture();
    switchRenderer().current = &pieces;
    drawMovingFrame();
    program->view->make_current();
    program->view->drawForSnapshot();
    EXPECT_EQ(differingPixels(expected, backBuffer()), 0) << modeName(mode);
    EXPECT_EQ(program->refinement.state(), Refinement::State::kExact);
  }
}

const Fl_Menu_Item* levelOfDetailItem(TerrainProgram& p) { return p.menuBar->find_item("&Terrain/Level of Detail"); }

TEST_F(RefinementTest, LevelOfDetailIsATickedToggleOnCtrlL) {
  const Fl_Menu_Item* item = levelOfDetailItem(*program);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->checkbox());
  EXPECT_TRUE(item->value());
  EXPECT_EQ(item->shortcut(), FL_CTRL + 'l');
}

TEST_F(RefinementTest, LevelOfDetailOffDrawsEveryFrameExact) {
  switchRenderer().current = &pieces;
  const Fl_Menu_Item* item = levelOfDetailItem(*program);
  ASSERT_NE(item, nullptr);
  program->menuBar->picked(item);
  ASSERT_FALSE(program->levelOfDetail);
  EXPECT_FALSE(levelOfDetailItem(*program)->value());
  const int movingFrames = moving->frames;
  const Frame frame = drawFrame();
  EXPECT_EQ(moving->frames, movingFrames);
  EXPECT_EQ(program->refinement.state(), Refinement::State::kExact);
  EXPECT_EQ(program->drawNextPiece(kLater), TerrainProgram::RefineStep::kNothing);
  EXPECT_EQ(differingPixels(onePassPicture(), frame), 0);

  program->levelOfDetail = false;
  program->menuBar->picked(levelOfDetailItem(*program));
  ASSERT_TRUE(program->levelOfDetail);
  drawMovingFrame();
  EXPECT_EQ(moving->frames, movingFrames + 1);
}

// Without a moving renderer every frame is exact, level of detail or not.
TEST_F(RefinementTest, WithoutAMovingRendererEveryFrameIsExact) {
  program->movingRenderer.reset();
  switchRenderer().current = &pieces;
  const Frame frame = drawFrame();
  EXPECT_EQ(program->refinement.state(), Refinement::State::kExact);
  EXPECT_EQ(differingPixels(onePassPicture(), frame), 0);
}

}  // namespace
