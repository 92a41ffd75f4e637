// key_stream_bench: how quickly the viewer answers keys while flying over a
// generated grid. Run under xvfb-run -a.
//   key_stream_bench [--sizes N,N,...]   (default 4096,8193)
// The viewer's own window, event loop, level of detail and exact pass at
// rest run as they do for a user; keys (Up, moving forward) are handed to
// the toolkit's event dispatch as its X event handler would hand them on.
// Figures: the time from a key to the end of the frame it caused (the
// swap follows at once), for single keys with the view at rest between
// them, and the pictures shown while keys arrive at 30 a second for 2 s.
// Each size runs in a child process of its own, once on all cores and once
// on two (taskset -c 0,1 with LP_NUM_THREADS=2), printed side by side.
#include <FL/Enumerations.H>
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
#include "terrain/view/navigation.h"
#include "terrain/gen/procedural_terrain.h"
#include "terrain/render/lod_renderer.h"
#include "terrain/app/terrain_program.h"

namespace {

using Clock = std::chrono::steady_clock;

TerrainProgram program;

// The viewer's level-of-detail renderer, noting when each frame's drawing
// ends.
class CountingLodRenderer : public LodRenderer {
 public:
  using LodRenderer::LodRenderer;
  void render(const TerrainGrid& grid) override {
    LodRenderer::render(grid);
    ends.push_back(Clock::now());
  }
  std::vector<Clock::time_point> ends;
};

void sendKey(int key) {
  Fl::e_keysym = key;
  Fl::e_state = 0;
  Fl::e_text = const_cast<char*>("");
  Fl::e_length = 0;
  Fl::handle(FL_KEYBOARD, program.window);
}

// Runs the event loop until done() or the time is up; false on timeout.
template <typename Done>
bool waitUntil(Done done, double seconds) {
  const Clock::time_point start = Clock::now();
  while (!done()) {
    if (millisecondsSince(start) > seconds * 1000.0) return false;
    Fl::wait(0.005);
  }
  return true;
}

bool atRest() { return !program.preparing() && program.rest().refinement.state() == Refinement::State::kExact; }

struct Stream {
  int sent = 0;
  Clock::time_point next;
};
Stream stream;

void streamTick(void*) {
  sendKey(kKeyUp);
  ++stream.sent;
  if (stream.sent < 60) Fl::repeat_timeout(1.0 / 30.0, streamTick);
}

int runCase(int size) {
  if (!useGeneratedPair(program, "key_stream_bench", size)) return 1;
  auto counting = std::make_unique<CountingLodRenderer>(program.exactRenderer());
  CountingLodRenderer* lod = counting.get();
  program.useMovingRenderer(std::move(counting));
  program.window->show();
  if (!waitUntil([] { return program.view->shown() && program.view->valid(); }, 10.0)) return 1;
  program.startPreparation();
  const Clock::time_point opened = Clock::now();
  if (!waitUntil(atRest, 600.0)) return 1;
  const double restMs = millisecondsSince(opened);

  // Single keys, each from the exact picture at rest.
  std::vector<double> latency;
  for (int k = 0; k < 10; ++k) {
    const std::size_t before = lod->ends.size();
    const Clock::time_point sent = Clock::now();
    sendKey(kKeyUp);
    if (!waitUntil([&] { return lod->ends.size() > before; }, 30.0)) return 1;
    latency.push_back(std::chrono::duration<double, std::milli>(lod->ends[before] - sent).count());
    if (!waitUntil(atRest, 600.0)) return 1;
  }
  std::sort(latency.begin(), latency.end());

  // Keys at 30 a second for 2 s: the frames shown meanwhile.
  const std::size_t before = lod->ends.size();
  const Clock::time_point begin = Clock::now();
  Fl::add_timeout(0.0, streamTick);
  waitUntil([] { return false; }, 2.0);
  int pictures = 0;
  for (std::size_t k = before; k < lod->ends.size(); ++k) pictures += lod->ends[k] - begin <= std::chrono::seconds(2);
  Fl::remove_timeout(streamTick);
  std::printf("RESULT %.0f %.1f %.1f %.1f %d %d\n", restMs, latency[latency.size() / 2], latency.back(),
              static_cast<double>(lod->lastTriangles()), stream.sent, pictures);
  return 0;
}

void printFigures(std::istringstream& in) {
  double rest, median, worst, triangles;
  int sent, pictures;
  in >> rest >> median >> worst >> triangles >> sent >> pictures;
  std::printf(" %9.0f %9.1f %9.1f %9.0f %6d %9d\n", rest, median, worst, triangles, sent, pictures);
}

}  // namespace

int main(int argc, char** argv) {
  return runSizeBenchmark(
      argc, argv, {4096, 8193}, runCase,
      [] {
        std::printf("640 x 480, textured, from the start camera forward; keys handed to the toolkit's dispatch\n");
        std::printf("%6s %5s %9s %9s %9s %9s %6s %9s\n", "grid", "cores", "at rest", "key med", "key max", "triangles",
                    "keys", "pictures");
        std::printf("%6s %5s %9s %9s %9s %9s %6s %9s\n", "", "", "ms", "ms", "ms", "last", "in 2 s", "in 2 s");
      },
      printFigures);
}
