#include "terrain/app/grid_loader.h"

#include <atomic>
#include <utility>

#include "imageio/read_control.h"

namespace {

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
    if (!files.heights.empty()) files.heightsName = toRead.heights;
    if (files.heights.empty() && !cancel->load()) reportUnreadable("terrain", toRead.heights);
  }
  if (!toRead.texture.empty() && !files.texture && !cancel->load()) {
    FollowedRead followed(preparation, kReadingTexture);
    files.texture = readPicture(toRead.texture.c_str());
    if (!files.texture && !cancel->load()) reportUnreadable("texture", toRead.texture);
  }
}

}  // namespace

bool GridLoader::asksForTexture() {
  if (textureAsked_) return false;
  textureAsked_ = true;
  return true;
}

std::string GridLoader::startReading(StartupFiles already) {
  cancel();
  auto files = std::make_shared<StartupFiles>(std::move(already));
  FilesToRead toRead{std::move(later_), std::move(chosenHeights_), std::move(chosenTexture_)};
  later_.clear();
  chosenHeights_.clear();
  chosenTexture_.clear();
  read_ = files;
  phase_ = Phase::kReading;
  const std::string first = toRead.named.empty() && toRead.heights.empty() ? kReadingTexture : stepFor(*files);
  std::vector<Preparation::Step> steps;
  steps.push_back(Preparation::Step{first, [files, toRead](Preparation& p) { readFiles(p, *files, toRead); }});
  // No thread to be had: read here, before the window shows.
  if (!worker_.start(std::move(steps))) readFiles(worker_, *files, toRead);
  return first;
}

std::shared_ptr<StartupFiles> GridLoader::readingDone() {
  if (phase_ != Phase::kReading || worker_.running()) return nullptr;
  worker_.cancel();
  phase_ = Phase::kChoosing;
  return std::move(read_);
}

bool GridLoader::startPreparing(std::vector<Preparation::Step> steps, std::vector<std::function<void()>> takes) {
  cancel();
  phase_ = Phase::kReady;
  if (steps.empty() || !worker_.start(std::move(steps))) return false;
  takes_ = std::move(takes);
  phase_ = Phase::kPreparing;
  return true;
}

void GridLoader::takeFinished(const PreparationStatus& status) {
  // A take may start an upload or cancel the loader; each runs once.
  while (taken_ < static_cast<std::size_t>(status.finished) && taken_ < takes_.size()) {
    const std::size_t k = taken_++;
    takes_[k]();
  }
  if (status.running || (phase_ != Phase::kPreparing && phase_ != Phase::kUploading)) return;
  // Steps that did not finish leave nothing to take.
  worker_.cancel();
  takes_.clear();
  taken_ = 0;
  if (phase_ == Phase::kPreparing) phase_ = Phase::kReady;
}

void GridLoader::uploadStarted() { phase_ = Phase::kUploading; }

void GridLoader::uploadDone() {
  if (phase_ != Phase::kUploading) return;
  phase_ = worker_.running() || taken_ < takes_.size() ? Phase::kPreparing : Phase::kReady;
}

void GridLoader::cancel() {
  worker_.cancel();
  takes_.clear();
  taken_ = 0;
  read_.reset();
  phase_ = Phase::kIdle;
}

bool GridLoader::preparing(bool movingFrames, bool movingReady) const {
  switch (phase_) {
    case Phase::kIdle:
    case Phase::kReady:
      return false;
    case Phase::kReading:
    case Phase::kChoosing:
    case Phase::kPreparing:
      return true;
    case Phase::kUploading:
      return movingFrames ? !movingReady : exactPending();
  }
  return false;
}

bool GridLoader::exactPending() const {
  if (phase_ == Phase::kReading || phase_ == Phase::kChoosing) return true;
  return worker_.running() || taken_ < takes_.size();
}
