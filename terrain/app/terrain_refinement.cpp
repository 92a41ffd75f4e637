// The toolkit side of the exact picture at rest: the view's frames, the
// timeout that waits for quiet and the idle callback that draws the pieces.
#include <FL/Fl.H>
#include <FL/gl.h>

#include <FL/Fl_Output.H>

#include <iostream>
#include <string>
#include <vector>

#include "shell/gl_view.h"
#include "terrain/render/terrain_gl_state.h"
#include "terrain/render/terrain_shading_gl.h"
#include "terrain/app/terrain_frame.h"
#include "terrain/app/terrain_program.h"
#include "terrain/lod/moving_detail.h"
#include "terrain/work/clock.h"

bool TerrainProgram::drawsTexture() const {
  return settings_.drawTexture && isUsableTexture(grid_.texture()) && !texture_.refused() && !texture_.pending();
}

void TerrainProgram::setFrameState(const SnapshotTile* tile) {
  const TerrainFrame frame{grid_, camera_, settings_, drawsTexture(), view->w(), view->h()};
  setTerrainFrame(frame, tile, colours_);
}

ViewInputs TerrainProgram::viewInputs() const {
  ViewInputs inputs;
  inputs.camera = camera_;
  inputs.width = view ? view->w() : 0;
  inputs.height = view ? view->h() : 0;
  inputs.gridRevision = grid_.revision();
  inputs.textured = drawsTexture();
  inputs.wireframe = settings_.drawWireframe;
  inputs.renderer = renderer_.get();
  inputs.shading = settings_.shading;
  inputs.light = settings_.light;
  inputs.heightColours = drawsHeightColours();
  inputs.ramp = settings_.heightRamp;
  return inputs;
}

bool TerrainProgram::showKeptPicture() {
  if (!drawsMovingFrames() || !rest_.keptView || !(*rest_.keptView == viewInputs())) return false;
  if (!rest_.target.restoreColour(view->w(), view->h())) return false;
  rest_.refinement.shownExact();
  return true;
}

bool TerrainProgram::savePass() {
  if (rest_.refinement.state() != Refinement::State::kRefining || !drawsMovingFrames()) return false;
  if (!(viewInputs() == rest_.passView)) return false;
  rest_.passSaved = rest_.target.save(view->w(), view->h());
  return rest_.passSaved;
}

void TerrainProgram::noteMovingFrame(bool passSaved) {
  const ViewInputs now = viewInputs();
  // The same view again (an animation tick, an expose) leaves the pass
  // going and the quiet time counting from the last change.
  const Refinement::State state = rest_.refinement.state();
  const bool goesOn = state == Refinement::State::kMoving || (state == Refinement::State::kRefining && passSaved);
  if (!(now == rest_.movingView && goesOn)) {
    rest_.refinement.restart(steadySeconds());
    rest_.passSaved = false;
  }
  rest_.movingView = now;
}

bool TerrainProgram::drawsMovingFrames() {
  return settings_.levelOfDetail && movingRenderer_ && movingRenderer_->available();
}

void TerrainProgram::draw() {
  // Before anything touches the back buffer that holds the pass.
  const bool passSaved = savePass();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Grey until the grid is prepared; the poll redraws then.
  if (preparing()) return;
  // Nothing changed since the exact picture was last whole: it again, at
  // once, rather than a moving frame to be refined over again.
  if (showKeptPicture()) {
    scheduleRefinement();
    return;
  }
  setFrameState();
  if (drawsMovingFrames()) {
    movingRenderer_->setTolerance(settings_.movingTolerance);
    movingRenderer_->render(grid_);
    if (movingRenderer_->detailReduced()) showMessage(kDetailReducedText);
    noteMovingFrame(passSaved);
  } else {
    renderer_->render(grid_);
    rest_.refinement.shownExact();
  }
  scheduleRefinement();
}

void TerrainProgram::startTextureSlices() {
  callbacks_.textureSlices.idle();
}

void TerrainProgram::uploadTextureSlice() {
  bool done = !view || !view->shown();
  const bool waiting = !done && texture_.makingLevels();
  if (!done && !waiting) {
    view->make_current();
    done = texture_.uploadSlice(kUploadSliceSeconds);
    if (texture_.takeRefusalNotice()) reportRefusedTexture();
    if (done && settings_.drawTexture) view->redraw();
  }
  if (done || waiting) callbacks_.textureSlices.stop();
  // Nothing to send while a worker makes the levels: look again shortly
  // rather than spin on the idle callback.
  if (waiting) callbacks_.textureWait.after(kTextureWaitSeconds);
}

void TerrainProgram::drawForSnapshot() {
  // The snapshot shows the texture whole.
  texture_.finish();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  setFrameState();
  drawExactOrTiles();
  // The view shows this frame only after its next draw, which starts over.
  rest_.refinement.shownExact();
  scheduleRefinement();
}

void TerrainProgram::drawSnapshotTile(const SnapshotTile& tile) {
  texture_.finish();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  setFrameState(&tile);
  drawExactOrTiles();
  // The view shows this frame only after its next draw, which starts over.
  rest_.refinement.shownExact();
  scheduleRefinement();
}

void TerrainProgram::reportRefusedTexture() {
  const Image& image = *grid_.texture();
  const std::string message = "The texture (" + std::to_string(image.width) + " x " + std::to_string(image.height) +
                              " pixels) does not fit this GL; drawing untextured";
  std::cerr << message << std::endl;
  if (statusLine) statusLine->value(message.c_str());
}

bool TerrainProgram::refineNow(double now) {
  const RefineStep step = drawNextPiece(now);
  if (step == RefineStep::kWhole) view->swap_buffers();
  return step == RefineStep::kPiece;
}

TerrainProgram::RefineStep TerrainProgram::drawNextPiece(double now) {
  if (!view || !view->shown() || !view->valid() || preparingExact()) return RefineStep::kNothing;
  const bool starting = rest_.refinement.state() == Refinement::State::kMoving;
  // A grid whose exact geometry does not fit memory rests on the finest
  // level of detail, drawn whole.
  // So does a tiled model, on its finest tiles in memory.
  const bool restsOnLod = restsOnTiles() || (drawsMovingFrames() && movingRenderer_->drawsRestPicture() &&
                                             !renderer_->fitsMemory(grid_));
  if (starting) {
    if (rest_.refinement.secondsUntilDue(now) > 0.0) return RefineStep::kNothing;
    view->make_current();
    setFrameState();
    std::vector<std::size_t> cells;
    if (restsOnLod)
      movingRenderer_->planRestPicture(grid_, cells);
    else
      renderer_->planColumns(grid_, cells);
    rest_.refinement.begin(now, std::move(cells));
    rest_.keptView.reset();
    rest_.passSaved = false;
    rest_.passView = viewInputs();
    // The tiles' plan makes buffers for a good part of a piece's time: the
    // first piece waits for the next call, so the loop answers between.
    if (restsOnTiles() && rest_.refinement.state() == Refinement::State::kRefining) {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      return RefineStep::kPiece;
    }
  }
  if (rest_.refinement.state() != Refinement::State::kRefining) return RefineStep::kNothing;
  view->make_current();
  if (rest_.passSaved) {
    rest_.passSaved = false;
    // The copy went with its context: the pass starts over.
    if (!rest_.target.restore(view->w(), view->h())) {
      rest_.refinement.restart(now);
      return RefineStep::kNothing;
    }
  }
  if (starting) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  setFrameState();
  const ColumnRange piece = rest_.refinement.takePiece(rest_.pacing.pieceBudget);
  const double began = steadySeconds();
  if (!restsOnLod)
    renderer_->renderColumns(grid_, piece.first, piece.last);
  else
    movingRenderer_->renderRestPieces(grid_, piece.first, piece.last);
  // Sent on to the rasteriser, whose threads work on it while the event
  // loop runs and the next piece is prepared; a later GL call waits for it
  // only when the one before is still being drawn.
  glFlush();
  if (rest_.pacing.adaptPieceBudget) rest_.pacing.pieceBudget = nextPieceBudget(rest_.pacing.pieceBudget, rest_.refinement.cellsIn(piece), steadySeconds() - began);
  if (!rest_.refinement.pieceDrawn()) return RefineStep::kPiece;
  if (rest_.target.save(view->w(), view->h())) rest_.keptView = rest_.passView;
  return RefineStep::kWhole;
}

void TerrainProgram::refineWhenIdle() {
  refineNow(steadySeconds());
  scheduleRefinement();
}

void TerrainProgram::scheduleRefinement() {
  const double wait = rest_.pacing.autoRefine ? rest_.refinement.secondsUntilDue(steadySeconds()) : -1.0;
  const bool wantIdle = wait == 0.0, wantTimeout = wait > 0.0;
  if (wantIdle)
    callbacks_.refinementPieces.idle();
  else
    callbacks_.refinementPieces.stop();
  // A restart moves the deadline, so the timeout is armed afresh.
  if (wantTimeout)
    callbacks_.refinementDue.after(wait);
  else
    callbacks_.refinementDue.stop();
}
