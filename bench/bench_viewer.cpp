/*
 * Sets up the viewer with a generated grid and measures how promptly its event loop serves timers.
 * The probe's tick compares the current time with due_, records the delay and arms the next
 * timeout, so results gather only while the FLTK loop runs. The probe must stay alive until stop,
 * as the timeout holds its address.
 */
#include "bench_viewer.h"

#include <FL/Fl.H>

#include <algorithm>
#include <memory>
#include <string>

#include "terrain/gen/procedural_terrain.h"

bool useGeneratedPair(TerrainProgram& program, const char* name, int size) {
  // Static storage keeps the name and argv valid after the return; another call overwrites them.
  static std::string programName;
  programName = name;
  static char* argv[] = {nullptr, nullptr};
  argv[0] = programName.data();
  program.init(1, argv, nullptr, 640, 480);
  std::unique_ptr<Image> heights = generateHeights(size, size, 7);
  std::unique_ptr<Image> texture = heights ? shadeTerrain(*heights) : nullptr;
  if (!heights || !texture) return false;
  program.changeGrid([&](TerrainGrid& grid) { grid.replace(GridHeights(std::move(heights)), std::move(texture)); });
  program.prepareView();
  program.setDrawTexture(true);
  return true;
}

void LatenessProbe::start() {
  due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
  Fl::add_timeout(0.005, tick, this);
}

void LatenessProbe::stop() { Fl::remove_timeout(tick, this); }

void LatenessProbe::tick(void* data) {
  auto* probe = static_cast<LatenessProbe*>(data);
  const double late = millisecondsSince(probe->due_);
  probe->worstMs_ = std::max(probe->worstMs_, late);
  probe->over100_ += late > 100.0;
  // Counted from now, so one long stall is not charged to later ticks too.
  probe->due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
  Fl::repeat_timeout(0.005, tick, data);
}
