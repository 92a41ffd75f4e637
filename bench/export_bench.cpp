// export_bench: the time and peak memory of a mesh export from a generated
// grid with its shaded texture (4096 x 4096 by default), for each format
// whole and for binary glTF simplified to a few height errors.
//   export_bench [--size N]
// Each case runs in a child process of its own, once on all cores and once
// on two (taskset -c 0,1 with LP_NUM_THREADS=2), printed side by side. The
// peak is the child's largest resident memory; "before" is what the grid
// and its texture took before the export began.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "child_command.h"
#include "terrain/export/mesh_export.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/grid/vertical_scale.h"

namespace {

double peakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// One export in this process: prints "RESULT seconds before peak vertices
// triangles fileMiB".
int runCase(int size, const std::string& name, double maxError) {
  TerrainGrid grid;
  std::unique_ptr<Image> heights = generateHeights(size, size, 1);
  if (!heights) return 1;
  std::unique_ptr<Image> texture = shadeTerrain(*heights);
  grid.replace(GridHeights(std::move(heights)), std::move(texture));
  setGridScale(grid, true, 1.0);
  char folder[] = "/tmp/export-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string path = std::string(folder) + "/" + name;
  const double before = peakMiB();
  MeshExportOptions options;
  options.maxError = maxError;
  const auto start = std::chrono::steady_clock::now();
  const MeshExportResult result = exportMesh(grid, path, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  struct stat status {};
  const double fileMiB = stat(path.c_str(), &status) == 0 ? status.st_size / 1048576.0 : 0.0;
  std::system(("rm -rf '" + std::string(folder) + "'").c_str());
  if (!result.written) {
    std::fprintf(stderr, "%s\n", result.message.c_str());
    return 1;
  }
  std::printf("RESULT %.2f %.0f %.0f %zu %zu %.1f\n", seconds, before, peakMiB(), result.vertices, result.triangles,
              fileMiB);
  return 0;
}

std::string runChild(const char* self, int size, const std::string& name, double maxError, bool twoCores) {
  std::string result = resultOf(
      childCommand(self, "--case " + std::to_string(size) + " " + name + " " + std::to_string(maxError), twoCores));
  if (!result.empty() && result.back() == '\n') result.pop_back();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--case") return runCase(std::atoi(argv[2]), argv[3], std::atof(argv[4]));
  const int size = argc == 3 && std::string(argv[1]) == "--size" ? std::atoi(argv[2]) : 4096;
  if (size < 2) return 2;
  const struct {
    const char* name;
    double maxError;
  } cases[] = {{"whole.glb", -1.0}, {"whole.obj", -1.0}, {"whole.stl", -1.0}, {"simple.glb", 40.0},
               {"simple.glb", 200.0}, {"simple.glb", 1000.0}};
  std::printf("grid %d x %d, generated, with its shaded texture; error in grid units (the fixed scale, 36 a level)\n",
              size, size);
  std::printf("%-11s %6s %5s %9s %10s %9s %10s %10s %9s\n", "file", "error", "cores", "seconds", "before_MiB",
              "peak_MiB", "vertices", "triangles", "file_MiB");
  for (const auto& c : cases)
    for (bool twoCores : {false, true}) {
      const std::string line = runChild(argv[0], size, c.name, c.maxError, twoCores);
      double seconds = 0, before = 0, peak = 0, fileMiB = 0;
      unsigned long long vertices = 0, triangles = 0;
      const bool read = std::sscanf(line.c_str(), "%lf %lf %lf %llu %llu %lf", &seconds, &before, &peak, &vertices,
                                    &triangles, &fileMiB) == 6;
      const std::string error = c.maxError < 0 ? "whole" : std::to_string(static_cast<int>(c.maxError));
      std::printf("%-11s %6s %5s", c.name, error.c_str(), twoCores ? "2" : "all");
      if (!read) {
        std::printf("  failed\n");
        continue;
      }
      std::printf(" %9.2f %10.0f %9.0f %10llu %10llu %9.1f\n", seconds, before, peak, vertices, triangles, fileMiB);
      std::fflush(stdout);
    }
  return 0;
}
