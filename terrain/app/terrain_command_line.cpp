// What the viewer's options with a value do: the view's size, the start
// camera, the Terrain menu's choices, and a snapshot written without any
// dialog once the grid is ready.
#include <FL/Fl_Window.H>

#include <cstdlib>
#include <iostream>
#include <string>

#include "imageio/image_format.h"
#include "shell/gl_view.h"
#include "terrain/app/terrain_frame.h"
#include "terrain/app/terrain_program.h"

namespace {

[[noreturn]] void failSnapshot(const std::string& message) {
  std::cerr << "terrain: " << message << std::endl;
  std::exit(1);
}

}  // namespace

void TerrainProgram::applyCommandLine() {
  if (commandLine_.viewSize) resizeView(commandLine_.viewSize->width, commandLine_.viewSize->height);
  if (commandLine_.snapshotSize) snapshotSize = *commandLine_.snapshotSize;
  applyViewerSettings(commandLine_, settings_);
  if (commandLine_.view) {
    views_.startView = *commandLine_.view;
    views_.startViewPending = true;
  }
  if (commandLine_.snapshotFile.empty()) return;
  if (namedFiles_ == 0) {
    std::cerr << "terrain: --snapshot wants a HEIGHT_FILE after the options\n" << usageText();
    std::exit(2);
  }
}

bool TerrainProgram::snapshotOnly() const { return !commandLine_.snapshotFile.empty(); }

void TerrainProgram::checkSnapshotFiles() {
  // Each file named takes a role in turn; one that could not be read leaves
  // the last role empty.
  const bool missing = !grid_.hasHeights() || (namedFiles_ >= 2 && !grid_.texture());
  if (missing) failSnapshot("no snapshot: not every file named could be read");
}

void TerrainProgram::takeCommandSnapshot() {
  // An iconic window (-iconic) makes no view until it is opened, and the
  // snapshot draws in the view's GL context.
  if (window && window->shown() && view && !view->shown()) window->show();
  // The view need not have drawn yet: the snapshot sets its GL state up
  // itself.
  const bool ready = view && view->shown() && !reading() && grid_.hasHeights() && !preparingExact();
  if (!ready || waitsForSnapshotTiles()) {
    callbacks_.commandSnapshot.after(kSnapshotPollSeconds);
    return;
  }
  std::string reason;
  if (!saveSnapshot(commandLine_.snapshotFile.c_str(), kFormatByExtension, reason)) failSnapshot(reason);
  std::exit(0);
}
