#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "terrain/export/mesh_export.h"
#include "terrain/grid/terrain_grid.h"
#include "terrain/work/preparation.h"

// A mesh export on a worker thread of its own, so the caller's thread
// stays free. The worker reads the grid until the job is no longer
// running: the caller keeps the grid as it is until then, or cancels.
class MeshExportJob {
 public:
  // Starts writing the grid's mesh to path (see exportMesh); the options'
  // progress and cancel are the job's own. False, with nothing started,
  // while an export runs or when no thread can be had.
  bool start(const TerrainGrid& grid, const std::string& path, MeshExportOptions options);
  bool running() const { return worker_.running(); }
  // The step the export is at ("Exporting the mesh: STEP") and the share
  // of the whole done.
  PreparationStatus status() const { return worker_.status(); }
  // Stops the export at its next check and waits for the worker; no file
  // is written and there is no result.
  void cancel();
  // Once the export has ended by itself: its result, handed over once.
  std::optional<MeshExportResult> takeResult();
  // The file of the export last started.
  const std::string& path() const { return path_; }

 private:
  Preparation worker_;
  std::string path_;
  std::mutex mutex_;
  std::optional<MeshExportResult> result_;
};
