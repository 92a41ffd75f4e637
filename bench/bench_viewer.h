#pragma once

#include "terrain/app/terrain_program.h"
#include "terrain/work/clock.h"

// What the benchmarks that run the viewer's own window and event loop share.

// Readies the program, named `name`, with a generated size x size height
// image and its shaded texture, drawn textured in a 640 x 480 view. False
// when either image cannot be made.
bool useGeneratedPair(TerrainProgram& program, const char* name, int size);

// How late a 5 ms timer is served by the event loop between start and stop:
// the longest any event waited for the loop, and how often it waited more
// than 100 ms.
class LatenessProbe {
 public:
  void start();
  void stop();
  double worstMs() const { return worstMs_; }
  int over100() const { return over100_; }

 private:
  static void tick(void* probe);
  std::chrono::steady_clock::time_point due_;
  double worstMs_ = 0.0;
  int over100_ = 0;
};
