// Mesh exports that cannot be written: refused with their reason, leaving
// the folder as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.h"
#include "test_data.h"
#include "terrain/export/mesh_export.h"
#include "terrain/export/mesh_export_job.h"
#include "terrain/files/terrain_files.h"
#include "terrain/grid/vertical_scale.h"
#include "terrain/work/memory_budget.h"

namespace {

// A grid of side x side points all at one level, with a texture when asked.
std::unique_ptr<TerrainGrid> flatGrid(int side, bool textured) {
  std::unique_ptr<Image> flat = Image::create(side, side, 1);
  if (!flat) return nullptr;
  std::fill(flat->pixels, flat->pixels + flat->size(), 9);
  std::unique_ptr<Image> texture = textured ? Image::create(2, 2, 3) : nullptr;
  if (texture) std::fill(texture->pixels, texture->pixels + texture->size(), 200);
  auto grid = std::make_unique<TerrainGrid>();
  grid->replace(GridHeights(std::move(flat)), std::move(texture));
  setGridScale(*grid, true, 1.0);
  return grid;
}

TEST(MeshExport, RefusalsSayWhyAndWriteNothing) {
  const std::unique_ptr<TerrainGrid> grid = flatGrid(9, true);
  TempFolder folder;
  std::ofstream(folder.path("file")) << "a file";
  struct Case {
    std::string path;
    double maxError;
    const char* reason;
  };
  const Case cases[] = {
      {folder.path("missing/t.glb"), -1.0, "No such file or directory"},
      {folder.path("file/t.obj"), -1.0, "Not a directory"},
      {folder.path("t.ply"), -1.0, "the name must end in .glb, .obj or .stl"},
      {folder.path("t.glb"), std::nan(""), "the height error must be a number of 0 or more"},
      {folder.path("t.glb"), HUGE_VAL, "the height error must be a number of 0 or more"},
      {folder.path(""), -1.0, "the name must end in .glb, .obj or .stl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    MeshExportOptions options;
    options.maxError = c.maxError;
    const MeshExportResult result = exportMesh(*grid, c.path, options);
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.message, "Could not export the mesh to \"" + c.path + "\": " + c.reason + ".");
  }
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"file"});
  const TerrainGrid empty;
  EXPECT_FALSE(exportMesh(empty, folder.path("t.glb"), {}).written);
}

// A whole mesh the machine's memory cannot hold is refused before any of it
// is made, saying what to do instead, which then works.
TEST(MeshExport, MeshesTooLargeForTheMemoryAreRefusedUpFront) {
  const double physical = static_cast<double>(physicalMemoryBytes());
  // 920 bytes a point is what a whole glTF export takes at its peak.
  const int side = static_cast<int>(std::sqrt(physical / 920.0 * 1.1)) + 1;
  if (physical <= 0.0 || static_cast<double>(side) * side > kMaxImagePixels) GTEST_SKIP() << "no grid is that large";
  const std::unique_ptr<TerrainGrid> grid = flatGrid(side, false);
  ASSERT_TRUE(grid);
  TempFolder folder;
  const MeshExportResult refused = exportMesh(*grid, folder.path("big.glb"), {});
  EXPECT_FALSE(refused.written);
  EXPECT_NE(refused.message.find("vertices needs about"), std::string::npos) << refused.message;
  EXPECT_NE(refused.message.find("export it simplified, with a height error"), std::string::npos);
  EXPECT_TRUE(folder.entries().empty());
  MeshExportOptions simplified;
  simplified.maxError = 1.0;
  EXPECT_TRUE(exportMesh(*grid, folder.path("big.glb"), simplified).written);
}

// Exports in a child process whose files may not grow past a few
// kilobytes: every write past that fails as on a full disk.
bool exportsUnderSizeLimit(const TerrainGrid& grid, const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const MeshExportResult result = exportMesh(grid, path, {});
    _exit(result.written ? 0 : result.message.find("File too large") != std::string::npos ? 1 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "the failure must be told, with its reason";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(MeshExport, FailedWritesLeaveTheOldFilesAndNoPartOfTheNew) {
  TerrainGrid grid;
  grid.replace(readHeights(testData("terrain/dem/rainier_64_int16.tif").c_str()),
               readPicture(testData("pngsuite/png/basn2c08.png").c_str()));
  ASSERT_TRUE(grid.hasCells());
  setGridScale(grid, true, 1.0);
  for (const char* name : {"old.glb", "old.obj", "old.stl"}) {
    SCOPED_TRACE(name);
    TempFolder folder;
    std::ofstream(folder.path(name)) << "the old file";
    EXPECT_FALSE(exportsUnderSizeLimit(grid, folder.path(name)));
    EXPECT_EQ(folder.entries(), std::vector<std::string>{name}) << "no temporary or companion file is left";
    std::ifstream in(folder.path(name));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old file");
  }
}

// An export cancelled at any step, from before the mesh is made to its
// last write, ends saying so and leaves the old files as they were and no
// part of the new.
TEST(MeshExport, CancelledExportsWriteNothing) {
  const std::unique_ptr<TerrainGrid> grid = flatGrid(40, true);
  const char* const steps[] = {"", "Building the mesh", "Simplifying the grid", "Encoding the texture",
                               "Writing the file", "Done"};
  for (const char* name : {"old.glb", "old.obj", "old.stl"}) {
    for (const double bound : {-1.0, 5.0}) {
      for (const std::string step : steps) {
        SCOPED_TRACE(std::string(name) + ", error " + std::to_string(bound) + ", at \"" + step + "\"");
        TempFolder folder;
        std::ofstream(folder.path(name)) << "the old file";
        std::atomic<bool> cancel{step.empty()};
        MeshExportOptions options;
        options.maxError = bound;
        options.cancel = &cancel;
        bool reached = step.empty();
        options.progress = [&](const char* now, double) {
          if (step != now) return;
          reached = true;
          cancel = true;
        };
        const MeshExportResult result = exportMesh(*grid, folder.path(name), options);
        if (!reached) continue;  // a step this export does not take
        if (step == "Done") {
          // Cancelled once every file is in place: the export is done.
          EXPECT_TRUE(result.written);
          continue;
        }
        EXPECT_FALSE(result.written);
        EXPECT_EQ(result.message,
                  "Could not export the mesh to \"" + folder.path(name) + "\": the export was cancelled.");
        EXPECT_EQ(folder.entries(), std::vector<std::string>{name}) << "no temporary or companion file is left";
        std::ifstream in(folder.path(name));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old file");
      }
    }
  }
}

// The job runs the export on its worker, tells its step and hands over its
// result once; one start while it runs is refused; a cancel waits for the
// worker and leaves neither file nor result.
TEST(MeshExportJob, RunsOnItsWorkerAndCancelsCleanly) {
  const std::unique_ptr<TerrainGrid> grid = flatGrid(300, true);
  TempFolder folder;
  MeshExportJob job;
  ASSERT_TRUE(job.start(*grid, folder.path("a.obj"), MeshExportOptions()));
  EXPECT_FALSE(job.start(*grid, folder.path("b.obj"), MeshExportOptions()));
  EXPECT_EQ(job.path(), folder.path("a.obj"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::optional<MeshExportResult> result;
  while (!result && std::chrono::steady_clock::now() < deadline) {
    // The step is named once the worker has begun.
    const PreparationStatus status = job.status();
    if (status.running && !status.step.empty()) {
      EXPECT_EQ(status.step.rfind("Exporting the mesh", 0), 0u) << status.step;
    }
    result = job.takeResult();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->written) << result->message;
  EXPECT_EQ(result->vertices, 300u * 300u);
  EXPECT_FALSE(job.takeResult().has_value());

  ASSERT_TRUE(job.start(*grid, folder.path("b.obj"), MeshExportOptions()));
  job.cancel();
  EXPECT_FALSE(job.running());
  EXPECT_FALSE(job.takeResult().has_value());
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.mtl", "a.obj", "a_texture.png"}));
}

}  // namespace
