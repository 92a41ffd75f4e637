// The toolkit side of preparing a large grid: the worker's steps, the
// progress bar over the status strip and the timeout that polls it.
#include <FL/Fl.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>

#include <memory>
#include <string>

#include "shell/gl_view.h"
#include "terrain/app/terrain_program.h"
#include "terrain/work/cached_heap.h"
#include "terrain/work/clock.h"

namespace {

constexpr double kPollSeconds = 0.05;
// A slice of what the steps made, copied into GL between polls.
constexpr double kTakeSliceSeconds = 0.02;
// A slice of the level-of-detail upload: a few milliseconds of copying.
constexpr std::size_t kUploadSliceBytes = std::size_t(8) << 20;

}  // namespace

int TerrainProgram::run() {
  if (!loader_.hasFilesToRead())
    startPreparation();
  else
    startReading();
  if (snapshotOnly()) callbacks_.commandSnapshot.after(0.0);
  return GraphicsProgram::run();
}

bool TerrainProgram::preparing() {
  const bool moving = settings_.levelOfDetail && movingRenderer_;
  return loader_.preparing(moving, moving && movingRenderer_->ready());
}

void TerrainProgram::startPreparation() {
  loader_.cancel();
  callbacks_.preparationPoll.stop();
  callbacks_.lodUpload.stop();
  if (!grid_.hasCells() || static_cast<long long>(grid_.width()) * grid_.height() < kBackgroundPoints) {
    loader_.startPreparing({}, {});
    return;
  }
  std::vector<Preparation::Step> steps;
  std::vector<std::function<void()>> takes;
  // The moving frames' data first: the first picture comes from it.
  if (TerrainRenderer* moving = movingRenderer_.get()) {
    Preparation::Step step;
    if (moving->backgroundStep(grid_, step)) {
      steps.push_back(std::move(step));
      takes.push_back([this, moving] {
        if (moving != movingRenderer_.get()) return;
        moving->takePrepared(grid_);
        if (!moving->uploading()) return;
        loader_.uploadStarted();
        callbacks_.lodUpload.idle();
      });
    }
  }
  // The pointer's height pyramid: built at the first readout otherwise,
  // a pause of a second at 16385 x 16385.
  auto pyramid = std::make_shared<HeightPyramid>();
  steps.push_back(Preparation::Step{"Measuring heights for the pointer",
                                    [this, pyramid](Preparation& p) { pyramid->build(grid_, p.cancelFlag()); }});
  takes.push_back([this, pyramid] {
    if (pyramid->isFor(grid_)) pointer_.probe.adopt(std::move(*pyramid));
  });
  if (TerrainRenderer* exact = renderer_.get()) {
    Preparation::Step step;
    if (exact->backgroundStep(grid_, step)) {
      steps.push_back(std::move(step));
      takes.push_back([this, exact] { exact->takePrepared(grid_); });
    }
  }
  const std::string first = steps.empty() ? std::string() : steps.front().name;
  if (!loader_.startPreparing(std::move(steps), std::move(takes))) return;
  if (!exportingMesh()) showProgress(first, 0.0);
  callbacks_.preparationPoll.after(kPollSeconds);
}

void TerrainProgram::pollPreparation() {
  const PreparationStatus status = loader_.status();
  const bool hadPicture = !preparing();
  // What the steps have made so far goes into GL a slice at a time.
  if (status.running && view && view->shown()) {
    view->make_current();
    for (TerrainRenderer* r : {renderer_.get(), movingRenderer_.get()})
      if (r) r->takeSlice(grid_, kTakeSliceSeconds);
  }
  // Each step's result is taken as soon as the step is done.
  loader_.takeFinished(status);
  if (status.running) {
    // A mesh export's progress has the bar while it runs.
    if (!exportingMesh()) showProgress(status.step, status.done);
    if (hadPicture != !preparing() && view) view->redraw();
    callbacks_.preparationPoll.again(kPollSeconds);
    return;
  }
  if (statusStrip_.progressBar && !exportingMesh()) statusStrip_.progressBar->hide();
  // What the worker's threads freed goes back to the system now, not at
  // the next preparation.
  releaseFreeMemory();
  if (view) view->redraw();
  showPointer();
}

void TerrainProgram::showProgress(const std::string& step, double done) {
  if (!statusStrip_.progressBar && window && statusLine) {
    window->begin();
    statusStrip_.progressBar = new Fl_Progress(statusLine->x(), statusLine->y(), statusLine->w(), statusLine->h());
    statusStrip_.progressBar->minimum(0.0f);
    statusStrip_.progressBar->maximum(1.0f);
    // White on dark blue and on dark grey: the label, centred, reads on
    // the done part and on the rest alike.
    statusStrip_.progressBar->selection_color(FL_DARK_BLUE);
    statusStrip_.progressBar->color(FL_DARK3);
    statusStrip_.progressBar->labelcolor(FL_WHITE);
    window->end();
  }
  if (!statusStrip_.progressBar) return;
  const std::string label = step + " ...";
  if (!statusStrip_.progressBar->label() || label != statusStrip_.progressBar->label()) statusStrip_.progressBar->copy_label(label.c_str());
  statusStrip_.progressBar->value(static_cast<float>(done));
  statusStrip_.progressBar->show();
}

void TerrainProgram::uploadLodSlices() {
  TerrainRenderer* moving = movingRenderer_.get();
  bool done = !moving || !view || !view->shown();
  if (!done) {
    const bool hadPicture = !preparing();
    view->make_current();
    const double start = steadySeconds();
    while (!done && steadySeconds() - start < kUploadSliceSeconds) done = moving->uploadStep(kUploadSliceBytes);
    if (hadPicture != !preparing() || done) view->redraw();
  }
  if (done) {
    callbacks_.lodUpload.stop();
    loader_.uploadDone();
    releaseFreeMemory();
  }
}
