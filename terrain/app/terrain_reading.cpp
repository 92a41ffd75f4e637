// The toolkit side of reading large command-line files behind the window:
// the worker's step, the timeout that polls it and what follows the read.
#include <FL/Fl.H>
#include <FL/Fl_Progress.H>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imageio/read_control.h"
#include "shell/gl_view.h"
#include "terrain/files/terrain_files.h"
#include "terrain/app/terrain_program.h"

namespace {

constexpr double kPollSeconds = 0.05;
const char* const kReadingHeights = "Reading heights";
const char* const kReadingTexture = "Reading the texture";

const char* stepFor(const StartupFiles& files) { return files.heights.empty() ? kReadingHeights : kReadingTexture; }

// What a reading behind the window is to read: command-line names, whose
// roles follow from which of them can be read, and the choosers' picks.
struct FilesToRead {
  std::vector<std::string> named;
  std::string heights;
  std::string texture;
};

// Tells the progress bar the step and how far the read under it has got.
class FollowedRead {
 public:
  FollowedRead(Preparation& preparation, const char* step)
      : control_(preparation.cancelFlag(), [&preparation, step](double share) { preparation.report(step, share); }) {
    preparation.report(step, 0.0);
  }

 private:
  ReadControl control_;
};

// The command-line files in order, as openFile takes them, then the picks;
// a pick that cannot be read is named as the choosers name it.
void readFiles(Preparation& preparation, StartupFiles& files, const FilesToRead& toRead) {
  const std::atomic<bool>* cancel = preparation.cancelFlag();
  for (const std::string& name : toRead.named) {
    if (cancel->load() || (!files.heights.empty() && files.texture)) return;
    FollowedRead followed(preparation, stepFor(files));
    takeStartupFile(files, name.c_str(), cancel);
  }
  if (!toRead.heights.empty() && files.heights.empty() && !cancel->load()) {
    FollowedRead followed(preparation, kReadingHeights);
    files.heights = readHeights(toRead.heights.c_str());
    if (files.heights.empty() && !cancel->load()) reportUnreadable("terrain", toRead.heights);
  }
  if (!toRead.texture.empty() && !files.texture && !cancel->load()) {
    FollowedRead followed(preparation, kReadingTexture);
    files.texture = readPicture(toRead.texture.c_str());
    if (!files.texture && !cancel->load()) reportUnreadable("texture", toRead.texture);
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
  FilesToRead toRead{std::move(laterFiles_), std::move(chosenHeights_), std::move(chosenTexture_)};
  laterFiles_.clear();
  chosenHeights_.clear();
  chosenTexture_.clear();
  readFiles_ = files;
  reading_ = true;
  const std::string first = toRead.named.empty() && toRead.heights.empty() ? kReadingTexture : stepFor(*files);
  std::vector<Preparation::Step> steps;
  steps.push_back(Preparation::Step{first, [files, toRead](Preparation& p) { readFiles(p, *files, toRead); }});
  if (!preparation.start(std::move(steps))) {
    // No thread to be had: read here, before the window shows.
    readFiles(preparation, *files, toRead);
    pollReading();
    return;
  }
  showProgress(first, 0.0);
  readingPoll_.after(kPollSeconds);
}

void TerrainProgram::pollReading() {
  const PreparationStatus status = preparation.status();
  if (status.running) {
    showProgress(status.step, status.done);
    readingPoll_.again(kPollSeconds);
    return;
  }
  preparation.cancel();
  if (progressBar) progressBar->hide();
  const std::shared_ptr<StartupFiles> files = std::move(readFiles_);
  if (!files) return;
  grid.heightImage = std::move(files->heights.image);
  grid.heightField = std::move(files->heights.field);
  grid.textureImage = std::move(files->texture);
  // The view stays grey while the choosers ask for what is missing, and
  // while a large file picked there is read.
  if (askForMissingFiles()) {
    startReading();
    return;
  }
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
  readingPoll_.stop();
  preparation.cancel();
  reading_ = false;
  readFiles_.reset();
  if (progressBar) progressBar->hide();
}
