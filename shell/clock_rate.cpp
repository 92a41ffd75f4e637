#include "shell/clock_rate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

bool tickInterval(float rate, double& seconds) {
  if (!std::isfinite(rate) || !(rate > 0.0f)) return false;
  seconds = std::max(1.0 / static_cast<double>(rate), kShortestTickInterval);
  return true;
}

std::string formatFramesPerSecond(float rate) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(rate));
  return text;
}

float parseFramesPerSecond(const char* text) { return static_cast<float>(std::atof(text)); }
