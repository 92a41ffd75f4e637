/*
 * Runs exportMesh as the single step of a worker and holds its result until it is fetched once;
 * mutex_ guards result_, which both threads touch, while the step works on its own copy of the
 * path and a reference to the grid.
 */
#include "terrain/export/mesh_export_job.h"

#include <utility>
#include <vector>

bool MeshExportJob::start(const TerrainGrid& grid, const std::string& path, MeshExportOptions options) {
  if (worker_.running()) return false;
  // The worker before is done; joining it here keeps the result below ours.
  worker_.cancel();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    result_.reset();
  }
  path_ = path;
  std::vector<Preparation::Step> steps;
  steps.push_back({"Exporting the mesh", [this, &grid, path, options](Preparation& worker) mutable {
                     options.cancel = worker.cancelFlag();
                     options.progress = [&worker](const char* step, double done) {
                       worker.report(std::string("Exporting the mesh: ") + step, done);
                     };
                     MeshExportResult result = exportMesh(grid, path, options);
                     if (worker.cancelled()) return;
                     std::lock_guard<std::mutex> lock(mutex_);
                     result_ = std::move(result);
                   }});
  return worker_.start(std::move(steps));
}

void MeshExportJob::cancel() {
  worker_.cancel();
  // Cleared only after the worker has stopped, so a result stored just before the cancel goes too.
  std::lock_guard<std::mutex> lock(mutex_);
  result_.reset();
}

std::optional<MeshExportResult> MeshExportJob::takeResult() {
  if (worker_.running()) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<MeshExportResult> taken = std::move(result_);
  // A moved-from optional still holds a value, so without the reset a second call would hand over
  // a hollow result.
  result_.reset();
  return taken;
}
