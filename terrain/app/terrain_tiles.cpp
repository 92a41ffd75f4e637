// The toolkit side of a tiled model: the poll of its tiles as they arrive,
// the progress bar of those still being fetched, the picture at rest and
// the snapshots drawn from the finest tiles in memory, which wait for them.
#include <FL/Fl_Progress.H>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "shell/dialogs.h"
#include "shell/gl_view.h"
#include "shell/snapshot_texts.h"
#include "terrain/app/terrain_program.h"
#include "terrain/render/moving_renderer.h"
#include "terrain/work/clock.h"

namespace {

// How long a snapshot of a tiled model waits for the tiles it needs:
// TERRAIN_SNAPSHOT_TILE_SECONDS when it is a number of seconds from 0 to a
// day, else a minute.
double snapshotTileSeconds() {
  constexpr double kDefault = 60.0;
  const char* text = std::getenv("TERRAIN_SNAPSHOT_TILE_SECONDS");
  if (!text || !*text) return kDefault;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  return *end == '\0' && std::isfinite(seconds) && seconds >= 0.0 && seconds <= 86400.0 ? seconds : kDefault;
}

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
    // The readout follows the finer tiles, unless a message holds the line.
    if (!callbacks_.messageEnd.armed()) showPointer();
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

bool TerrainProgram::snapshotTilesIn() {
  if (snapshotOnly()) {
    // The picture at rest in the view's back buffer, which the next frame
    // clears: it tells the cache which tiles the snapshot needs (and has
    // the moving renderer take up the tiled model).
    view->make_current();
    setFrameState();
    movingRenderer_->renderAtRest(grid_);
  } else if (!rest_.keptView || !(*rest_.keptView == viewInputs())) {
    // The view's picture at rest, drawn again as tiles arrive, is not whole.
    return !restsOnTiles();
  }
  if (!restsOnTiles()) return true;
  // Tiles in memory whose buffers the picture had no time to make are made
  // at the next look.
  return movingRenderer_->tilesMissing() == 0 && movingRenderer_->restPictureComplete();
}

bool TerrainProgram::waitsForSnapshotTiles() {
  SnapshotWait& wait = statusStrip_.snapshotWait;
  if (!grid_.heights().tiles() || !settings_.levelOfDetail || !movingRenderer_ || !view || snapshotTilesIn()) {
    wait.began = -1.0;
    return false;
  }
  if (wait.began < 0.0) wait.began = steadySeconds();
  const double limit = snapshotTileSeconds();
  if (steadySeconds() - wait.began < limit) return true;
  wait.began = -1.0;
  const std::size_t missing = movingRenderer_->tilesMissing();
  std::ostringstream text;
  text << missing << (missing == 1 ? " tile was" : " tiles were") << " still being fetched after " << limit
       << " s; the snapshot shows coarser ones in their place";
  std::cerr << "terrain: " << text.str() << std::endl;
  if (!snapshotOnly()) showMessage(text.str());
  return false;
}

void TerrainProgram::requestSnapshot(int format) {
  if (!grid_.heights().tiles() || !settings_.levelOfDetail || !movingRenderer_ || !view || snapshotTilesIn()) {
    snapshot(format);
    return;
  }
  SnapshotWait& wait = statusStrip_.snapshotWait;
  if (!wait.path.empty()) {
    showMessage("A snapshot is already waiting for its tiles");
    return;
  }
  SnapshotTexts texts;
  if (!snapshotTexts(format, texts)) return;
  // The file first, as the tiles come in behind the dialog.
  const char* chosen = chooseFile(texts.title.c_str(), texts.pattern.c_str(), texts.fileName.c_str());
  if (!chosen) return;
  wait.path = chosen;
  wait.format = format;
  wait.began = steadySeconds();
  pollSnapshotWait();
}

void TerrainProgram::pollSnapshotWait() {
  SnapshotWait& wait = statusStrip_.snapshotWait;
  if (wait.path.empty()) return;
  if (waitsForSnapshotTiles()) {
    callbacks_.snapshotWait.after(kSnapshotPollSeconds);
    return;
  }
  const SnapshotWait taken = wait;
  wait = SnapshotWait{};
  std::string reason;
  if (!saveSnapshot(taken.path.c_str(), taken.format, reason)) showAlert(reason.c_str());
}
