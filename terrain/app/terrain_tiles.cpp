// The toolkit side of a tiled model: the poll of its tiles as they arrive,
// the progress bar of those still being fetched, the picture at rest and
// the snapshot drawn from the finest tiles in memory.
#include <FL/Fl_Progress.H>

#include <algorithm>
#include <iostream>
#include <string>

#include "shell/gl_view.h"
#include "terrain/app/terrain_program.h"
#include "terrain/render/moving_renderer.h"
#include "terrain/work/clock.h"

namespace {

// How long a --snapshot of a tiled model waits for the tiles it needs.
constexpr double kSnapshotTileSeconds = 60.0;

}  // namespace

TerrainRenderer* TerrainProgram::movingRenderer() const {
  if (const auto* moving = dynamic_cast<const MovingRenderer*>(movingRenderer_.get())) return &moving->drawing();
  return movingRenderer_.get();
}

void TerrainProgram::followTiles() {
  statusStrip_.fetchPeak = 0;
  if (grid_.heights().tiles())
    callbacks_.tilesPoll.after(kTilesPollSeconds);
  else
    callbacks_.tilesPoll.stop();
}

void TerrainProgram::pollTiles() {
  TerrainRenderer* moving = movingRenderer_.get();
  if (!grid_.heights().tiles() || !moving) {
    callbacks_.tilesPoll.stop();
    return;
  }
  const bool atRest = rest_.keptView && rest_.refinement.state() != Refinement::State::kRefining;
  if ((moving->takeTileArrivals() || (atRest && !moving->restPictureComplete())) && view) {
    // Finer tiles came, or the picture at rest had no time for all it
    // wanted: it is drawn again.
    rest_.keptView.reset();
    rest_.refinement.restart(steadySeconds());
    view->redraw();
  }
  for (const std::string& message : moving->takeTileMessages()) showMessage(message);
  const std::size_t missing = moving->tilesMissing();
  // The bar tells of a read, a preparation or an export first.
  const bool barFree = !loader_.workerRunning() && !statusStrip_.meshExport.running();
  if (missing > 0 && barFree) {
    statusStrip_.fetchPeak = std::max(statusStrip_.fetchPeak, missing);
    showProgress("Fetching " + std::to_string(missing) + (missing == 1 ? " tile" : " tiles"),
                 1.0 - static_cast<double>(missing) / statusStrip_.fetchPeak);
  } else if (missing == 0 && statusStrip_.fetchPeak > 0) {
    statusStrip_.fetchPeak = 0;
    if (statusStrip_.progressBar && barFree) statusStrip_.progressBar->hide();
  }
  callbacks_.tilesPoll.again(kTilesPollSeconds);
}

bool TerrainProgram::restsOnTiles() {
  return grid_.heights().tiles() && drawsMovingFrames() && movingRenderer_->drawsRestPicture();
}

void TerrainProgram::drawExactOrTiles() {
  if (restsOnTiles())
    movingRenderer_->renderAtRest(grid_);
  else
    renderer_->render(grid_);
}

bool TerrainProgram::waitsForSnapshotTiles() {
  if (!grid_.heights().tiles() || !settings_.levelOfDetail || !movingRenderer_) return false;
  static const double began = steadySeconds();
  // The picture at rest in the view's back buffer, which the next frame
  // clears: it tells the cache which tiles the snapshot needs (and has the
  // moving renderer take up the tiled model).
  view->make_current();
  setFrameState();
  movingRenderer_->renderAtRest(grid_);
  if (!restsOnTiles()) return false;
  // Tiles in memory whose buffers the picture had no time to make are made
  // at the next look.
  const std::size_t missing = movingRenderer_->tilesMissing();
  if (missing == 0 && movingRenderer_->restPictureComplete()) return false;
  if (steadySeconds() - began < kSnapshotTileSeconds) return true;
  std::cerr << "terrain: " << missing << (missing == 1 ? " tile was" : " tiles were")
            << " still being fetched after " << kSnapshotTileSeconds
            << " s; the snapshot shows coarser ones in their place" << std::endl;
  return false;
}
