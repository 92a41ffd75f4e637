// preparation_bench: how long the viewer's event loop is held while a large
// generated pair (heights and their shaded texture) is prepared, from the
// window's first showing until the exact picture rests on screen, with level
// of detail on as at start-up. Run under xvfb-run -a.
//   preparation_bench [--sizes N,N,...]   square grids (default 4097,8193)
// Each size runs in a child process of its own, once on all cores and once
// on two (taskset -c 0,1 with LP_NUM_THREADS=2), printed side by side.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_children.h"
#include "bench_viewer.h"
#include "shell/gl_view.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/render/cached_renderer.h"
#include "terrain/app/terrain_program.h"

namespace {

TerrainProgram program;

using Clock = std::chrono::steady_clock;

int runCase(int size) {
  if (!useGeneratedPair(program, "preparation_bench", size)) return 1;
  const Clock::time_point start = Clock::now();
  program.startPreparation();
  program.window->show();
  LatenessProbe probe;
  probe.start();
  double firstMs = -1.0, textureMs = -1.0, preparedMs = -1.0;
  while (millisecondsSince(start) < 900000.0) {
    Fl::wait(0.5);
    if (firstMs < 0 && program.view->shown() && !program.preparing()) firstMs = millisecondsSince(start);
    if (preparedMs < 0 && !program.preparingExact()) preparedMs = millisecondsSince(start);
    if (textureMs < 0 && program.view->shown() && !program.texture().pending() && firstMs >= 0)
      textureMs = millisecondsSince(start);
    if (preparedMs >= 0 && textureMs >= 0 && program.rest().refinement.state() == Refinement::State::kExact) break;
  }
  const double restMs = millisecondsSince(start);
  probe.stop();
  const auto* exact = dynamic_cast<const CachedRenderer*>(program.exactRenderer());
  std::printf("RESULT %.0f %.0f %.0f %.0f %.1f %d %d\n", firstMs, textureMs, preparedMs, restMs, probe.worstMs(),
              probe.over100(), exact && exact->builtAside() ? 1 : 0);
  return 0;
}

void printFigures(std::istringstream& in) {
  double first, textured, prepared, rest, worst;
  int over = 0, aside = 0;
  in >> first >> textured >> prepared >> rest >> worst >> over >> aside;
  std::printf(" %9.0f %9.0f %9.0f %9.0f %9.1f %9d %7s\n", first, textured, prepared, rest, worst, over,
              aside ? "aside" : "in loop");
}

}  // namespace

int main(int argc, char** argv) {
  return runSizeBenchmark(
      argc, argv, {4097, 8193}, runCase,
      [] {
        std::printf(
            "generated pair, 640 x 480, level of detail on; times from the window's showing: the first picture,\n"
            "the texture whole, the preparation done, the exact picture at rest; the longest a 5 ms timer\n"
            "waited, and how often it waited over 100 ms; where the exact geometry was built\n");
        std::printf("%6s %5s %9s %9s %9s %9s %9s %9s %7s\n", "grid", "cores", "picture", "textured", "prepared",
                    "at rest", "wait", "waits", "exact");
        std::printf("%6s %5s %9s %9s %9s %9s %9s %9s %7s\n", "", "", "ms", "ms", "ms", "ms", "max ms", ">100 ms",
                    "geometry");
      },
      printFigures);
}
