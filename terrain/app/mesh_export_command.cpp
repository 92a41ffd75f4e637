/*
 * Writes the grid as a mesh file by two routes. The command-line route reads the files, exports
 * and reports within one call and gives back an exit status. The menu route asks for a path and a
 * height error, starts the job kept in statusStrip_.meshExport, and leaves a timed poll to show
 * progress and, once the job has stopped running, to take and report its result. One export runs
 * at a time from the menu, and cleanup cancels it before the base class cleans up.
 */
#include "terrain/app/mesh_export_command.h"

#include <FL/Fl_Progress.H>

#include <iostream>
#include <optional>
#include <string>

#include "shell/dialogs.h"
#include "terrain/app/terrain_program.h"
#include "terrain/export/mesh_export.h"
#include "terrain/files/terrain_files.h"
#include "terrain/grid/vertical_scale.h"

namespace {

constexpr double kExportPollSeconds = 0.05;

std::string summary(const std::string& path, const MeshExportResult& result) {
  return "Wrote " + path + ": " + std::to_string(result.vertices) + " vertices, " +
         std::to_string(result.triangles) + " triangles";
}

}  // namespace

int exportMeshFromCommandLine(const MeshExportRequest& request) {
  StartupFiles files;
  for (const std::string& name : request.files) takeStartupFile(files, name.c_str());
  // A name that gave nothing does not end the loop above. Only missing heights fail the command,
  // so a missing texture still gives a mesh.
  if (files.heights.empty()) {
    std::cerr << "terrain: no height data to export a mesh from\n";
    return 1;
  }
  TerrainGrid grid;
  grid.replace(std::move(files.heights), std::move(files.texture));
  setGridScale(grid, true, 1.0);
  MeshExportOptions options;
  options.maxError = request.maxError;
  std::string shown;
  // Called many times within a step, this prints only when the step's name changes. It writes to
  // the error stream, which leaves standard output to the summary line alone.
  options.progress = [&shown](const char* step, double) {
    if (shown == step) return;
    shown = step;
    std::cerr << "Exporting the mesh: " << step << "\n";
  };
  const MeshExportResult result = exportMesh(grid, request.meshFile, options);
  if (!result.written) {
    std::cerr << "terrain: " << result.message << "\n";
    return 1;
  }
  std::cout << summary(request.meshFile, result) << "\n";
  return 0;
}

void TerrainProgram::exportMeshFromMenu() {
  MeshExportJob& job = statusStrip_.meshExport;
  if (exportingMesh()) {
    showAlert(("The mesh is still being exported to \"" + job.path() + "\"; wait until it is written.").c_str());
    return;
  }
  if (!grid_.hasCells()) {
    showAlert("There is no terrain to export.");
    return;
  }
  const char* chosen = chooseFile("Export mesh (.glb, .obj or .stl)", "*.{glb,obj,stl}", "terrain.glb");
  if (!chosen) return;
  // The dialog's buffer is not ours to keep.
  const std::string path(chosen);
  MeshExportOptions options;
  options.trueScale = settings_.trueScale;
  const char* error = inputText(grid_.hasMetres() ? "Largest height error in metres (empty: every grid point):"
                                                 : "Largest height error in grid units (empty: every grid point):",
                                "");
  if (!error) return;
  // An empty answer skips the parsing and leaves maxError at its default, while a null one has
  // already dropped the export without a message.
  if (*error && !readHeightError(error, options.maxError)) {
    showAlert("The height error must be a number of 0 or more.");
    return;
  }
  if (!job.start(grid_, path, options)) {
    showAlert(("Could not export the mesh to \"" + path + "\": no thread could be had.").c_str());
    return;
  }
  showProgress("Exporting the mesh", 0.0);
  callbacks_.exportPoll.after(kExportPollSeconds);
}

// Each call that finds the job running arms the next one, so the first call to find it stopped is
// also the last and does the reporting. A job that left no result ends silently.
void TerrainProgram::pollMeshExport() {
  MeshExportJob& job = statusStrip_.meshExport;
  if (job.running()) {
    const PreparationStatus status = job.status();
    showProgress(status.step.empty() ? std::string("Exporting the mesh") : status.step, status.done);
    callbacks_.exportPoll.again(kExportPollSeconds);
    return;
  }
  // The grid's preparation shows its own progress again at its next poll.
  if (statusStrip_.progressBar && !loader_.workerRunning()) statusStrip_.progressBar->hide();
  const std::optional<MeshExportResult> result = job.takeResult();
  if (!result) return;
  if (!result->written) {
    showAlert(result->message.c_str());
    return;
  }
  showMessage(summary(job.path(), *result));
}

// True tells the caller that the scale must not change now; the ticks are shown again so that the
// menu matches the scale still in force.
bool TerrainProgram::scaleHeldByExport() {
  if (!exportingMesh()) return false;
  showScaleTicks();
  showMessage("The scale stays as it is until the mesh is exported");
  return true;
}

void TerrainProgram::cleanup() {
  statusStrip_.meshExport.cancel();
  callbacks_.exportPoll.stop();
  GraphicsProgram::cleanup();
}

void exportMeshCallback(Fl_Widget*, void*) {
  auto* program = dynamic_cast<TerrainProgram*>(theProgram);
  if (program) program->exportMeshFromMenu();
}
