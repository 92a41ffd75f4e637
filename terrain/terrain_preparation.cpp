// The toolkit side of preparing a large grid: the worker's steps, the
// progress bar over the status strip and the timeout that polls it.
#include <FL/Fl.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>

#include <string>

#include "shell/gl_view.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/terrain_program.h"

namespace {

constexpr double kPollSeconds = 0.05;

// FLTK takes a plain function and a pointer; removing the timeout needs this same pair.
void preparationPoll(void* data) { static_cast<TerrainProgram*>(data)->pollPreparation(); }

}  // namespace

// Preparation starts before the event loop, which is what fires the polling timeout.
int TerrainProgram::run() {
  startPreparation();
  return GraphicsProgram::run();
}

void TerrainProgram::startPreparation() {
  // The earlier run is cancelled and its poll removed before its blocks are released, because its
  // step writes to them through a raw pointer.
  preparation.cancel();
  Fl::remove_timeout(preparationPoll, this);
  preparedBlocks_.reset();
  // The product is taken in long long, since two large int sides could overflow.
  if (!grid.hasCells() || static_cast<long long>(grid.width()) * grid.height() < kBackgroundPoints) return;
  auto blocks = std::make_unique<CellBlocks>();
  // Moving the unique_ptr later hands over ownership but leaves the object where it is, so the
  // step's pointer stays valid.
  CellBlocks* out = blocks.get();
  std::vector<Preparation::Step> steps;
  steps.push_back(Preparation::Step{"Finding the visible blocks", [this, out](Preparation& p) {
                                      buildCellBlocksInParallel(
                                          grid, kBlockCells, *out, [&p](double share) { p.report(share); },
                                          p.cancelFlag());
                                    }});
  // Kept so that the poll can tell whether the grid changed while the worker ran.
  preparedRevision_ = grid.revision();
  // Copied now, because the steps are moved away on the next line.
  const std::string first = steps.front().name + " ...";
  // When the start fails, the local blocks are freed on return and no poll is set.
  if (!preparation.start(std::move(steps))) return;
  preparedBlocks_ = std::move(blocks);
  // The bar is made once and reused; between begin and end FLTK adds it to the window as a child.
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
      // The label may be null, so that is tested before the comparison, and it is copied only when
      // the step's name changes.
      if (!progressBar->label() || label != progressBar->label()) progressBar->copy_label(label.c_str());
      progressBar->value(static_cast<float>(status.done));
    }
    // The timeout fires once, so each poll that finds the worker running sets the next.
    Fl::repeat_timeout(kPollSeconds, preparationPoll, this);
    return;
  }
  preparation.cancel();
  // Blocks are handed over only when the single step finished and the grid still has the revision
  // they were built from; otherwise, or with another kind of renderer, the reset below drops them.
  if (preparedBlocks_ && status.finished == 1 && preparedRevision_ == grid.revision())
    if (auto* cached = dynamic_cast<CachedRenderer*>(renderer.get()))
      cached->adoptBlocks(preparedRevision_, std::move(*preparedBlocks_));
  preparedBlocks_.reset();
  if (progressBar) progressBar->hide();
  if (view) view->redraw();
  showPointer();
}
