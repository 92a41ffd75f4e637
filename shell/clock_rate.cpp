/*
 * Converts between typed text, a frame rate and the interval between ticks. Text without a leading
 * number becomes rate 0, which tickInterval refuses.
 */
#include "shell/clock_rate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

bool tickInterval(float rate, double& seconds) {
  if (!std::isfinite(rate) || !(rate > 0.0f)) return false;
  // 24 frames per second gives about 0.0417 s; 5000 would give 0.0002 s and is raised to 0.001.
  seconds = std::max(1.0 / static_cast<double>(rate), kShortestTickInterval);
  return true;
}

std::string formatFramesPerSecond(float rate) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(rate));
  return text;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char* skipDigits(const char* p) {
  while (isDigit(*p)) ++p;
  return p;
}

}  // namespace

float parseFramesPerSecond(const char* text) {
  // Only the decimal form: the C library's conversion also reads
  // hexadecimal, "inf" and "nan", which are no rate a user types.
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  const char* whole = p;
  p = skipDigits(p);
  bool digits = p != whole;
  if (*p == '.') {
    const char* fraction = p + 1;
    p = skipDigits(fraction);
    // Digits on one side of the point are enough: "5." and ".5" pass, "." does not.
    digits = digits || p != fraction;
  }
  if (!digits) return 0.0f;
  if (*p == 'e' || *p == 'E') {
    const char* exponent = p + 1;
    if (*exponent == '+' || *exponent == '-') ++exponent;
    // Without digits after it the exponent is left out, so "12e+" reads as 12.
    if (isDigit(*exponent)) p = skipDigits(exponent);
  }
  // Cutting the text at p keeps strtod from reading further: "0x10" leaves only "0".
  const std::string number(start, p);
  return static_cast<float>(std::strtod(number.c_str(), nullptr));
}
