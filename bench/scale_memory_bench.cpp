// scale_memory_bench: the viewer's resident memory over 100 changes of the
// vertical scale, each waited for until the view rests again (the grid
// prepared anew, the texture whole, the picture at rest drawn), with level
// of detail on as at start-up. Run under xvfb-run -a.
//   scale_memory_bench [--sizes N,N,...]   square generated grids (default 4096)
// Each size runs in a child process of its own, once on all cores and once
// on two (taskset -c 0,1 with LP_NUM_THREADS=2), printed side by side.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_children.h"
#include "bench_viewer.h"
#include "shell/gl_view.h"
#include "terrain/app/terrain_program.h"

namespace {

TerrainProgram program;

constexpr int kChanges = 100;
// The factors of the Terrain > Vertical scale menu, in turn.
constexpr double kFactors[] = {2.0, 4.0, 0.5, 1.0};

// A line of /proc/self/status in MB ("VmRSS", "VmHWM").
double statusMb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(std::string(field) + ":", 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
  return 0.0;
}

// Runs the loop until the view rests; false after five minutes without.
bool waitForRest() {
  const double start = steadySeconds();
  while (steadySeconds() - start < 300.0) {
    Fl::wait(0.05);
    if (program.view->shown() && !program.preparingExact() && !program.texture().pending() &&
        program.rest().refinement.state() == Refinement::State::kExact)
      return true;
  }
  return false;
}

int runCase(int size) {
  if (!useGeneratedPair(program, "scale_memory_bench", size)) return 1;
  program.startPreparation();
  program.window->show();
  if (!waitForRest()) return 1;
  const double first = statusMb("VmRSS");
  double afterOne = 0.0, afterTen = 0.0, afterHalf = 0.0;
  for (int k = 1; k <= kChanges; ++k) {
    program.setVerticalScaleFactor(kFactors[(k - 1) % 4]);
    if (!waitForRest()) return 1;
    if (k == 1) afterOne = statusMb("VmRSS");
    if (k == 10) afterTen = statusMb("VmRSS");
    if (k == kChanges / 2) afterHalf = statusMb("VmRSS");
  }
  const double last = statusMb("VmRSS");
  std::printf("RESULT %.0f %.0f %.0f %.0f %.0f %.0f\n", first, afterOne, afterTen, afterHalf, last,
              statusMb("VmHWM"));
  return 0;
}

void printFigures(std::istringstream& in) {
  double first = 0, one = 0, ten = 0, half = 0, last = 0, peak = 0;
  in >> first >> one >> ten >> half >> last >> peak;
  std::printf(" %8.0f %8.0f %8.0f %8.0f %8.0f %8.0f %8.0f\n", first, one, ten, half, last, last - first, peak);
}

}  // namespace

int main(int argc, char** argv) {
  return runSizeBenchmark(
      argc, argv, {4096}, runCase,
      [] {
        std::printf("generated pair, 640 x 480, textured, level of detail on; resident MB at rest: at start, after\n"
                    "1, 10, 50 and 100 changes of the vertical scale (2x, 4x, 0.5x, 1x in turn), the growth from\n"
                    "the start to the last, and the peak\n");
        std::printf("%6s %5s %8s %8s %8s %8s %8s %8s %8s\n", "grid", "cores", "start", "1", "10", "50", "100",
                    "growth", "peak");
      },
      printFigures);
}
