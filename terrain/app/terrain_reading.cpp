// The toolkit side of reading large command-line files behind the window:
// the worker's step, the timeout that polls it and what follows the read.
#include <FL/Fl.H>
#include <FL/Fl_Progress.H>

#include <memory>
#include <string>
#include <utility>

#include "shell/gl_view.h"
#include "terrain/files/terrain_files.h"
#include "terrain/app/terrain_program.h"
#include "terrain/views/views_file.h"

namespace {

constexpr double kPollSeconds = 0.05;

}  // namespace

void TerrainProgram::startReading() {
  stopReading();
  // What was read before the window showed waits with the rest, so the view
  // stays grey until the whole grid goes in at once.
  StartupFiles already{grid_.releaseHeights(), grid_.releaseTexture()};
  const std::string first = loader_.startReading(std::move(already));
  if (!loader_.workerRunning()) {
    pollReading();
    return;
  }
  showProgress(first, 0.0);
  callbacks_.readingPoll.after(kPollSeconds);
}

void TerrainProgram::pollReading() {
  const PreparationStatus status = loader_.status();
  if (status.running) {
    showProgress(status.step, status.done);
    callbacks_.readingPoll.again(kPollSeconds);
    return;
  }
  if (statusStrip_.progressBar) statusStrip_.progressBar->hide();
  const std::shared_ptr<StartupFiles> files = loader_.readingDone();
  if (!files) return;
  if (!files->heightsName.empty()) views_.heightsKey = viewsKey(files->heightsName);
  grid_.replace(std::move(files->heights), std::move(files->texture));
  // The view stays grey while the choosers ask for what is missing, and
  // while a large file picked there is read.
  if (askForMissingFiles()) {
    startReading();
    return;
  }
  std::unique_ptr<Image> colours = grid_.releaseTexture();
  const std::string key = views_.heightsKey;
  replaceGrid(grid_.releaseHeights(), std::move(colours), key);
  if (view) view->redraw();
  showPointer();
}

void TerrainProgram::stopReading() {
  if (!reading()) return;
  callbacks_.readingPoll.stop();
  loader_.cancel();
  if (statusStrip_.progressBar) statusStrip_.progressBar->hide();
}
