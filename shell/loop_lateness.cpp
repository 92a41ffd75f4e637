/*
 * Measures how late the event loop serves a timer that re-arms itself: the start sets due and arms
 * tick, and each tick compares the clock with due, then sets the next.
 */
#include "shell/loop_lateness.h"

#include <FL/Fl.H>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kTickSeconds = 0.005;
constexpr double kReportMs = 10.0;

std::chrono::steady_clock::time_point due;

void tick(void*) {
  const auto now = std::chrono::steady_clock::now();
  const double late = std::chrono::duration<double, std::milli>(now - due).count();
  if (late > kReportMs)
    std::fprintf(stderr, "loop-late %.4f %.1f\n", std::chrono::duration<double>(now.time_since_epoch()).count(),
                 late);
  // Counted from now, so one long wait is not charged again to later ticks.
  due = now + std::chrono::microseconds(static_cast<int>(kTickSeconds * 1e6));
  Fl::repeat_timeout(kTickSeconds, tick);
}

}  // namespace

void startLoopLatenessReport() {
  if (!std::getenv("GRAPHICS_LOOP_LATENESS")) return;
  due = std::chrono::steady_clock::now() + std::chrono::microseconds(static_cast<int>(kTickSeconds * 1e6));
  Fl::add_timeout(kTickSeconds, tick);
}
