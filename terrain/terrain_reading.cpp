// The toolkit side of reading large command-line files behind the window:
// the worker's step, the timeout that polls it and what follows the read.
#include <FL/Fl.H>
#include <FL/Fl_Progress.H>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imageio/read_control.h"
#include "shell/gl_view.h"
#include "terrain/terrain_files.h"
#include "terrain/terrain_program.h"

namespace {

constexpr double kPollSeconds = 0.05;
const char* const kReadingHeights = "Reading heights";
const char* const kReadingTexture = "Reading the texture";

void readingPoll(void* data) { static_cast<TerrainProgram*>(data)->pollReading(); }

const char* stepFor(const StartupFiles& files) { return files.heights.empty() ? kReadingHeights : kReadingTexture; }

// Each file in order, as openFile takes them, telling the progress bar which
// role is being read and how far.
void readFiles(Preparation& preparation, StartupFiles& files, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (preparation.cancelled() || (!files.heights.empty() && files.texture)) return;
    const char* step = stepFor(files);
    preparation.report(step, 0.0);
    ReadControl control(preparation.cancelFlag(), [&preparation, step](double share) { preparation.report(step, share); });
    takeStartupFile(files, name.c_str(), preparation.cancelFlag());
  }
}

}  // namespace

void TerrainProgram::startReading() {
  stopReading();
  auto files = std::make_shared<StartupFiles>();
  // What was read before the window showed waits with the rest, so the view
  // stays grey until the whole grid goes in at once.
  files->heights = TerrainHeights{std::move(grid.heightImage), std::move(grid.heightField)};
  files->texture = std::move(grid.textureImage);
  std::vector<std::string> names = std::move(laterFiles_);
  laterFiles_.clear();
  readFiles_ = files;
  reading_ = true;
  const std::string first = stepFor(*files);
  std::vector<Preparation::Step> steps;
  steps.push_back(Preparation::Step{first, [files, names](Preparation& p) { readFiles(p, *files, names); }});
  if (!preparation.start(std::move(steps))) {
    // No thread to be had: read here, before the window shows.
    readFiles(preparation, *files, names);
    pollReading();
    return;
  }
  showProgress(first, 0.0);
  Fl::add_timeout(kPollSeconds, readingPoll, this);
}

void TerrainProgram::pollReading() {
  const PreparationStatus status = preparation.status();
  if (status.running) {
    showProgress(status.step, status.done);
    Fl::repeat_timeout(kPollSeconds, readingPoll, this);
    return;
  }
  preparation.cancel();
  if (progressBar) progressBar->hide();
  const std::shared_ptr<StartupFiles> files = std::move(readFiles_);
  if (!files) return;
  grid.heightImage = std::move(files->heights.image);
  grid.heightField = std::move(files->heights.field);
  grid.textureImage = std::move(files->texture);
  // The view stays grey while the choosers ask for what is missing.
  askForMissingFiles();
  std::unique_ptr<Image> texture = std::move(grid.textureImage);
  if (grid.heightField)
    replaceGrid(std::move(grid.heightField), std::move(texture));
  else
    replaceGrid(std::move(grid.heightImage), std::move(texture));
  if (view) view->redraw();
  showPointer();
}

void TerrainProgram::stopReading() {
  if (!reading_) return;
  Fl::remove_timeout(readingPoll, this);
  preparation.cancel();
  reading_ = false;
  readFiles_.reset();
  if (progressBar) progressBar->hide();
}
