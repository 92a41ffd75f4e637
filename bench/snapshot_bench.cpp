// snapshot_bench: the exact picture of a large snapshot, drawn off the
// screen in tiles of at most 4096 a side: time to draw and read it back,
// time to write it as PPM, and the peak memory the snapshot adds, beside
// the picture's own bytes. Run under xvfb-run -a.
//   snapshot_bench [--sizes N,N,...]   square pictures (default 1024,4096,8192,16384)
// The view is 640 x 480 over a generated 1024 x 1024 grid, textured. Each
// size runs in a child process of its own, once on all cores and once on two
// (taskset -c 0,1 with LP_NUM_THREADS=2), printed side by side.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_children.h"
#include "bench_viewer.h"
#include "imageio/image_format.h"
#include "shell/gl_view.h"

namespace {

TerrainProgram program;
using Clock = std::chrono::steady_clock;

// A figure of /proc/self/status in MiB ("VmHWM", "VmRSS").
double statusMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  return -1.0;
}

// Starts the peak resident size afresh from the resident size now.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

int runCase(int size) {
  if (!useGeneratedPair(program, "snapshot_bench", 1024)) return 1;
  program.window->show();
  for (int k = 0; k < 3000 && !(program.view->shown() && program.view->valid() && !program.preparingExact()); ++k)
    Fl::wait(0.01);
  if (!program.view->valid()) return 1;
  // A first exact picture of the view, so caches and the texture are made.
  std::string reason;
  if (!program.snapshotPicture(reason)) return 1;
  program.snapshotSize = SnapshotSize{0, {size, size}};
  const double before = statusMiB("VmRSS");
  resetPeak();
  const Clock::time_point start = Clock::now();
  std::unique_ptr<Image> picture = program.snapshotPicture(reason);
  const double drawMs = millisecondsSince(start);
  if (!picture) {
    std::fprintf(stderr, "%s\n", reason.c_str());
    return 1;
  }
  const std::string path = "/tmp/snapshot_bench_" + std::to_string(size) + ".ppm";
  const Clock::time_point writing = Clock::now();
  const bool written = writeImage(path.c_str(), *picture, kFormatPPM, &reason);
  const double writeMs = millisecondsSince(writing);
  std::remove(path.c_str());
  if (!written) return 1;
  const double pictureMiB = picture->size() / 1048576.0;
  picture.reset();
  const double peak = statusMiB("VmHWM");
  std::printf("RESULT %.0f %.0f %.0f %.0f %.0f\n", drawMs, writeMs, peak - before, pictureMiB, before);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return runSizeBenchmark(
      argc, argv, {1024, 4096, 8192, 16384}, runCase,
      [] {
        std::printf("snapshot of N x N pixels, drawn off the screen in tiles of at most 4096\n");
        std::printf("%6s %5s %10s %10s %12s %12s %12s\n", "N", "cores", "draw ms", "write ms", "added MiB",
                    "picture MiB", "before MiB");
      },
      [](std::istringstream& figures) {
        double draw = 0, write = 0, added = 0, picture = 0, before = 0;
        figures >> draw >> write >> added >> picture >> before;
        std::printf(" %10.0f %10.0f %12.0f %12.0f %12.0f\n", draw, write, added, picture, before);
      });
}
