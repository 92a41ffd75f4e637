// The toolkit side of preparing a large grid: the worker's steps, the
// progress bar over the status strip and the timeout that polls it.
#include <FL/Fl.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>

#include <string>

#include "shell/gl_view.h"
#include "terrain/terrain_program.h"

namespace {

constexpr double kPollSeconds = 0.05;

void preparationPoll(void* data) { static_cast<TerrainProgram*>(data)->pollPreparation(); }

}  // namespace

int TerrainProgram::run() {
  startPreparation();
  return GraphicsProgram::run();
}

void TerrainProgram::startPreparation() {
  preparation.cancel();
  Fl::remove_timeout(preparationPoll, this);
  awaitingPrepared_ = false;
  if (!grid.hasCells() || static_cast<long long>(grid.width()) * grid.height() < kBackgroundPoints) return;
  std::vector<Preparation::Step> steps;
  for (TerrainRenderer* r : {renderer.get(), movingRenderer.get()}) {
    Preparation::Step step;
    if (r && r->backgroundStep(grid, step)) steps.push_back(std::move(step));
  }
  if (steps.empty()) return;
  preparedSteps_ = steps.size();
  const std::string first = steps.front().name + " ...";
  if (!preparation.start(std::move(steps))) return;
  awaitingPrepared_ = true;
  if (!progressBar && window && statusLine) {
    window->begin();
    progressBar = new Fl_Progress(statusLine->x(), statusLine->y(), statusLine->w(), statusLine->h());
    progressBar->minimum(0.0f);
    progressBar->maximum(1.0f);
    progressBar->selection_color(FL_DARK_BLUE);
    progressBar->labelcolor(FL_WHITE);
    window->end();
  }
  if (progressBar) {
    progressBar->value(0.0f);
    progressBar->copy_label(first.c_str());
    progressBar->show();
  }
  Fl::add_timeout(kPollSeconds, preparationPoll, this);
}

void TerrainProgram::pollPreparation() {
  const PreparationStatus status = preparation.status();
  if (status.running) {
    if (progressBar) {
      const std::string label = status.step + " ...";
      if (!progressBar->label() || label != progressBar->label()) progressBar->copy_label(label.c_str());
      progressBar->value(static_cast<float>(status.done));
    }
    Fl::repeat_timeout(kPollSeconds, preparationPoll, this);
    return;
  }
  preparation.cancel();
  awaitingPrepared_ = false;
  if (static_cast<std::size_t>(status.finished) == preparedSteps_)
    for (TerrainRenderer* r : {renderer.get(), movingRenderer.get()})
      if (r) r->takePrepared(grid);
  if (progressBar) progressBar->hide();
  if (view) view->redraw();
}
