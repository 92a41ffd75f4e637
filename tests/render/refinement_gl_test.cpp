#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>

#include <algorithm>
#include <chrono>
#include <thread>

#include "refinement_fixture.h"
#include "terrain/render/lod_renderer.h"

namespace {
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
      EXPECT_GT(expected.painted(), expected.width * expected.height / 20) << what;
      drawThrough(&exact);
      drawMovingFrame();
      EXPECT_EQ(backBuffer().painted(), 0) << what << ": the moving frame is blank";
      EXPECT_GT(finishPass(), 3) << what;
      EXPECT_EQ(program->rest().refinement.state(), Refinement::State::kExact) << what;
      EXPECT_EQ(exact.lastPath(), v.path) << what;
      EXPECT_EQ(differingPixels(expected, backBuffer()), 0) << what;
    }
    if (v.bufferLimit < kMaxVertexBufferBytes) {
      EXPECT_GE(exact.vertexBufferCount(), 2u);
    }
    EXPECT_EQ(exact.overBudget(), v.path == CachedRenderer::Path::kReference);
  }
}

TEST_F(RefinementTest, PiecesKeepToTheirBudgetAndCoverTheViewInOrder) {
  RecordingRenderer recording(pieces);
  drawThrough(&recording);
  const std::size_t budgets[] = {2000, 9000, 1};
  for (std::size_t budget : budgets) {
    // A view of its own for each budget, so that its pass is not one kept.
    ASSERT_TRUE(program->keyPress(kKeyRight));
    RefinementPacing pacing = program->rest().pacing;
    pacing.pieceBudget = budget;
    program->setRefinementPacing(pacing);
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

// Input and a resize during the pass start over from a moving frame; a
// frame of the same view meanwhile (an expose, an animation tick) lets the
// pass go on. Either way the pass that follows is exact for the view.
TEST_F(RefinementTest, InputAndResizeStartOverWhileTheSameViewLetsThePassGoOn) {
  drawThrough(&pieces);
  const struct {
    const char* what;
    void (*interrupt)(TerrainProgram&);
    bool startsOver;
  } interruptions[] = {
      {"key", [](TerrainProgram& p) { ASSERT_TRUE(p.keyPress(kKeyLeft)); }, true},
      {"resize", [](TerrainProgram&) { resizeTestView(352, 264); }, true},
      {"expose", [](TerrainProgram& p) { p.view->damage(FL_DAMAGE_EXPOSE); }, false},
      {"animation tick", [](TerrainProgram& p) { p.view->redraw(); }, false},
  };
  for (const auto& interruption : interruptions) {
    // A view of its own for each case, so that its pass is not one kept.
    ASSERT_TRUE(program->keyPress(kKeyRight));
    drawMovingFrame();
    ASSERT_EQ(program->drawNextPiece(kLater), TerrainProgram::RefineStep::kPiece) << interruption.what;
    ASSERT_EQ(program->drawNextPiece(kLater), TerrainProgram::RefineStep::kPiece) << interruption.what;
    EXPECT_EQ(program->rest().refinement.piecesDrawn(), 2u);
    const int movingFrames = moving->frames;
    interruption.interrupt(*program);
    Fl::flush();
    EXPECT_GT(moving->frames, movingFrames) << interruption.what;
    if (interruption.startsOver) {
      EXPECT_EQ(program->rest().refinement.state(), Refinement::State::kMoving) << interruption.what;
      EXPECT_EQ(program->rest().refinement.piecesDrawn(), 0u) << interruption.what;
      // Not before the quiet time has passed.
      EXPECT_EQ(program->drawNextPiece(0.0), TerrainProgram::RefineStep::kNothing) << interruption.what;
      EXPECT_GT(program->rest().refinement.secondsUntilDue(0.0), 0.0);
    } else {
      EXPECT_EQ(program->rest().refinement.state(), Refinement::State::kRefining) << interruption.what;
      EXPECT_EQ(program->rest().refinement.piecesDrawn(), 2u) << interruption.what;
    }
    finishPass();
    const Frame refined = backBuffer();
    EXPECT_EQ(differingPixels(onePassPicture(), refined), 0) << interruption.what;
    drawThrough(&pieces);
  }
}

// Once the exact picture is whole, a redraw that changes nothing (an
// animation tick, an expose, a menu closing) shows it again at once rather
// than a moving frame; Animate on a still camera keeps it.
TEST_F(RefinementTest, ARedrawOfTheSameViewShowsTheExactPictureAtOnce) {
  drawThrough(&pieces);
  ASSERT_TRUE(program->keyPress(kKeyRight));
  drawMovingFrame();
  finishPass();
  const Frame exact = onePassPicture();
  drawThrough(&pieces);
  const int movingFrames = moving->frames;
  for (int redraw = 0; redraw < 3; ++redraw) {
    if (redraw == 1) program->view->damage(FL_DAMAGE_EXPOSE);
    EXPECT_EQ(differingPixels(exact, drawFrame()), 0) << "redraw " << redraw;
    EXPECT_EQ(program->rest().refinement.state(), Refinement::State::kExact);
  }
  program->setAnimating(true);
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) Fl::wait(0.01);
  program->setAnimating(false);
  EXPECT_EQ(moving->frames, movingFrames);
  EXPECT_EQ(program->rest().refinement.state(), Refinement::State::kExact);
  EXPECT_EQ(differingPixels(exact, backBuffer()), 0);
}

// With Animate on, the picture after a move still becomes exact: the
// ticks' frames of the unchanged view do not start the pass over.
TEST_F(RefinementTest, AnimateOnAStillCameraReachesTheExactPicture) {
  // Pieces of 5 ms: the pass spans many ticks of the clock.
  class SlowPieces : public RecordingRenderer {
   public:
    using RecordingRenderer::RecordingRenderer;
    void renderColumns(const TerrainGrid& grid, int first, int last) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      RecordingRenderer::renderColumns(grid, first, last);
    }
  } slow(pieces);
  drawThrough(&slow);
  program->setAutoRefine(true);
  program->setAnimating(true);
  ASSERT_TRUE(program->keyPress(kKeyRight));
  Fl::flush();
  ASSERT_EQ(program->rest().refinement.state(), Refinement::State::kMoving);
  const auto start = std::chrono::steady_clock::now();
  while (program->rest().refinement.state() != Refinement::State::kExact &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
    Fl::wait(0.01);
  const int movingFrames = moving->frames;
  for (int k = 0; k < 10; ++k) Fl::wait(0.01);
  program->setAnimating(false);
  program->setAutoRefine(false);
  ASSERT_EQ(program->rest().refinement.state(), Refinement::State::kExact);
  EXPECT_EQ(moving->frames, movingFrames) << "ticks after the exact picture draw no moving frame";
  EXPECT_GT(slow.pieces.size(), 20u);
  const Frame shown = backBuffer();
  EXPECT_EQ(differingPixels(onePassPicture(), shown), 0);
}

TEST_F(RefinementTest, ASnapshotFrameIsExactWhileMoving) {
  for (Mode mode : {Mode::kLit, Mode::kTexturedWireframe}) {
    setMode(mode);
    const Frame expected = onePassPicture();
    drawThrough(&pieces);
    drawMovingFrame();
    program->view->make_current();
    program->view->drawForSnapshot();
    EXPECT_EQ(differingPixels(expected, backBuffer()), 0) << modeName(mode);
    EXPECT_EQ(program->rest().refinement.state(), Refinement::State::kExact);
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
  drawThrough(&pieces);
  const Fl_Menu_Item* item = levelOfDetailItem(*program);
  ASSERT_NE(item, nullptr);
  program->menuBar->picked(item);
  ASSERT_FALSE(program->settings().levelOfDetail);
  EXPECT_FALSE(levelOfDetailItem(*program)->value());
  const int movingFrames = moving->frames;
  const Frame frame = drawFrame();
  EXPECT_EQ(moving->frames, movingFrames);
  EXPECT_EQ(program->rest().refinement.state(), Refinement::State::kExact);
  EXPECT_EQ(program->drawNextPiece(kLater), TerrainProgram::RefineStep::kNothing);
  EXPECT_EQ(differingPixels(onePassPicture(), frame), 0);

  program->setLevelOfDetail(false);
  program->menuBar->picked(levelOfDetailItem(*program));
  ASSERT_TRUE(program->settings().levelOfDetail);
  drawMovingFrame();
  EXPECT_EQ(moving->frames, movingFrames + 1);
}

// Without a moving renderer every frame is exact, level of detail or not.
TEST_F(RefinementTest, WithoutAMovingRendererEveryFrameIsExact) {
  program->useMovingRenderer(nullptr);
  drawThrough(&pieces);
  const Frame frame = drawFrame();
  EXPECT_EQ(program->rest().refinement.state(), Refinement::State::kExact);
  EXPECT_EQ(differingPixels(onePassPicture(), frame), 0);
}

// With a level of detail to fly on, a grid whose exact geometry is over the
// memory budget rests on its finest picture, drawn whole, rather than on
// the exact picture drawn from the heights; within the budget it rests
// exact.
TEST_F(RefinementTest, AGridOverTheExactBudgetRestsOnTheFinestLevelOfDetail) {
  const struct {
    const char* name;
    std::size_t budget;
    bool onLod;
  } cases[] = {{"within the budget", std::size_t(1) << 40, false}, {"over the budget", 1024, true}};
  for (const auto& c : cases) {
    CachedRenderer exact;
    exact.setMemoryBudget(c.budget);
    auto owned = std::make_unique<LodRenderer>(&exact);
    LodRenderer* lod = owned.get();
    program->useMovingRenderer(std::move(owned));
    drawThrough(&exact);
    // A step on, so that the pass before is not shown again.
    TerrainCamera camera = program->camera();
    ASSERT_TRUE(navigate(camera, kKeyUp, false));
    program->setCamera(camera);
    drawMovingFrame();
    const std::size_t movingTriangles = lod->lastTriangles();
    const int pieces = finishPass();
    EXPECT_EQ(program->rest().refinement.state(), Refinement::State::kExact) << c.name;
    const Frame rest = backBuffer();
    const Frame exactPicture = onePassPicture();
    if (!c.onLod) {
      EXPECT_GT(pieces, 1) << c.name;
      EXPECT_EQ(differingPixels(exactPicture, rest), 0) << c.name;
      continue;
    }
    EXPECT_EQ(pieces, 1) << c.name;
    EXPECT_EQ(exact.lastPath(), CachedRenderer::Path::kNone) << c.name << ": nothing drawn from the heights";
    EXPECT_GT(lod->lastTriangles(), movingTriangles) << c.name;
    EXPECT_EQ(lod->tolerance(), 1.0) << c.name << ": the moving frames keep their tolerance";
    // The same picture as the level of detail at the rest tolerance, close
    // to the exact one.
    LodRenderer direct(&exact);
    direct.setTolerance(kLodRestTolerance);
    drawThrough(&direct);
    program->setLevelOfDetail(false);
    EXPECT_EQ(differingPixels(drawFrame(), rest), 0) << c.name;
    program->setLevelOfDetail(true);
    EXPECT_LE(compareFrames(exactPicture, rest).offByMoreThan8, rest.width * rest.height / 50) << c.name;
  }
}

}  // namespace

// A Shading, Light, Colours or (under height colours) Height ramp choice
// is a new view: the kept exact picture does not stand for it, and the
// pass that follows draws the choice.
TEST_F(RefinementTest, AShadingChoiceIsANewView) {
  drawThrough(&pieces);
  ASSERT_TRUE(program->keyPress(kKeyRight));
  drawMovingFrame();
  finishPass();
  Frame exact = onePassPicture();
  drawThrough(&pieces);
  const std::pair<ShadingGroup, int> picks[] = {{ShadingGroup::kLight, static_cast<int>(Light::kSun)},
                                                {ShadingGroup::kShading, static_cast<int>(Shading::kSmooth)},
                                                {ShadingGroup::kColours, static_cast<int>(SurfaceColours::kHeight)},
                                                {ShadingGroup::kRamp, static_cast<int>(HeightRamp::kGrey)}};
  for (const auto& pick : picks) {
    const ShadingMenuItem& item = *shadingMenuItem(pick.first, pick.second);
    EXPECT_EQ(differingPixels(exact, drawFrame()), 0) << item.label << ": the same view before";
    program->pickShadingChoice(item);
    EXPECT_GT(differingPixels(exact, drawFrame()), 0) << item.label;
    EXPECT_EQ(program->rest().refinement.state(), Refinement::State::kMoving) << item.label;
    finishPass();
    const Frame next = backBuffer();
    EXPECT_GT(differingPixels(exact, next), 0) << item.label;
    exact = next;
  }
  chooseDefaultShading(*program);
}
