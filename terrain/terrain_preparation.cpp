// The toolkit side of preparing a large grid: the worker's steps, the
// progress bar over the status strip and the timeout that polls it.
#include <FL/Fl.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>

#include <string>

#include "shell/gl_view.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/render/lod_renderer.h"
#include "terrain/terrain_program.h"

namespace {

constexpr double kPollSeconds = 0.05;

void preparationPoll(void* data) { static_cast<TerrainProgram*>(data)->pollPreparation(); }

void uploadTimeout(void* data) {
  if (static_cast<TerrainProgram*>(data)->uploadLevelOfDetail()) Fl::repeat_timeout(0.0, uploadTimeout, data);
}

}  // namespace

int TerrainProgram::run() {
  startPreparation();
  return GraphicsProgram::run();
}

void TerrainProgram::startPreparation() {
  preparation.cancel();
  Fl::remove_timeout(preparationPoll, this);
  Fl::remove_timeout(uploadTimeout, this);
  preparedBlocks_.reset();
  preparedLod_.reset();
  lodUploadBlocks_ = false;
  quietPreparation_ = false;
  if (!grid.hasCells()) return;
  const bool large = static_cast<long long>(grid.width()) * grid.height() >= kBackgroundPoints;
  auto* lod = dynamic_cast<LodRenderer*>(movingRenderer.get());
  if (!large && !lod) return;
  std::unique_ptr<CellBlocks> blocks;
  std::vector<Preparation::Step> steps;
  if (large) {
    blocks = std::make_unique<CellBlocks>();
    CellBlocks* out = blocks.get();
    steps.push_back(Preparation::Step{"Finding the visible blocks", [this, out](Preparation& p) {
                                        buildCellBlocksInParallel(
                                            grid, kBlockCells, *out, [&p](double share) { p.report(share); },
                                            p.cancelFlag());
                                      }});
  }
  std::unique_ptr<LodMesh>* lodOut = &preparedLod_;
  if (lod)
    steps.push_back(Preparation::Step{"Building the level of detail", [this, lodOut](Preparation& p) {
                                        LodBuildOptions options;
                                        options.cancel = p.cancelFlag();
                                        options.progress = [&p](const char*, double done) { p.report(done); };
                                        *lodOut = buildLodMesh(grid, options);
                                      }});
  preparedRevision_ = grid.revision();
  const std::string first = steps.front().name + " ...";
  if (!preparation.start(std::move(steps))) return;
  preparedBlocks_ = std::move(blocks);
  // A small grid draws exact frames meanwhile, without a progress bar.
  quietPreparation_ = !large;
  if (quietPreparation_) {
    Fl::add_timeout(kPollSeconds, preparationPoll, this);
    return;
  }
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
    if (progressBar && !quietPreparation_) {
      const std::string label = status.step + " ...";
      if (!progressBar->label() || label != progressBar->label()) progressBar->copy_label(label.c_str());
      progressBar->value(static_cast<float>(status.done));
    }
    Fl::repeat_timeout(kPollSeconds, preparationPoll, this);
    return;
  }
  preparation.cancel();
  if (preparedBlocks_ && status.finished >= 1 && preparedRevision_ == grid.revision())
    if (auto* cached = dynamic_cast<CachedRenderer*>(renderer.get()))
      cached->adoptBlocks(preparedRevision_, std::move(*preparedBlocks_));
  preparedBlocks_.reset();
  auto* lod = dynamic_cast<LodRenderer*>(movingRenderer.get());
  if (lod && preparedLod_ && preparedLod_->revision == grid.revision() && view && view->shown()) {
    view->make_current();
    lod->setMesh(std::move(preparedLod_));
    // A large grid's frames wait for the coarsest chunks and the normal map.
    lodUploadBlocks_ = !quietPreparation_;
    Fl::add_timeout(0.0, uploadTimeout, this);
  }
  preparedLod_.reset();
  const bool quiet = quietPreparation_;
  quietPreparation_ = false;
  if (progressBar) progressBar->hide();
  if (view && !quiet) view->redraw();
}

bool TerrainProgram::uploadLevelOfDetail() {
  auto* lod = dynamic_cast<LodRenderer*>(movingRenderer.get());
  if (!lod || !view || !view->shown()) {
    lodUploadBlocks_ = false;
    return false;
  }
  view->make_current();
  const bool done = lod->uploadStep(kUploadSliceBytes);
  if (lodUploadBlocks_ && (done || lod->ready())) {
    // The coarsest chunks and the normal map are in: frames can start.
    lodUploadBlocks_ = false;
    view->redraw();
  }
  return !done;
}
